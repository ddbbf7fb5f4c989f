// The rescue engine over a disc in memory: what a damaged disc costs in
// reads, what the map says afterwards, how a later run builds on the map,
// and how an earlier copy of another disc is told apart.

#include "platform/drive_halt_error.h"
#include "platform/file_layer.h"
#include "platform/sector_source.h"
#include "platform/sha256.h"
#include "rip/checksum_file.h"
#include "rip/copy_layout.h"
#include "rip/drive_refuses_error.h"
#include "rip/earlier_copy.h"
#include "rip/entry_copier.h"
#include "rip/rescue_map.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace {

std::string ShaHex(const std::string& s) {
    Sha256 sha;
    sha.Add(std::as_bytes(std::span(s.data(), s.size())));
    return sha.HexDigest();
}

constexpr std::size_t kSector = kSectorSize;
using Status = RescueMap::Status;

// An output in memory. A disc refuses to copy into it in the kernel once
// `takesKernelCopies` is false, as EXDEV or EINVAL leaves a real one.
class MemoryOutput final : public OutputFile {
public:
    void Reserve(std::uint64_t size) override {
        reserved = size;
        reservedAfter = data.size();
        data.resize(std::max<std::size_t>(data.size(), size), '\0');
    }
    bool TakesKernelCopies() const override { return takesKernelCopies; }
    void WriteAt(std::uint64_t pos, std::span<const std::byte> bytes) override {
        if (data.size() < pos + bytes.size())
            data.resize(pos + bytes.size(), '\0');
        std::memcpy(data.data() + pos, bytes.data(), bytes.size());
    }
    void Commit() override {}
    const std::string& Path() const override { return m_path; }
    std::string data;
    bool takesKernelCopies = true;
    std::uint64_t reserved = 0, reservedAfter = 0; // what Reserve was given, the bytes then

private:
    std::string m_path = "memory";
};

// A disc in memory: sector s holds the synthetic sector s marked with the
// disc's id; reads touching a bad sector fail whole. Title-set sector s is
// the disc's sector s + phase, and its blocks of 16 lie on the disc's grid.
// Counts what is asked.
// With `kernel` set it also copies as a kernel would: up to the first bad
// sector or its end, without the sectors passing `Read`.
class MemoryDisc final : public SectorSource {
public:
    MemoryDisc(std::uint64_t total, std::set<std::uint64_t> bad, char id = 'A', bool refuse = false)
        : refuseAll(refuse), m_total(total), m_bad(std::move(bad)), m_id(id) {}

    static std::string Bytes(std::uint64_t s, char id = 'A') {
        std::string b = SyntheticTitleSet::VideoPackBytes(s);
        b.back() = id;
        return b;
    }

    ReadResult Read(std::uint64_t first, std::size_t count, std::span<std::byte> buf,
                    bool /*uncached*/) override {
        sectorsRead += count;
        if (haltAt > 0 && ++reads == haltAt) {
            // Another disc: the read neither fails nor reads. A fault inside
            // the drive: it fails, and the copy is told to halt.
            if (haltThrows)
                throw DriveHaltError("disc", ENOMEDIUM, "another disc is in the drive", false);
            steering.halt(FileError("disc", EIO, "a fault of the drive"));
            ++failedReads;
            return {true, {}, "disc"};
        }
        const auto hit = m_bad.lower_bound(first);
        if (refuseAll || (hit != m_bad.end() && *hit < first + count)) {
            ++failedReads;
            const SectorRun b = BlockOf(first, 16);
            if (first + count <= b.End())
                ++blockFailures[count == 1 ? first : b.first];
            return {true, {}, "disc"};
        }
        ReadResult r;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string b =
                first + i < m_total ? Bytes(first + i, m_id) : std::string(kSector, '\0');
            std::memcpy(buf.data() + i * kSector, b.data(), kSector);
        }
        if (first + count > m_total) {
            const std::size_t from = first >= m_total ? 0 : m_total - first;
            r.missingAt.push_back({from, count - from});
        }
        return r;
    }
    std::uint64_t TotalSectors() const override { return m_total; }
    SectorRun BlockOf(std::uint64_t s, std::uint64_t unit) const override {
        return {s - (s + phase) % unit, unit};
    }

    void Steer(const ReadSteering& s) override {
        steering = s;
        passes.push_back(s.pass);
    }
    bool OwesLastPass() const override { return owesLastPass; }

    bool CopiesInKernel() const override { return kernel; }
    std::uint64_t CopyTo(std::uint64_t first, std::uint64_t count, OutputFile& out,
                         std::uint64_t outPos) override {
        auto& memory = dynamic_cast<MemoryOutput&>(out);
        if (++kernelCalls >= refuseFromCall)
            memory.takesKernelCopies = false;
        if (!memory.TakesKernelCopies())
            return 0;
        // A drive fails the whole block of a bad sector, and the kernel stops there.
        const auto hit = m_bad.lower_bound(first);
        std::uint64_t n = std::min(first + count, m_total);
        n = (hit != m_bad.end() && *hit < n ? std::max(first, BlockOf(*hit, 16).first)
                                            : std::max(n, first)) -
            first;
        std::string bytes;
        for (std::uint64_t s = first; s < first + n; ++s)
            bytes += Bytes(s, m_id);
        out.WriteAt(outPos, std::as_bytes(std::span(bytes.data(), bytes.size())));
        kernelSectors += n;
        return n;
    }

    // What a perfect copy of these ranges holds, the sectors of `zeros`
    // (the bad ones when not given) as zeros.
    std::string Expected(const std::vector<RowRange>& ranges,
                         const std::set<std::uint64_t>* zeros = nullptr) const {
        std::string out;
        for (const RowRange& r : ranges)
            for (std::uint64_t s = r.start; s <= r.last; ++s)
                out += (zeros ? zeros : &m_bad)->contains(s) || s >= m_total
                           ? std::string(kSector, '\0')
                           : Bytes(s, m_id);
        return out;
    }

    bool refuseAll = false;
    bool kernel = false;
    std::uint64_t phase = 0;
    std::uint64_t refuseFromCall = UINT64_MAX; // the kernel copy that is refused first
    std::uint64_t sectorsRead = 0, failedReads = 0, kernelCalls = 0, kernelSectors = 0;
    // Failed reads of one block or less, by the block's first sector (or
    // the sector, for a read of one sector).
    std::map<std::uint64_t, int> blockFailures;
    // As a drive read through pass-through: what it was told, whether it
    // owes a last pass, and the read (from 1) at which it halts the copy.
    ReadSteering steering;
    std::vector<ReadSteering::Pass> passes;
    bool owesLastPass = false;
    std::uint64_t haltAt = 0, reads = 0;
    bool haltThrows = false;

