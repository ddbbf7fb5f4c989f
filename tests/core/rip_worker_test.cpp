// The rip worker over synthetic title sets: which sectors land in each
// output, the message order and tick cadence, stops at every point, and
// every way a rip can fail.

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_worker.h"
#include "support/recording_target.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace rip_msg;

const Message kStart0{kEntryStarted, 0};
const Message kTickMsg{kEvent, kTick};
const Message kFinished{kEvent, kEntryFinished};
const Message kAll{kEvent, kAllFinished};
const Message kStop{kEvent, kStopped};
const Message kFail{kEvent, kFailed};
const std::string kRefuses =
    "the drive refuses to read this disc: it may be encrypted and not unlocked, or unreadable";

struct Range {
    std::uint32_t start, last;
};

class RipTest : public ::testing::Test {
public:
    RipTest() : ts(dir / "disc") {
        std::filesystem::create_directories(dir / "out");
        job.m_strSourceRoot = dir / "disc/";
        job.m_strDestDir = dir / "out";
    }

    // Queues an entry of title set VTS_01 with these ranges; returns its output path.
    std::string Queue(std::uint8_t cell, const std::vector<Range>& ranges) {
        std::vector<RowRange> rows;
        rows.reserve(ranges.size());
        for (const Range& r : ranges)
            rows.push_back({r.start, r.last});
        auto e = TestEntry("VTS_01_0", 1, cell, rows);
        std::string out = OutputPath(job.m_strDestDir, *e);
        job.m_queue.push_back(std::move(e));
        return out;
    }

    std::vector<Message> Run() { return target.RunToEnd(); }

    // n sectors from first, as a correct copy holds them.
    std::string Sectors(std::uint64_t first, std::uint64_t n) const {
        return n ? ts.Expected(first, first + n - 1) : std::string();
    }

    TempDir dir;
    SyntheticTitleSet ts;
    CRipJob job;
    RecordingTarget target{job};
};

TEST_F(RipTest, CopiesRangesAcrossPartsLastSectorIncluded) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> parts;
        std::vector<Range> ranges;
        std::uint64_t zeros;
    } cases[] = {
        {"inside one part", {100}, {{10, 20}}, 0},
        {"whole first part", {8, 8}, {{0, 7}}, 0},
        {"one sector, last of its part", {8, 8}, {{7, 7}}, 0},
        {"one sector, first of the next part", {8, 8}, {{8, 8}}, 0},
        {"across one boundary", {8, 8, 8}, {{5, 12}}, 0},
        {"across two boundaries", {8, 8, 8}, {{5, 20}}, 0},
        {"parts of unequal size", {3, 11, 2, 7}, {{1, 22}}, 0},
        {"further ranges in table order", {8, 8, 8}, {{0, 3}, {20, 21}, {6, 9}}, 0},
        {"past the end of the last part", {8, 8}, {{14, 18}}, 3},
        {"wholly past the end", {8}, {{30, 31}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "disc/VIDEO_TS");
        std::filesystem::create_directories(dir / "disc/VIDEO_TS");
        ts.WriteParts(c.parts);
        job.ClearList(job.m_queue);
        job.m_run.m_zeroFilled.clear();
        const std::string out = Queue(1, c.ranges);
        std::uint64_t total = 0;
        for (auto p : c.parts)
            total += p;
        std::string want;
        for (const Range& r : c.ranges)
            want += ts.Expected(r.start, r.last, total);

        const auto messages = Run();
        EXPECT_EQ(messages.back(), kAll);
        EXPECT_TRUE(ReadWholeFile(out) == want) << "output differs";
        EXPECT_EQ(job.m_queue.front()->m_bDone, 1);
        if (c.zeros) {
            ASSERT_EQ(job.m_run.m_zeroFilled.size(), 1u);
            EXPECT_EQ(job.m_run.m_zeroFilled[0].name, "video01_01_01");
            EXPECT_EQ(job.m_run.m_zeroFilled[0].sectors, c.zeros);
            EXPECT_EQ(messages[messages.size() - 3], Message(kZeroFilled, c.zeros));
        } else {
            EXPECT_TRUE(job.m_run.m_zeroFilled.empty());
        }
    }
}

TEST_F(RipTest, PartOfOddSizeMovesNoLaterSector) {
    // A damaged or carelessly copied folder: one part is not a whole number
    // of sectors. Every part keeps its place; only the odd bytes are lost.
    struct Case {
        const char* what;
        int part;         // 1-based
        std::int64_t odd; // bytes added (+) or cut (-)
        std::uint64_t missing;
    } cases[] = {
        {"first part too long", 1, 100, 0},   {"middle part too long", 2, 100, 0},
        {"first part too short", 1, -100, 1}, {"middle part too short", 2, -100, 1},
        {"last part too short", 3, -1000, 1}, {"last part too long", 3, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "disc/VIDEO_TS");
        std::filesystem::create_directories(dir / "disc/VIDEO_TS");
        ts.WriteParts({8, 8, 8});
        const std::filesystem::path part =
            dir / ("disc/VIDEO_TS/VTS_01_" + std::to_string(c.part) + ".VOB");
        const auto size = std::filesystem::file_size(part);
        std::filesystem::resize_file(
            part, static_cast<std::uintmax_t>(static_cast<std::int64_t>(size) + c.odd));
        job.ClearList(job.m_queue);
        job.m_run.m_zeroFilled.clear();
        const std::string out = Queue(1, {{0, 23}});
        // The last case's whole copy would be kept in place of a damaged one.
        std::filesystem::remove(out);

        std::string want = ts.Expected(0, 23);
        if (c.odd < 0) {
            const auto cutEnd = static_cast<std::size_t>(c.part) * 8 * SyntheticTitleSet::kSector;
            const auto cut = static_cast<std::size_t>(-c.odd);
            std::fill(want.begin() + static_cast<std::ptrdiff_t>(cutEnd - cut),
                      want.begin() + static_cast<std::ptrdiff_t>(cutEnd), '\0');
        }
        EXPECT_EQ(Run().back(), kAll);
        EXPECT_TRUE(ReadWholeFile(out) == want) << "output differs";
        ASSERT_EQ(job.m_run.m_warnings.size(), 1u);
        EXPECT_NE(job.m_run.m_warnings[0].find(part.filename().string()), std::string::npos)
            << job.m_run.m_warnings[0];
        EXPECT_NE(job.m_run.m_warnings[0].find(std::to_string(std::abs(c.odd)) + " bytes"),
                  std::string::npos)
            << job.m_run.m_warnings[0];
        if (c.missing) {
            ASSERT_EQ(job.m_run.m_zeroFilled.size(), 1u);
            EXPECT_EQ(job.m_run.m_zeroFilled[0].missing, c.missing);
            EXPECT_EQ(job.m_run.m_zeroFilled[0].unreadable, 0u);
        } else {
            EXPECT_TRUE(job.m_run.m_zeroFilled.empty());
        }
    }
}

