#pragma once
// A playing time as DVD-Video stores it: BCD hours, minutes, seconds and
// frames, with the frame rate in the top two bits of the frame byte.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

struct PlayTime {
    // Frames counted as the time code counts them: seconds times the nominal
    // rate (25 or 30) plus the frame field.
    std::uint64_t frames = 0;
    bool ntsc = false; // 29.97 frames a second; else 25

    unsigned NominalRate() const { return ntsc ? 30 : 25; }
    // "25" or "29.97".
    const char* RateText() const { return ntsc ? "29.97" : "25"; }
    // Milliseconds as players show it: whole seconds of the time code plus
    // its frames at the real rate.
    std::uint64_t Milliseconds() const;
    // H:MM:SS.mmm
    std::string Text() const;

    friend bool operator==(const PlayTime&, const PlayTime&) = default;
};

// Decodes the 4 bytes of a dvd_time field; nothing for a frame-rate code
// other than 25 or 29.97, or a digit that is not BCD.
std::optional<PlayTime> DecodePlayTime(std::span<const std::byte, 4> bytes);
