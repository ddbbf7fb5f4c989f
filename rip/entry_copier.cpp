#include "rip/entry_copier.h"

#include "platform/drive_halt_error.h"
#include "platform/dvd_sector.h"
#include "platform/file_layer.h"
#include "platform/sector_source.h"
#include "rip/copy_layout.h"
#include "rip/drive_refuses_error.h"
#include "rip/rip_messages.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

// Blocks read one at a time in a row before reads grow again after damage.
constexpr std::uint64_t kGoodBeforeGrowing = 4;

// Blocks in a row a last pass nobody asked for may fail before it ends.
constexpr unsigned kOwedGiveUp = 4;

} // namespace

class EntryCopier::CellCopy {
public:
    CellCopy(EntryCopier& copier, std::span<const SectorRun> runs, SectorSource& source,
             OutputFile& out, RescueMap& map, std::uint64_t reserve,
             std::span<const SectorRun> kept);
    Result Run();

private:
    using Place = CopyLayout::Place;

    Place Locate(std::uint64_t o) const { return m_layout.Locate(o); }
    // The output sectors of o's error-correction block within o's run.
    SectorRun BlockAround(std::uint64_t o) const;
    // How many sectors from o a read of at most `most` takes so that it ends
    // on a block boundary (or where `most` ends, when that is the range's end).
    std::uint64_t ReadLength(std::uint64_t o, std::uint64_t most, bool toRangeEnd) const;

    bool CopyPass();
    bool BlockPass();
    bool SectorPass();
    bool RetryPass();
    void Account(Result& result);

    // Reads output sectors [o, o + count) (one range) into the buffer; on
    // success writes them out and marks them finished (what the source does
    // not hold, bad). A failure is counted and leaves the map as it was.
    bool CopyThroughMemory(std::uint64_t o, std::uint64_t count, bool uncached);
    // A read that failed: after a few in a row, makes sure the drive reads
    // anything at all (DriveRefusesError when it does not).
    void CountFailure(std::uint64_t sector, std::uint64_t count, const std::string& path);
    // Marks [o, o + count), one block whose own read failed, for the
    // sector pass or as bad.
    void FailedBlock(std::uint64_t o, std::uint64_t count);
    // Whether the cell's budget still allows a read of several blocks.
    bool WideReadsAllowed() const;
    // Has the kernel copy up to count sectors from output sector o (one
    // range) and marks what it copied finished; 0 when it copies nothing.
    std::uint64_t CopyInKernel(std::uint64_t o, std::uint64_t count);
    void ReserveNow();
    // One sector alone; bad when it fails.
    bool ReadOne(std::uint64_t o);
    void ProbeAhead(std::uint64_t from, const std::string& path);
    void WriteZeros(std::uint64_t o, std::uint64_t count);
    // The copy pass is done with [o, o + count) of one range: ticks it owes.
    void Advance(std::uint64_t o, std::uint64_t count);
    bool KeepGoing() const { return !m_copier.m_halt && m_hooks.keepGoing(); }
    // Calls f(first, count) for each part of [o, o + count) that holds an
    // earlier file's bytes (kept) or not.
    template <typename F> void EachPart(std::uint64_t o, std::uint64_t count, bool kept, F f) const;
    // Counts the kept sectors in [o, o + count) that the data in the buffer
    // is about to replace and that held other bytes than zeros.
    void CountDiffering(std::uint64_t o, std::uint64_t count);

