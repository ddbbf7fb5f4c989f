#pragma once
// The UDF file system of a DVD-Video image or an unmounted disc, seen only as
// far as Velmora needs it: the files of VIDEO_TS, each with its size and the
// place its bytes start. The file system's own blocks are read through the
// image's reader when the volume is opened (a regular file and a block
// device alike); the title set's bytes are read later as windows of the
// image. Nothing here knows about encryption: only file-system blocks are
// read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputFile;

struct UdfFile {
    std::string name;         // as stored (DVD-Video: upper case)
    std::uint64_t size = 0;   // bytes
    std::uint64_t offset = 0; // bytes from the start of the image
    bool contiguous = true;   // the whole file lies in one recorded piece
    // Why the file cannot be read (its file entry is damaged or unreadable),
    // with the nearest errno; empty when it can.
    std::string problem;
    int error = 0;
};

class UdfVolume {
public:
    // Reads the VIDEO_TS folder of the UDF file system on image. An image
    // without UDF, or without VIDEO_TS, gives an empty volume. A damaged or
    // unreadable file system throws FileError naming the image; a damaged
    // entry of one file leaves that file listed with its problem.
    explicit UdfVolume(InputFile& image);

    const std::vector<UdfFile>& Files() const { return m_files; }

    // The file of that name, matched regardless of case.
    std::optional<UdfFile> Find(std::string_view name) const;

private:
    void Read(InputFile& image);

    std::vector<UdfFile> m_files;
};