private:
    std::uint64_t m_total;
    std::set<std::uint64_t> m_bad;
    char m_id;
};

std::set<std::uint64_t> Span(std::uint64_t first, std::uint64_t count) {
    std::set<std::uint64_t> s;
    for (std::uint64_t i = 0; i < count; ++i)
        s.insert(first + i);
    return s;
}

// The sectors of the disc's blocks (on its grid, as disc.BlockOf says) that
// hold a bad sector: what a drive cannot read.
std::set<std::uint64_t> Blocks(const MemoryDisc& disc, const std::set<std::uint64_t>& bad) {
    std::set<std::uint64_t> s;
    for (std::uint64_t b : bad)
        for (std::uint64_t t = disc.BlockOf(b, 16).first; t < disc.BlockOf(b, 16).End(); ++t)
            s.insert(t);
    return s;
}

// Every third block of the disc's grid from block `from` for `count` blocks,
// as title-set sectors.
std::set<std::uint64_t> EveryThirdBlock(std::uint64_t phase, std::uint64_t from,
                                        std::uint64_t count) {
    std::set<std::uint64_t> s;
    for (std::uint64_t b = from; b < from + 3 * count; b += 3)
        s.merge(Span(b * 16 - phase, 16));
    return s;
}

// The output sectors the map calls bad.
std::set<std::uint64_t> BadInMap(const RescueMap& map) {
    std::set<std::uint64_t> s;
    for (const RescueMap::Area& a : map.AreasWith(Status::Bad))
        s.merge(Span(a.first, a.count));
    return s;
}

// The entry's bad sectors as output sectors.
std::set<std::uint64_t> BadInOutput(const std::vector<RowRange>& ranges,
                                    const std::set<std::uint64_t>& bad) {
    std::set<std::uint64_t> s;
    std::uint64_t o = 0;
    for (const RowRange& r : ranges)
        for (std::uint64_t t = r.start; t <= r.last; ++t, ++o)
            if (bad.contains(t))
                s.insert(o);
    return s;
}

struct Copied {
    EntryCopier::Result result;
    std::uint64_t sectorsRead = 0, failedReads = 0;
};

Copied Copy(
    MemoryDisc& disc, const CellEntry& entry, MemoryOutput& out, RescueMap& map,
    std::function<bool()> keepGoing = [] { return true; }, RescueOptions options = {},
    std::uint64_t reserve = 0) {
    std::vector<std::byte> buffer(512 * kSector);
    EntryCopier copier({std::move(keepGoing), {}, {}, {}}, buffer, options);
    const std::uint64_t before = disc.sectorsRead, failedBefore = disc.failedReads;
    Copied c{copier.Copy(entry.Runs(), disc, out, map, reserve), 0, 0};
    c.sectorsRead = disc.sectorsRead - before;
    c.failedReads = disc.failedReads - failedBefore;
    return c;
}

RescueMap::Label LabelOf(const CellEntry& entry, std::string digest = "d1") {
    return {std::move(digest), entry.m_nVobId, entry.m_nCellId, entry.Runs()};
}

struct DamageCase {
    const char* what;
    std::vector<RowRange> ranges;
    std::set<std::uint64_t> bad; // title-set sectors
    std::uint64_t phase = 0;     // title-set sector s is the disc's s + phase
};

std::set<std::uint64_t> BlockList(std::initializer_list<std::uint64_t> blocks,
                                  std::uint64_t phase) {
    std::set<std::uint64_t> s;
    for (std::uint64_t b : blocks)
        s.merge(Span(b * 16 - phase, 16));
    return s;
}

// The last four come from a disc whose VOB starts at its sector 315: 11
// sectors into an error-correction block.
const DamageCase kDamage[] = {
    {"one bad sector", {{0, 3999}}, {1234}},
    {"scattered sectors in one block", {{0, 3999}}, {1601, 1603, 1608, 1614}},
    {"a long scratch (1,104 sectors)", {{0, 3999}}, Span(800, 1104)},
    {"a scratch across a range end", {{0, 999}, {2000, 2999}}, Span(960, 80)},
    {"a scratch at a range start, ranges out of order", {{2000, 2999}, {0, 999}}, Span(1990, 30)},
    {"a long run of 69 blocks, off the grid", {{0, 5426}}, Span(949, 1104), 11},
    {"a radial scratch: every third block", {{0, 5426}}, EveryThirdBlock(11, 1, 112), 11},
    {"scattered blocks, a readable one between two bad ones",
     {{0, 5426}},
     BlockList({20,  22,  24,  57,  59,  100, 101, 103, 150, 180,
                182, 230, 231, 233, 280, 290, 292, 300, 310, 312},
               11),
     11},
    {"the first and the last block of the cell", {{5, 5420}}, BlockList({1, 339}, 11), 11},
};

// At most 1.1 failed reads per bad block, plus 16 per cell.
std::uint64_t Budget(std::uint64_t badBlocks) {
    return badBlocks + badBlocks / 10 + 16;
}

// Copies with the grid and the damage of c.
Copied CopyDamaged(const DamageCase& c, MemoryDisc& disc, const CellEntry& entry, MemoryOutput& out,
                   RescueMap& map, RescueOptions options = {}) {
    disc.phase = c.phase;
    return Copy(
        disc, entry, out, map, [] { return true; }, options);
}