    EntryCopier& m_copier; // what carries across cells
    const Hooks& m_hooks;
    std::span<std::byte> m_buffer;
    const RescueOptions& m_options;
    SectorSource* m_source;
    OutputFile* m_out;
    RescueMap* m_map;
    CopyLayout m_layout;                 // where each output sector comes from
    std::vector<std::uint64_t> m_ticked; // per piece: sectors the copy pass is done with
    std::vector<SectorRun> m_missing;    // output sectors the source does not hold
    std::vector<SectorRun> m_inKernel;
    bool m_kernel;                    // copies inside the kernel are tried
    std::uint64_t m_reserve;          // bytes to reserve before the first write from memory
    std::uint64_t m_readSize;         // of the copy pass: from one block up to options.block
    std::uint64_t m_wideFailures = 0; // failed reads of several blocks, probes included
    std::uint64_t m_goodInARow = 0;   // reads of the copy pass since its last failure
    std::uint64_t m_badBlocks = 0;
    std::vector<SectorRun> m_kept; // output sectors holding an earlier file's bytes, unproved
    std::uint64_t m_differed = 0;
};

EntryCopier::EntryCopier(Hooks hooks, std::span<std::byte> buffer, RescueOptions options)
    : m_hooks(std::move(hooks)), m_buffer(buffer), m_options(options),
      m_kernelBlock(options.block) {}

EntryCopier::Result EntryCopier::Copy(std::span<const SectorRun> runs, SectorSource& source,
                                      OutputFile& out, RescueMap& map, std::uint64_t reserve,
                                      std::span<const SectorRun> kept) {
    if (&source != m_lastGoodSource)
        m_lastGoodCount = 0;
    m_lastGoodSource = &source;
    m_halt.reset();
    source.Steer(Steering(ReadSteering::Pass::Fast));
    Result result;
    try {
        result = CellCopy(*this, runs, source, out, map, reserve, kept).Run();
    } catch (const DriveHaltError& e) {
        // The read in hand neither failed nor read: the map is as it was.
        result = {};
        result.stopped = true;
        if (!e.ByStop())
            m_halt = e;
    }
    if (m_halt) {
        result.stopped = true;
        result.halt = std::exchange(m_halt, std::nullopt);
    }
    return result;
}

ReadSteering EntryCopier::Steering(ReadSteering::Pass pass) {
    return {pass, m_hooks.keepGoing, m_driveNote, m_driveDoing, [this](const FileError& e) {
                if (!m_halt)
                    m_halt = e;
            }};
}

EntryCopier::CellCopy::CellCopy(EntryCopier& copier, std::span<const SectorRun> runs,
                                SectorSource& source, OutputFile& out, RescueMap& map,
                                std::uint64_t reserve, std::span<const SectorRun> kept)
    : m_copier(copier), m_hooks(copier.m_hooks), m_buffer(copier.m_buffer),
      m_options(copier.m_options), m_source(&source), m_out(&out), m_map(&map), m_layout(runs),
      m_ticked(m_layout.Pieces().size(), 0),
      m_kernel(source.CopiesInKernel() && out.TakesKernelCopies()), m_reserve(reserve),
      m_readSize(m_options.block), m_kept(kept.begin(), kept.end()) {
    // Sectors an earlier file holds are compared as they are replaced,
    // which a copy inside the kernel cannot do.
    if (!m_kept.empty())
        m_kernel = false;
    if (!m_kernel)
        ReserveNow();
}

EntryCopier::Result EntryCopier::CellCopy::Run() {
    Result result;
    const std::uint64_t finishedBefore = m_map->Count(Status::Finished);
    // What an earlier run settled counts as done for the progress ticks.
    for (const Status settled :
         {Status::Finished, Status::Bad, Status::NonTrimmed, Status::NonScraped})
        for (const RescueMap::Area& area : m_map->AreasWith(settled))
            for (std::uint64_t o = area.first; o < area.End();) {
                const std::uint64_t k = std::min(area.End() - o, Locate(o).left);
                Advance(o, k);
                o += k;
            }
    if (!CopyPass() || !BlockPass() || !SectorPass() || !RetryPass()) {
        result.stopped = true;
        return result;
    }
    Account(result);
    result.recovered = m_map->Count(Status::Finished) - finishedBefore;
    result.badBlocks = m_badBlocks;
    result.differed = m_differed;
    result.inKernel = std::move(m_inKernel);
    return result;
}