TEST_F(RipTest, SectorsBeyondFourGigabytes) {
    // Three sparse parts of 1 GiB: sector numbers pass 2,097,152 in the third.
    constexpr std::uint64_t kPart = 524288;
    std::vector<std::uint64_t> stamped;
    for (std::uint64_t s = 2 * kPart - 3; s < 2 * kPart + 3; ++s)
        stamped.push_back(s);
    for (std::uint64_t s = 4 * kPart - 2; s < 4 * kPart + 2; ++s)
        stamped.push_back(s);
    ts.WriteSparseParts({kPart, kPart, kPart, kPart, 100}, stamped);
    const std::string a = Queue(1, {{2 * kPart - 3, 2 * kPart + 2}});
    const std::string b = Queue(2, {{4 * kPart - 2, 4 * kPart + 1}});
    EXPECT_EQ(Run().back(), kAll);
    EXPECT_TRUE(ReadWholeFile(a) == ts.Expected(2 * kPart - 3, 2 * kPart + 2));
    EXPECT_TRUE(ReadWholeFile(b) == ts.Expected(4 * kPart - 2, 4 * kPart + 1));
}

TEST_F(RipTest, TicksOncePer511SectorsOfEachLoop) {
    struct Case {
        std::vector<Range> ranges;
        std::size_t ticks;
    } cases[] = {
        {{{0, 509}}, 0},             // 510 sectors
        {{{0, 510}}, 1},             // 511
        {{{0, 1021}}, 2},            // 1022
        {{{0, 1533}}, 3},            // 1534
        {{{0, 271}, {300, 628}}, 0}, // loops of 272 and 329: no tick for 601 sectors
        {{{0, 510}, {600, 1110}}, 2},
    };
    ts.WriteParts({700, 700, 700});
    for (const Case& c : cases) {
        job.ClearList(job.m_queue);
        Queue(1, c.ranges);
        std::vector<Message> want = {kStart0, {kEntrySize, c.ranges[0].last - c.ranges[0].start}};
        want.insert(want.end(), c.ticks, kTickMsg);
        want.push_back(kFinished);
        want.push_back(kAll);
        EXPECT_EQ(RecordingTarget(job).RunToEnd(), want) << c.ranges[0].last;
    }
}

TEST_F(RipTest, EmptyQueuePostsNothing) {
    EXPECT_TRUE(Run().empty());
}

TEST_F(RipTest, StopsAtEveryPointOfTheMessageOrder) {
    ts.WriteParts({3200});
    const std::string out0 = Queue(1, {{0, 1533}});
    const std::string out1 = Queue(2, {{1600, 3133}});
    const std::vector<Message> full = Run();
    const std::vector<Message> want = {
        kStart0,  {kEntrySize, 1533}, kTickMsg,           kTickMsg,
        kTickMsg, kFinished,          {kEntryStarted, 1}, {kEntrySize, 1533},
        kTickMsg, kTickMsg,           kTickMsg,           kFinished,
        kAll};
    ASSERT_EQ(full, want);

    for (std::size_t k = 1; k < full.size(); ++k) {
        SCOPED_TRACE("stop after message " + std::to_string(k));
        for (auto& e : job.m_queue)
            e->m_bDone = 0;
        // Good copies from an earlier rip sit under the final names.
        WriteWholeFile(out0, "earlier copy 0");
        WriteWholeFile(out1, "earlier copy 1");
        RecordingTarget stopper(job);
        stopper.StopAfter(k);
        const std::vector<Message> got = stopper.RunToEnd();

        // What comes after the stop is at most the rest of what the worker
        // had already done (the size of a started entry, the ticks of the
        // sectors of a block written before the stop was seen), then stopped.
        ASSERT_GE(got.size(), k + 1);
        EXPECT_EQ(got.back(), kStop);
        const std::size_t shown = got.size() - 1;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(shown),
                               full.begin()));
        for (std::size_t m = k; m < shown; ++m)
            EXPECT_TRUE(full[m] == kTickMsg || full[m].first == kEntrySize) << m;

        // Finished entries are marked and whole; the one cut short left the
        // earlier copy as it was, and no temporary file behind.
        const bool firstDone = shown >= 6, secondDone = shown >= 12;
        EXPECT_EQ(job.QueueAt(0)->m_bDone, firstDone ? 1 : 0);
        EXPECT_EQ(job.QueueAt(1)->m_bDone, secondDone ? 1 : 0);
        EXPECT_TRUE(ReadWholeFile(out0) == (firstDone ? Sectors(0, 1534) : "earlier copy 0"));
        EXPECT_TRUE(ReadWholeFile(out1) == (secondDone ? Sectors(1600, 1534) : "earlier copy 1"));
        // Nothing else but the record of the whole copies.
        std::size_t others = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            others += e.path().filename() != "velmora.sha256";
        EXPECT_EQ(others, 2u);
    }
}

