#pragma once
// What an output's name holds from an earlier rip, and whether this rip may
// build on it. A copy with a map beside it is resumed only when the map
// names this disc (its information file's digest) and this cell, and the
// sectors the check reads back from the disc (the cell's first sector and
// the finished sectors bordering each unfinished area) match the file. A
// copy that fails the check is of another disc: it stays as it is until the
// fresh copy is complete and replaces it.

#include "rip/rescue_map.h"

#include <cstddef>
#include <cstdint>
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
        None,      // nothing to build on: no map (or no file) there
        SameDisc,  // resume: read only what the map did not finish
        OtherDisc, // a map and a file of another disc (or another cell) under this name
        Unchecked, // this disc's map, but none of the check sectors read: copied afresh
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
    // For a resume: the earlier map with its bad areas to be tried again.
    RescueMap ResumeMap() const;
    // For a resume: copies the earlier file's bytes into out through buffer.
    void CopyInto(OutputFile& out, std::span<std::byte> buffer) const;

private:
    Kind Compare(const RescueMap& map, SectorSource& source, std::span<std::byte> buffer);

    Kind m_kind = Kind::None;
    std::optional<RescueMap> m_map;
    std::unique_ptr<InputFile> m_file;
};
