#include "rip/entry_copier.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/rip_messages.h"
#include "rip/vob_set.h"

#include <algorithm>
#include <cerrno>

namespace {

constexpr std::uint64_t kSector = kSectorSize; // as a 64-bit factor of positions
// The skip past failing reads doubles up to this many sectors (64 MiB).
constexpr std::uint64_t kMaxSkip = 32768;
// While reads keep failing, the disc is probed again after this many more.
constexpr std::uint64_t kProbeEvery = 64;

} // namespace

EntryCopier::EntryCopier(Hooks hooks, std::span<std::byte> buffer)
    : m_hooks(std::move(hooks)), m_buffer(buffer) {}

EntryCopier::Result EntryCopier::Copy(const CellEntry& entry, VobSet& source, OutputFile& out) {
    Result result;
    m_pending.clear();
    std::uint64_t outSector = 0;
    bool first = true;
    for (const SectorRange& range : entry.Ranges()) {
        if ((!first && !m_hooks.keepGoing()) || !FirstPass(range, outSector, source, out, result)) {
            result.stopped = true;
            return result;
        }
        first = false;
        outSector += SectorCount(range);
    }
    for (const Pending& area : m_pending) {
        if (!Rescue(area, source, out, result)) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}

bool EntryCopier::FirstPass(const SectorRange& range, std::uint64_t outSector, VobSet& source,
                            OutputFile& out, Result& result) {
    // One copy loop: it owes a tick for each sector done that leaves the
    // count of remaining sectors a multiple of 511. Sectors left pending
    // count as done here; the second pass posts no ticks.
    const std::uint64_t n = SectorCount(range);
    std::uint64_t i = 0;
    auto advance = [&](std::uint64_t k) {
        const std::uint64_t ticks =
            (n - i) / rip_msg::kTickSectors - (n - i - k) / rip_msg::kTickSectors;
        i += k;
        for (std::uint64_t t = 0; t < ticks; ++t)
            m_hooks.tick();
    };
    std::uint64_t skip = 0;
    while (i < n) {
        if (!m_hooks.keepGoing())
            return false;
        const auto block =
            static_cast<std::size_t>(std::min<std::uint64_t>(n - i, VobSet::kMaxBlock));
        if (ReadOk(source, range.start + i, block, false, result)) {
            WriteSectors(out, outSector + i, block);
            skip = 0;
            advance(block);
            continue;
        }
        // Leave the failed block, and what the skip passes over, for later.
        const std::uint64_t span = std::min<std::uint64_t>(n - i, block + skip);
        AddPending(range.start + i, span, outSector + i);
        WriteZeros(out, outSector + i, span);
        advance(span);
        skip = skip ? std::min(skip * 2, kMaxSkip) : VobSet::kMaxBlock;
    }
    return true;
}

bool EntryCopier::Rescue(const Pending& area, VobSet& source, OutputFile& out, Result& result) {
    // Units on the title set's 16-sector grid, clipped to the area.
    const std::uint64_t end = area.first + area.count;
    auto outAt = [&](std::uint64_t s) { return area.outSector + (s - area.first); };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bad; // runs of unreadable units
    for (std::uint64_t a = area.first; a < end;) {
        const std::uint64_t b = std::min(end, (a / kUnit + 1) * kUnit);
        if (!m_hooks.keepGoing())
            return false;
        if (ReadOk(source, a, static_cast<std::size_t>(b - a), true, result))
            WriteSectors(out, outAt(a), static_cast<std::size_t>(b - a));
        else if (!bad.empty() && bad.back().second == a)
            bad.back().second = b;
        else
            bad.emplace_back(a, b);
        a = b;
    }
    // A run of bad units keeps readable sectors at its edges: trim them in
    // from both ends until a sector fails. A unit that partly read that way
    // then has its other sectors tried one by one; the units between stay
    // unread, as a drive fails them whole.
    for (const auto& run : bad) {
        const std::uint64_t runFirst = run.first, runEnd = run.second;
        std::vector<char> good(runEnd - runFirst, 0);
        auto tryRead = [&](std::uint64_t sector) {
            if (!ReadOk(source, sector, 1, true, result))
                return false;
            WriteSectors(out, outAt(sector), 1);
            good[sector - runFirst] = 1;
            return true;
        };
        std::uint64_t s = runFirst;
        for (; s < runEnd; ++s) {
            if (!m_hooks.keepGoing())
                return false;
            if (!tryRead(s))
                break;
        }
        std::uint64_t e = runEnd;
        for (; s < runEnd && e - 1 > s; --e) {
            if (!m_hooks.keepGoing())
                return false;
            if (!tryRead(e - 1))
                break;
        }
        // The units holding the two failures read in part when a neighbour
        // of the failure in that unit did.
        auto unitOf = [&](std::uint64_t sector) {
            return std::pair{std::max(runFirst, sector / kUnit * kUnit),
                             std::min(runEnd, (sector / kUnit + 1) * kUnit)};
        };
        if (s < runEnd) {
            const auto [u0, u1] = unitOf(s);
            if (s > u0)
                for (std::uint64_t x = s + 1; x < std::min(u1, e - 1); ++x) {
                    if (!m_hooks.keepGoing())
                        return false;
                    tryRead(x);
                }
            const auto [v0, v1] = unitOf(e - 1);
            if (e < v1)
                for (std::uint64_t x = std::max(v0, s + 1); x + 1 < e; ++x) {
                    if (good[x - runFirst])
                        continue;
                    if (!m_hooks.keepGoing())
                        return false;
                    tryRead(x);
                }
        }
        for (std::uint64_t x = runFirst; x < runEnd;) {
            if (good[x - runFirst]) {
                ++x;
                continue;
            }
            std::uint64_t y = x;
            while (y < runEnd && !good[y - runFirst])
                ++y;
            AddBad(result, x, y - x);
            x = y;
        }
    }
    return true;
}

bool EntryCopier::ReadOk(VobSet& source, std::uint64_t first, std::size_t count, bool uncached,
                         Result& result) {
    const VobSet::ReadResult r = source.Read(first, count, m_buffer, uncached);
    if (!r.unreadable) {
        m_failedInARow = 0;
        result.missing += r.missing;
        return true;
    }
    ++m_failedReads;
    ++m_failedInARow;
    if (m_failedInARow == 2 || (m_failedInARow > 2 && (m_failedInARow - 2) % kProbeEvery == 0))
        ProbeAhead(source, first + count, r.path);
    return false;
}

void EntryCopier::ProbeAhead(VobSet& source, std::uint64_t from, const std::string& path) {
    // Single units at doubling distances ahead, then behind: a scratch leaves
    // something readable, a drive that refuses the disc reads nothing.
    const std::uint64_t total = source.TotalSectors();
    auto readable = [&](std::uint64_t s) {
        const std::uint64_t count = std::min<std::uint64_t>(kUnit, total - s);
        if (!source.Read(s, static_cast<std::size_t>(count), m_buffer, true).unreadable)
            return true;
        ++m_failedReads;
        return false;
    };
    for (std::uint64_t step = kUnit, s = from; s < total; s += step, step *= 2)
        if (readable(s))
            return;
    if (total > 0 && total - std::min(total, kUnit) >= from &&
        readable(total - std::min(total, kUnit)))
        return;
    const std::uint64_t behind = std::min(from, total);
    for (std::uint64_t step = 2 * kUnit; step <= behind; step *= 2)
        if (readable(behind - step))
            return;
    throw FileError(path, EIO);
}

void EntryCopier::WriteSectors(OutputFile& out, std::uint64_t outSector, std::size_t count) {
    out.WriteAt(outSector * kSector, m_buffer.first(count * kSector));
}

void EntryCopier::WriteZeros(OutputFile& out, std::uint64_t outSector, std::uint64_t count) {
    const std::size_t chunk = std::min<std::uint64_t>(count, VobSet::kMaxBlock);
    std::fill_n(m_buffer.begin(), chunk * kSector, std::byte{0});
    for (std::uint64_t done = 0; done < count;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, chunk));
        WriteSectors(out, outSector + done, n);
        done += n;
    }
}

void EntryCopier::AddPending(std::uint64_t first, std::uint64_t count, std::uint64_t outSector) {
    if (!m_pending.empty()) {
        Pending& last = m_pending.back();
        if (last.first + last.count == first && last.outSector + last.count == outSector) {
            last.count += count;
            return;
        }
    }
    m_pending.push_back({first, count, outSector});
}

void EntryCopier::AddBad(Result& result, std::uint64_t first, std::uint64_t count) {
    result.unreadable += count;
    const auto last = static_cast<std::uint32_t>(first + count - 1);
    if (!result.badRanges.empty() && std::uint64_t{result.badRanges.back().last} + 1 == first) {
        result.badRanges.back().last = last;
        return;
    }
    result.badRanges.push_back({static_cast<std::uint32_t>(first), last});
}
