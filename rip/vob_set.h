#pragma once
// A title set's VOB parts (VTS_nn_1.VOB, VTS_nn_2.VOB, ... until one is
// missing) seen as one run of 2048-byte sectors: sector s lives where the
// parts, concatenated in order with their real sizes, put it.
//
// Reads that fail with a medium error are retried sector by sector; a sector
// that stays unreadable, or lies past the end of the last part, comes back as
// zeros and is flagged. Any other failure, or a long run of unreadable
// sectors (a drive that refuses the disc), throws FileError.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FileLayer;
class InputFile;

class VobSet {
public:
    static constexpr std::size_t kSectorSize = 2048;
    static constexpr std::size_t kMaxBlock = 512; // sectors per Read
    // Consecutive unreadable sectors after which the disc counts as refusing reads.
    static constexpr std::uint64_t kRefusedRun = 1024;
    static constexpr int kRetries = 3;

    // Opens the parts of title set "VTS_nn" (the first six characters of
    // titleSet) below root. Throws FileError when the first part cannot be opened.
    VobSet(FileLayer& files, const std::string& root, const std::string& titleSet);
    ~VobSet();

    // Fills buf (count * 2048 bytes, count <= kMaxBlock) with sectors
    // [first, first + count). Returns how many came back as zeros; Zeroed()
    // tells which.
    std::size_t Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf);
    const std::bitset<kMaxBlock>& Zeroed() const { return m_zeroed; }

    std::size_t PartCount() const { return m_parts.size(); }
    std::uint64_t TotalBytes() const { return m_total; }

private:
    struct Part {
        std::unique_ptr<InputFile> file;
        std::uint64_t begin = 0; // byte position of the part in the title set
        std::uint64_t size = 0;
    };

    // Copies bytes [pos, pos + out.size()) of the title set; false on a
    // medium error. Bytes past the end of the last part become zeros, and the
    // sectors holding them (counted from blockPos) are flagged.
    bool ReadBytes(std::uint64_t pos, std::span<std::byte> out, std::uint64_t blockPos);
    void ReadSectorWithRetries(std::uint64_t sector, std::span<std::byte> out, std::size_t index);

    std::vector<Part> m_parts;
    std::uint64_t m_total = 0;
    std::uint64_t m_unreadableRun = 0;
    std::string m_lastFailedPath;
    std::bitset<kMaxBlock> m_zeroed;
};