// The sectors of c's ranges in blocks a drive cannot read: what the map
// must call bad.
std::set<std::uint64_t> Unreadable(const MemoryDisc& disc, const DamageCase& c) {
    std::set<std::uint64_t> in;
    for (std::uint64_t s : Blocks(disc, c.bad))
        for (const RowRange& r : c.ranges)
            if (s >= r.start && s <= r.last)
                in.insert(s);
    return in;
}

std::uint64_t BlockCount(const MemoryDisc& disc, const std::set<std::uint64_t>& sectors) {
    std::set<std::uint64_t> blocks;
    for (std::uint64_t s : sectors)
        blocks.insert(disc.BlockOf(s, 16).first);
    return blocks.size();
}

// Every readable sector kept, the count exact, about one failed read per bad
// block, and no block read alone twice; a resume under the same damage reads
// each listed block once, and from a clean drive makes the copy whole.
TEST(Rescue, DamageCostsAboutOneFailedReadPerBadBlockAndKeepsEveryReadableSector) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.what);
        MemoryDisc disc(6000, c.bad);
        disc.phase = c.phase;
        const auto entry = TestEntry("VTS_01_0", 1, 1, c.ranges);
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        const Copied run = CopyDamaged(c, disc, *entry, out, map);
        const std::set<std::uint64_t> unreadable = Unreadable(disc, c);
        const auto badOut = BadInOutput(c.ranges, unreadable);
        const std::uint64_t blocks = BlockCount(disc, unreadable);

        EXPECT_FALSE(run.result.stopped);
        EXPECT_TRUE(out.data == disc.Expected(c.ranges, &unreadable))
            << "readable sectors exact, unreadable blocks zeros";
        EXPECT_EQ(BadInMap(map), badOut);
        EXPECT_EQ(map.Count(Status::Finished) + badOut.size(), map.Sectors())
            << "nothing left non-tried, non-trimmed or non-scraped";
        EXPECT_EQ(run.result.unreadable, badOut.size());
        EXPECT_EQ(run.result.missing, 0u);
        std::uint64_t listed = 0;
        for (const SectorRun& r : run.result.badRuns)
            for (std::uint64_t s = r.first; s < r.End(); ++s, ++listed)
                EXPECT_TRUE(unreadable.contains(s)) << s;
        EXPECT_EQ(listed, badOut.size());
        EXPECT_LE(run.failedReads, Budget(blocks));
        for (const auto& [block, times] : disc.blockFailures)
            EXPECT_EQ(times, 1) << "block at " << block << " failed twice on its own";

        map.RetryBad();
        MemoryDisc same(6000, c.bad);
        const Copied again = CopyDamaged(c, same, *entry, out, map);
        EXPECT_EQ(BadInMap(map), badOut);
        EXPECT_EQ(again.failedReads, blocks) << "each listed block tried once";
        EXPECT_LE(again.sectorsRead, badOut.size() + 4) << "the blocks, and a probe or so";

        map.RetryBad();
        MemoryDisc clean(6000, {});
        CopyDamaged(c, clean, *entry, out, map);
        EXPECT_TRUE(map.Whole());
        EXPECT_TRUE(out.data == clean.Expected(c.ranges));
        std::cout << "[ figures  ] " << c.what << ": " << blocks << " bad blocks, "
                  << run.failedReads << " failed reads (" << run.sectorsRead
                  << " sectors asked); resumed: " << again.failedReads << "\n";
    }
}

// A drive that returns part of a failed block: with the sector pass, every
// sector it gives is kept; without, its block is called unreadable.
TEST(Rescue, SectorPassKeepsWhatAFailedBlockStillGives) {
    const std::set<std::uint64_t> bad = {1234, 1601, 1603, 1614};
    const std::vector<RowRange> ranges = {{0, 3999}};
    for (const bool singleSectors : {false, true}) {
        SCOPED_TRACE(singleSectors ? "sector pass" : "blocks alone");
        MemoryDisc disc(5000, bad);
        const auto entry = TestEntry("VTS_01_0", 1, 1, ranges);
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        RescueOptions options;
        options.singleSectors = singleSectors;
        const Copied run = Copy(
            disc, *entry, out, map, [] { return true; }, options);
        const std::set<std::uint64_t> lost = singleSectors ? bad : Blocks(disc, bad);
        EXPECT_EQ(BadInMap(map), BadInOutput(ranges, lost));
        EXPECT_TRUE(out.data == disc.Expected(ranges, &lost));
        EXPECT_EQ(run.result.badBlocks, 2u);
    }
}

// A copy inside the kernel meets a damaged disc as the copy through memory
// does: the same bytes, map and counts; the sectors it copied are listed, as
// they never pass through memory.
TEST(Rescue, KernelCopiesEndInTheSameRescue) {
    for (const DamageCase& c : kDamage) {
        SCOPED_TRACE(c.what);
        const auto entry = TestEntry("VTS_01_0", 1, 1, c.ranges);
        struct Way {
            MemoryOutput out;
            RescueMap map;
            Copied run;
            std::uint64_t kernelSectors = 0;
        };
        auto copy = [&](bool kernel) {
            Way way{{}, RescueMap(entry->CopySectors(), Status::NonTried, LabelOf(*entry)), {}};
            MemoryDisc disc(6000, c.bad);
            disc.kernel = kernel;
            way.run = CopyDamaged(c, disc, *entry, way.out, way.map);
            way.kernelSectors = disc.kernelSectors;
            return way;
        };
        const Way memory = copy(false), kernel = copy(true);
        EXPECT_TRUE(kernel.out.data == memory.out.data);
        EXPECT_EQ(kernel.map.Text(), memory.map.Text());
        EXPECT_EQ(kernel.run.result.unreadable, memory.run.result.unreadable);
        EXPECT_EQ(kernel.run.result.missing, memory.run.result.missing);
        EXPECT_EQ(kernel.run.result.badRuns, memory.run.result.badRuns);
        MemoryDisc grid(6000, c.bad);
        grid.phase = c.phase;
        EXPECT_LE(kernel.run.failedReads, Budget(BlockCount(grid, Unreadable(grid, c))));
        EXPECT_TRUE(memory.run.result.inKernel.empty());
        std::uint64_t listed = 0;
        std::uint64_t finished = 0;
        for (const auto& [first, count] : kernel.run.result.inKernel)
            for (std::uint64_t o = first; o < first + count; ++o, ++listed)
                finished += kernel.map.At(o) == Status::Finished;
        EXPECT_EQ(finished, listed);
        EXPECT_EQ(listed, kernel.kernelSectors);
        EXPECT_GE(listed, *BadInOutput(c.ranges, c.bad).begin())
            << "the kernel copies everything up to the first scratch";
    }
}