TEST_F(RipTest, StopBeforeTheFirstEntryPostsOnlyStopped) {
    ts.WriteParts({10});
    const std::string out = Queue(1, {{0, 5}});
    job.m_run.m_hNotifyWnd = &target;
    job.m_run.m_bKeepGoing = 0; // cleared before the worker looks at the first entry
    RipThreadProc(job);
    EXPECT_EQ(target.Messages(), std::vector<Message>{kStop});
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A file layer that fails reads of chosen sectors of the title set's parts.
class FaultyLayer final : public FileLayer {
public:
    // fail(path, pos, len) returns an errno to fail with, or 0.
    std::function<int(const std::string&, std::uint64_t, std::size_t)> fail;

    // fullAt(path): writes to this output fail as on a full disk.
    std::function<bool(const std::string&)> fullAt;

    // Whether an open output may take its name (a checkpoint), as the
    // system's layer does; where not, as on a system that refuses to rename
    // an open file over one that is open too, PlaceNow() says false.
    bool placesNow = true;

    std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
        return std::make_unique<Faulty>(FileLayer::OpenRead(path), *this);
    }
    std::unique_ptr<OutputFile> Create(const std::string& path) override {
        auto inner = FileLayer::Create(path);
        if (!placesNow)
            return std::make_unique<Unplaced>(std::move(inner));
        if (!fullAt || !fullAt(path))
            return inner;
        return std::make_unique<Full>(std::move(inner));
    }

private:
    class Unplaced final : public OutputFile {
    public:
        explicit Unplaced(std::unique_ptr<OutputFile> inner) : m_inner(std::move(inner)) {}
        void Reserve(std::uint64_t size) override { m_inner->Reserve(size); }
        void WriteAt(std::uint64_t pos, std::span<const std::byte> data) override {
            m_inner->WriteAt(pos, data);
        }
        std::size_t ReadBack(std::uint64_t pos, std::span<std::byte> buf) override {
            return m_inner->ReadBack(pos, buf);
        }
        void Sync() override { m_inner->Sync(); }
        void Commit() override { m_inner->Commit(); }
        const std::string& Path() const override { return m_inner->Path(); }

    private:
        std::unique_ptr<OutputFile> m_inner;
    };

    class Full final : public OutputFile {
    public:
        explicit Full(std::unique_ptr<OutputFile> inner) : m_inner(std::move(inner)) {}
        void Reserve(std::uint64_t size) override { m_inner->Reserve(size); }
        void WriteAt(std::uint64_t, std::span<const std::byte>) override {
            throw FileError(Path(), ENOSPC);
        }
        void Commit() override { m_inner->Commit(); }
        const std::string& Path() const override { return m_inner->Path(); }

    private:
        std::unique_ptr<OutputFile> m_inner;
    };

    class Faulty final : public InputFile {
    public:
        Faulty(std::unique_ptr<InputFile> inner, FaultyLayer& layer)
            : m_inner(std::move(inner)), m_layer(layer) {}
        std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
            if (int error = m_layer.fail ? m_layer.fail(Path(), pos, buf.size()) : 0)
                throw FileError(Path(), error);
            return m_inner->ReadAt(pos, buf);
        }
        std::uint64_t Size() override { return m_inner->Size(); }
        const std::string& Path() const override { return m_inner->Path(); }

    private:
        std::unique_ptr<InputFile> m_inner;
        FaultyLayer& m_layer;
    };
};

TEST_F(RipTest, UnreadableSectorsBecomeCountedZeros) {
    ts.WriteParts({40, 40});
    FaultyLayer faulty;
    int attempts = 0;
    // Sectors 5 and 7 of part 2 never read, so neither does their block
    // (title-set sectors 40-55); sector 17 of part 2 fails once and then reads.
    faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
        if (!path.ends_with("VTS_01_2.VOB"))
            return 0;
        auto covers = [&](std::uint64_t s) { return pos <= s * 2048 && s * 2048 < pos + len; };
        const bool firstTry = covers(17) && attempts++ == 0;
        return covers(5) || covers(7) || firstTry ? EIO : 0;
    };
    job.m_files = &faulty;
    const std::string out0 = Queue(1, {{30, 60}});
    const std::string out1 = Queue(2, {{0, 3}});

    const auto messages = Run();
    std::string want = ts.Expected(30, 60);
    constexpr std::size_t kBlock = std::size_t{16} * 2048; // title-set sectors 40-55
    want.replace(std::size_t{10} * 2048, kBlock, std::string(kBlock, '\0'));
    EXPECT_TRUE(ReadWholeFile(out0) == want);
    EXPECT_TRUE(ReadWholeFile(out1) == ts.Expected(0, 3));
    ASSERT_EQ(job.m_run.m_zeroFilled.size(), 1u);
    EXPECT_EQ(job.m_run.m_zeroFilled[0].name, "video01_01_01");
    EXPECT_EQ(job.m_run.m_zeroFilled[0].sectors, 16u);
    const std::vector<Message> expect = {kStart0,           {kEntrySize, 30}, {kBadBlocks, 1},
                                         {kZeroFilled, 16}, kFinished,        {kEntryStarted, 1},
                                         {kEntrySize, 3},   kFinished,        kAll};
    EXPECT_EQ(messages, expect);
}

// A scratched disc, as drives fail it: whole 16-sector blocks. Good sectors
// come out exact, bad ones as counted zeros, the next entry is copied, and
// the failed reads stay few (each can take seconds on a real drive).
TEST_F(RipTest, ScratchesAreSkippedAndRescuedNotGroundThrough) {
    struct Case {
        const char* what;
        std::uint64_t badFirst, badCount; // title-set sectors
        std::uint64_t maxFailedReads;
    } cases[] = {
        {"one block", 640, 16, 6},
        {"a 69-block scratch (1,104 sectors)", 800, 1104, 100},
        {"a scratch across the end of the range", 3904, 192, 40},
        {"sectors scattered in two blocks", 1000, 0, 12},
    };
    ts.WriteParts({4096, 1000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> bad;
        for (std::uint64_t s = c.badFirst; s < c.badFirst + c.badCount; ++s)
            bad.push_back(s);
        if (c.badCount == 0)
            bad = {1005, 1007, 1020};
        FaultyLayer faulty;
        std::uint64_t failed = 0;
        faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
            if (!path.ends_with("VTS_01_1.VOB"))
                return 0;
            for (std::uint64_t s : bad)
                if (pos < (s + 1) * 2048 && s * 2048 < pos + len)
                    return ++failed, EIO;
            return 0;
        };
        job.m_files = &faulty;
        job.ClearList(job.m_queue);
        job.m_run.m_zeroFilled.clear();
        // Each scratch on a disc of its own: no copy of the case before to resume.
        std::filesystem::remove_all(job.m_strDestDir);
        std::filesystem::create_directories(job.m_strDestDir);
        const std::string out0 = Queue(1, {{0, 3999}});
        const std::string out1 = Queue(2, {{4100, 4199}});

        const auto messages = RecordingTarget(job).RunToEnd();
        job.m_files = &FileLayer::System();
        EXPECT_EQ(messages.back(), kAll);
        // The drive fails the blocks that hold them whole.
        std::string want = ts.Expected(0, 3999);
        std::set<std::uint64_t> lost;
        for (std::uint64_t s : bad)
            for (std::uint64_t t = s / 16 * 16; t < s / 16 * 16 + 16 && t <= 3999; ++t)
                lost.insert(t);
        for (std::uint64_t s : lost)
            want.replace(s * 2048, 2048, std::string(2048, '\0'));
        const std::uint64_t inRange = lost.size();
        EXPECT_TRUE(ReadWholeFile(out0) == want) << "good sectors exact, bad ones zeros";
        EXPECT_TRUE(ReadWholeFile(out1) == ts.Expected(4100, 4199));
        ASSERT_GE(job.m_run.m_zeroFilled.size(), 1u);
        EXPECT_EQ(job.m_run.m_zeroFilled[0].unreadable, inRange);
        EXPECT_EQ(job.m_run.m_zeroFilled[0].missing, 0u);
        EXPECT_LE(failed, c.maxFailedReads);
        std::cout << "[ figures  ] " << c.what << ": " << failed << " failed reads\n";
        // Ticks keep their cadence: floor(4000 / 511) for the first entry.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), kTickMsg), 7);
    }
}