SectorRun EntryCopier::CellCopy::BlockAround(std::uint64_t o) const {
    const Place p = Locate(o);
    const SectorRun b = m_source->BlockOf(p.sector, m_options.unit);
    const std::uint64_t back = std::min(p.sector - b.first, o - m_layout.Pieces()[p.piece].out);
    const std::uint64_t ahead = std::min(b.End() - p.sector, p.left);
    return {o - back, back + ahead};
}

std::uint64_t EntryCopier::CellCopy::ReadLength(std::uint64_t o, std::uint64_t most,
                                                bool toRangeEnd) const {
    if (toRangeEnd)
        return most;
    // End where a block starts, so a failure covers whole blocks.
    const std::uint64_t start = BlockAround(o + most).first;
    return start > o ? start - o : BlockAround(o).End() - o;
}

bool EntryCopier::CellCopy::WideReadsAllowed() const {
    return m_wideFailures < m_options.freeWideFailures + m_badBlocks / 10;
}

bool EntryCopier::CellCopy::CopyPass() {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonTried)) {
        std::uint64_t skip = 0;
        for (std::uint64_t o = area.first; o < area.End();) {
            if (!KeepGoing())
                return false;
            const Place p = Locate(o);
            if (o == m_layout.Pieces()[p.piece].out)
                skip = 0; // each range starts without a skip
            const std::uint64_t left = std::min(area.End() - o, p.left);
            if (const std::uint64_t got = CopyInKernel(o, left)) {
                skip = 0;
                Advance(o, got);
                o += got;
                continue;
            }
            const std::uint64_t most = std::min(left, m_readSize);
            const std::uint64_t count = ReadLength(o, most, most == left);
            if (CopyThroughMemory(o, count, false)) {
                skip = 0;
                // Past damage, reads grow again once a few blocks in a row
                // have read, and while the budget allows a failure of several.
                if (m_readSize < m_options.block && ++m_goodInARow >= kGoodBeforeGrowing &&
                    WideReadsAllowed())
                    m_readSize = std::min(m_readSize * 2, m_options.block);
                Advance(o, count);
                o += count;
                continue;
            }
            if (o + count <= BlockAround(o).End()) {
                FailedBlock(o, count);
            } else {
                ++m_wideFailures;
                m_map->Set(o, count, Status::NonTrimmed);
            }
            m_readSize = std::min(m_readSize, m_options.unit);
            m_goodInARow = 0;
            WriteZeros(o, count);
            // Leave what the skip passes over for the block pass, up to a
            // block boundary.
            std::uint64_t span = count;
            if (skip > 0 && count < left) {
                const std::uint64_t more = std::min(left - count, skip);
                span = count + ReadLength(o + count, more, more == left - count);
                m_map->Set(o + count, span - count, Status::NonTrimmed);
                WriteZeros(o + count, span - count);
            }
            Advance(o, span);
            o += span;
            skip = skip ? std::min(skip * 2, m_options.maxSkip) : m_options.block;
        }
    }
    return true;
}

bool EntryCopier::CellCopy::BlockPass() {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonTrimmed))
        for (std::uint64_t o = area.first; o < area.End();) {
            if (!KeepGoing())
                return false;
            // Part of one block is as good as the block: the drive reads it whole.
            const std::uint64_t end = std::min(area.End(), BlockAround(o).End());
            if (!CopyThroughMemory(o, end - o, true))
                FailedBlock(o, end - o);
            o = end;
        }
    return true;
}

bool EntryCopier::CellCopy::SectorPass() {
    for (const RescueMap::Area& area : m_map->AreasWith(Status::NonScraped))
        for (std::uint64_t o = area.first; o < area.End(); ++o) {
            if (!KeepGoing())
                return false;
            ReadOne(o);
        }
    return true;
}

