#pragma once
// The disc's title table (TT_SRPT of VIDEO_TS.IFO): for each title a player
// shows, the title set that holds it and its number inside that title set.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct DiscTitle {
    std::uint8_t angles = 0;
    std::uint16_t chapters = 0;
    std::uint8_t titleSet = 0; // VTS number
    std::uint8_t vtsTitle = 0; // title number inside that title set
};

// Disc title n is result[n - 1]. Throws IfoDamage when the table's rows do
// not fit in it.
std::vector<DiscTitle> DecodeTitleTable(std::span<const std::byte> table);