TEST_F(RipTest, RefusingDriveEndsPromptlyAndStopInTheRescueKeepsTheEarlierCopy) {
    // 400 MB of title set as holes but for the sectors around the scratch:
    // what the test asks is how reads fail, not what they hold.
    std::vector<std::uint64_t> stamped(6000);
    std::iota(stamped.begin(), stamped.end(), std::uint64_t{0});
    ts.WriteSparseParts({200000}, stamped);
    FaultyLayer faulty;
    std::uint64_t failed = 0;
    faulty.fail = [&](const std::string&, std::uint64_t, std::size_t) { return ++failed, EIO; };
    job.m_files = &faulty;
    const std::string out0 = Queue(1, {{0, 99999}});
    WriteWholeFile(out0, "earlier copy");
    EXPECT_EQ(Run().back(), kFail);
    EXPECT_EQ(job.m_run.m_strFailure, dir / ("disc/VIDEO_TS/VTS_01_1.VOB: " + kRefuses));
    EXPECT_LE(failed, 300u);
    std::cout << "[ figures  ] refusing drive: " << failed << " failed reads\n";
    EXPECT_EQ(ReadWholeFile(out0), "earlier copy");

    // A scratch, and Stop while it is being reread.
    job.m_queue.front()->m_bDone = 0;
    faulty.fail = [&](const std::string&, std::uint64_t pos, std::size_t len) {
        if (pos >= 5000ull * 2048 || pos + len <= 4096ull * 2048)
            return 0;
        if (len <= 16ull * 2048) // the second pass's small reads
            job.m_run.m_bKeepGoing = 0;
        return EIO;
    };
    EXPECT_EQ(Run().back(), kStop);
    job.m_files = &FileLayer::System();
    EXPECT_EQ(ReadWholeFile(out0), "earlier copy");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              1);
}

// A scratched disc leaves a map beside its cell; the disc cleaned, the next
// rip into the folder reads only what the map lists; cleaned again, the cell
// is whole and the map gone. A stop or a full disk on the way leaves a file
// and a map that agree.
class ResumeTest : public RipTest {
public:
    ResumeTest() {
        ts.WriteIfo({{1, 1, 0, 3999}});
        ts.WriteParts({4096});
        faulty.fail = [this](const std::string& path, std::uint64_t pos, std::size_t len) {
            if (!path.ends_with(".VOB"))
                return 0;
            sectorsAsked += len / 2048;
            for (std::uint64_t s = pos / 2048; s < (pos + len) / 2048; ++s)
                if (s >= badFirst && s < badFirst + badCount)
                    return EIO;
            return 0;
        };
        job.m_files = &faulty;
        out = Queue(1, {{0, 3999}});
    }
    ~ResumeTest() override { job.m_files = &FileLayer::System(); }

    Message Rip(std::uint64_t first, std::uint64_t count) {
        badFirst = first;
        badCount = count;
        sectorsAsked = 0;
        job.m_queue.front()->m_bDone = 0;
        return Run().back();
    }
    // The output sectors the map beside the output calls bad, as "first+count".
    std::string BadInMap() {
        const auto map = RescueMap::Parse(ReadWholeFile(out + ".map"));
        if (!map)
            return "no map";
        std::string text;
        for (const auto& a : map->AreasWith(RescueMap::Status::Bad))
            text += std::to_string(a.first) + "+" + std::to_string(a.count) + " ";
        return text;
    }
    // Every sector the map calls finished holds the disc's data.
    bool MapTrueToFile() {
        const auto map = RescueMap::Parse(ReadWholeFile(out + ".map"));
        const std::string file = ReadWholeFile(out);
        if (!map || file.size() != 4000ull * 2048)
            return false;
        for (const auto& a : map->AreasWith(RescueMap::Status::Finished))
            if (file.substr(a.first * 2048, a.count * 2048) != Sectors(a.first, a.count))
                return false;
        return true;
    }
    std::string Want() const {
        std::string want = Sectors(0, 4000);
        for (std::uint64_t s = badFirst; s < badFirst + badCount; ++s)
            want.replace(s * 2048, 2048, std::string(2048, '\0'));
        return want;
    }

    FaultyLayer faulty;
    std::uint64_t badFirst = 0, badCount = 0, sectorsAsked = 0;
    std::string out;
};

TEST_F(ResumeTest, EachRipReadsOnlyWhatTheMapLeft) {
    EXPECT_EQ(Rip(800, 1104), kAll);
    EXPECT_EQ(BadInMap(), "800+1104 ");
    ASSERT_EQ(job.m_run.m_zeroFilled.size(), 1u);
    EXPECT_EQ(job.m_run.m_zeroFilled[0].map, out + ".map");
    EXPECT_TRUE(job.m_run.m_resumed.empty());
    const std::uint64_t first = sectorsAsked;

    EXPECT_EQ(Rip(1296, 112), kAll);
    EXPECT_TRUE(ReadWholeFile(out) == Want());
    EXPECT_EQ(BadInMap(), "1296+112 ");
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_EQ(job.m_run.m_resumed[0].recovered, 992u);
    EXPECT_EQ(job.m_run.m_resumed[0].remaining, 112u);
    EXPECT_EQ(job.m_run.m_resumed[0].map, out + ".map");
    EXPECT_LE(sectorsAsked, 1104u + 192u);
    const std::uint64_t second = sectorsAsked;

    EXPECT_EQ(Rip(0, 0), kAll);
    EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_EQ(job.m_run.m_resumed[0].remaining, 0u);
    EXPECT_TRUE(job.m_run.m_zeroFilled.empty());
    std::cout << "[ figures  ] sectors asked of the VOBs: " << first << ", then " << second
              << ", then " << sectorsAsked << "\n";
}

