/*
 * Keeps one copy's sector map as areas keyed by their first sector, with a per-status sector count
 * kept in step with every change, and converts it to and from GNU ddrescue's mapfile text. Set
 * splits areas at the change's edges, replaces the areas covered and merges with like neighbours;
 * Append, used by the constructor, Parse and RetryBad, adds areas in order and merges as it goes.
 * Text writes byte positions in hex plus this program's label lines. Parse reads lines back
 * through SectorFold, which turns byte areas into sector areas, and rejects half labels and
 * labelled maps that are not whole sectors; ReadFile caps the text's size before parsing.
 */
#include "rip/rescue_map.h"

#include "platform/dvd_sector.h"
#include "platform/file_layer.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <sstream>

namespace {

// To ddrescue these are comment lines; Parse recognises them by these prefixes and takes what
// follows.
constexpr std::string_view kDigestKey = "# velmora-ifo-sha256: ";
constexpr std::string_view kCellKey = "# velmora-cell: ";
constexpr std::string_view kFileKey = "# velmora-file: ";

// "size 4096 finished-sha256 <64 hex digits>"
bool ParseFile(const std::string& text, RescueMap::FileMark& mark) {
    // Exactly four words, the digest 64 lower-case hex digits; a fifth word, upper-case hex or a
    // wrong keyword rejects the line, and Parse then rejects the map.
    std::istringstream in(text);
    std::string size, key, rest;
    if (!(in >> size >> mark.size >> key >> mark.digest) || size != "size" ||
        key != "finished-sha256" || mark.digest.size() != 64 || (in >> rest))
        return false;
    return std::all_of(mark.digest.begin(), mark.digest.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Zero-padded upper-case hex of at least width digits: Hex(2048, 8) is "0x00000800".
std::string Hex(std::uint64_t v, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*llX", width, static_cast<unsigned long long>(v));
    return text;
}

// A map's number: decimal, or hexadecimal after 0x.
bool ParseMapNumber(std::string_view word, std::uint64_t& value) {
    if (word.starts_with("0x") || word.starts_with("0X"))
        return ParseNumber(word.substr(2), value, 16);
    return ParseNumber(word, value);
}

// The five characters of Status; any other status word rejects a map line.
bool IsStatus(char c) {
    return c == '+' || c == '-' || c == '?' || c == '*' || c == '/';
}

// GNU ddrescue maps in its own block size (512 bytes by default); the map
// is kept in sectors. Areas, in bytes and end to end, fold into sectors: a
// sector is finished only when all its bytes are, and a sector split between
// statuses takes the one that reads it soonest.
class SectorFold {
public:
    using Status = RescueMap::Status;
    std::uint64_t Bytes() const { return m_bytes; }
    // Whether every area so far was whole sectors, as this program writes them.
    bool Aligned() const { return m_aligned; }
    // The area from Bytes() to end; emit(first, count, status) gets each
    // run of sectors it settles.
    template <typename Emit> void Add(std::uint64_t end, Status status, Emit emit) {
        std::uint64_t p = m_bytes;
        m_aligned = m_aligned && p % kSectorSize == 0 && end % kSectorSize == 0;
        // The area starts inside a sector, so its status is combined with what that sector already
        // had. With 2048-byte sectors, '+' up to byte 1024 leaves sector 0 pending as '+'; a
        // following '-' up to 4096 makes it '-', emitted alone, and then sector 1 goes out whole
        // as '-'.
        if (p % kSectorSize != 0) {
            const std::uint64_t sectorEnd = (p / kSectorSize + 1) * kSectorSize;
            m_partial = Combine(m_partial, status);
            // The area ends inside the same sector, so nothing is settled yet.
            if (end < sectorEnd) {
                m_bytes = end;
                return;
            }
            emit(p / kSectorSize, 1, *m_partial);
            m_partial.reset();
            p = sectorEnd;
        }
        // Every whole sector the area covers goes out as one run.
        if (const std::uint64_t whole = (end - p) / kSectorSize) {
            emit(p / kSectorSize, whole, status);
            p += whole * kSectorSize;
        }
        // A tail shorter than a sector waits for the next area or for Finish.
        if (p < end)
            m_partial = status;
        m_bytes = end;
    }
    // A last sector the map covers only in part: the rest was never tried.
    template <typename Emit> void Finish(Emit emit) {
        // Combine with NonTried gives NonTried for every status, so a part-covered last sector
        // always comes out non-tried.
        if (m_partial)
            emit(m_bytes / kSectorSize, 1, Combine(m_partial, Status::NonTried));
    }

private:
    static Status Combine(std::optional<Status> a, Status b) {
        constexpr std::string_view kSoonest = "?*/-";
        if (!a || *a == b || *a == Status::Finished)
            return b;
        if (b == Status::Finished)
            return *a;
        return kSoonest.find(static_cast<char>(*a)) < kSoonest.find(static_cast<char>(b)) ? *a : b;
    }

    // Bytes covered so far; Parse requires each new area to start here.
    std::uint64_t m_bytes = 0;
    std::optional<Status> m_partial; // of the sector m_bytes ends inside
    bool m_aligned = true;
};

} // namespace

// "vob 1 cell 2 title-set sectors 100-199 300-399"
bool RescueMap::ParseCellText(const std::string& text, Label& label) {
    std::istringstream in(text);
    std::string vob, cell, titleSet, sectors;
    if (!(in >> vob >> label.vob >> cell >> label.cell >> titleSet >> sectors) || vob != "vob" ||
        cell != "cell" || titleSet != "title-set" || sectors != "sectors")
        return false;
    // Each run as its first and last sector, both included.
    std::string range;
    // Each word "a-b" includes both ends, so "100-199" becomes first 100, count 100. A reversed
    // range, an end past 32 bits or a word without a dash fails the whole text. Runs are appended
    // to label.runs.
    while (in >> range) {
        const std::size_t dash = range.find('-');
        std::uint64_t a = 0, b = 0;
        if (dash == std::string::npos || !ParseMapNumber(range.substr(0, dash), a) ||
            !ParseMapNumber(range.substr(dash + 1), b) || a > b || b > UINT32_MAX)
            return false;
        label.runs.push_back({a, b - a + 1});
    }
    // A cell line with no runs is not accepted.
    return !label.runs.empty();
}

std::string RescueMap::CellText(const Label& label) {
    std::string text = "vob " + std::to_string(label.vob) + " cell " + std::to_string(label.cell) +
                       " title-set sectors";
    for (const SectorRun& r : label.runs) {
        // Empty runs place nothing, so they are left out; a range read back always has count b - a
        // + 1, at least 1.
        if (r.Empty())
            continue;
        text += ' ';
        text += std::to_string(r.first);
        text += '-';
        text += std::to_string(r.End() - 1);
    }
    return text;
}

bool RescueMap::Label::operator==(const Label& other) const {
    // Empty runs are dropped before comparing, so a label read back from its text, which holds
    // none, still equals the one written.
    auto placed = [](const std::vector<SectorRun>& all) {
        std::vector<SectorRun> out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                     [](const SectorRun& r) { return !r.Empty(); });
        return out;
    };
    return digest == other.digest && vob == other.vob && cell == other.cell &&
           placed(runs) == placed(other.runs);
}

RescueMap::RescueMap(std::uint64_t sectors, Status status, Label label)
    : m_sectors(sectors), m_label(std::move(label)) {
    // A map of 0 sectors has no area at all, and At then gives NonTried.
    if (sectors > 0)
        Append({0, sectors, status});
}

// Each status's slot in m_counts; NonScraped takes the last, 4.
std::size_t RescueMap::Index(Status status) {
    switch (status) {
    case Status::Finished:
        return 0;
    case Status::Bad:
        return 1;
    case Status::NonTried:
        return 2;
    case Status::NonTrimmed:
        return 3;
    case Status::NonScraped:
        break;
    }
    return 4;
}

void RescueMap::Append(const Area& area) {
    // Zero-length areas are dropped, so m_areas never holds one.
    if (area.count == 0)
        return;
    m_counts[Index(area.status)] += area.count;
    // The area must begin where the last one ends for the map to stay end to end; m_sectors is
    // left to the caller.
    if (!m_areas.empty() && std::prev(m_areas.end())->second.status == area.status)
        std::prev(m_areas.end())->second.count += area.count;
    else
        m_areas.emplace_hint(m_areas.end(), area.first, area);
}

void RescueMap::SplitAt(std::uint64_t at) {
    // 0 and m_sectors are already edges: the first area's start and the map's end.
    if (at == 0 || at >= m_sectors)
        return;
    // The area holding at is the last whose first sector is at or below it; splitting {10, 20} at
    // 15 leaves {10, 5} and {15, 15}.
    auto it = std::prev(m_areas.upper_bound(at));
    Area& a = it->second;
    if (a.first == at)
        return;
    const Area tail{at, a.End() - at, a.status};
    a.count = at - a.first;
    m_areas.emplace_hint(std::next(it), at, tail);
}

void RescueMap::Set(std::uint64_t first, std::uint64_t count, Status status) {
    // end is clamped to m_sectors: with 100 sectors, Set(90, 50) covers 90 to 100, and Set(150, 5)
    // covers nothing.
    const std::uint64_t end = first + std::min(count, m_sectors - std::min(first, m_sectors));
    if (first >= end)
        return;
    // After both splits first is a key and end an edge, so the loop below removes whole areas
    // only.
    SplitAt(first);
    SplitAt(end);
    // Every area from first to end goes; each Set adds at most three, so
    // the areas swallowed cost O(1) a change over any run of changes.
    auto it = m_areas.find(first);
    while (it != m_areas.end() && it->first < end) {
        m_counts[Index(it->second.status)] -= it->second.count;
        it = m_areas.erase(it);
    }
    m_counts[Index(status)] += end - first;
    it = m_areas.emplace_hint(it, first, Area{{first, end - first}, status});
    // Merging the next area in, then folding this one into the previous, keeps neighbours
    // different in status whichever side matches.
    if (auto next = std::next(it); next != m_areas.end() && next->second.status == status) {
        it->second.count += next->second.count;
        m_areas.erase(next);
    }
    if (it != m_areas.begin()) {
        auto prev = std::prev(it);
        if (prev->second.status == status) {
            prev->second.count += it->second.count;
            m_areas.erase(it);
        }
    }
}

void RescueMap::RetryBad() {
    std::map<std::uint64_t, Area> areas;
    // Rebuilding through Append from zero counts merges areas the change makes alike: '*', '-',
    // '*' become one non-trimmed area.
    areas.swap(m_areas);
    m_counts = {};
    for (auto& [first, a] : areas) {
        if (a.status == Status::Bad || a.status == Status::NonScraped)
            a.status = Status::NonTrimmed;
        Append(a);
    }
}

RescueMap::Status RescueMap::At(std::uint64_t sector) const {
    const auto it = m_areas.upper_bound(sector);
    // A sector with no area at or below it, as in an empty map, is non-tried; a sector past the
    // end gets the last area's status.
    return it == m_areas.begin() ? Status::NonTried : std::prev(it)->second.status;
}

std::vector<RescueMap::Area> RescueMap::Areas() const {
    std::vector<Area> out;
    out.reserve(m_areas.size());
    for (const auto& [first, a] : m_areas)
        out.push_back(a);
    return out;
}

std::vector<RescueMap::Area> RescueMap::AreasWith(Status status) const {
    std::vector<Area> out;
    for (const auto& [first, a] : m_areas)
        if (a.status == status)
            out.push_back(a);
    return out;
}

std::string RescueMap::Text() const {
    std::string text = "# Mapfile. Created by Velmora\n";
    // A map read without Velmora's lines (GNU ddrescue's) is written back
    // without them: an empty label would be read as a damaged one.
    if (m_labelled) {
        text += std::string(kDigestKey) + m_label.digest + "\n";
        text += std::string(kCellKey) + CellText(m_label) + "\n";
        if (m_file)
            text += std::string(kFileKey) + "size " + std::to_string(m_file->size) +
                    " finished-sha256 " + m_file->digest + "\n";
    }
    text += "# current_pos  current_status  current_pass\n";
    // The copy ended (or this is its starting point): ddrescue's "finished".
    text += Hex(0, 8) + "     +               1\n";
    text += "#      pos        size  status\n";
    for (const auto& [first, a] : m_areas)
        text += Hex(a.first * kSectorSize, 8) + "  " + Hex(a.count * kSectorSize, 8) + "  " +
                static_cast<char>(a.status) + "\n";
    return text;
}

std::optional<RescueMap> RescueMap::Parse(std::string_view text) {
    RescueMap map;
    if (text.starts_with("\xEF\xBB\xBF")) // a map saved by an editor that marks UTF-8
        text.remove_prefix(3);
    bool haveDigest = false, haveCell = false, haveStatusLine = false;
    SectorFold fold;
    // Each run SectorFold settles is appended, and m_sectors follows the end of the last one, so a
    // part-covered last sector counts.
    auto emit = [&](std::uint64_t first, std::uint64_t count, Status status) {
        map.m_sectors = first + count;
        map.Append({first, count, status});
    };
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        if (line.ends_with('\r')) // a map that passed through a Windows editor
            line.pop_back();
        // Label lines are matched before the '#' skip below, since they are comments too.
        if (line.starts_with(kFileKey)) {
            RescueMap::FileMark mark;
            if (!ParseFile(line.substr(kFileKey.size()), mark))
                return std::nullopt;
            map.m_file = std::move(mark);
            continue;
        }
        if (line.starts_with(kDigestKey)) {
            map.m_label.digest = line.substr(kDigestKey.size());
            // An empty digest counts as no digest line.
            haveDigest = !map.m_label.digest.empty();
            continue;
        }
        if (line.starts_with(kCellKey)) {
            haveCell = ParseCellText(line.substr(kCellKey.size()), map.m_label);
            // A cell line that does not parse rejects the whole map, not just its label.
            if (!haveCell)
                return std::nullopt;
            continue;
        }
        if (line.empty() || line.starts_with('#'))
            continue;
        std::istringstream words(line);
        std::string a, b, c;
        words >> a >> b >> c;
        // The first data line is ddrescue's position and status line; its words are not checked.
        if (!haveStatusLine) { // current_pos current_status [current_pass]
            haveStatusLine = true;
            continue;
        }
        std::uint64_t pos = 0, size = 0;
        // Each area must start where the last ended, be non-empty and not overflow, so the map
        // runs end to end from byte 0.
        if (!ParseMapNumber(a, pos) || !ParseMapNumber(b, size) || c.size() != 1 ||
            !IsStatus(c[0]) || size == 0 || pos != fold.Bytes() || size > UINT64_MAX - pos)
            return std::nullopt;
        fold.Add(pos + size, static_cast<Status>(c[0]), emit);
    }
    fold.Finish(emit);
    // Half a label is an edited map, not GNU ddrescue's.
    if (map.m_areas.empty() || haveDigest != haveCell || (map.m_file && !haveCell) ||
        (haveCell && !fold.Aligned()))
        return std::nullopt;
    // Besides half labels, an empty map, a file mark without a cell line and a labelled map whose
    // areas are not whole sectors were rejected above; a map with no cell line reads unlabelled,
    // and Text then writes it back without label lines.
    map.m_labelled = haveCell;
    return map;
}

std::optional<RescueMap> RescueMap::ReadFile(FileLayer& files, const std::string& path) {
    const auto file = files.OpenRead(path);
    // The size is checked before the buffer is allocated.
    if (file->Size() > kMaxTextBytes)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(file->Size()), '\0');
    // The text is cut to the bytes ReadAt reports, in case fewer came back than Size() gave.
    text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
    return Parse(text);
}

std::string RescueMap::PathOf(const std::string& copyPath) {
    return copyPath + ".map";
}
