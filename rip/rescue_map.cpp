#include "rip/rescue_map.h"

#include "platform/dvd_sector.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <sstream>

namespace {

constexpr std::uint64_t kSector = kSectorSize;
constexpr std::string_view kDigestKey = "# velmora-ifo-sha256: ";
constexpr std::string_view kCellKey = "# velmora-cell: ";

std::string Hex(std::uint64_t v, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", width, static_cast<unsigned long long>(v));
    return text;
}

bool ParseNumber(std::string_view word, std::uint64_t& value) {
    int base = 10;
    if (word.starts_with("0x") || word.starts_with("0X")) {
        word.remove_prefix(2);
        base = 16;
    }
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

bool IsStatus(char c) {
    return c == '+' || c == '-' || c == '?' || c == '*' || c == '/';
}

// "vob 1 cell 2 title-set sectors 100-199 300-399"
bool ParseCell(const std::string& text, RescueMap::Label& label) {
    std::istringstream in(text);
    std::string vob, cell, titleSet, sectors;
    if (!(in >> vob >> label.vob >> cell >> label.cell >> titleSet >> sectors) || vob != "vob" ||
        cell != "cell" || titleSet != "title-set" || sectors != "sectors")
        return false;
    std::string range;
    while (in >> range) {
        const std::size_t dash = range.find('-');
        std::uint64_t a = 0, b = 0;
        if (dash == std::string::npos || !ParseNumber(range.substr(0, dash), a) ||
            !ParseNumber(range.substr(dash + 1), b) || a > b || b > UINT32_MAX)
            return false;
        label.ranges.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)});
    }
    return !label.ranges.empty();
}

} // namespace

bool RescueMap::Label::operator==(const Label& other) const {
    auto sameRanges = [](const std::vector<SectorRange>& a, const std::vector<SectorRange>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const SectorRange& x, const SectorRange& y) {
                              return x.start == y.start && x.last == y.last;
                          });
    };
    return digest == other.digest && vob == other.vob && cell == other.cell &&
           sameRanges(ranges, other.ranges);
}

RescueMap::RescueMap(std::uint64_t sectors, Status status, Label label)
    : m_sectors(sectors), m_label(std::move(label)) {
    if (sectors > 0)
        m_areas.push_back({0, sectors, status});
}

void RescueMap::Set(std::uint64_t first, std::uint64_t count, Status status) {
    const std::uint64_t end = std::min(first + count, m_sectors);
    if (first >= end)
        return;
    std::vector<Area> next;
    next.reserve(m_areas.size() + 2);
    auto push = [&](Area a) {
        if (a.count == 0)
            return;
        if (!next.empty() && next.back().status == a.status)
            next.back().count += a.count;
        else
            next.push_back(a);
    };
    bool placed = false;
    for (const Area& a : m_areas) {
        if (a.End() <= first || a.first >= end) {
            if (a.first >= end && !placed) {
                push({first, end - first, status});
                placed = true;
            }
            push(a);
            continue;
        }
        push({a.first, first > a.first ? first - a.first : 0, a.status});
        if (!placed) {
            push({first, end - first, status});
            placed = true;
        }
        if (a.End() > end)
            push({end, a.End() - end, a.status});
    }
    if (!placed)
        push({first, end - first, status});
    m_areas = std::move(next);
}

void RescueMap::RetryBad() {
    for (Area& a : m_areas)
        if (a.status == Status::Bad || a.status == Status::NonScraped)
            a.status = Status::NonTrimmed;
}

RescueMap::Status RescueMap::At(std::uint64_t sector) const {
    const auto it = std::upper_bound(m_areas.begin(), m_areas.end(), sector,
                                     [](std::uint64_t s, const Area& a) { return s < a.first; });
    return it == m_areas.begin() ? Status::NonTried : std::prev(it)->status;
}

std::vector<RescueMap::Area> RescueMap::AreasWith(Status status) const {
    std::vector<Area> out;
    std::copy_if(m_areas.begin(), m_areas.end(), std::back_inserter(out),
                 [&](const Area& a) { return a.status == status; });
    return out;
}

std::uint64_t RescueMap::Count(Status status) const {
    std::uint64_t n = 0;
    for (const Area& a : m_areas)
        n += a.status == status ? a.count : 0;
    return n;
}

std::string RescueMap::Text() const {
    std::string text = "# Mapfile. Created by Velmora\n";
    text += std::string(kDigestKey) + m_label.digest + "\n";
    text += std::string(kCellKey) + "vob " + std::to_string(m_label.vob) + " cell " +
            std::to_string(m_label.cell) + " title-set sectors";
    for (const SectorRange& r : m_label.ranges)
        text += " " + std::to_string(r.start) + "-" + std::to_string(r.last);
    text += "\n# current_pos  current_status  current_pass\n";
    // The copy ended (or this is its starting point): ddrescue's "finished".
    text += Hex(0, 8) + "     +               1\n";
    text += "#      pos        size  status\n";
    for (const Area& a : m_areas)
        text += Hex(a.first * kSector, 8) + "  " + Hex(a.count * kSector, 8) + "  " +
                static_cast<char>(a.status) + "\n";
    return text;
}

std::optional<RescueMap> RescueMap::Parse(std::string_view text) {
    RescueMap map;
    bool haveDigest = false, haveCell = false, haveStatusLine = false;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(kDigestKey)) {
            map.m_label.digest = line.substr(kDigestKey.size());
            haveDigest = !map.m_label.digest.empty();
            continue;
        }
        if (line.starts_with(kCellKey)) {
            haveCell = ParseCell(line.substr(kCellKey.size()), map.m_label);
            if (!haveCell)
                return std::nullopt;
            continue;
        }
        if (line.empty() || line.starts_with('#'))
            continue;
        std::istringstream words(line);
        std::string a, b, c;
        words >> a >> b >> c;
        if (!haveStatusLine) { // current_pos current_status [current_pass]
            haveStatusLine = true;
            continue;
        }
        std::uint64_t pos = 0, size = 0;
        if (!ParseNumber(a, pos) || !ParseNumber(b, size) || c.size() != 1 || !IsStatus(c[0]) ||
            pos % kSector != 0 || size % kSector != 0 || size == 0 ||
            pos / kSector != map.m_sectors)
            return std::nullopt;
        const Area area{pos / kSector, size / kSector, static_cast<Status>(c[0])};
        if (!map.m_areas.empty() && map.m_areas.back().status == area.status)
            map.m_areas.back().count += area.count;
        else
            map.m_areas.push_back(area);
        map.m_sectors += area.count;
    }
    if (!haveDigest || !haveCell || map.m_areas.empty())
        return std::nullopt;
    return map;
}
