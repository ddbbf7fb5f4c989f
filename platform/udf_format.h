#pragma once
// The byte-level rules of the UDF descriptors Velmora reads: little-endian
// numbers, the 16-byte tag every descriptor starts with (identifier,
// checksum, CRC of the body, location), and file names in OSTA compressed
// unicode. Every function reads only the bytes of the span it is given.

#include "platform/dvd_sector.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace udf_format {

constexpr std::size_t kTagSize = 16;

// Tag identifiers of the descriptors DVD-Video uses.
constexpr std::uint16_t kAnchorTag = 2;
constexpr std::uint16_t kPartitionTag = 5;
constexpr std::uint16_t kLogicalVolumeTag = 6;
constexpr std::uint16_t kTerminatorTag = 8;
constexpr std::uint16_t kFileSetTag = 256;
constexpr std::uint16_t kFileIdentifierTag = 257;
constexpr std::uint16_t kAllocationExtentTag = 258;
constexpr std::uint16_t kFileEntryTag = 261;
constexpr std::uint16_t kExtendedFileEntryTag = 266;

// Little-endian numbers from bytes the caller has checked are there.
inline std::uint16_t Le16(const std::byte* p) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(p[0]) |
                                      (std::to_integer<unsigned>(p[1]) << 8));
}

inline std::uint32_t Le32(const std::byte* p) {
    return std::uint32_t{Le16(p)} | (std::uint32_t{Le16(p + 2)} << 16);
}

inline std::uint64_t Le64(const std::byte* p) {
    return std::uint64_t{Le32(p)} | (std::uint64_t{Le32(p + 4)} << 32);
}

// The tag identifier of the descriptor at the start of d; 0 when d is
// shorter than a tag.
std::uint16_t TagId(std::span<const std::byte> d);

// Why the tag at the start of d cannot be trusted (checksum, CRC of the
// body, or, when location is given, the block it says it was written to),
// or nothing when it can. The CRC's body must lie inside d.
std::string TagProblem(std::span<const std::byte> d, std::optional<std::uint32_t> location);

// CRC-ITU-T (x^16 + x^12 + x^5 + 1, initial 0), the descriptors' CRC.
std::uint16_t Crc(std::span<const std::byte> bytes);

// A file identifier in OSTA compressed unicode (a compression byte, 8 or
// 16, then Latin-1 bytes or big-endian UCS-2) as UTF-8. Nothing for another
// compression or an odd number of 16-bit bytes; "" for an empty identifier.
std::optional<std::string> DecodeName(std::span<const std::byte> id);

} // namespace udf_format
