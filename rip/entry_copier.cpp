#include "rip/entry_copier.h"

#include "platform/dvd_sector.h"
#include "platform/file_layer.h"
#include "rip/drive_refuses_error.h"
#include "rip/rip_messages.h"
#include "rip/sector_source.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

constexpr std::uint64_t kSector = kSectorSize; // as a 64-bit factor of positions

} // namespace

EntryCopier::EntryCopier(Hooks hooks, std::span<std::byte> buffer, RescueOptions options)
    : m_hooks(std::move(hooks)), m_buffer(buffer), m_options(options),
      m_kernelBlock(options.block) {}

EntryCopier::Result EntryCopier::Copy(const CellEntry& entry, SectorSource& source, OutputFile& out,
                                      RescueMap& map, std::uint64_t reserve) {
    m_source = &source;
    m_out = &out;
    m_map = &map;
    m_missing.clear();
    m_inKernel.clear();
    m_reserve = reserve;
    m_kernel = source.CopiesInKernel() && out.TakesKernelCopies();
    if (!m_kernel)
        ReserveNow();
    m_segments.clear();
    std::uint64_t at = 0;
    for (const SectorRange& range : entry.Ranges()) {
        if (const std::uint64_t n = SectorCount(range)) {
            m_segments.push_back({at, range.start, n, 0});
            at += n;
        }
    }
    Result result;
    const std::uint64_t finishedBefore = map.Count(Status::Finished);
    // What an earlier run settled counts as done for the progress ticks.
    for (const RescueMap::Area& area : map.Areas())
        if (area.status != Status::NonTried)
            for (std::uint64_t o = area.first; o < area.End();) {
                const std::uint64_t k = std::min(area.End() - o, Locate(o).left);
                Advance(o, k);
                o += k;
            }
    if (!CopyPass() || !UnitPass() || !TrimPass() || !ScrapePass()) {
        result.stopped = true;
        return result;
    }
    Account(result);
    result.recovered = map.Count(Status::Finished) - finishedBefore;
    result.inKernel = std::move(m_inKernel);
    return result;
}

EntryCopier::Place EntryCopier::Locate(std::uint64_t o) const {
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), o,
                                     [](std::uint64_t v, const Segment& s) { return v < s.out; });
    const auto i = static_cast<std::size_t>(std::prev(it) - m_segments.begin());
    const Segment& s = m_segments[i];
    return {i, s.source + (o - s.out), s.out + s.count - o};
}

std::uint64_t EntryCopier::UnitStart(std::uint64_t o) const {
    const Place p = Locate(o);
    const std::uint64_t back = std::min(p.sector % m_options.unit, o - m_segments[p.segment].out);
    return o - back;
}

std::uint64_t EntryCopier::UnitEnd(std::uint64_t o) const {
    const Place p = Locate(o);
    return o + std::min(m_options.unit - p.sector % m_options.unit, p.left);
}

bool EntryCopier::CopyPass() {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonTried)) {
        std::uint64_t skip = 0;
        for (std::uint64_t o = area.first; o < area.End();) {
            if (!KeepGoing())
                return false;
            const Place p = Locate(o);
            if (o == m_segments[p.segment].out)
                skip = 0; // each range starts without a skip
            const std::uint64_t left = std::min(area.End() - o, p.left);
            if (const std::uint64_t got = CopyInKernel(o, left)) {
                skip = 0;
                Advance(o, got);
                o += got;
                continue;
            }
            const std::uint64_t block = std::min(left, m_options.block);
            if (ReadOk(o, block, false)) {
                skip = 0;
                Advance(o, block);
                o += block;
                continue;
            }
            // Leave the failed block, and what the skip passes over, for later.
            const std::uint64_t span = std::min(left, block + skip);
            m_map->Set(o, span, Status::NonTrimmed);
            WriteZeros(o, span);
            Advance(o, span);
            o += span;
            skip = skip ? std::min(skip * 2, m_options.maxSkip) : m_options.block;
        }
    }
    return true;
}

bool EntryCopier::UnitPass() {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonTrimmed))
        for (std::uint64_t o = area.first; o < area.End();) {
            if (!KeepGoing())
                return false;
            const std::uint64_t end = std::min(area.End(), UnitEnd(o));
            ReadOk(o, end - o, true);
            o = end;
        }
    return true;
}

