#include "rip/cell_check.h"

#include "platform/dvd_sector.h"
#include "rip/copy_layout.h"
#include "rip/nav_pack.h"

#include <algorithm>
#include <vector>

CellCheck::CellCheck(std::uint16_t vobId, std::uint8_t cellId, std::vector<SectorRun> runs)
    : m_vobId(vobId), m_cellId(cellId), m_runs(std::move(runs)), m_lastVobu(m_runs.size()) {
    for (std::size_t i = 0; i < m_runs.size(); ++i)
        if (!m_runs[i].Empty())
            m_byFirst.push_back(i);
    std::sort(m_byFirst.begin(), m_byFirst.end(),
              [this](std::size_t a, std::size_t b) { return m_runs[a].first < m_runs[b].first; });
    m_report.sectors = SectorTotal(m_runs);
}

CellCheck::Holding CellCheck::RunHolding(std::uint64_t s) const {
    const auto it =
        std::upper_bound(m_byFirst.begin(), m_byFirst.end(), s,
                         [this](std::uint64_t v, std::size_t i) { return v < m_runs[i].first; });
    const std::uint64_t nextFirst = it == m_byFirst.end() ? UINT64_MAX : m_runs[*it].first;
    if (it != m_byFirst.begin() && m_runs[*std::prev(it)].Holds(s))
        return {*std::prev(it), m_runs[*std::prev(it)].End()};
    return {kNone, nextFirst};
}

void CellCheck::Feed(std::uint64_t first, std::span<const std::byte> sectors, Runs fill) {
    auto run = fill.begin();
    Holding at{kNone, 0};
    const std::size_t n = sectors.size() / kSectorSize;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t s = first + i;
        while (run != fill.end() && run->End() <= i)
            ++run;
        if (run != fill.end() && run->Holds(i))
            continue;
        if (s >= at.until)
            at = RunHolding(s);
        Check(s, sectors.subspan(i * kSectorSize, kSectorSize), at.run,
              at.run != kNone && m_runs[at.run].first == s);
    }
}

void CellCheck::Check(std::uint64_t s, std::span<const std::byte> sector, std::size_t run,
                      bool runStart) {
    if (const auto nav = NavPack::Read(sector)) {
        ++m_report.navPacks;
        if (nav->vobId != m_vobId || nav->cellId != m_cellId)
            m_report.ForeignVobu(nav->vobId, nav->cellId, {s, std::uint64_t{nav->vobuEnd} + 1});
        if (nav->lbn != s && m_wrongAddress++ == 0) {
            m_wrongReadAt = s;
            m_wrongNamed = nav->lbn;
        }
        if (run != kNone) {
            LastVobu& last = m_lastVobu[run];
            if (!last.seen || s >= last.pack)
                last = {s, s + nav->vobuEnd, true};
        }
        return;
    }
    if (runStart)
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
    // Title-set sector s of piece p is copy sector p.out + (s - p.source.first).
    const CopyLayout layout(m_runs);
    for (const CopyLayout::Piece& p : layout.Pieces()) {
        const std::uint64_t end = p.source.End();
        bool scanning = false;
        for (std::uint64_t s = p.source.first; s < end;) {
            // The pack after a navigation pack is the VOBU's content, which
            // a scrambled disc scrambles throughout: it comes in the same read.
            if (scanning)
                buf.resize(kScan * kSectorSize);
            const std::uint64_t want = std::min<std::uint64_t>(scanning ? kScan : 2, end - s);
            const std::size_t got =
                read(s, p.out + (s - p.source.first),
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
        for (std::uint64_t s = p.source.first; s < p.source.End();) {
            const std::uint64_t want = std::min<std::uint64_t>(kScan, p.source.End() - s);
            const std::size_t got =
                read(s, p.out + (s - p.source.first),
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
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const SectorRun& r = m_runs[i];
        const std::uint64_t end =
            std::min(m_lastVobu[i].end, std::max<std::uint64_t>(m_titleVobEnd, 1) - 1);
        const std::uint64_t last = r.End() - 1;
        if (m_lastVobu[i].seen && end > last)
            report.Problem("title-set sectors " + std::to_string(r.first) + "-" +
                           std::to_string(last) + " end inside the VOBU at " +
                           std::to_string(m_lastVobu[i].pack) + ": " + std::to_string(end - last) +
                           " sectors of it are missing at the end");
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