// A map that nothing ties to this disc, its information file not reading
// this time, proves nothing: the file's bytes are kept, every sector is
// read again, and the user is told.
TEST_F(ResumeTest, UnreadableInformationFileLeavesTheFileKeptNotProved) {
    EXPECT_EQ(Rip(800, 1104), kAll);
    const auto vobFaults = faulty.fail;
    faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
        return path.ends_with("_0.IFO") ? EIO : vobFaults(path, pos, len);
    };
    sectorsAsked = 0;
    EXPECT_EQ(Rip(0, 0), kAll);
    faulty.fail = vobFaults;
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_EQ(job.m_run.m_resumed[0].recovered, 4000u);
    EXPECT_GE(sectorsAsked, 4000u);
    ASSERT_EQ(job.m_run.m_warnings.size(), 1u);
    EXPECT_EQ(job.m_run.m_warnings[0],
              out + ": nothing proves what the file holds (the title set's information file did "
                    "not read, so nothing ties its map to this disc; 12 of the 12 sectors "
                    "compared agree with the disc), so its bytes are kept and every sector is "
                    "read again: each that reads is the disc's, each that does not keeps the "
                    "file's bytes and stays in its map as not read");
    EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
}

// The sectors a resumed copy takes from the earlier file never pass through
// memory; the check reads their navigation packs back from that file.
TEST_F(ResumeTest, ResumedCopyIsCheckedWhole) {
    EXPECT_EQ(Rip(800, 1104), kAll);
    EXPECT_EQ(Rip(1296, 112), kAll);
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_TRUE(job.m_run.m_mismatched.empty());

    // The cell's first VOBU names another cell; it is read in the first rip only.
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".map");
    ts.SetVobus({{0, 99, 1, 2, 0, std::nullopt}, {100, 3999, 1, 1, 0, std::nullopt}});
    ts.WriteParts({4096});
    const std::string named = "navigation packs name VOB 1 cell 2 at title-set sectors 0-99";
    EXPECT_EQ(Rip(800, 1104), kAll);
    ASSERT_EQ(job.m_run.m_mismatched.size(), 1u);
    EXPECT_EQ(job.m_run.m_mismatched[0].problem, named);
    EXPECT_EQ(Rip(1296, 112), kAll);
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    ASSERT_EQ(job.m_run.m_mismatched.size(), 1u);
    EXPECT_EQ(job.m_run.m_mismatched[0].problem, named);
}

TEST_F(ResumeTest, StopOrFullDiskLeavesFileAndMapThatAgree) {
    EXPECT_EQ(Rip(800, 1104), kAll);
    const std::string file = ReadWholeFile(out), map = ReadWholeFile(out + ".map");

    // Stop while the resume reads the scratch: what it read is kept, with a
    // map that says so.
    auto fail = faulty.fail;
    faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
        if (path.ends_with(".VOB") && pos >= 900ull * 2048 && pos < 1900ull * 2048)
            job.m_run.m_bKeepGoing = 0;
        return fail(path, pos, len);
    };
    EXPECT_EQ(Rip(1296, 112), kStop);
    ASSERT_EQ(job.m_run.m_partial.size(), 1u);
    EXPECT_GT(job.m_run.m_partial[0].read, 0u);
    EXPECT_TRUE(MapTrueToFile());
    EXPECT_NE(ReadWholeFile(out + ".map"), map);
    const std::string stopped = ReadWholeFile(out + ".map");
    faulty.fail = fail;

    // The disk fills as the map is written: the resumed file is in place,
    // the old map beside it says less than it holds.
    faulty.fullAt = [](const std::string& path) { return path.ends_with(".map"); };
    EXPECT_EQ(Rip(1296, 112), kFail);
    EXPECT_EQ(job.m_run.m_strFailure, out + ".map: No space left on device");
    EXPECT_TRUE(ReadWholeFile(out) == Want());
    EXPECT_EQ(ReadWholeFile(out + ".map"), stopped);
    EXPECT_TRUE(MapTrueToFile());
    EXPECT_FALSE(file.empty());

    // A fresh copy over an earlier one fills the disk before its map: the
    // earlier copy stays as it was, and no map is left.
    std::filesystem::remove(out + ".map");
    WriteWholeFile(out, "earlier copy");
    EXPECT_EQ(Rip(1296, 112), kFail);
    EXPECT_EQ(ReadWholeFile(out), "earlier copy");
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              1);
}

// What the name holds before a rip of a scratched disc, and what the name,
// the map and the run say after it: never a better copy lost, never a map
// believed that its file does not bear out.
TEST_F(ResumeTest, BetterCopyIsNeverLostAndNoMapSaysMoreThanItsFile) {
    auto hasWarning = [&](const std::string& text) {
        return std::any_of(job.m_run.m_warnings.begin(), job.m_run.m_warnings.end(),
                           [&](const std::string& w) { return w.find(text) != std::string::npos; });
    };
    auto failAlso = [&](const std::set<std::uint64_t>& sectors) {
        auto inner = faulty.fail;
        faulty.fail = [this, inner, sectors](const std::string& path, std::uint64_t pos,
                                             std::size_t len) {
            if (path.ends_with(".VOB"))
                for (std::uint64_t s = pos / 2048; s < (pos + len) / 2048; ++s)
                    if (sectors.contains(s))
                        return EIO;
            return inner(path, pos, len);
        };
        return inner;
    };

    // The border sectors do not read this time: resumed all the same, and
    // the sectors they would confirm stay finished.
    EXPECT_EQ(Rip(800, 1104), kAll);
    const auto inner = failAlso({0, 799, 1904});
    EXPECT_EQ(Rip(800, 1104), kAll);
    faulty.fail = inner;
    ASSERT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_EQ(BadInMap(), "800+1104 ");
    EXPECT_TRUE(ReadWholeFile(out) == Want());
    EXPECT_TRUE(MapTrueToFile());

    // A map edited to call everything finished is this disc's by its word
    // but not bound to the file: what it called finished is read again, the
    // map tells the truth, the run says so.
    std::string text = ReadWholeFile(out + ".map");
    text.replace(text.find("  -\n"), 4, "  +\n");
    WriteWholeFile(out + ".map", text);
    EXPECT_EQ(Rip(800, 1104), kAll);
    EXPECT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_TRUE(
        hasWarning("its map is this disc's, but the file changed since its map was written"));
    EXPECT_EQ(BadInMap(), "800+1104 ");
    EXPECT_TRUE(MapTrueToFile());

    // Another damaged copy of the cell beside this map: its bytes kept where
    // the drive now fails, but not called the disc's until they are read.
    const std::string map = ReadWholeFile(out + ".map");
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".map");
    EXPECT_EQ(Rip(2000, 300), kAll);
    WriteWholeFile(out + ".map", map);
    EXPECT_EQ(Rip(3008, 16), kAll);
    EXPECT_EQ(job.m_run.m_resumed.size(), 1u);
    EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
    EXPECT_EQ(BadInMap(), "3008+16 ");
    EXPECT_TRUE(MapTrueToFile());

    // A whole copy is recorded in the folder's checksum file: with that
    // record it is kept over a damaged rip's copy, and the run says so.
    EXPECT_EQ(Rip(0, 0), kAll);
    ASSERT_FALSE(std::filesystem::exists(out + ".map"));
    EXPECT_NE(ReadWholeFile(dir / "out/velmora.sha256").find("  video01_01_01.vob\n"),
              std::string::npos);
    EXPECT_EQ(Rip(800, 1104), kAll);
    EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
    EXPECT_TRUE(job.m_run.m_zeroFilled.empty());
    EXPECT_TRUE(hasWarning("the copy already there is whole"));
    // Changed since (a sector zeroed): nothing proves it, so its bytes are
    // kept, every sector is read again, and what the drive cannot read
    // stays in its map as not read; the record goes.
    std::string other = Sectors(0, 4000);
    other.replace(std::size_t{100} * 2048, 2048, std::string(2048, '\0'));
    WriteWholeFile(out, other);
    EXPECT_EQ(Rip(800, 1104), kAll);
    EXPECT_TRUE(hasWarning("it changed since it was recorded whole"));
    EXPECT_EQ(BadInMap(), "800+1104 ");
    EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
    EXPECT_TRUE(MapTrueToFile());
    EXPECT_EQ(ReadWholeFile(dir / "out/velmora.sha256").find("video01_01_01.vob"),
              std::string::npos);
}

