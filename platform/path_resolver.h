#pragma once
// Names below a disc root, resolved case-insensitively: discs mount as
// VIDEO_TS/VTS_01_1.VOB or as video_ts/vts_01_1.vob depending on the mount
// options, and the title set's own files keep whatever case they were given.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DirEntry {
    std::string name;
    std::uint64_t size = 0;
    bool isDir = false;
    // Neither a regular file nor a folder: a FIFO, a device node, a socket
    // or a link that leads nowhere. Nothing Velmora reads.
    bool special = false;
};

namespace path_resolver {

// ASCII case-insensitive equality and ordering.
bool EqualsNoCase(std::string_view a, std::string_view b);
bool LessNoCase(std::string_view a, std::string_view b);

// Joins root and a '/'-separated relative path, replacing each component by
// the entry of that directory that matches it case-insensitively (an exact
// match wins). Components that match nothing are kept as written, so the
// result still names the file a caller expected when it does not exist.
std::string ResolveBelow(const std::string& root, std::string_view relative);

// The entries of a directory (not "." or ".."), in no particular order;
// empty when it cannot be read. Sizes and kinds follow symlinks.
std::vector<DirEntry> ListDirectory(const std::string& dir);

// root + '/' + name without doubling a trailing slash.
std::string Join(const std::string& root, std::string_view name);

// path with exactly one trailing slash added when it has none ("" stays "").
std::string WithTrailingSlash(std::string path);

} // namespace path_resolver
