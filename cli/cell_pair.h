#pragma once
// VOB:CELL as the command line names a catalogue entry (1:2).

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// Both numbers decimal, VOB id 0-65535, cell id 0-255; nothing otherwise.
std::optional<std::pair<std::uint16_t, std::uint8_t>> ParseCellPair(std::string_view text);
