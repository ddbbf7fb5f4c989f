// Cell entries, the job's lists, and title-set discovery.

#include "catalogue/title_set_finder.h"
#include "rip/rip_job.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(CellEntry, NamesAndSizes) {
    struct Case {
        const char* titleSet;
        std::uint16_t vob;
        std::uint8_t cell;
        std::uint32_t sectors, extra;
        const char* name;
        const char* size;
    } cases[] = {
        {"VTS_01_0", 1, 12, 511, 0, "video01_01_12", "0M"},
        {"VTS_01_0", 1, 5, 512, 0, "video01_01_05", "1M"},
        {"VTS_02_0", 100, 3, 1000, 23, "video02_100_03", "1M"},
        {"VTS_07_0", 65535, 255, 0xFFFFFFFF, 1, "video07_65535_255", "0M"}, // sum wraps
        {"vts_09_0", 2, 1, 1024, 0, "video09_02_01", "2M"},
    };
    for (const Case& c : cases) {
        // The first range gives the cell's sectors and the second its extra ones; in the fourth
        // case 0xFFFFFFFF + 1 wraps to 0 in 32 bits, hence 0M.
        auto e = TestEntry(c.titleSet, c.vob, c.cell, {{0, c.sectors}, {0, c.extra}});
        EXPECT_EQ(e->Name(), c.name);
        // Streaming the name makes a failed size check say which case it was.
        EXPECT_EQ(e->SizeText(), c.size) << c.name;
    }
}

// RemoveFinished drops finished entries only from the head of the queue and stops at the first
// unfinished one; RemoveQueueAt and QueueAt answer an index past the end with false and nullptr.
TEST(RipJob, ListOperations) {
    CRipJob job;
    // Both calls on an empty queue must return without touching anything.
    job.ClearList(job.m_queue); // empty: nothing happens
    job.RemoveFinished();
    // Four entries, cells 1 to 4 of VOB 1, none finished yet.
    for (std::uint8_t c = 1; c <= 4; ++c)
        job.m_queue.push_back(TestEntry("VTS_01_0", 1, c, 10));

    job.RemoveFinished(); // head unfinished: nothing removed
    EXPECT_EQ(job.m_queue.size(), 4u);

    job.QueueAt(0)->m_bDone = 1;
    job.QueueAt(1)->m_bDone = 1;
    job.QueueAt(3)->m_bDone = 1; // not at the head: stays
    // Entries 0 and 1 go, and the walk stops at unfinished cell 3, so finished cell 4 behind it
    // survives.
    job.RemoveFinished();
    ASSERT_EQ(job.m_queue.size(), 2u);
    EXPECT_EQ(job.QueueAt(0)->m_nCellId, 3);

    // Only two entries remain, so index 2 is past the end and nothing is removed.
    EXPECT_FALSE(job.RemoveQueueAt(2));
    EXPECT_TRUE(job.RemoveQueueAt(0));
    EXPECT_EQ(job.QueueAt(0)->m_nCellId, 4);
    // After cell 3 is removed only cell 4 is left, so index 1 has no entry.
    EXPECT_EQ(job.QueueAt(1), nullptr);

    // Cell 4 is now the head and finished, so the queue empties.
    job.QueueAt(0)->m_bDone = 1;
    job.RemoveFinished();
    EXPECT_TRUE(job.m_queue.empty());
}

// VOB id 257 shares its low byte with VOB id 1, so a lookup comparing only eight bits would
// confuse the two entries. Each must come back with its own sector count, and a pair absent from
// the catalogue gives nullptr.
TEST(RipJob, FindsCatalogueEntriesOnAllSixteenBits) {
    CRipJob job;
    job.m_catalogue.push_back(TestEntry("VTS_01_0", 1, 1, 10));
    job.m_catalogue.push_back(TestEntry("VTS_01_0", 257, 1, 20));
    EXPECT_EQ(job.FindCatalogueEntry(257, 1)->m_dwSectors, 20u);
    EXPECT_EQ(job.FindCatalogueEntry(1, 1)->m_dwSectors, 10u);
    EXPECT_EQ(job.FindCatalogueEntry(2, 1), nullptr);
}

// A folder holding one title set's information file under two cases (as a
// copy from a case-insensitive file system can leave it) lists it once.
TEST(TitleSetFinder, NamesDifferingOnlyInCaseAreOneTitleSet) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows folder cannot hold names differing only in case";
#endif
    TempDir dir;
    std::filesystem::create_directories(dir / "VIDEO_TS");
    // Three spellings of title set 1's information file and one of title set 2, each a one-byte
    // file.
    for (const char* name : {"vts_01_0.ifo", "VTS_01_0.IFO", "Vts_01_0.Ifo", "VTS_02_0.IFO"})
        WriteWholeFile(dir / (std::string("VIDEO_TS/") + name), "x");
    std::vector<std::string> names;
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(dir.path() + "/"))
        names.push_back(set.fileName);
    // Title set 1 is listed once, under its upper-case spelling, ahead of title set 2.
    EXPECT_EQ(names, (std::vector<std::string>{"VTS_01_0.IFO", "VTS_02_0.IFO"}));
}

// A row is the file name, four spaces and the size in KB rounded down: 2047 bytes give 1KB and
// 1023 give 0KB. Rows are sorted by title-set number whatever the case of the name or of the
// Video_Ts folder.
TEST(TitleSetFinder, RowsSortedAndMatchedIgnoringCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "Video_Ts");
    WriteWholeFile(dir / "Video_Ts/VTS_02_0.IFO", std::string(12288, 'x'));
    WriteWholeFile(dir / "Video_Ts/vts_01_0.ifo", std::string(2047, 'x'));
    WriteWholeFile(dir / "Video_Ts/VTS_03_0.IFO", std::string(1023, 'x'));
    // None of these counts as a title set: the disc's VIDEO_TS.IFO, a backup, a video part, a
    // one-digit or non-digit number, a part number other than 0, and a three-digit number.
    for (const char* other : {"VIDEO_TS.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB", "VTS_1_0.IFO",
                              "VTS_AB_0.IFO", "VTS_01_1.IFO", "VTS_001_0.IFO"})
        WriteWholeFile(dir / (std::string("Video_Ts/") + other), "x");
    std::filesystem::create_directories(dir / "Video_Ts/VTS_04_0.IFO"); // a folder: not a file

    const std::vector<std::string> want = {"vts_01_0.ifo    1KB", "VTS_02_0.IFO    12KB",
                                           "VTS_03_0.IFO    0KB"};
    std::vector<std::string> rows;
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(dir.path() + "/"))
        rows.push_back(set.Row());
    EXPECT_EQ(rows, want);
    // An empty root, or one without the folder, gives an empty list rather than an error.
    EXPECT_TRUE(title_set_finder::ListTitleSets("").empty());
    EXPECT_TRUE(title_set_finder::ListTitleSets(dir / "nothing/").empty());

    // FindTitleSet takes a bare number with or without its leading zero, a file name in any case,
    // or a name without its extension; no match prints as none.
    auto found = [&](const char* name) {
        const auto set = title_set_finder::FindTitleSet(dir.path(), name);
        return set ? set->Row() : std::string("none");
    };
    EXPECT_EQ(found("1"), want[0]);
    EXPECT_EQ(found("01"), want[0]);
    EXPECT_EQ(found("vts_02_0.ifo"), want[1]);
    EXPECT_EQ(found("VTS_03_0"), want[2]);
    EXPECT_EQ(found("5"), "none");
    // A name the listing refuses is not found either.
    EXPECT_EQ(found("VTS_AB_0.IFO"), "none");
}

} // namespace
