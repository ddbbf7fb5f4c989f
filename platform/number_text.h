#pragma once
// Numbers read from text: options, file names, maps and settings. A number
// is the whole text, digits alone: "", " 1", "+1", "1x" and a number out of
// the type's range are none.

#include <charconv>
#include <string_view>
#include <system_error>

template <typename T> bool ParseNumber(std::string_view text, T& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && stop == end;
}