// Where the kernel will not copy between the two files (EXDEV, EINVAL), the
// rest goes through memory, and only then is the output's space reserved:
// a reservation would keep a file system from sharing extents.
TEST(Rescue, RefusedKernelCopyFallsBackAndReservesOnlyThen) {
    struct Case {
        const char* what;
        bool kernel;
        std::uint64_t refuseFromCall;
        std::uint64_t reserved, reservedAfter; // bytes
    } cases[] = {
        {"through memory: reserved before the first write", false, UINT64_MAX, 4000 * kSector, 0},
        {"refused at once (EXDEV)", true, 1, 4000 * kSector, 0},
        {"refused after two chunks (EINVAL)", true, 3, 4000 * kSector, 1024 * kSector},
        {"copied in the kernel throughout: nothing reserved", true, UINT64_MAX, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto entry = TestEntry("VTS_01_0", 1, 1, {{0, 3999}});
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        MemoryDisc disc(5000, {});
        disc.kernel = c.kernel;
        disc.refuseFromCall = c.refuseFromCall;
        RescueOptions chunks;
        chunks.kernelBlock = chunks.block; // chunks of one size: refusals land where planned
        const Copied run = Copy(
            disc, *entry, out, map, [] { return true; }, chunks, 4000 * kSector);
        EXPECT_TRUE(out.data == disc.Expected({{0, 3999}}));
        EXPECT_TRUE(map.Whole());
        EXPECT_EQ(out.reserved, c.reserved);
        EXPECT_EQ(out.reservedAfter, c.reservedAfter);
    }
}

TEST(Rescue, StopIsSeenBetweenKernelChunks) {
    const auto entry = TestEntry("VTS_01_0", 1, 1, {{0, 3999}});
    RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
    MemoryOutput out;
    MemoryDisc disc(5000, {});
    disc.kernel = true;
    RescueOptions chunks;
    chunks.kernelBlock = chunks.block;
    int asked = 0;
    const Copied run = Copy(
        disc, *entry, out, map, [&] { return ++asked <= 3; }, chunks);
    EXPECT_TRUE(run.result.stopped);
    EXPECT_EQ(disc.kernelCalls, 3u);
    EXPECT_EQ(map.Count(Status::Finished), 3 * chunks.block);
    EXPECT_EQ(disc.sectorsRead, 0u) << "nothing went through memory";
}

TEST(Rescue, SectorsTheSourceDoesNotHoldAreBadButCountedApart) {
    MemoryDisc disc(100, {50});
    const auto entry = TestEntry("VTS_01_0", 1, 1, {{40, 119}});
    RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
    MemoryOutput out;
    const Copied run = Copy(disc, *entry, out, map);
    // Sector 50 takes its block, 48-63, with it.
    EXPECT_EQ(run.result.missing, 20u);
    EXPECT_EQ(run.result.unreadable, 16u);
    EXPECT_EQ(run.result.badRuns, (std::vector<SectorRun>{{48, 16}}));
    std::set<std::uint64_t> want = Span(60, 20);
    want.merge(Span(8, 16));
    EXPECT_EQ(BadInMap(map), want);
    const std::set<std::uint64_t> lost = Span(48, 16);
    EXPECT_TRUE(out.data == disc.Expected({{40, 119}}, &lost));
}

TEST(Rescue, RefusingDriveIsANamedErrorAfterFewReads) {
    MemoryDisc disc(200000, {});
    disc.refuseAll = true;
    const auto entry = TestEntry("VTS_01_0", 1, 1, {{0, 99999}});
    RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
    MemoryOutput out;
    try {
        Copy(disc, *entry, out, map);
        ADD_FAILURE() << "no error";
    } catch (const DriveRefusesError& e) {
        EXPECT_STREQ(e.what(), "disc: the drive refuses to read this disc: it may be encrypted "
                               "and not unlocked, or unreadable");
    }
    EXPECT_LE(disc.failedReads, 300u);
}

// A first copy of sectors 0-3999 from a disc with a scratch of 1,104
// sectors, and the map it left.
struct ScratchedCopy {
    std::vector<RowRange> ranges = {{0, 3999}};
    std::unique_ptr<CellEntry> entry = TestEntry("VTS_01_0", 1, 1, ranges);
    RescueMap map{entry->CopySectors(), Status::NonTried, LabelOf(*entry)};
    MemoryOutput out;
    MemoryDisc first{5000, Span(800, 1104)};
    Copied run1 = Copy(first, *entry, out, map);
};

// The disc cleaned leaves 100 of the scratch's sectors (the 112 of their
// seven blocks); cleaned again, none.
// Each run reads only what the map left, and the copy ends as the disc is.
TEST(Rescue, ResumeReadsOnlyWhatTheMapLeft) {
    ScratchedCopy scratched;
    auto& [ranges, entry, map, out, first, run1] = scratched;
    EXPECT_EQ(BadInMap(map), Span(800, 1104));

    MemoryDisc second(5000, Span(1300, 100));
    map.RetryBad();
    const Copied run2 = Copy(second, *entry, out, map);
    const std::set<std::uint64_t> left = Span(1296, 112);
    EXPECT_EQ(BadInMap(map), left);
    EXPECT_EQ(run2.result.recovered, 992u);
    EXPECT_EQ(run2.result.unreadable, 112u);
    EXPECT_TRUE(out.data == second.Expected(ranges, &left));
    // The blocks of the old scratch once each, and a probe of the
    // refusing-drive rule while reads fail.
    EXPECT_LE(run2.sectorsRead, 1104u + 4u);
    EXPECT_EQ(run2.failedReads, 7u);

    MemoryDisc clean(5000, {});
    map.RetryBad();
    const Copied run3 = Copy(clean, *entry, out, map);
    EXPECT_TRUE(map.Whole());
    EXPECT_EQ(run3.result.recovered, 112u);
    EXPECT_EQ(run3.sectorsRead, 112u);
    EXPECT_TRUE(out.data == clean.Expected(ranges));
    std::cout << "[ figures  ] sectors asked: first run " << run1.sectorsRead << " ("
              << run1.failedReads << " failed reads), second " << run2.sectorsRead << " ("
              << run2.failedReads << " failed), third " << run3.sectorsRead << "\n";
}

TEST(Rescue, StopDuringResumeLeavesTheMapTrueToTheFile) {
    ScratchedCopy scratched;
    auto& [ranges, entry, map, out, first, run1] = scratched;
    map.RetryBad();
    MemoryDisc clean(5000, {});
    int reads = 0;
    const Copied run = Copy(clean, *entry, out, map, [&] { return ++reads < 20; });
    EXPECT_TRUE(run.result.stopped);
    // Whatever the map calls finished is the disc's data in the file.
    for (const RescueMap::Area& a : map.AreasWith(Status::Finished))
        EXPECT_TRUE(out.data.substr(a.first * kSector, a.count * kSector) ==
                    clean.Expected({{static_cast<std::uint32_t>(a.first),
                                     static_cast<std::uint32_t>(a.End() - 1)}}))
            << a.first;
    EXPECT_LT(map.Count(Status::Finished), map.Sectors());
}

// A drive whose own retries the fast passes cut owes a last pass over the
// bad blocks, asked for or not; one that cannot go on halts the copy as a
// Stop does, with its reason, the map true to what was read.
TEST(Rescue, ADriveSteersTheLastPassAndMayHaltTheCopy) {
    using Pass = ReadSteering::Pass;
    const std::vector<RowRange> ranges = {{0, 3999}};
    const auto entry = TestEntry("VTS_01_0", 1, 1, ranges);
    for (const bool owes : {false, true}) {
        MemoryDisc disc(5000, {1234});
        disc.owesLastPass = owes;
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        Copy(disc, *entry, out, map);
        const std::vector<Pass> passes =
            owes ? std::vector<Pass>{Pass::Fast, Pass::Last} : std::vector<Pass>{Pass::Fast};
        EXPECT_EQ(disc.passes, passes);
        EXPECT_EQ(disc.blockFailures.at(1232), owes ? 2 : 1);
    }
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        MemoryDisc disc(5000, {});
        disc.haltAt = 3;
        disc.haltThrows = throws;
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        const Copied run = Copy(disc, *entry, out, map);
        EXPECT_TRUE(run.result.stopped);
        ASSERT_TRUE(run.result.halt.has_value());
        EXPECT_NE(std::string(run.result.halt->what())
                      .find(throws ? "another disc is in the drive" : "a fault of the drive"),
                  std::string::npos);
        EXPECT_EQ(disc.reads, 3u) << "no read after the halt";
        EXPECT_EQ(map.Count(Status::Finished), 2u * 512) << "the two reads before it";
        EXPECT_EQ(map.Count(Status::NonTried) + map.Count(Status::Finished),
                  throws ? map.Sectors() : map.Sectors() - 512)
            << "a failed read is failed for this pass; one that halted is untried";
    }
}

