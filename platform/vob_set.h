#pragma once
// A title set's VOB parts (VTS_nn_1.VOB, VTS_nn_2.VOB, ... until one is
// missing) seen as one run of 2048-byte sectors: sector s lives where the
// parts, concatenated in order, put it. Each part counts as its size rounded
// to the nearest whole sector, so a damaged part of odd size never moves the
// parts after it: bytes past a whole sector are ignored, and a part cut short
// reads its missing bytes as zeros. A part of a disc image cut short keeps
// its place and size too: its sectors past the image's end are not held,
// and read as zeros. The parts are opened once; a read that crosses a part
// boundary is split there.

#include "platform/dvd_sector.h"
#include "platform/sector_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class DiscTree;
class InputFile;
class OutputFile;

class VobSet final : public SectorSource {
public:
    static constexpr std::size_t kMaxBlock = 512; // sectors per read

    // Opens the parts of title set "VTS_nn" (the first six characters of
    // titleSet). Throws FileError when the first part cannot be opened.
    VobSet(DiscTree& tree, const std::string& titleSet);
    ~VobSet() override;

    using SectorSource::Read;

    // Fills buf (count * 2048 bytes, count <= kMaxBlock) with sectors
    // [first, first + count). Errors other than a medium error throw
    // FileError. uncached reads past the page cache and its read-ahead.
    ReadResult Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf,
                    bool uncached) override;

    // Copies sectors [first, first + count) to out at byte outPos inside the
    // kernel where the parts allow it (OutputFile::CopyFrom). Returns how
    // many sectors, from first on, are in place; the caller copies the rest
    // through Read, which also meets any read error there.
    std::uint64_t CopyTo(std::uint64_t first, std::uint64_t count, OutputFile& out,
                         std::uint64_t outPos) override;
    // True when every part is a file the kernel can copy from (not a block
    // device's window, not a test layer's file).
    bool CopiesInKernel() const override;
    // On the disc's grid where a part says where it lies on the disc
    // (InputFile::DiscOffset), else on the part's own.
    SectorRun BlockOf(std::uint64_t s, std::uint64_t unit) const override;
    // Whether every part's place on the disc is known.
    bool KnowsDiscGrid() const;
    // Told to every part (the parts of a drive share its reader).
    void Steer(const ReadSteering& steering) override;
    bool OwesLastPass() const override;

    std::size_t PartCount() const { return m_parts.size(); }
    std::uint64_t TotalBytes() const { return m_total; }
    std::uint64_t TotalSectors() const override { return m_total / kSectorSize; }
    const std::string& FirstPartPath() const;
    // One line per part that is not a whole number of sectors, naming it and
    // what was done with its odd bytes.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

    // A part of a disc image cut short: its file name and the sectors of it
    // that lie past the image's end.
    struct Cut {
        std::string name;
        std::uint64_t sectors = 0;
    };
    // The parts cut short, in order; empty unless the image is.
    std::vector<Cut> CutParts() const;
    // The sectors of run that the parts do not hold: past the end of an
    // image cut short, or past the last part.
    std::uint64_t NotHeld(SectorRun run) const;

private:
    struct Part {
        std::unique_ptr<InputFile> file;
        std::uint64_t begin = 0;                 // byte position of the part in the title set
        std::uint64_t size = 0;                  // whole sectors, as the part counts
        std::uint64_t held = 0;                  // of size, those before an image's end
        std::optional<std::uint64_t> discSector; // of the part's first sector, when known
    };

    std::vector<Part> m_parts;
    std::vector<std::string> m_warnings;
    std::uint64_t m_total = 0;
};