// Anything at the map's name that is not a regular file is no map: a
// warning, never a failed rip, and the next map written takes its place (a
// link replaced, never followed). A folder is never removed: a damaged copy
// then cannot have its map, and is not kept.
TEST_F(ResumeTest, OddThingsAtTheMapsNameNeverFailTheRip) {
    WriteWholeFile(dir / "target.map", "left alone");
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool replaced;
    } cases[] = {
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, true},
        {"a link to a device",
         [](const std::string& p) { std::filesystem::create_symlink("/dev/null", p); }, true},
        {"a link to a file",
         [&](const std::string& p) { std::filesystem::create_symlink(dir / "target.map", p); },
         true},
        {"a dangling link",
         [&](const std::string& p) { std::filesystem::create_symlink(dir / "nothing", p); }, true},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        c.make(out + ".map");
        EXPECT_EQ(Rip(800, 1104), kAll);
        ASSERT_FALSE(job.m_run.m_warnings.empty());
        EXPECT_NE(job.m_run.m_warnings[0].find("is not a regular file, so it is a map that cannot"),
                  std::string::npos);
        EXPECT_EQ(ReadWholeFile(dir / "target.map"), "left alone");
        if (c.replaced) {
            EXPECT_EQ(BadInMap(), "800+1104 ");
            EXPECT_TRUE(MapTrueToFile());
            // The next rip resumes from it.
            EXPECT_EQ(Rip(0, 0), kAll);
            EXPECT_EQ(job.m_run.m_resumed.size(), 1u);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out));
            EXPECT_TRUE(std::filesystem::is_directory(out + ".map"));
            // A whole copy needs no map.
            EXPECT_EQ(Rip(0, 0), kAll);
            EXPECT_TRUE(ReadWholeFile(out) == Sectors(0, 4000));
        }
    }
}

// A kill between a copy's last write and its rename leaves a hidden
// temporary; the next rip into the folder removes it (and the map's),
// leaving other names' and newer ones alone.
TEST_F(ResumeTest, LeftoversOfAKilledCommitAreSwept) {
    const std::string stale[] = {dir / "out/.video01_01_01.vob.velmora-0123456789",
                                 dir / "out/.video01_01_01.vob.map.velmora-abcdefghij"};
    const std::string kept[] = {dir / "out/.video01_01_02.vob.velmora-0123456789",
                                dir / "out/.video01_01_01.vob.velmora-short",
                                dir / "out/video01_01_01.vob.velmora-0123456789"};
    for (const std::string& p : stale)
        WriteWholeFile(p, "left by a kill");
    for (const std::string& p : kept)
        WriteWholeFile(p, "not ours to remove");
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1);
    for (const std::string& p : stale)
        std::filesystem::last_write_time(p, past);
    EXPECT_EQ(Rip(800, 1104), kAll);
    for (const std::string& p : stale)
        EXPECT_FALSE(std::filesystem::exists(p)) << p;
    for (const std::string& p : kept)
        EXPECT_TRUE(std::filesystem::exists(p)) << p;
}

TEST_F(RipTest, FailuresEndTheRipWithTheFileAndTheReason) {
    struct Case {
        const char* what;
        std::function<void(RipTest&, FaultyLayer&)> setup;
        std::string failure;    // a suffix of the failure text; "@" stands for the test folder
        bool firstOutputExists; // a failed copy leaves nothing under the final name
    } cases[] = {
        {"the first part is missing",
         [](RipTest& t, FaultyLayer&) {
             std::filesystem::remove(t.dir / "disc/VIDEO_TS/VTS_01_1.VOB");
         },
         "@/disc/VIDEO_TS/VTS_01_1.VOB was not found.", false},
        {"the output folder does not exist",
         [](RipTest& t, FaultyLayer&) { t.job.m_strDestDir = t.dir / "nowhere"; },
         "@/nowhere was not found.", false},
        {"the disc is gone",
         [](RipTest&, FaultyLayer& f) {
             f.fail = [](const std::string&, std::uint64_t, std::size_t) { return ENODEV; };
         },
         "@/disc/VIDEO_TS/VTS_01_1.VOB: No such device", false},
        {"the drive refuses every sector",
         [](RipTest&, FaultyLayer& f) {
             f.fail = [](const std::string&, std::uint64_t, std::size_t) { return EIO; };
         },
         "@/disc/VIDEO_TS/VTS_01_1.VOB: " + kRefuses, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "disc/VIDEO_TS");
        std::filesystem::create_directories(dir / "disc/VIDEO_TS");
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        ts.WriteParts({1500, 1500});
        job.ClearList(job.m_queue);
        job.m_strDestDir = dir / "out";
        FaultyLayer faulty;
        job.m_files = &faulty;
        const std::string out0 = Queue(1, {{0, 1200}});
        Queue(2, {{1300, 1400}});
        c.setup(*this, faulty);

        const auto messages = Run();
        const std::vector<Message> expect = {kStart0, {kEntrySize, 1200}, kFail};
        EXPECT_EQ(std::vector<Message>(messages.begin(),
                                       messages.begin() +
                                           std::min<std::ptrdiff_t>(2, std::ssize(messages))),
                  std::vector<Message>(expect.begin(), expect.begin() + 2));
        EXPECT_EQ(messages.back(), kFail);
        std::string failure = c.failure;
        failure.replace(0, 1, dir.path());
        EXPECT_EQ(job.m_run.m_strFailure, failure);
        EXPECT_EQ(std::filesystem::exists(out0), c.firstOutputExists);
        EXPECT_EQ(job.QueueAt(0)->m_bDone, 0);
        EXPECT_EQ(job.QueueAt(1)->m_bDone, 0);
        job.m_files = &FileLayer::System();
    }
}

