#pragma once
// The information files' numbers are big-endian; these read them from bytes
// the caller has already checked are there.

#include <cstddef>
#include <cstdint>

namespace big_endian {

inline std::uint16_t Read16(const std::byte* p) {
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(p[0]) << 8) |
                                      std::to_integer<unsigned>(p[1]));
}

inline std::uint32_t Read32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) |
           (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

} // namespace big_endian
