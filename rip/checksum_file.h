#pragma once
// The output folder's record of its whole copies: a checksum file that GNU
// sha256sum -c reads as it stands, one "<digest>  <name>" line a copy, each
// after a comment line naming the disc and cell the copy is of (sha256sum
// skips lines that begin with '#'). A rip records a copy when it ends whole
// and drops the record when a partial copy takes the name; "a whole copy of
// this disc's cell" is a file recorded here for that disc and cell whose
// digest still matches. Lines of other programs are kept as they stand.

#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FileLayer;

class ChecksumFile {
public:
    static constexpr const char* kName = "velmora.sha256";
    // The most of the file that is read: a line a copy, so a folder of a
    // thousand cells holds a few hundred kilobytes.
    static constexpr std::uint64_t kMaxBytes = 16 << 20;

    struct Record {
        std::string digest;     // SHA-256 of the whole file, 64 lower-case hex digits
        RescueMap::Label label; // the disc and cell it is a whole copy of
    };

    // The checksum file of folder dir; an empty one where there is none, or
    // where it is not a regular file or does not read.
    static ChecksumFile Read(FileLayer& files, const std::string& dir);
    // The record of the file called name, if any.
    const Record* Find(const std::string& name) const;
    void Put(const std::string& name, Record record);
    // False when there was no record of name.
    bool Drop(const std::string& name);
    // Puts the file in place (a new file, synced, renamed over the old).
    // Throws FileError.
    void Write(FileLayer& files, const std::string& dir) const;
    std::string Text() const;

    // Reads up to buf.size() bytes at pos; fewer only at the end.
    using Reader = std::function<std::size_t(std::uint64_t pos, std::span<std::byte> buf)>;
    // The SHA-256 of size bytes read through buffer; nothing when fewer read.
    static std::optional<std::string> DigestOf(const Reader& read, std::uint64_t size,
                                               std::span<std::byte> buffer);

private:
    struct Item {
        std::string line;             // a line of another program's, kept as it stands
        std::string name;             // or a record of ours: its file's name
        std::optional<Record> record; // and what it says
    };
    std::vector<Item> m_items;
};
