/*
 * Splits VOB:CELL at its first colon and reads each side with std::from_chars, which takes bare
 * digits only. "1:2" gives (1, 2), while "1:300", "-1:2", " 1:2" or "1:2:3" give nothing.
 */
#include "cli/cell_pair.h"

#include <charconv>

namespace {

template <typename T> std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::pair<std::uint16_t, std::uint8_t>> ParseCellPair(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto vob = ParseNumber<std::uint16_t>(text.substr(0, colon));
    const auto cell = ParseNumber<std::uint8_t>(text.substr(colon + 1));
    if (!vob || !cell)
        return std::nullopt;
    return std::pair{*vob, *cell};
}