bool EntryCopier::TrimPass() {
    // Every non-trimmed area is now a run of failed units; a run is trimmed
    // within one range, as only there are its sectors neighbours on the disc.
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonTrimmed))
        for (std::uint64_t a = area.first; a < area.End();) {
            const std::uint64_t e = std::min(area.End(), a + Locate(a).left);
            std::uint64_t s = a;
            for (; s < e; ++s) {
                if (!KeepGoing())
                    return false;
                if (!ReadOne(s))
                    break;
            }
            std::uint64_t t = e;
            for (; s < e && t - 1 > s; --t) {
                if (!KeepGoing())
                    return false;
                if (!ReadOne(t - 1))
                    break;
            }
            if (s + 1 < t - 1)
                m_map->Set(s + 1, t - 2 - s, Status::NonScraped);
            a = e;
        }
    return true;
}

bool EntryCopier::ScrapePass() {
    // A unit holding a failure at the edge of a non-scraped area read in part
    // when the failure's neighbour in that unit did: its other sectors are
    // tried. The units between stay unread, as a drive fails them whole.
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonScraped)) {
        const std::uint64_t p = area.first, q = area.End();
        if (p == 0 || q >= m_map->Sectors())
            continue;                  // not left by the trim: no failure on both sides
        const std::uint64_t s = p - 1; // the failure the trim met going forward
        if (s > UnitStart(s) && m_map->At(s - 1) == Status::Finished)
            for (std::uint64_t x = p; x < std::min(UnitEnd(s), q); ++x) {
                if (!KeepGoing())
                    return false;
                ReadOne(x);
            }
        // q is the failure the trim met coming back.
        if (q + 1 < UnitEnd(q) && m_map->At(q + 1) == Status::Finished)
            for (std::uint64_t x = std::max(UnitStart(q), p); x < q; ++x) {
                if (m_map->At(x) != Status::NonScraped)
                    continue;
                if (!KeepGoing())
                    return false;
                ReadOne(x);
            }
    }
    return true;
}

void EntryCopier::Account(Result& result) {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonScraped))
        m_map->Set(area.first, area.count, Status::Bad);
    std::sort(m_missing.begin(), m_missing.end(),
              [](const RescueMap::Area& x, const RescueMap::Area& y) { return x.first < y.first; });
    for (const RescueMap::Area& m : m_missing)
        result.missing += m.count;
    // Bad sectors less the missing ones, as title-set ranges.
    auto addBad = [&](std::uint64_t o, std::uint64_t count) {
        result.unreadable += count;
        while (count > 0) {
            const Place p = Locate(o);
            const std::uint64_t k = std::min(count, p.left);
            const auto first = static_cast<std::uint32_t>(p.sector);
            const auto last = static_cast<std::uint32_t>(p.sector + k - 1);
            if (!result.badRanges.empty() &&
                std::uint64_t{result.badRanges.back().last} + 1 == first)
                result.badRanges.back().last = last;
            else
                result.badRanges.push_back({first, last});
            o += k;
            count -= k;
        }
    };
    auto missing = m_missing.begin();
    for (const RescueMap::Area& area : m_map->AreasWith(Status::Bad)) {
        std::uint64_t o = area.first;
        while (o < area.End()) {
            while (missing != m_missing.end() && missing->End() <= o)
                ++missing;
            if (missing == m_missing.end() || missing->first >= area.End()) {
                addBad(o, area.End() - o);
                break;
            }
            if (missing->first > o)
                addBad(o, missing->first - o);
            o = std::min(area.End(), missing->End());
        }
    }
}

bool EntryCopier::ReadOk(std::uint64_t o, std::uint64_t count, bool uncached) {
    const Place p = Locate(o);
    const auto n = static_cast<std::size_t>(count);
    m_sectorsRead += count;
    const SectorSource::ReadResult r = m_source->Read(p.sector, n, m_buffer, uncached);
    if (!r.unreadable) {
        m_failedInARow = 0;
        // The data first, then the map that says it is there.
        m_out->WriteAt(o * kSector, m_buffer.first(n * kSector));
        if (m_hooks.passing)
            m_hooks.passing(p.sector, m_buffer.first(n * kSector), r.missingAt);
        m_map->Set(o, count, Status::Finished);
        for (const auto& [at, k] : r.missingAt) {
            m_map->Set(o + at, k, Status::Bad);
            m_missing.push_back({o + at, k, Status::Bad});
        }
        return true;
    }
    ++m_failedReads;
    ++m_failedInARow;
    if (m_failedInARow == 2 ||
        (m_failedInARow > 2 && (m_failedInARow - 2) % m_options.probeEvery == 0))
        ProbeAhead(p.sector + count, r.path);
    return false;
}

