#pragma once
// One 2048-byte sector of a title set's VOBs read as MPEG-2 program stream:
// whether it is a pack at all, whether it is a navigation pack (pack header,
// system header, then private stream 2 twice: the presentation control
// information and the data search information) and what that pack's data
// search information says, and whether the first PES packet after the pack
// header has its scrambling bits set. Every length is checked against the
// sector before it is followed.

#include "platform/dvd_sector.h"
#include "platform/sector_run.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class NavPack {
public:
    // The seamless playback category's bit for a VOBU of an interleaved unit.
    static constexpr std::uint16_t kInterleaved = 0x4000;

    std::uint32_t lbn = 0;     // the pack's own sector, counted from the title VOBs' first
    std::uint32_t vobuEnd = 0; // the VOBU's last sector, relative to lbn
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint16_t seamless = 0; // seamless playback category

    // Whether this VOBU belongs to an interleaved unit: the cell lies on the
    // disc in pieces between other cells' pieces, so the next VOBU of the
    // cell need not follow this one.
    bool Interleaved() const { return (seamless & kInterleaved) != 0; }
    // The sectors of the VOBU this pack starts.
    SectorRun Vobu() const { return {lbn, std::uint64_t{vobuEnd} + 1}; }

    // The navigation pack in sector (kSectorSize bytes), or nothing when
    // the sector is no navigation pack.
    static std::optional<NavPack> Read(std::span<const std::byte> sector);
    // Whether sector starts with an MPEG-2 pack header.
    static bool IsPack(std::span<const std::byte> sector);
    // Whether the sector's first PES packet is video, audio or private
    // stream 1 with its scrambling bits set (an encrypted disc's payload).
    static bool IsScrambled(std::span<const std::byte> sector);
    static bool IsAllZero(std::span<const std::byte> sector);
};
