#pragma once
// What an output's name holds from an earlier rip, and whether this rip may
// build on it. A map is a claim about its file, checked before it is
// believed:
//   - it names this disc (its information file's digest), this cell and its
//     ranges, and as many sectors as the cell has;
//   - the file is the one it was written for: the size and the digest of
//     the finished sectors' headers that the map records (FinishedDigest)
//     match;
//   - no finished sector is all zeros: every sector of a title set's VOBs
//     is an MPEG pack, so zeros are what a copy writes for a sector it did
//     not read;
//   - of the cell's first sector and the finished sectors bordering each
//     unfinished area, those that read from the disc this time match.
// A map that passes is resumed, also when none of those sectors reads this
// time (a worse drive, a dirtier disc): its file's finished sectors are
// already proven by the digest and the zeros rule, and they are never
// thrown away. A map of this disc and cell that fails is not believed, and
// the file is copied afresh. Anything at the map's name that is not a
// regular file (a link included) is no map.
//
// A whole file with no map beside it that equals every sector this rip
// read, and holds no all-zero sector where this rip read nothing, is this
// disc's cell: it is kept rather than replaced by a damaged copy.

#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

class FileLayer;
class InputFile;
class OutputFile;
class SectorSource;

class EarlierCopy {
public:
    enum class Kind {
        NoMap,     // no regular file at the map's name
        NoFile,    // a map, but no regular file at the name it describes
        NotAMap,   // the file at the map's name does not read as a map
        NoDigest,  // a map, but this disc's information file did not read, so
                   // nothing ties the map to the disc
        SameDisc,  // resume: read only what the map did not finish
        OtherDisc, // a map and a file of another disc (or another cell) under this name
        Untrue,    // this disc's and cell's map, but it says more than its file holds
    };

    // Looks at path and path + ".map" for the cell that label and sectors
    // describe; reads back the check sectors through source into buffer (at
    // least one sector). Throws FileError when the map or the file is there
    // but cannot be read.
    EarlierCopy(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                std::uint64_t sectors, SectorSource& source, std::span<std::byte> buffer);
    ~EarlierCopy();
    EarlierCopy(const EarlierCopy&) = delete;
    EarlierCopy& operator=(const EarlierCopy&) = delete;

    Kind GetKind() const { return m_kind; }
    // For Untrue: what the check found, in words.
    const std::string& Why() const { return m_why; }
    // Something that is not a regular file stands at the map's name.
    bool OddMap() const { return m_oddMap; }
    // For a resume: the earlier map with its bad areas to be tried again.
    RescueMap ResumeMap() const;
    // For a resume: the sectors the earlier map calls finished.
    std::uint64_t Finished() const;
    // For a resume: copies the earlier file's bytes into out through buffer.
    void CopyInto(OutputFile& out, std::span<std::byte> buffer) const;
    // Whether the name holds a file with no map that is whole by the rules
    // above against the copy in out, whose map is map: every sector map
    // calls finished is equal in both, and none of the file's is all zeros.
    bool WholeWithoutMap(const RescueMap& map, OutputFile& out, std::span<std::byte> buffer) const;

    // Reads up to buf.size() bytes at pos; fewer only at the end.
    using Reader = std::function<std::size_t(std::uint64_t pos, std::span<std::byte> buf)>;
    // The digest a map records for its file: SHA-256 over each finished
    // area's position and size and the first 64 bytes of each of its
    // sectors (the pack header and the packet header after it), read
    // through buffer. Nothing when a finished sector is all zeros or the
    // file ends too soon.
    static std::optional<std::string> FinishedDigest(const RescueMap& map, const Reader& read,
                                                     std::span<std::byte> buffer);

private:
    Kind Check(const RescueMap& map, SectorSource& source, std::span<std::byte> buffer);

    Kind m_kind = Kind::NoMap;
    bool m_oddMap = false;
    bool m_mapFile = false; // a regular file at the map's name, ours or not
    std::string m_why;
    std::uint64_t m_sectors = 0;
    std::optional<RescueMap> m_map;
    std::unique_ptr<InputFile> m_file;
};
