#include "rip/nav_pack.h"

#include "catalogue/big_endian.h"

#include <algorithm>

namespace {

constexpr std::size_t kPackHeader = 14; // MPEG-2, before its stuffing bytes
constexpr std::byte kPackStart{0xBA};
constexpr std::byte kSystemHeader{0xBB};
constexpr std::byte kPrivateStream2{0xBF};
constexpr std::byte kPciSubstream{0x00};
constexpr std::byte kDsiSubstream{0x01};

// Data search information offsets, from the byte after its substream id.
constexpr std::size_t kDsiLbn = 0x04;
constexpr std::size_t kDsiVobuEnd = 0x08;
constexpr std::size_t kDsiVobId = 0x18;
constexpr std::size_t kDsiCellId = 0x1B;
constexpr std::size_t kDsiSeamless = 0x20;
constexpr std::size_t kDsiNeeded = kDsiSeamless + 2;

bool StartCode(std::span<const std::byte> s, std::size_t at, std::byte id) {
    return at + 4 <= s.size() &&
           big_endian::Read32(&s[at]) == (0x100u | std::to_integer<std::uint32_t>(id));
}

// Where the packet starting at at ends, when its 16-bit length fits the sector.
std::optional<std::size_t> PacketEnd(std::span<const std::byte> s, std::size_t at) {
    if (at + 6 > s.size())
        return std::nullopt;
    const std::size_t end = at + 6 + big_endian::Read16(&s[at + 4]);
    if (end > s.size())
        return std::nullopt;
    return end;
}

// The first byte after the pack header and its stuffing, or nothing when
// sector starts with no MPEG-2 pack header.
std::optional<std::size_t> AfterPackHeader(std::span<const std::byte> s) {
    if (s.size() < kPackHeader || !StartCode(s, 0, kPackStart) ||
        (std::to_integer<unsigned>(s[4]) & 0xC0) != 0x40)
        return std::nullopt;
    return kPackHeader + (std::to_integer<std::size_t>(s[13]) & 7);
}

} // namespace

bool NavPack::IsPack(std::span<const std::byte> sector) {
    return AfterPackHeader(sector).has_value();
}

bool NavPack::IsAllZero(std::span<const std::byte> sector) {
    return std::all_of(sector.begin(), sector.end(), [](std::byte b) { return b == std::byte{0}; });
}

bool NavPack::IsScrambled(std::span<const std::byte> sector) {
    const auto pes = AfterPackHeader(sector);
    if (!pes || *pes + 7 > sector.size())
        return false;
    const std::uint32_t code = big_endian::Read32(&sector[*pes]);
    // Private stream 1 (0xBD), audio (0xC0-0xDF) and video (0xE0-0xEF) carry
    // the MPEG-2 flags byte ('10', then the two scrambling bits); padding
    // and private stream 2 have none.
    if (code != 0x1BD && (code < 0x1C0 || code > 0x1EF))
        return false;
    const auto flags = std::to_integer<unsigned>(sector[*pes + 6]);
    return (flags & 0xC0) == 0x80 && (flags & 0x30) != 0;
}

std::optional<NavPack> NavPack::Read(std::span<const std::byte> sector) {
    const auto system = AfterPackHeader(sector);
    if (!system || !StartCode(sector, *system, kSystemHeader))
        return std::nullopt;
    const auto pci = PacketEnd(sector, *system);
    if (!pci || !StartCode(sector, *pci, kPrivateStream2))
        return std::nullopt;
    const auto dsi = PacketEnd(sector, *pci);
    if (!dsi || *pci + 7 > *dsi || sector[*pci + 6] != kPciSubstream ||
        !StartCode(sector, *dsi, kPrivateStream2))
        return std::nullopt;
    const auto dsiEnd = PacketEnd(sector, *dsi);
    if (!dsiEnd || *dsi + 7 + kDsiNeeded > *dsiEnd || sector[*dsi + 6] != kDsiSubstream)
        return std::nullopt;
    const std::byte* d = &sector[*dsi + 7];
    NavPack pack;
    pack.lbn = big_endian::Read32(d + kDsiLbn);
    pack.vobuEnd = big_endian::Read32(d + kDsiVobuEnd);
    pack.vobId = big_endian::Read16(d + kDsiVobId);
    pack.cellId = std::to_integer<std::uint8_t>(d[kDsiCellId]);
    pack.seamless = big_endian::Read16(d + kDsiSeamless);
    return pack;
}