std::uint64_t EntryCopier::CopyInKernel(std::uint64_t o, std::uint64_t count) {
    if (!m_kernel)
        return 0;
    count = std::min(count, m_kernelBlock);
    m_sectorsRead += count;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t got = m_source->CopyTo(Locate(o).sector, count, *m_out, o * kSector);
    const auto took = std::chrono::steady_clock::now() - start;
    if (got > 0) {
        m_failedInARow = 0;
        m_map->Set(o, got, Status::Finished);
        if (!m_inKernel.empty() && m_inKernel.back().first + m_inKernel.back().second == o)
            m_inKernel.back().second += got;
        else
            m_inKernel.emplace_back(o, got);
        // Shared extents cost a call, not a copy: quick chunks grow so a
        // large cell takes few calls; slow ones shrink so Stop and the ticks
        // keep their pace.
        using std::chrono::milliseconds;
        if (got == count && took < milliseconds(10))
            m_kernelBlock = std::min(m_kernelBlock * 2, m_options.kernelBlock);
        else if (took > milliseconds(100))
            m_kernelBlock = std::max(m_kernelBlock / 2, m_options.block);
    }
    if (got < count && !m_out->TakesKernelCopies()) {
        m_kernel = false;
        ReserveNow();
    }
    return got;
}

void EntryCopier::ReserveNow() {
    if (const std::uint64_t bytes = std::exchange(m_reserve, 0))
        m_out->Reserve(bytes);
}

bool EntryCopier::ReadOne(std::uint64_t o) {
    if (ReadOk(o, 1, true))
        return true;
    m_map->Set(o, 1, Status::Bad);
    return false;
}

void EntryCopier::ProbeAhead(std::uint64_t from, const std::string& path) {
    // Single units at doubling distances ahead, then behind: a scratch leaves
    // something readable, a drive that refuses the disc reads nothing.
    const std::uint64_t unit = m_options.unit;
    const std::uint64_t total = m_source->TotalSectors();
    auto readable = [&](std::uint64_t s) {
        const std::uint64_t count = std::min(unit, total - s);
        m_sectorsRead += count;
        if (!m_source->Read(s, static_cast<std::size_t>(count), m_buffer, true).unreadable)
            return true;
        ++m_failedReads;
        return false;
    };
    for (std::uint64_t step = unit, s = from; s < total; s += step, step *= 2)
        if (readable(s))
            return;
    if (total > 0 && total - std::min(total, unit) >= from &&
        readable(total - std::min(total, unit)))
        return;
    const std::uint64_t behind = std::min(from, total);
    for (std::uint64_t step = 2 * unit; step <= behind; step *= 2)
        if (readable(behind - step))
            return;
    throw DriveRefusesError(path);
}

void EntryCopier::WriteZeros(std::uint64_t o, std::uint64_t count) {
    const std::uint64_t chunk = std::min<std::uint64_t>(count, m_buffer.size() / kSector);
    std::fill_n(m_buffer.begin(), chunk * kSector, std::byte{0});
    for (std::uint64_t done = 0; done < count;) {
        const std::uint64_t n = std::min(count - done, chunk);
        m_out->WriteAt((o + done) * kSector, m_buffer.first(n * kSector));
        done += n;
    }
}

void EntryCopier::Advance(std::uint64_t o, std::uint64_t count) {
    // A range owes a tick for each sector done that leaves the count of its
    // remaining sectors a multiple of 511.
    Segment& s = m_segments[Locate(o).segment];
    const std::uint64_t left = s.count - s.ticked;
    const std::uint64_t ticks =
        left / rip_msg::kTickSectors - (left - count) / rip_msg::kTickSectors;
    s.ticked += count;
    for (std::uint64_t t = 0; m_hooks.tick && t < ticks; ++t)
        m_hooks.tick();
}
