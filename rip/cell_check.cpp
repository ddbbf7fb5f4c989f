#include "rip/cell_check.h"

#include "platform/dvd_sector.h"
#include "rip/copy_layout.h"
#include "rip/nav_pack.h"

#include <algorithm>
#include <vector>

CellCheck::CellCheck(std::uint16_t vobId, std::uint8_t cellId, std::vector<SectorRange> ranges)
    : m_vobId(vobId), m_cellId(cellId), m_ranges(std::move(ranges)) {
    m_starts.reserve(m_ranges.size());
    for (const SectorRange& r : m_ranges) {
        m_starts.push_back(r.start);
        m_report.sectors += SectorCount(r);
    }
    std::sort(m_starts.begin(), m_starts.end());
    m_lastVobu.resize(m_ranges.size());
    for (std::size_t i = 0; i < m_ranges.size(); ++i)
        m_byStart.emplace_back(m_ranges[i].start, i);
    std::sort(m_byStart.begin(), m_byStart.end());
}

void CellCheck::Feed(std::uint64_t first, std::span<const std::byte> sectors, Runs fill) {
    auto start = std::lower_bound(m_starts.begin(), m_starts.end(), first);
    auto run = fill.begin();
    const std::size_t n = sectors.size() / kSectorSize;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = first + i;
        bool rangeStart = false;
        while (start != m_starts.end() && *start == s) {
            rangeStart = true;
            ++start;
        }
        while (run != fill.end() && run->End() <= i)
            ++run;
        if (run != fill.end() && run->Holds(i))
            continue;
        Check(s, sectors.subspan(i * kSectorSize, kSectorSize), rangeStart);
    }
}

void CellCheck::Check(std::uint64_t s, std::span<const std::byte> sector, bool rangeStart) {
    if (const auto nav = NavPack::Read(sector)) {
        ++m_report.navPacks;
        if (nav->vobId != m_vobId || nav->cellId != m_cellId)
            m_report.ForeignVobu(nav->vobId, nav->cellId, s, s + nav->vobuEnd);
        if (nav->lbn != s && m_wrongAddress++ == 0) {
            m_wrongReadAt = s;
            m_wrongNamed = nav->lbn;
        }
        // The range holding s: ranges never overlap, so it is the last one
        // starting at or before s, if s is inside it.
        auto it = std::upper_bound(m_byStart.begin(), m_byStart.end(),
                                   std::pair{s, static_cast<std::size_t>(-1)});
        if (it != m_byStart.begin()) {
            const std::size_t i = std::prev(it)->second;
            LastVobu& last = m_lastVobu[i];
            if (s <= m_ranges[i].last && (!last.seen || s >= last.pack))
                last = {s, s + nav->vobuEnd, true};
        }
        return;
    }
    if (rangeStart)
        m_report.Problem(NavPack::IsPack(sector)
                             ? "starts inside a VOBU at title-set sector " + std::to_string(s)
                             : "starts at title-set sector " + std::to_string(s) +
                                   " with no MPEG pack");
    if (NavPack::IsScrambled(sector))
        ++m_report.scrambled;
}

void CellCheck::CheckNavigationOnly(const ReadSectors& read) {
    // Past a sector that is no navigation pack the walk scans for the next
    // in blocks of this many sectors, not one read a sector.
    constexpr std::uint64_t kScan = 64;
    // Two sectors a VOBU; the block only once a scan needs it.
    std::vector<std::byte> buf(2 * kSectorSize);
    const auto sector = [&](std::size_t i) {
        return std::span(buf).subspan(i * kSectorSize, kSectorSize);
    };
    const std::uint64_t scrambledBefore = m_report.scrambled;
    bool scrambled = false;
    // Title-set sector s of piece p is copy sector p.out + (s - p.source).
    const CopyLayout layout(m_ranges);
    for (const CopyLayout::Piece& p : layout.Pieces()) {
        const std::uint64_t last = p.source + p.count - 1;
        bool scanning = false;
        for (std::uint64_t s = p.source; s <= last;) {
            // The pack after a navigation pack is the VOBU's content, which
            // a scrambled disc scrambles throughout: it comes in the same read.
            if (scanning)
                buf.resize(kScan * kSectorSize);
            const std::uint64_t want = std::min<std::uint64_t>(scanning ? kScan : 2, last - s + 1);
            const std::size_t got =
                read(s, p.out + (s - p.source),
                     std::span(buf).first(static_cast<std::size_t>(want) * kSectorSize));
            if (got == 0) {
                ++s;
                continue;
            }
            if (const auto nav = NavPack::Read(sector(0))) {
                Feed(s, sector(0));
                if (nav->vobuEnd > 0 && got > 1)
                    scrambled = scrambled || NavPack::IsScrambled(sector(1));
                s += std::uint64_t{nav->vobuEnd} + 1;
                scanning = false;
                continue;
            }
            // Not a pack: what was read up to the next pack is checked as it is.
            std::size_t i = 1;
            while (i < got && !NavPack::Read(sector(i)))
                ++i;
            Feed(s, std::span(buf).first(i * kSectorSize));
            s += i;
            scanning = true;
        }
    }
    if (!scrambled && m_report.scrambled == scrambledBefore)
        return;
    // Scrambled: every sector is counted, as a copy through memory counts them.
    m_report.scrambled = scrambledBefore;
    buf.resize(kScan * kSectorSize);
    for (const CopyLayout::Piece& p : layout.Pieces()) {
        for (std::uint64_t s = p.source; s < p.source + p.count;) {
            const std::uint64_t want = std::min<std::uint64_t>(kScan, p.source + p.count - s);
            const std::size_t got =
                read(s, p.out + (s - p.source),
                     std::span(buf).first(static_cast<std::size_t>(want) * kSectorSize));
            for (std::size_t i = 0; i < got; ++i)
                if (!NavPack::Read(sector(i)) && NavPack::IsScrambled(sector(i)))
                    ++m_report.scrambled;
            s += std::max<std::size_t>(got, 1);
        }
    }
}

CheckReport CellCheck::Finish() const {
    CheckReport report = m_report;
    for (std::size_t i = 0; i < m_ranges.size(); ++i) {
        const SectorRange& r = m_ranges[i];
        const std::uint64_t end =
            std::min(m_lastVobu[i].end, std::max<std::uint64_t>(m_titleVobEnd, 1) - 1);
        if (m_lastVobu[i].seen && end > r.last)
            report.Problem("title-set sectors " + std::to_string(r.start) + "-" +
                           std::to_string(r.last) + " end inside the VOBU at " +
                           std::to_string(m_lastVobu[i].pack) + ": " +
                           std::to_string(end - r.last) + " sectors of it are missing at the end");
    }
    const std::string readAt = std::to_string(m_wrongReadAt), named = std::to_string(m_wrongNamed);
    if (m_wrongAddress == 1)
        report.Problem("the navigation pack read from title-set sector " + readAt +
                       " names sector " + named);
    else if (m_wrongAddress > 1)
        report.Problem(std::to_string(m_wrongAddress) +
                       " navigation packs name other sectors than they were read from (the "
                       "first, read from title-set sector " +
                       readAt + ", names " + named + ")");
    return report;
}