// A disc on another file system is copied through memory with the space
// reserved first; one on the output's own file system is copied inside the
// kernel, which reserves nothing and meets the full disk as it writes.
TEST_F(RipTest, FullDiskEndsTheRipAndKeepsEarlierEntriesDone) {
    for (const bool sameFileSystem : {false, true}) {
        SCOPED_TRACE(sameFileSystem ? "the disc on the output's file system" : "the disc beside");
        const std::string small = dir / "small";
        std::filesystem::create_directories(small);
        const char* size = sameFileSystem ? "size=1200k" : "size=256k";
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, size) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        std::optional<SyntheticTitleSet> onIt;
        if (sameFileSystem)
            onIt.emplace(small + "/disc");
        (onIt ? *onIt : ts).WriteParts({400});
        job.m_strSourceRoot = sameFileSystem ? small + "/disc/" : dir / "disc/";
        job.m_strDestDir = small;
        job.m_queue.clear();
        Queue(1, {{0, 9}});
        const std::string out1 = Queue(2, {{10, 399}});
        WriteWholeFile(out1, "earlier copy");
        const auto messages = Run();
        const std::string kept = ReadWholeFile(out1);
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(small))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        ::umount(small.c_str());
        EXPECT_EQ(messages.back(), kFail);
        EXPECT_EQ(job.m_run.m_strFailure, small + "/video01_01_02.vob: No space left on device");
        EXPECT_EQ(job.QueueAt(0)->m_bDone, 1);
        EXPECT_EQ(job.QueueAt(1)->m_bDone, 0);
        // The half-written copy is gone; the earlier one is as it was.
        EXPECT_EQ(kept, "earlier copy");
        std::vector<std::string> want = {"video01_01_01.vob", "video01_01_02.vob"};
        if (sameFileSystem)
            want.insert(want.begin(), "disc");
        EXPECT_EQ(names, want);
    }
}

TEST_F(RipTest, TrailingSlashOnTheOutputFolderChangesNothing) {
    ts.WriteParts({10});
    job.m_strDestDir = dir / "out/";
    const std::string out = Queue(1, {{2, 4}});
    EXPECT_EQ(out, dir / "out/video01_01_01.vob");
    EXPECT_EQ(Run().back(), kAll);
    EXPECT_TRUE(ReadWholeFile(out) == ts.Expected(2, 4));
}

} // namespace

// What a copy of a cell starting at title-set sector `first` holds: its
// sectors that are not zeros, each checked against the disc; and whether
// its map (when one is beside it) calls only such sectors finished.
struct Held {
    std::uint64_t sectors = 0; // not zeros, and the disc's
    bool untrue = false;       // a sector neither zeros nor the disc's, or a map that lies
};

Held HeldBy(const SyntheticTitleSet& ts, const std::string& path, std::uint64_t first) {
    Held held;
    if (!std::filesystem::exists(path))
        return held;
    const std::string data = ReadWholeFile(path);
    const std::string zeros(2048, '\0');
    for (std::size_t o = 0; o * 2048 < data.size(); ++o) {
        const std::string s = data.substr(o * 2048, 2048);
        if (s == zeros)
            continue;
        ++held.sectors;
        held.untrue |= s != ts.SectorBytes(first + o);
    }
    if (std::filesystem::exists(path + ".map")) {
        const auto map = RescueMap::Parse(ReadWholeFile(path + ".map"));
        held.untrue |= !map;
        for (const RescueMap::Area& a :
             map ? map->AreasWith(RescueMap::Status::Finished) : std::vector<RescueMap::Area>{})
            for (std::uint64_t o = a.first; o < a.End(); ++o)
                held.untrue |= data.substr(o * 2048, 2048) != ts.SectorBytes(first + o);
    }
    return held;
}

