#include "catalogue/play_time.h"

#include <cstdio>

namespace {

std::optional<unsigned> Bcd(unsigned byte, unsigned highMask = 0xF) {
    const unsigned hi = (byte >> 4) & highMask, lo = byte & 0xF;
    if (hi > 9 || lo > 9)
        return std::nullopt;
    return hi * 10 + lo;
}

} // namespace

std::uint64_t PlayTime::Milliseconds() const {
    const std::uint64_t seconds = frames / NominalRate();
    const std::uint64_t rest = frames % NominalRate();
    return seconds * 1000 + (ntsc ? rest * 1001 / 30 : rest * 40);
}

std::string PlayTime::Text() const {
    const std::uint64_t ms = Milliseconds();
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02u:%02u.%03u",
                  static_cast<unsigned long long>(ms / 3'600'000),
                  static_cast<unsigned>(ms / 60'000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                  static_cast<unsigned>(ms % 1000));
    return text;
}

std::optional<PlayTime> DecodePlayTime(std::span<const std::byte, 4> bytes) {
    const auto frameByte = std::to_integer<unsigned>(bytes[3]);
    const unsigned rateCode = frameByte >> 6;
    if (rateCode != 1 && rateCode != 3)
        return std::nullopt;
    const auto h = Bcd(std::to_integer<unsigned>(bytes[0]));
    const auto m = Bcd(std::to_integer<unsigned>(bytes[1]));
    const auto s = Bcd(std::to_integer<unsigned>(bytes[2]));
    const auto f = Bcd(frameByte, 0x3);
    PlayTime t;
    t.ntsc = rateCode == 3;
    if (!h || !m || !s || !f || *m > 59 || *s > 59 || *f >= t.NominalRate())
        return std::nullopt;
    t.frames = ((std::uint64_t{*h} * 60 + *m) * 60 + *s) * t.NominalRate() + *f;
    return t;
}