TEST(Rescue, MapTextIsAddressedInBytesAndReadsBack) {
    const auto entry = TestEntry("VTS_01_0", 2, 3, {{100, 199}, {300, 309}});
    RescueMap map(entry->CopySectors(), Status::Finished, LabelOf(*entry, "ab12"));
    map.Set(10, 5, Status::Bad);
    map.Set(105, 5, Status::Bad);
    map.Set(12, 1, Status::Finished);
    const std::string text = map.Text();
    EXPECT_NE(text.find("0x00005000  0x00001000  -\n0x00006000  0x00000800  +\n"),
              std::string::npos)
        << text;
    const auto back = RescueMap::Parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text(), text);
    EXPECT_TRUE(back->GetLabel() == map.GetLabel());
    EXPECT_EQ(BadInMap(*back), (std::set<std::uint64_t>{10, 11, 13, 14, 105, 106, 107, 108, 109}));
    // A row wholly past the title VOBs leaves an empty run, which places
    // nothing and is not written: the map still reads back as this cell's.
    const auto cut = TestEntry("VTS_01_0", 2, 3, {{100, 199}, {400, 409}});
    cut->m_titleVobSectors = 300;
    const RescueMap::Label cutLabel{"ab12", 2, 3, cut->RunsWithinVobs()};
    const auto cutBack = RescueMap::Parse(RescueMap(100, Status::NonTried, cutLabel).Text());
    ASSERT_TRUE(cutBack);
    EXPECT_TRUE(cutBack->GetLabel() == cutLabel);
    // The last map is one literal split across lines, not a lost comma.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    for (const char* bad : {"", "# just a comment\n", "0x0 + 1\n0x0 0x800 +\n0x0 0x800 +\n",
                            "# velmora-ifo-sha256: x\n0x0 + 1\n0x0 0x800 +\n",
                            "# velmora-ifo-sha256: x\n# velmora-cell: vob 1 cell 1 "
                            "title-set sectors 0-0\n0x0 + 1\n0x0 0x100 +\n"})
        EXPECT_FALSE(RescueMap::Parse(bad)) << bad;
    // NOLINTEND(bugprone-suspicious-missing-comma)
    // GNU ddrescue's own map has no label.
    const auto foreign = RescueMap::Parse("0x0 + 1\n0x0 0x800 +\n0x800 0x1000 -\n");
    ASSERT_TRUE(foreign);
    EXPECT_FALSE(foreign->Labelled());
    EXPECT_EQ(foreign->Sectors(), 3u);
    // Its maps in 512-byte blocks (its default): a sector is finished only
    // when all its bytes are; a split one takes the status read soonest.
    const struct {
        const char* areas;
        std::string statuses; // one a sector
    } blocks[] = {
        {"0x0 0x1200 +\n0x1200 0x600 -\n", "++-"},
        {"0x0 0x200 +\n0x200 0x200 +\n0x400 0x400 +\n0x800 0x800 -\n", "+-"},
        {"0x0 0xA00 +\n", "+?"},
        {"0x0 0x600 +\n0x600 0x200 *\n0x800 0x200 -\n0xA00 0x600 ?\n", "*?"},
        {"0x0 0x400 -\n0x400 0x400 /\n", "/"},
    };
    for (const auto& b : blocks) {
        const auto m = RescueMap::Parse(std::string("0x0 + 1\n") + b.areas);
        ASSERT_TRUE(m) << b.areas;
        std::string got;
        for (std::uint64_t o = 0; o < m->Sectors(); ++o)
            got += static_cast<char>(m->At(o));
        EXPECT_EQ(got, b.statuses) << b.areas;
    }
    EXPECT_TRUE(back->Labelled());

    // GNU ddrescue's own tool reads it: the bad sectors, as 2048-byte blocks.
    if (std::system("command -v ddrescuelog >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ddrescuelog (Debian package gddrescue) is not installed";
    TempDir dir;
    const std::string path = dir / "cell.vob.map";
    std::ofstream(path) << text;
    const std::string list = dir / "list.txt";
    ASSERT_EQ(std::system(("ddrescuelog -b2048 -l- '" + path + "' > '" + list + "'").c_str()), 0);
    EXPECT_EQ(ReadWholeFile(list), "10\n11\n13\n14\n105\n106\n107\n108\n109\n");
}

// A damaged first run's copy and map (with the mark of its file, as the
// rip writes them), then the name's contents altered as users and accidents
// alter them, looked at from discs that agree or differ with it.
TEST(Rescue, EarlierCopyIsBelievedOnlyWhereItsFileBearsItOut) {
    TempDir dir;
    const std::vector<RowRange> ranges = {{0, 3999}};
    const auto entry = TestEntry("VTS_01_0", 1, 1, ranges);
    const std::string path = dir / "video01_01_01.vob";
    std::vector<std::byte> buffer(512 * kSector);
    auto damaged = [&](std::set<std::uint64_t> bad) {
        RescueMap map(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryOutput out;
        MemoryDisc disc(5000, std::move(bad));
        Copy(disc, *entry, out, map);
        const auto digest = EarlierCopy::FinishedDigest(
            map,
            [&](std::uint64_t pos, std::span<std::byte> buf) {
                const std::size_t n = std::min<std::size_t>(buf.size(), out.data.size() - pos);
                std::memcpy(buf.data(), out.data.data() + pos, n);
                return n;
            },
            buffer);
        EXPECT_TRUE(digest);
        map.SetFileMark({out.data.size(), digest.value_or("")});
        return std::pair{out.data, map};
    };
    const auto [file, map] = damaged(Span(800, 1104));
    const std::string text = map.Text();
    auto without = [](std::string t, const std::string& key) {
        const std::size_t at = t.find(key);
        return t.erase(at, t.find('\n', at) + 1 - at);
    };
    auto allFinished = [](std::string t) {
        for (std::size_t at; (at = t.find("  -\n")) != std::string::npos;)
            t[at + 2] = '+';
        return t;
    };
    auto crlf = [](const std::string& t) {
        std::string out;
        for (char c : t)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    const std::string otherCopy = damaged(Span(2000, 500)).first;
    std::string shortFile = file;
    shortFile.resize(file.size() - kSector);

    // The map's own forms as an editor, another tool or a mishap leaves them.
    auto edited = [&](std::string t, const std::string& from, const std::string& to) {
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return t.replace(at, from.size(), to);
    };
    const std::string areas = text.substr(text.find("#      pos"));
    const std::string firstArea = areas.substr(areas.find('\n') + 1, 31);
    std::string ddrescue = "# Mapfile. Created by GNU ddrescue version 1.27\n" +
                           text.substr(text.find("# current_pos"));
    const std::string noDigestMap =
        edited(text, "# velmora-ifo-sha256: d1", "# velmora-ifo-sha256: none");
    std::string huge = text;
    huge.insert(0, std::string(RescueMap::kMaxTextBytes, '#') + "\n");
    const RescueMap::Label otherCell = LabelOf(*TestEntry("VTS_01_0", 1, 2, ranges), "d1");
    RescueMap relabelled = map;
    {
        RescueMap m(map.Sectors(), Status::NonTried, otherCell);
        for (const RescueMap::Area& area : map.Areas())
            m.Set(area.first, area.count, area.status);
        relabelled = m;
    }
    const std::uint64_t read = 4000 - 1104; // what the earlier run read
    std::string rotten = file;              // one byte of a finished sector changed
    rotten[10] = static_cast<char>(rotten[10] ^ 0x40);

    // proved: sectors the resume calls finished without reading them again.
    using Kind = EarlierCopy::Kind;
    struct Case {
        const char* what;
        std::string file, map; // what the name and the map's name hold
        MemoryDisc disc;
        std::string digest; // of the information file
        Kind kind;
        std::uint64_t proved;
    } cases[] = {
        {"the same disc", file, text, MemoryDisc(5000, {}), "d1", Kind::SameDisc, read},
        {"the same disc, still scratched", file, text, MemoryDisc(5000, Span(800, 1104)), "d1",
         Kind::SameDisc, read},
        {"a map with CRLF line ends", file, crlf(text), MemoryDisc(5000, {}), "d1", Kind::SameDisc,
         read},
        {"a map with a UTF-8 byte order mark", file, "\xEF\xBB\xBF" + text, MemoryDisc(5000, {}),
         "d1", Kind::SameDisc, read},
        {"GNU ddrescue's map of the file", file, ddrescue, MemoryDisc(5000, {}), "d1",
         Kind::Ddrescue, read},
        // The map's word says whose the file is; where it is not bound to
        // the file, what it calls finished is read again and the bytes stay.
        {"one byte of a finished sector changed", rotten, text, MemoryDisc(5000, {}), "d1",
         Kind::SameDisc, 0},
        {"a map without the file's mark (an older rip)", file, without(text, "# velmora-file:"),
         MemoryDisc(5000, {}), "d1", Kind::SameDisc, 0},
        {"the map edited to call everything finished", file, allFinished(text),
         MemoryDisc(5000, {}), "d1", Kind::SameDisc, 0},
        {"that, with the file's mark removed too", file,
         allFinished(without(text, "# velmora-file:")), MemoryDisc(5000, {0, 3999}), "d1",
         Kind::SameDisc, 0},
        {"another damaged copy of the cell beside this map", otherCopy, text, MemoryDisc(5000, {}),
         "d1", Kind::SameDisc, 0},
        {"the file a sector short", shortFile, text, MemoryDisc(5000, {}), "d1", Kind::SameDisc, 0},
        {"a byte appended to the file", file + "x", text, MemoryDisc(5000, {}), "d1",
         Kind::SameDisc, 0},
        {"a map naming another disc", file, text, MemoryDisc(5000, {}), "d2", Kind::OtherDisc, 0},
        {"another disc with identical tables", file, text, MemoryDisc(5000, {}, 'B'), "d1",
         Kind::OtherDisc, 0},
        // No map to believe: every byte kept, none proved, unless most of
        // what reads differs.
        {"this disc's information file did not read", file, text, MemoryDisc(5000, {}),
         RescueMap::Label::kNoDigest, Kind::Kept, 0},
        {"a map written while the information file did not read", file, noDigestMap,
         MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"a byte appended to the map", file, text + "x", MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"a map that is no map", file, "0x0 + 1\n", MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"an area line duplicated", file, edited(text, firstArea, firstArea + "\n" + firstArea),
         MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"areas overlapping by a sector", file,
         edited(text, "0x00190000  0x00228000", "0x0018F800  0x00228000"), MemoryDisc(5000, {}),
         "d1", Kind::Kept, 0},
        {"a huge position", file,
         edited(text, "0x00190000  0x00228000", "0xFFFFFFFFFFFFF800  0x00228000"),
         MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"a map over the size limit", file, huge, MemoryDisc(5000, {}), "d1", Kind::Kept, 0},
        {"another cell's map under this name", file, relabelled.Text(), MemoryDisc(5000, {}), "d1",
         Kind::Kept, 0},
        {"no map, nothing reads", file, "", MemoryDisc(5000, {}, 'A', true), "d1", Kind::Kept, 0},
        {"another disc, a map that is no map", file, "0x0 + 1\n", MemoryDisc(5000, {}, 'B'), "d1",
         Kind::OtherDisc, 0},
        {"another disc, no map", file, "", MemoryDisc(5000, {}, 'B'), "d1", Kind::OtherDisc, 0},
        {"another disc, GNU ddrescue's map", file, ddrescue, MemoryDisc(5000, {}, 'B'), "d1",
         Kind::OtherDisc, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(path, c.file);
        std::filesystem::remove(path + ".map");
        if (!c.map.empty())
            WriteWholeFile(path + ".map", c.map);
        const EarlierCopy earlier(FileLayer::System(), path, LabelOf(*entry, c.digest),
                                  entry->CopySectors(), c.disc, buffer);
        EXPECT_EQ(earlier.GetKind(), c.kind) << earlier.Why();
        // A handful of sectors is compared, never the cell.
        EXPECT_LE(c.disc.sectorsRead, 24u);
        EXPECT_EQ(earlier.Finished(), c.proved);
        if (earlier.Resumed()) {
            // What the resume calls finished is the disc's, byte for byte;
            // every other sector the file holds is kept for the copy.
            const RescueMap resume = earlier.ResumeMap();
            EXPECT_EQ(resume.GetLabel(), LabelOf(*entry, c.digest));
            for (const RescueMap::Area& a : resume.AreasWith(Status::Finished))
                for (std::uint64_t o = a.first; o < a.End(); o += 97)
                    ASSERT_EQ(c.file.substr(o * kSector, kSector), MemoryDisc::Bytes(o)) << o;
            const std::uint64_t held = std::min<std::uint64_t>(4000, c.file.size() / kSector);
            EXPECT_EQ(SectorTotal(earlier.KeptRuns()) + c.proved, held);
        }
    }

    // Whatever stands at the map's name that is no regular file is a map
    // that cannot be believed, never no map, and is never read (a link to a
    // map included).
    WriteWholeFile(path, file);
    WriteWholeFile(dir / "elsewhere.map", text);
    struct Odd {
        const char* what;
        std::function<void(const std::string&)> make;
    } odd[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"a link to a device",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
        {"a link to a map",
         [&](const std::string& p) { std::filesystem::create_symlink(dir / "elsewhere.map", p); }},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.what);
        std::filesystem::remove_all(path + ".map");
        o.make(path + ".map");
        MemoryDisc disc(5000, {});
        const EarlierCopy earlier(FileLayer::System(), path, LabelOf(*entry), entry->CopySectors(),
                                  disc, buffer);
        EXPECT_EQ(earlier.GetKind(), Kind::Kept);
        EXPECT_EQ(earlier.Finished(), 0u);
        EXPECT_TRUE(earlier.OddMap());
    }
    std::filesystem::remove_all(path + ".map");

    // The folder's checksum record proves a whole copy; a changed one is kept, not proved.
    MemoryOutput whole;
    {
        RescueMap m(entry->CopySectors(), Status::NonTried, LabelOf(*entry));
        MemoryDisc disc(5000, {});
        Copy(disc, *entry, whole, m);
    }
    const std::string wholeFile(reinterpret_cast<const char*>(whole.data.data()),
                                whole.data.size());
    ChecksumFile sums;
    sums.Put("video01_01_01.vob", {ShaHex(wholeFile), LabelOf(*entry)});
    WriteWholeFile(dir / ChecksumFile::kName, sums.Text());
    for (const auto& [what, content, kind, proved] :
         {std::tuple{"recorded whole", wholeFile, Kind::Whole, std::uint64_t{4000}},
          std::tuple{"changed since recorded",
                     wholeFile.substr(0, 4096) + "x" + wholeFile.substr(4097), Kind::Kept,
                     std::uint64_t{0}}}) {
        SCOPED_TRACE(what);
        WriteWholeFile(path, content);
        MemoryDisc disc(5000, {});
        const EarlierCopy earlier(FileLayer::System(), path, LabelOf(*entry), entry->CopySectors(),
                                  disc, buffer);
        EXPECT_EQ(earlier.GetKind(), kind) << earlier.Why();
        EXPECT_EQ(earlier.Finished(), proved);
    }
}

// Copy sectors placed in their title-set runs: across run boundaries, with
// an empty run taking no place and runs out of disc order.
TEST(Rescue, CopyLayoutPlacesEachCopySectorInItsRange) {
    const std::vector<SectorRun> runs = {{10, 3}, {5, 0}, {100, 1}, {50, 10}};
    const CopyLayout layout(runs);
    EXPECT_EQ(layout.Sectors(), 14u);
    const struct {
        std::uint64_t o;
        std::size_t piece;
        std::uint64_t sector, left;
    } cases[] = {{0, 0, 10, 3}, {2, 0, 12, 1}, {3, 1, 100, 1}, {4, 2, 50, 10}, {13, 2, 59, 1}};
    for (const auto& c : cases) {
        const CopyLayout::Place p = layout.Locate(c.o);
        EXPECT_EQ(p.piece, c.piece) << c.o;
        EXPECT_EQ(p.sector, c.sector) << c.o;
        EXPECT_EQ(p.left, c.left) << c.o;
    }
}

TEST(Rescue, MapChangesStayCheapWithManyAreas) {
    // Every other sector bad across 200,000 sectors: 200,000 areas, each
    // then read again, as a resume of such a map does.
    const std::uint64_t n = 400'000;
    const auto entry = TestEntry("VTS_01_0", 1, 1, {{0, static_cast<std::uint32_t>(n - 1)}});
    RescueMap map(n, Status::Finished, LabelOf(*entry));
    for (std::uint64_t s = 0; s < n; s += 2)
        map.Set(s, 1, Status::Bad);
    EXPECT_EQ(map.AreaCount(), n);
    EXPECT_EQ(map.Count(Status::Bad), n / 2);
    const auto back = RescueMap::Parse(map.Text());
    ASSERT_TRUE(back);
    RescueMap resumed = *back;
    resumed.RetryBad();
    for (const RescueMap::Area& a : resumed.AreasWith(Status::NonTrimmed))
        resumed.Set(a.first, a.count, Status::Finished);
    EXPECT_TRUE(resumed.Whole());
    EXPECT_EQ(resumed.AreaCount(), 1u);
}

// Set against a plain array of statuses, over random changes: the areas
// stay end to end, merged, and counted.
TEST(Rescue, MapSetAgreesWithAnArrayOfStatuses) {
    const auto entry = TestEntry("VTS_01_0", 1, 1, {{0, 199}});
    RescueMap map(200, Status::NonTried, LabelOf(*entry));
    std::vector<Status> plain(200, Status::NonTried);
    const Status all[] = {Status::Finished, Status::Bad, Status::NonTried, Status::NonTrimmed,
                          Status::NonScraped};
    std::uint64_t seed = 7;
    auto next = [&] {
        return (seed = seed * 6364136223846793005ull + 1442695040888963407ull) >> 33;
    };
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t first = next() % 210, count = next() % 40;
        const Status status = all[next() % 5];
        map.Set(first, count, status);
        for (std::uint64_t s = first; s < std::min<std::uint64_t>(first + count, 200); ++s)
            plain[s] = status;
        if (i % 500 == 499)
            map.RetryBad(),
                std::replace_if(
                    plain.begin(), plain.end(),
                    [](Status s) { return s == Status::Bad || s == Status::NonScraped; },
                    Status::NonTrimmed);
    }
    std::uint64_t at = 0;
    std::optional<Status> previous;
    for (const RescueMap::Area& a : map.Areas()) {
        EXPECT_EQ(a.first, at);
        EXPECT_NE(previous, a.status);
        previous = a.status;
        for (std::uint64_t s = a.first; s < a.End(); ++s)
            EXPECT_EQ(plain[s], a.status) << s;
        at = a.End();
    }
    EXPECT_EQ(at, 200u);
    for (Status st : all)
        EXPECT_EQ(map.Count(st),
                  static_cast<std::uint64_t>(std::count(plain.begin(), plain.end(), st)));
}

TEST(Sha256, StandardVectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // In uneven pieces, to cross block boundaries inside Add, and in pieces
    // of many blocks that start part-way into one.
    for (const std::size_t piece : {std::size_t{37}, std::size_t{4133}})
        for (const Case& c : cases) {
            Sha256 sha;
            const auto bytes = std::as_bytes(std::span(c.input.data(), c.input.size()));
            for (std::size_t at = 0; at < bytes.size(); at += piece)
                sha.Add(bytes.subspan(at, std::min(piece, bytes.size() - at)));
            EXPECT_EQ(sha.HexDigest(), c.digest) << c.input.substr(0, 10) << " in " << piece;
        }
}

} // namespace
