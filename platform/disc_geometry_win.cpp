#include "platform/disc_geometry.h"

// Where a file of a disc's file system lies is not asked of Windows: its
// reads keep the file's own numbering.
std::optional<std::uint64_t> disc_geometry::DiscOffset(const std::string&) {
    return std::nullopt;
}
