#pragma once
// The UDF file system of a DVD-Video image or an unmounted disc, seen only as
// far as Velmora needs it: the files of VIDEO_TS, each with its size and the
// place its bytes start. libcdio's libudf reads the file system's own blocks
// when the volume is opened and is done with the source then; the title set's
// bytes are read later through Velmora's own reader, as windows of the image.
// Nothing here knows about encryption: only file-system blocks are read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UdfFile {
    std::string name;         // as stored (DVD-Video: upper case)
    std::uint64_t size = 0;   // bytes
    std::uint64_t offset = 0; // bytes from the start of the image
    bool contiguous = true;   // the whole file lies in its first extent
};

class UdfVolume {
public:
    // Reads the VIDEO_TS folder of the UDF file system at source (an image
    // file or a block device). A source without UDF, or without VIDEO_TS,
    // gives an empty volume.
    explicit UdfVolume(const std::string& source);

    const std::vector<UdfFile>& Files() const { return m_files; }

    // The file of that name, matched regardless of case.
    std::optional<UdfFile> Find(std::string_view name) const;

private:
    std::vector<UdfFile> m_files;
};
