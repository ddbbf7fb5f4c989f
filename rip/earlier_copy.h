#pragma once
// What an output's name holds from an earlier rip, and how this rip builds
// on it. Nothing rescued is thrown away: a file at the name is either this
// cell's copy (resumed), or proved another disc's, when a sector that reads
// this time differs from it.
//
// A map beside the file is a claim about it, believed when:
//   - it names this disc (its information file's digest), this cell and its
//     ranges, and as many sectors as the cell has; or it is GNU ddrescue's
//     own map (no label) of a file of the cell's size;
//   - the file is the one it was written for: the size and the digest of
//     the finished sectors' headers that the map records (FinishedDigest)
//     match;
//   - no finished sector is all zeros: every sector of a title set's VOBs
//     is an MPEG pack, so zeros are what a copy writes for a sector it did
//     not read.
// A map that is not believed (this disc's information file did not read, an
// edited or foreign map, another cell's map under this name, a map too large
// to be one) leaves the file a claim of its own: every sector of it that is
// not all zeros is taken as read. A believed map gains the same way the
// sectors its file holds beyond what it finished. Either way, of the cell's
// first sector and the finished sectors bordering each unfinished area,
// those that read from the disc this time must match, or the file is
// another disc's. A sector that does not read proves nothing either way, so
// a worse drive never costs a sector the file held. Anything at the map's
// name that is not a regular file (a link included) is no map.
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
        SameDisc,  // resume this program's map (and what the file holds beyond it)
        Ddrescue,  // resume GNU ddrescue's map of the file
        Claimed,   // resume from the file's own sectors: its map is not believed
        OtherDisc, // a file of another disc under this name, with a map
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
    // Whether this rip builds on the file: reads only what it lacks.
    bool Resumed() const {
        return m_kind == Kind::SameDisc || m_kind == Kind::Ddrescue || m_kind == Kind::Claimed;
    }
    // For Claimed: why the map is not believed; for OtherDisc: where the
    // file differs from the disc. In words.
    const std::string& Why() const { return m_why; }
    // For a resume: sectors the file held that its map did not call finished.
    std::uint64_t Gained() const { return m_gained; }
    // A regular file stands at the name.
    bool HasFile() const { return m_file != nullptr; }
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
    // Why map (nothing when it did not parse) is not believed of the file;
    // empty when it is.
    std::string Disbelief(const std::optional<RescueMap>& map, const RescueMap::Label& label,
                          std::span<std::byte> buffer);
    // Makes m_map the claim: map's finished sectors and every other sector
    // of the file that is not all zeros.
    void Claim(RescueMap map, std::span<std::byte> buffer);
    // Whether the sectors the claim stands on that read this time match.
    bool Agrees(SectorSource& source, std::span<std::byte> buffer);

    Kind m_kind = Kind::NoMap;
    bool m_oddMap = false;
    bool m_mapFile = false; // a regular file at the map's name, ours or not
    std::string m_why;
    std::uint64_t m_sectors = 0;
    std::uint64_t m_gained = 0;
    std::optional<RescueMap> m_map;
    std::unique_ptr<InputFile> m_file;
};