bool EntryCopier::CellCopy::RetryPass() {
    std::sort(m_missing.begin(), m_missing.end(),
              [](const SectorRun& x, const SectorRun& y) { return x.first < y.first; });
    auto missing = [&](std::uint64_t o) {
        const auto it =
            std::upper_bound(m_missing.begin(), m_missing.end(), o,
                             [](std::uint64_t v, const SectorRun& r) { return v < r.first; });
        return it != m_missing.begin() && std::prev(it)->End() > o;
    };
    // A drive whose fast passes read with its own retries cut owes one
    // round with them back, asked for or not. Unasked, it ends once
    // kOwedGiveUp blocks in a row stay unreadable: weak blocks come back
    // at once, and a drive retrying hard damage costs seconds a block.
    const unsigned rounds = std::max(m_options.retries, m_source->OwesLastPass() ? 1U : 0U);
    for (unsigned round = 0; round < rounds; ++round) {
        const auto bad = m_map->AreasWith(Status::Bad);
        if (bad.empty())
            break;
        if (round == 0)
            m_source->Steer(m_copier.Steering(ReadSteering::Pass::Last));
        const bool owed = round >= m_options.retries;
        unsigned failedInARow = 0;
        for (const RescueMap::Area& area : bad)
            for (std::uint64_t o = area.first; o < area.End();) {
                if (!KeepGoing())
                    return false;
                if (owed && failedInARow >= kOwedGiveUp)
                    return true;
                const std::uint64_t end = std::min(area.End(), BlockAround(o).End());
                // What the source does not hold is no read error to retry.
                if (!missing(o)) {
                    CopyThroughMemory(o, end - o, true);
                    failedInARow = m_map->At(o) == Status::Bad ? failedInARow + 1 : 0;
                }
                o = end;
            }
    }
    return true;
}

