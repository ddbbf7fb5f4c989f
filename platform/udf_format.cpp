#include "platform/udf_format.h"

namespace udf_format {
namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::uint16_t Be16(const std::byte* p) {
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(p[0]) << 8) |
                                      std::to_integer<unsigned>(p[1]));
}

} // namespace

std::uint16_t TagId(std::span<const std::byte> d) {
    return d.size() < kTagSize ? 0 : Le16(d.data());
}

std::string TagProblem(std::span<const std::byte> d, std::optional<std::uint32_t> location) {
    if (d.size() < kTagSize)
        return "descriptor shorter than its tag";
    unsigned sum = 0;
    for (std::size_t i = 0; i < kTagSize; ++i)
        if (i != 4)
            sum += std::to_integer<unsigned>(d[i]);
    if ((sum & 0xFF) != std::to_integer<unsigned>(d[4]))
        return "tag checksum wrong";
    const std::size_t crcLength = Le16(d.data() + 10);
    if (crcLength > d.size() - kTagSize)
        return "CRC length " + std::to_string(crcLength) + " runs past the descriptor";
    if (Crc(d.subspan(kTagSize, crcLength)) != Le16(d.data() + 8))
        return "CRC wrong";
    if (location && Le32(d.data() + 12) != *location)
        return "tag says block " + std::to_string(Le32(d.data() + 12));
    return {};
}

std::uint16_t Crc(std::span<const std::byte> bytes) {
    unsigned crc = 0;
    for (const std::byte b : bytes) {
        crc ^= std::to_integer<unsigned>(b) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    }
    return static_cast<std::uint16_t>(crc);
}

std::optional<std::string> DecodeName(std::span<const std::byte> id) {
    if (id.empty())
        return std::string();
    const auto compression = std::to_integer<unsigned>(id[0]);
    const auto chars = id.subspan(1);
    std::string name;
    if (compression == 8) {
        for (const std::byte b : chars)
            AppendUtf8(name, std::to_integer<std::uint32_t>(b));
        return name;
    }
    if (compression != 16 || chars.size() % 2 != 0)
        return std::nullopt;
    for (std::size_t i = 0; i < chars.size(); i += 2) {
        std::uint32_t c = Be16(chars.data() + i);
        // UCS-2 by the standard; surrogate pairs are joined, a lone half
        // becomes U+FFFD so the name stays valid UTF-8.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < chars.size()) {
            const std::uint32_t low = Be16(chars.data() + i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(name, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(name, c);
    }
    return name;
}

} // namespace udf_format