// Nothing a run read is lost by a later one: not on a worse drive, not when
// the information file fails to read (its maps then name no disc), not when
// a stop, a crash after a checkpoint or a full disk during the map's write
// ends a run. Each step: the drive's bad sectors (title set), whether the
// information file reads, what ends the run, and what the copy must hold
// after it.
TEST_F(RipTest, NothingRescuedIsLostByALaterRun) {
    ts.WriteIfo({{1, 1, 0, 3999}});
    ts.WriteParts({4000});
    enum class End { Whole, Stop, Crash, MapDiskFull };
    struct Step {
        std::uint64_t badFirst, badCount;
        bool ifoReads;
        End end;
        std::uint64_t atLeast; // sectors the copy holds after the step
        bool placesNow = true; // the file layer can place a checkpoint
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"the information file fails on the second run, on a worse drive",
         {{800, 160, true, End::Whole, 4000 - 160},
          {0, 0, false, End::Whole, 4000},
          {800, 960, false, End::Whole, 4000 - 160}}},
        {"a map written without the information file, then a worse drive",
         {{800, 160, false, End::Whole, 4000 - 160}, {800, 960, true, End::Whole, 4000 - 160}}},
        {"a stop mid-cell, then a resume",
         {{0, 0, true, End::Stop, 512}, {0, 0, true, End::Whole, 4000}}},
        {"a crash after a checkpoint, then a resume",
         {{0, 0, true, End::Crash, 1024}, {0, 0, true, End::Whole, 4000}}},
        {"a crash in a resume whose checkpoints the file layer cannot place",
         {{0, 0, true, End::Stop, 512},
          {0, 0, true, End::Crash, 512, false},
          {0, 0, true, End::Whole, 4000}}},
        {"a full disk while the resumed copy's map is written, then a worse drive",
         {{800, 960, true, End::Whole, 4000 - 960},
          {800, 160, true, End::MapDiskFull, 4000 - 160},
          {800, 960, true, End::Whole, 4000 - 160}}},
        {"a full disk while a fresh copy's map is written",
         {{800, 160, true, End::MapDiskFull, 0}, {800, 160, true, End::Whole, 4000 - 160}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(job.m_strDestDir);
        std::filesystem::create_directories(job.m_strDestDir);
        std::uint64_t before = 0;
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const Step& step = c.steps[k];
            SCOPED_TRACE("run " + std::to_string(k + 1));
            FaultyLayer faulty;
            faulty.placesNow = step.placesNow;
            std::uint64_t vobBytes = 0;
            faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
                if (path.ends_with("VTS_01_0.IFO") && !step.ifoReads)
                    return EIO;
                if (!path.ends_with("VTS_01_1.VOB"))
                    return 0;
                vobBytes += len;
                // The crash: the disc is gone halfway through.
                if (step.end == End::Crash && pos >= std::uint64_t{2000} * 2048)
                    return ENODEV;
                const std::uint64_t end = step.badFirst + step.badCount;
                return pos < end * 2048 && step.badFirst * 2048 < pos + len ? EIO : 0;
            };
            faulty.fullAt = [&](const std::string& path) {
                return step.end == End::MapDiskFull && path.ends_with(".map");
            };
            job.m_files = &faulty;
            job.ClearList(job.m_queue);
            const std::string out = Queue(1, {{0, 3999}});
            job.m_run.m_checkpointEvery =
                std::chrono::milliseconds(step.end == End::Crash ? 1 : 30000);
            RecordingTarget recorder(job);
            if (step.end == End::Stop)
                recorder.StopAfter(4); // two ticks in: some 1,000 sectors read
            const std::vector<Message> got = recorder.RunToEnd();
            job.m_files = &FileLayer::System();
            EXPECT_EQ(got.back(), step.end == End::Whole  ? kAll
                                  : step.end == End::Stop ? kStop
                                                          : kFail);
            const Held held = HeldBy(ts, out, 0);
            EXPECT_FALSE(held.untrue);
            EXPECT_GE(held.sectors, before) << "a sector the copy held is lost";
            EXPECT_GE(held.sectors, step.atLeast);
            if (step.end == End::Stop) {
                ASSERT_EQ(job.m_run.m_partial.size(), 1u);
                EXPECT_EQ(job.m_run.m_partial[0].held, held.sectors);
                EXPECT_TRUE(std::filesystem::exists(out + ".map"));
            }
            // A resume reads only what the copy lacked (and the sample of
            // sectors that checks it).
            // A map written while the information file did not read proves
            // nothing: that resume reads the cell again.
            if (k > 0 && step.badCount == 0 && step.end == End::Whole && step.ifoReads &&
                c.steps[k - 1].ifoReads) {
                EXPECT_LE(vobBytes / 2048, 4000 - before + 24);
            }
            before = held.sectors;
        }
    }
}

// A disc unreadable past some radius: the cells inside it are copied
// whichever comes first in the queue, the drive is not called refusing, and
// the probes stay within the failed-read budget. A weak drive's blocks that
// fail twice and then read come back with two retries.
TEST_F(RipTest, DriveCheckLooksWhereTheDiscReadsAndRetriesReadWeakBlocks) {
    ts.WriteParts({20000});
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint8_t, Range>> queue;
        unsigned retries;
        std::uint64_t weakFailures; // each read of a weak block fails this often, then reads
    } cases[] = {
        {"outer cell first", {{10, {12000, 15999}}, {2, {100, 1099}}}, 0, 0},
        {"inner cell first", {{2, {100, 1099}}, {10, {12000, 15999}}}, 0, 0},
        {"weak blocks, no retries", {{2, {100, 1099}}}, 0, 2},
        {"weak blocks, two retries", {{2, {100, 1099}}}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(job.m_strDestDir);
        std::filesystem::create_directories(job.m_strDestDir);
        FaultyLayer faulty;
        std::uint64_t failed = 0;
        std::map<std::uint64_t, std::uint64_t> weakTries;
        faulty.fail = [&](const std::string& path, std::uint64_t pos, std::size_t len) {
            if (!path.ends_with("VTS_01_1.VOB"))
                return 0;
            if (c.weakFailures == 0) // past 20% of the title set nothing reads
                return pos + len > std::uint64_t{4000} * 2048 ? (++failed, EIO) : 0;
            // Blocks 400 to 415 and 800 to 815 are weak.
            for (std::uint64_t weak : {400, 800})
                if (pos < (weak + 16) * 2048 && weak * 2048 < pos + len &&
                    weakTries[weak]++ < c.weakFailures)
                    return ++failed, EIO;
            return 0;
        };
        job.m_files = &faulty;
        job.ClearList(job.m_queue);
        job.m_run.m_nRetries = c.retries;
        std::vector<std::string> outs;
        for (const auto& [cell, range] : c.queue)
            outs.push_back(Queue(cell, {range}));
        const std::vector<Message> got = RecordingTarget(job).RunToEnd();
        job.m_files = &FileLayer::System();
        job.m_run.m_nRetries = 0;
        EXPECT_EQ(got.back(), kAll);
        for (std::size_t i = 0; i < c.queue.size(); ++i) {
            const Range r = c.queue[i].second;
            const Held held = HeldBy(ts, outs[i], r.start);
            EXPECT_FALSE(held.untrue);
            const std::uint64_t sectors = r.last - r.start + 1;
            const std::uint64_t want = r.start >= 4000              ? 0
                                       : c.weakFailures > c.retries ? sectors - 32
                                                                    : sectors;
            EXPECT_EQ(held.sectors, want);
        }
        // At most 1.1 failed reads a bad block and 16 a cell, retries aside.
        const std::uint64_t badBlocks = c.weakFailures ? 2 : 4000 / 16;
        EXPECT_LE(failed,
                  badBlocks * (11 + 10 * std::min(c.retries, 2u)) / 10 + 16 * c.queue.size());
        std::cout << "[ figures  ] " << c.what << ": " << failed << " failed reads for "
                  << badBlocks << " bad blocks\n";
    }
}