void EntryCopier::CellCopy::Account(Result& result) {
    std::sort(m_missing.begin(), m_missing.end(),
              [](const SectorRun& x, const SectorRun& y) { return x.first < y.first; });
    for (const SectorRun& m : m_missing)
        result.missing += m.count;
    // Bad sectors less the missing ones, as title-set runs.
    auto addBad = [&](std::uint64_t o, std::uint64_t count) {
        result.unreadable += count;
        while (count > 0) {
            const Place p = Locate(o);
            const std::uint64_t k = std::min(count, p.left);
            AppendRun(result.badRuns, p.sector, k);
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

bool EntryCopier::CellCopy::CopyThroughMemory(std::uint64_t o, std::uint64_t count, bool uncached) {
    const Place p = Locate(o);
    const auto n = static_cast<std::size_t>(count);
    m_copier.m_sectorsRead += count;
    const SectorSource::ReadResult r = m_source->Read(p.sector, n, m_buffer, uncached);
    if (r.unreadable) {
        CountFailure(p.sector, count, r.path);
        return false;
    }
    m_copier.m_failedInARow = 0;
    m_copier.m_lastGood = p.sector;
    m_copier.m_lastGoodCount = count;
    CountDiffering(o, count);
    // The data first, then the map that says it is there.
    m_out->WriteAt(o * kSectorSize, m_buffer.first(n * kSectorSize));
    if (m_hooks.passing)
        m_hooks.passing(p.sector, m_buffer.first(n * kSectorSize), r.missingAt);
    m_map->Set(o, count, Status::Finished);
    for (const auto& [at, k] : r.missingAt) {
        m_map->Set(o + at, k, Status::Bad);
        m_missing.push_back({o + at, k});
    }
    return true;
}

void EntryCopier::CellCopy::CountFailure(std::uint64_t sector, std::uint64_t count,
                                         const std::string& path) {
    ++m_copier.m_failedReads;
    ++m_copier.m_failedInARow;
    if (m_copier.m_failedInARow == 2 ||
        (m_copier.m_failedInARow > 2 && (m_copier.m_failedInARow - 2) % m_options.probeEvery == 0))
        ProbeAhead(sector + count, path);
}

void EntryCopier::CellCopy::FailedBlock(std::uint64_t o, std::uint64_t count) {
    m_map->Set(o, count, m_options.singleSectors ? Status::NonScraped : Status::Bad);
    ++m_badBlocks;
    if (m_hooks.badBlocks)
        m_hooks.badBlocks(m_badBlocks);
}

std::uint64_t EntryCopier::CellCopy::CopyInKernel(std::uint64_t o, std::uint64_t count) {
    // Past a read error the kernel would meet each bad block again (its
    // read-ahead included) before the read through memory that settles it:
    // it waits until reads through memory have grown back.
    if (!m_kernel || m_readSize < m_options.block)
        return 0;
    count = std::min(count, m_copier.m_kernelBlock);
    m_copier.m_sectorsRead += count;
    const auto start = std::chrono::steady_clock::now();
    const std::uint64_t got = m_source->CopyTo(Locate(o).sector, count, *m_out, o * kSectorSize);
    const auto took = std::chrono::steady_clock::now() - start;
    if (got > 0) {
        m_copier.m_failedInARow = 0;
        m_map->Set(o, got, Status::Finished);
        AppendRun(m_inKernel, o, got);
        // Shared extents cost a call, not a copy: quick chunks grow so a
        // large cell takes few calls; slow ones shrink so Stop and the ticks
        // keep their pace.
        using std::chrono::milliseconds;
        if (got == count && took < milliseconds(10))
            m_copier.m_kernelBlock = std::min(m_copier.m_kernelBlock * 2, m_options.kernelBlock);
        else if (took > milliseconds(100))
            m_copier.m_kernelBlock = std::max(m_copier.m_kernelBlock / 2, m_options.block);
    }
    if (got < count && !m_out->TakesKernelCopies()) {
        m_kernel = false;
        ReserveNow();
    } else if (got < count) {
        // The kernel met a read error: what follows is read a block at a time.
        m_readSize = m_options.unit;
        m_goodInARow = 0;
    }
    return got;
}

void EntryCopier::CellCopy::ReserveNow() {
    if (const std::uint64_t bytes = std::exchange(m_reserve, 0))
        m_out->Reserve(bytes);
}

bool EntryCopier::CellCopy::ReadOne(std::uint64_t o) {
    if (CopyThroughMemory(o, 1, true))
        return true;
    m_map->Set(o, 1, Status::Bad);
    return false;
}

void EntryCopier::CellCopy::ProbeAhead(std::uint64_t from, const std::string& path) {
    // A block this drive read before settles it at the price of one read
    // that succeeds: the failures are the disc's, not a refusing drive's.
    const std::uint64_t total = m_source->TotalSectors();
    auto readable = [&](std::uint64_t s, std::uint64_t count) {
        m_copier.m_sectorsRead += count;
        if (!m_source->Read(s, static_cast<std::size_t>(count), m_buffer, true).unreadable) {
            // The next probe asks here first, at the price of one read.
            m_copier.m_lastGood = s;
            m_copier.m_lastGoodCount = 1;
            return true;
        }
        ++m_copier.m_failedReads;
        ++m_wideFailures;
        return false;
    };
    if (m_copier.m_lastGoodCount > 0 && readable(m_copier.m_lastGood, 1))
        return;
    // Or, resuming, a sector an earlier run read: the finished area nearest ahead.
    const auto finished = m_map->AreasWith(Status::Finished);
    if (m_copier.m_lastGoodCount == 0 && !finished.empty()) {
        const auto ahead = std::find_if(finished.begin(), finished.end(), [&](const auto& a) {
            return Locate(a.first).sector >= from;
        });
        if (readable(Locate((ahead == finished.end() ? finished.back() : *ahead).first).sector, 1))
            return;
    }
    // The title set's first block, which reads where anything does (a disc
    // unreadable past some radius reads near its start, where its tables
    // are); then single blocks at doubling distances ahead, then behind: a
    // scratch leaves something readable, a drive that refuses the disc
    // reads nothing.
    const std::uint64_t unit = m_options.unit;
    auto block = [&](std::uint64_t s) {
        const SectorRun b = m_source->BlockOf(s, unit).Crop({0, total});
        return readable(b.first, b.count);
    };
    if (total > 0 && from > unit && readable(0, m_source->BlockOf(0, unit).Crop({0, total}).count))
        return;
    for (std::uint64_t step = unit, s = from; s < total; s += step, step *= 2)
        if (block(s))
            return;
    if (total > 0 && total - std::min(total, unit) >= from && block(total - 1))
        return;
    const std::uint64_t behind = std::min(from, total);
    for (std::uint64_t step = 2 * unit; step < behind; step *= 2)
        if (block(behind - step))
            return;
    throw DriveRefusesError(path);
}

void EntryCopier::CellCopy::WriteZeros(std::uint64_t o, std::uint64_t count) {
    // A failed read never overwrites what an earlier file held there.
    const std::uint64_t chunk = std::min<std::uint64_t>(count, m_buffer.size() / kSectorSize);
    std::fill_n(m_buffer.begin(), chunk * kSectorSize, std::byte{0});
    EachPart(o, count, false, [&](std::uint64_t first, std::uint64_t k) {
        for (std::uint64_t done = 0; done < k;) {
            const std::uint64_t n = std::min(k - done, chunk);
            m_out->WriteAt((first + done) * kSectorSize, m_buffer.first(n * kSectorSize));
            done += n;
        }
    });
}

template <typename F>
void EntryCopier::CellCopy::EachPart(std::uint64_t o, std::uint64_t count, bool kept, F f) const {
    const std::uint64_t end = o + count;
    auto it = std::upper_bound(m_kept.begin(), m_kept.end(), o,
                               [](std::uint64_t v, const SectorRun& r) { return v < r.first; });
    if (it != m_kept.begin() && std::prev(it)->End() > o)
        --it;
    std::uint64_t at = o;
    for (; at < end && it != m_kept.end() && it->first < end; ++it) {
        const std::uint64_t first = std::max(at, it->first), last = std::min(end, it->End());
        if (!kept && first > at)
            f(at, first - at);
        if (kept)
            f(first, last - first);
        at = last;
    }
    if (!kept && at < end)
        f(at, end - at);
}

void EntryCopier::CellCopy::CountDiffering(std::uint64_t o, std::uint64_t count) {
    if (m_kept.empty())
        return;
    std::array<std::byte, kSectorSize> held{};
    EachPart(o, count, true, [&](std::uint64_t first, std::uint64_t k) {
        for (std::uint64_t s = first; s < first + k; ++s) {
            if (m_out->ReadBack(s * kSectorSize, held) != kSectorSize)
                continue;
            const auto* read = m_buffer.data() + (s - o) * kSectorSize;
            const bool zeros = std::all_of(held.begin(), held.end(),
                                           [](std::byte b) { return b == std::byte{0}; });
            if (!zeros && std::memcmp(held.data(), read, kSectorSize) != 0)
                ++m_differed;
        }
    });
}

void EntryCopier::CellCopy::Advance(std::uint64_t o, std::uint64_t count) {
    // A range owes a tick for each sector done that leaves the count of its
    // remaining sectors a multiple of 511.
    const std::size_t piece = Locate(o).piece;
    std::uint64_t& ticked = m_ticked[piece];
    const std::uint64_t left = m_layout.Pieces()[piece].source.count - ticked;
    const std::uint64_t ticks =
        left / rip_msg::kTickSectors - (left - count) / rip_msg::kTickSectors;
    ticked += count;
    for (std::uint64_t t = 0; m_hooks.tick && t < ticks; ++t)
        m_hooks.tick();
}
