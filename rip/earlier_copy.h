#pragma once
// What an output's name holds from an earlier rip, and how this rip builds
// on it. Each sector of an earlier file is proved or kept:
//   - proved: this disc's sector, as a believed map bound to the file (or
//     the folder's checksum record of a whole copy) says, or as this run
//     finds by reading it;
//   - kept: any other byte the file holds. It stays where it is (a failed
//     read never overwrites it) but it is not the disc's: its map calls it
//     non-tried, and no run calls the copy whole until it is read.
//
// A file's identity is its map's word, never one sector:
//   - recorded whole in the folder's checksum file for this disc and cell,
//     its digest still matching: a whole copy, all proved;
//   - this program's map naming this disc and cell: this disc's copy. Its
//     finished sectors are proved when the map is bound to the file (the
//     size and the digest of the finished sectors' headers it records,
//     FinishedDigest); otherwise they are kept and read again;
//   - GNU ddrescue's map (no label) of a file of the cell's size: believed
//     like a map of this disc, its finished sectors proved once a sample of
//     them reads as the file holds them (those that differ are read again);
//   - a map naming another disc: another disc's file;
//   - anything else (no map, a map not believed, a link or other odd thing
//     at the map's name): all its bytes kept, none proved; another disc's
//     only when most of the sectors this run compared differ.

#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class FileLayer;
class InputFile;
class OutputFile;
class SectorSource;

class EarlierCopy {
public:
    enum class Kind {
        NoFile,    // no regular file at the name
        Whole,     // recorded whole for this disc and cell, the digest matching
        SameDisc,  // this program's map of this disc's cell
        Ddrescue,  // GNU ddrescue's map of the file
        Kept,      // no map believed: every byte kept, none proved
        OtherDisc, // another disc's file
    };

    // Looks at path, path + ".map" and the folder's checksum file for the
    // cell that label and sectors describe; compares sampled sectors
    // through source, using buffer (at least one sector; larger is
    // quicker for the digests). Throws FileError when the map or the file
    // is there but cannot be read.
    EarlierCopy(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                std::uint64_t sectors, SectorSource& source, std::span<std::byte> buffer);
    ~EarlierCopy();
    EarlierCopy(const EarlierCopy&) = delete;
    EarlierCopy& operator=(const EarlierCopy&) = delete;

    Kind GetKind() const { return m_kind; }
    // Whether this rip builds on the file: keeps its bytes, reads what is not proved.
    bool Resumed() const {
        return m_kind == Kind::SameDisc || m_kind == Kind::Ddrescue || m_kind == Kind::Kept;
    }
    // In words: for Kept, why no map is believed; for SameDisc, why its
    // finished sectors are read again (empty when the map is bound to the
    // file); for OtherDisc, what says so.
    const std::string& Why() const { return m_why; }
    bool HasFile() const { return m_file != nullptr; }
    // Something stands at the map's name: a regular file or not.
    bool HasMap() const { return m_mapThere; }
    // Something that is not a regular file stands at the map's name.
    bool OddMap() const { return m_oddMap; }
    // The file is as long as the cell's copy.
    bool CellSize() const { return m_cellSize; }
    // For a resume: the map to build on, its bad areas to be tried again.
    RescueMap ResumeMap() const;
    // The sectors proved: all of a whole copy, a resume's finished ones.
    std::uint64_t Finished() const;
    // For a resume: the copy's sectors the file holds that are not proved.
    const std::vector<SectorRun>& KeptRuns() const { return m_kept; }
    // Sectors compared with the disc to tell whose the file is, and of
    // those, how many differed.
    std::uint64_t Compared() const { return m_compared; }
    std::uint64_t Differed() const { return m_differed; }
    // For a resume: copies the earlier file's bytes into out through buffer.
    void CopyInto(OutputFile& out, std::span<std::byte> buffer) const;

    // Reads up to buf.size() bytes at pos; fewer only at the end.
    using Reader = std::function<std::size_t(std::uint64_t pos, std::span<std::byte> buf)>;
    // The digest a map records for its file: SHA-256 over each finished
    // area's position and size and the first 64 bytes of each of its
    // sectors (the pack header and the packet header after it), read
    // through buffer. Nothing when the file ends too soon.
    static std::optional<std::string> FinishedDigest(const RescueMap& map, const Reader& read,
                                                     std::span<std::byte> buffer);

private:
    // Judges the map at the map's name; true when it settled the kind.
    bool FromMap(FileLayer& files, const std::string& mapPath, const RescueMap::Label& label,
                 SectorSource& source, std::span<std::byte> buffer);
    // Whether the folder's checksum file proves the file whole; true when
    // it settled the kind.
    bool FromRecord(FileLayer& files, const std::string& path, const RescueMap::Label& label,
                    std::span<std::byte> buffer);
    // Compares the file's sectors at offsets with the disc's; returns those
    // that read and differ, counting into m_compared and m_differed.
    // zerosCount: a sector of zeros in the file is compared too.
    std::vector<std::uint64_t> Compare(std::vector<std::uint64_t> offsets, SectorSource& source,
                                       std::span<std::byte> buffer, bool zerosCount);
    // Whether most of what was compared differs.
    bool MostDiffer() const { return m_compared > 0 && m_differed * 2 > m_compared; }
    // Offsets spread over [0, held), the first and last among them.
    std::vector<std::uint64_t> Spread(std::uint64_t count) const;
    // m_map relabelled as this disc's, m_kept from it.
    void Settle(const RescueMap::Label& label);

    Kind m_kind = Kind::NoFile;
    bool m_mapThere = false;
    bool m_oddMap = false;
    bool m_cellSize = false;
    bool m_recordChanged = false; // recorded whole, but the digest no longer matches
    std::string m_why;
    std::uint64_t m_sectors = 0;
    std::vector<SectorRun> m_runs; // the cell's title-set runs
    std::uint64_t m_held = 0;      // whole sectors of the file within the cell
    std::uint64_t m_compared = 0, m_differed = 0;
    std::optional<RescueMap> m_map;
    std::vector<SectorRun> m_kept;
    std::unique_ptr<InputFile> m_file;
};
