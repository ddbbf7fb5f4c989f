#pragma once
// Where a file of a mounted disc lies on the disc itself. A drive reads and
// corrects a disc in blocks of 16 sectors counted from the disc's first
// sector, so a reader that wants one failed read per bad block must know the
// disc's numbering, not the file's. The file's device comes from the mount
// table; its place on the device from the disc's own UDF file system read
// through the device, else from the mounted file system's block map. The
// disc tree asks it for the files of a mounted folder; Windows is not asked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace disc_geometry {

// Byte offset on the disc of byte 0 of the regular file at path, for a file
// on a udf or iso9660 file system mounted from a block device; nothing for
// any other file or where neither way tells.
std::optional<std::uint64_t> DiscOffset(const std::string& path);

// The name the disc's UDF file system gives a file of a mount: path's part
// below the mount point when the mount shows the whole file system and the
// file sits in its VIDEO_TS folder ("VTS_01_1.VOB"); empty otherwise.
std::string NameInVideoTs(std::string_view path, std::string_view mountPoint,
                          std::string_view mountRoot);

} // namespace disc_geometry
