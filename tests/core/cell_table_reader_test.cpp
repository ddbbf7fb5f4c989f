// Reading the cell address table into the catalogue: sound tables, damaged
// ones with and without a sound backup, and tables of any size.

#include "catalogue/cell_facts_text.h"
#include "catalogue/cell_table_reader.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/rip_job.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// One catalogue entry's fields as a plain value, so a test can state a whole expected catalogue as
// a list and compare it with the defaulted ==.
struct Summary {
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint32_t start, end, sectors;
    std::vector<std::uint32_t> extra;
    std::uint32_t extraSectors;
    bool operator==(const Summary&) const = default;
};

// Copies each entry in catalogue order, which is the order the reader built it in.
std::vector<Summary> Catalogue(const CRipJob& job) {
    std::vector<Summary> out;
    for (const auto& e : job.m_catalogue)
        out.push_back({e->m_nVobId, e->m_nCellId, e->m_dwStart, e->m_dwEnd, e->m_dwSectors,
                       e->m_extra, e->m_dwExtraSectors});
    return out;
}

// Writes ifo as the only information file of a fresh title set, with no backup, and reads it into
// a new job; a damaged file therefore throws here.
std::vector<Summary> ReadBytes(const std::string& ifo) {
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfoBytes(ifo);
    CRipJob job;
    ReadCellTable(job, dir.path() + "/", ts.Row());
    return Catalogue(job);
}

// Overwrites the four bytes at pos with v, most significant byte first: 0x00000818 becomes 00 00
// 08 18. pos + 4 must not pass the end of s.
void PutBe32(std::string& s, std::size_t pos, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[pos + static_cast<std::size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// A (VOB, cell) pair seen again adds its range to the first entry's extra list instead of making a
// new entry. Cell 1:1 keeps 0-99 and gains 500-549 and 800-810, so its extra count is 49 + 10 =
// 59, each range counted as last minus first. Entries keep the order of each pair's first row, and
// VOB 257 stays apart from VOB 1.
TEST(CellTableReader, MergesRepeatedPairsInTableOrder) {
    const std::vector<TableRow> rows = {
        {1, 1, 0, 99},    {1, 2, 100, 199}, {1, 1, 500, 549},
        {2, 1, 600, 700}, {1, 1, 800, 810}, {257, 1, 900, 901},
    };
    const std::vector<Summary> want = {
        {1, 1, 0, 99, 99, {500, 549, 800, 810}, 59},
        {1, 2, 100, 199, 99, {}, 0},
        {2, 1, 600, 700, 100, {}, 0},
        {257, 1, 900, 901, 1, {}, 0},
    };
    EXPECT_EQ(ReadBytes(SyntheticTitleSet::BuildIfo(rows, 3)), want);
}

// The end address is the offset of the table's last byte after an 8-byte header and 12-byte rows.
// The row count is therefore (end - 7) / 12 rounded down: 18 gives 0, 19 gives 1, and 42 still
// gives 2 because a partial row is ignored.
TEST(CellTableReader, EndAddressGivesTheRowCount) {
    const std::vector<TableRow> rows = {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}};
    struct Case {
        std::uint32_t end;
        std::size_t entries;
    } cases[] = {{7, 0}, {18, 0}, {19, 1}, {7 + 24, 2}, {7 + 24 + 11, 2}, {7 + 36, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadBytes(SyntheticTitleSet::BuildIfo(rows, 1, c.end)).size(), c.entries)
            << "end address " << c.end;
}

// Each damaged information file is refused with a message saying what is
// wrong, and its sound backup is used in its place.
TEST(CellTableReader, DamagedTablesAreRepairedFromTheBackupOrRefused) {
    const std::vector<TableRow> rows = {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}};
    const std::string sound = SyntheticTitleSet::BuildIfo(rows, 1);
    // Returns a copy of sound, or of the file passed in, with v written big-endian at pos.
    auto patched = [&](std::size_t pos, std::uint32_t v, std::string ifo = {}) {
        if (ifo.empty())
            ifo = sound;
        PutBe32(ifo, pos, v);
        return ifo;
    };
    // In the built file the cell table starts at byte 2048, so table + 4 is its end address; the
    // word at 0xE0 places the table, and 0 there means none.
    const std::size_t table = 2048;
    // A second table right after the cell table, as a real file has one.
    std::string intoNext = SyntheticTitleSet::BuildIfo(rows, 1) + std::string(2048, '\0');
    // The word at 0xE4 places a further table, and the end address 2048 + 20 claims bytes that
    // reach into it.
    PutBe32(intoNext, 0xE4, 2);
    PutBe32(intoNext, table + 4, 2048 + 20);

    struct Case {
        const char* what;
        std::string ifo;
        std::string problem;
    } cases[] = {
        {"empty file", "", "too short to be an information file (0 bytes)"},
        {"no mark", "X" + sound.substr(1),
         "not a title-set information file (no DVDVIDEO-VTS mark)"},
        {"no table", patched(0xE0, 0), "has no cell table"},
        {"table pointer past the end, even past 4 GiB", patched(0xE0, 0xFFFFFFFF),
         "cell table starts past the end of the file"},
        {"end address past the end of the file", patched(table + 4, 0xFFFFFFFF),
         "cell table runs past the end of the file"},
        {"file cut inside the table", sound.substr(0, sound.size() - 5),
         "cell table runs past the end of the file"},
        {"end address into the next table", intoNext, "cell table runs into the next table"},
        {"end address below 7", patched(table + 4, 6),
         "cell table end address 6 is below 7, shorter than its header"},
        {"VOB id 0", SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}, {0, 2, 10, 19}}, 1),
         "cell table row 2: VOB id 0"},
        {"cell id 0", SyntheticTitleSet::BuildIfo({{1, 0, 0, 9}}, 1),
         "cell table row 1: cell id 0"},
        {"last sector below first", SyntheticTitleSet::BuildIfo({{1, 1, 50, 10}}, 1, 0, 100),
         "cell table row 1: last sector 10 below first sector 50"},
        {"header sizes contradict", patched(0x1C, 0xFFFFFF),
         "the header's sizes leave no room for the title VOBs"},
    };
    // What the sound file or backup yields: one entry per row, each counting last minus first,
    // which is 9 sectors.
    const std::vector<Summary> want = {
        {1, 1, 0, 9, 9, {}, 0}, {1, 2, 10, 19, 9, {}, 0}, {1, 3, 20, 29, 9, {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SyntheticTitleSet ts(dir.path());
        ts.WriteIfoBytes(c.ifo);
        const std::string ifoPath = dir.path() + "/VIDEO_TS/VTS_01_0.IFO";
        const std::string bupPath = dir.path() + "/VIDEO_TS/VTS_01_0.BUP";
        CRipJob job;

        // No backup: refused, nothing in the catalogue.
        try {
            // The message joins the information file's problem and the backup's absence with a
            // semicolon.
            ReadCellTable(job, dir.path() + "/", ts.Row());
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            std::string text = ifoPath;
            text += ": " + c.problem + "; ";
            text += bupPath + ": not found";
            EXPECT_EQ(std::string(e.what()), text);
        }
        // A refused read leaves nothing half-filled in the catalogue.
        EXPECT_TRUE(job.m_catalogue.empty());

        // A damaged backup: refused, naming both.
        ts.WriteBupBytes(c.ifo);
        // With both copies damaged the read is still refused.
        EXPECT_THROW(ReadCellTable(job, dir.path() + "/", ts.Row()), FileError);

        // A sound backup: used, and said so.
        ts.WriteBupBytes(sound);
        // The same job is read three times and ends with just three entries, so failed attempts
        // leave nothing behind. The note names the problem and the backup used.
        const std::string note = ReadCellTable(job, dir.path() + "/", ts.Row());
        std::string wantNote = ifoPath;
        wantNote += ": " + c.problem + "; using the backup ";
        wantNote += bupPath;
        EXPECT_EQ(note, wantNote);
        EXPECT_EQ(Catalogue(job), want);
    }
}

// A row reaching past the title VOBs is no damage: listed like any other,
// from the information file itself, and named once in the note; rows of a
// hostile table are named up to a few.
TEST(CellTableReader, RowsPastTheTitleVobsAreListedAndNamed) {
    // The title VOBs here are 100 sectors, 0-99. Rows reaching sector 100 or beyond stay whole in
    // the catalogue, are counted by SectorsPastVobs and are named in the returned note; past is
    // the sum over all entries.
    struct Case {
        const char* what;
        std::vector<TableRow> rows;
        std::uint64_t past; // sectors past the VOBs, all rows
        std::string note;
    } cases[] = {
        {"one sector past",
         {{1, 1, 0, 9}, {1, 2, 10, 100}, {2, 1, 30, 35}},
         1,
         "VTS_01_0: cell table row 2 (VOB 1, cell 2, sectors 10-100) reaches past the end of the "
         "title VOBs (100 sectors); a copy stops where the VOBs end"},
        {"wholly past, and to the last sector there is",
         {{1, 1, 0, 9}, {1, 1, 200, 0xFFFFFFFF}},
         4294967096,
         "VTS_01_0: cell table row 2 (VOB 1, cell 1, sectors 200-4294967295) reaches past the end "
         "of the title VOBs (100 sectors); a copy stops where the VOBs end"},
        {"many rows",
         {{1, 1, 100, 100},
          {1, 2, 101, 101},
          {1, 3, 102, 102},
          {1, 4, 103, 103},
          {1, 5, 104, 104},
          {1, 6, 105, 105},
          {1, 7, 106, 106}},
         7,
         "VTS_01_0: cell table rows 1 (VOB 1, cell 1, sectors 100-100), 2 (VOB 1, cell 2, sectors "
         "101-101), 3 (VOB 1, cell 3, sectors 102-102), 4 (VOB 1, cell 4, sectors 103-103), 5 "
         "(VOB 1, cell 5, sectors 104-104) and 2 more reach past the end of the title VOBs (100 "
         "sectors); a copy stops where the VOBs end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SyntheticTitleSet ts(dir.path());
        // The file is built for 100 title-VOB sectors, the count each entry must record below.
        const std::string ifo = SyntheticTitleSet::BuildIfo(c.rows, 1, 0, 100);
        ts.WriteIfoBytes(ifo);
        // The backup matches the file, so the note comes from the rows alone, not from any damage.
        ts.WriteBupBytes(ifo);
        CRipJob job;
        EXPECT_EQ(ReadCellTable(job, dir.path() + "/", ts.Row()), c.note);
        // In the second case the row 200-4294967295 lies wholly past: 4294967295 - 200 + 1 =
        // 4294967096 sectors. In the third, seven one-sector rows from 100 give 7, and the note
        // lists five of them and then "and 2 more".
        std::uint64_t past = 0;
        for (const auto& e : job.m_catalogue) {
            EXPECT_EQ(e->m_titleVobSectors, 100u);
            past += e->SectorsPastVobs();
            // The tooltip says it too.
            const std::vector<std::string> lines = CellSummaryLines(*e, nullptr);
            const std::string tail = " past the end of the title VOBs: a copy stops there";
            EXPECT_EQ(lines.back() ==
                          std::to_string(e->SectorsPastVobs()) +
                              (e->SectorsPastVobs() == 1 ? " of them lies" : " of them lie") + tail,
                      e->SectorsPastVobs() > 0);
            // What a copy reads ends where the VOBs end.
            for (const SectorRun& r : e->RunsWithinVobs())
                EXPECT_TRUE(r.Empty() || r.End() <= 100) << r.first << "+" << r.count;
        }
        EXPECT_EQ(past, c.past);
    }
}

// RunsWithinVobs cuts each range where the title VOBs end and keeps one run per range. Against 30
// sectors, 20-30 keeps 20-29 and leaves 1 past, and 25-40 keeps 25-29 and leaves 11. A VOB size of
// 0 cuts nothing, so 0-0xFFFFFFFF needs a 64-bit count of 0x100000000.
TEST(CellEntry, CutAtTheTitleVobs) {
    struct Case {
        std::vector<RowRange> ranges;
        std::uint64_t vobSectors;
        std::vector<SectorRun> within;
        std::uint64_t past;
    } cases[] = {
        {{{0, 9}, {20, 29}}, 30, {{0, 10}, {20, 10}}, 0},
        {{{0, 9}, {20, 30}}, 30, {{0, 10}, {20, 10}}, 1},
        {{{25, 40}, {0, 4}}, 30, {{25, 5}, {0, 5}}, 11},
        {{{30, 30}, {0, 4}}, 30, {{}, {0, 5}}, 1},     // wholly past: an empty run keeps its place
        {{{0, 0xFFFFFFFF}}, 0, {{0, 0x100000000}}, 0}, // size not known: nothing cut
    };
    for (const Case& c : cases) {
        auto entry = TestEntry("VTS_01_0", 1, 1, c.ranges);
        entry->m_titleVobSectors = c.vobSectors;
        EXPECT_EQ(entry->RunsWithinVobs(), c.within);
        EXPECT_EQ(entry->SectorsPastVobs(), c.past);
        // Ranges are inclusive here, so what stays plus what is cut is every sector the ranges
        // name.
        EXPECT_EQ(entry->SectorsWithinVobs() + c.past, entry->CopySectors());
    }
}

// A sparse file makes any claim fit the file: the claim meets the cap
// before a byte is allocated for it.
TEST(CellTableReader, HugeClaimInASparseFileIsRefusedUnallocated) {
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    std::string ifo = SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}}, 1);
    // The end address 0xFFFFFF00 (4294967040) follows the table at 2048, and the file is then
    // grown to 5 GiB of zeros. The claim therefore fits inside the file, and only a cap on the
    // claimed size stops the read.
    PutBe32(ifo, 2048 + 4, 0xFFFFFF00);
    ts.WriteIfoBytes(ifo);
    std::filesystem::resize_file(dir / "VIDEO_TS/VTS_01_0.IFO", std::uintmax_t{5} << 30);
    CRipJob job;
    try {
        ReadCellTable(job, dir.path() + "/", ts.Row());
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        // The message gives the claim in bytes.
        EXPECT_NE(std::string(e.what()).find("cell table claims 4294967040 bytes"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(job.m_catalogue.empty());
}

TEST(CellTableReader, UnreadableInformationFileFallsBackToTheBackup) {
    // OpenRead fails with EIO for any path ending in upper-case .IFO and opens every other path
    // through the base layer, so the reader must turn to the backup.
    class FailingIfo final : public FileLayer {
    public:
        std::unique_ptr<InputFile> OpenRead(const std::string& path) override {
            if (path.ends_with(".IFO"))
                throw FileError(path, EIO);
            return FileLayer::OpenRead(path);
        }
    } layer;
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfo({{1, 1, 0, 9}});
    CRipJob job;
    // The reader opens files through the job's layer, so this failing one is used.
    job.m_files = &layer;
    // With no backup yet, the I/O error is refused like damage.
    EXPECT_THROW(ReadCellTable(job, dir.path() + "/", ts.Row()), FileError);
    ts.WriteBupBytes(SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}}, 1));
    // With a sound backup the read succeeds, and its note carries the system's text for EIO.
    EXPECT_NE(ReadCellTable(job, dir.path() + "/", ts.Row()).find("Input/output error"),
              std::string::npos);
    EXPECT_EQ(job.m_catalogue.size(), 1u);
}

// A listing row can name the title set. Its first eight characters are kept as given, in lower
// case here, the size is ignored, and a lower-case video_ts folder and file are found.
TEST(CellTableReader, RecordsTheTitleSetAndFindsLowerCaseFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "video_ts");
    WriteWholeFile(dir / "video_ts/vts_02_0.ifo", SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}}, 1));
    CRipJob job;
    // A sound file with no backup returns an empty note.
    EXPECT_EQ(ReadCellTable(job, dir.path() + "/", "vts_02_0.ifo    4KB"), "");
    EXPECT_EQ(job.m_strTitleSet, "vts_02_0");
    EXPECT_EQ(job.m_strSourceRoot, dir.path() + "/");
    ASSERT_EQ(job.m_catalogue.size(), 1u);
    EXPECT_EQ(job.m_catalogue.front()->m_strTitleSet, "vts_02_0");
    EXPECT_EQ(job.m_catalogue.front()->Name(), "video02_01_01");
}

// A failed read empties the catalogue built before it, yet still records the title set and root it
// was asked for.
TEST(CellTableReader, MissingOrOddFileLeavesNewNamesAndEmptyCatalogue) {
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 19}});
    CRipJob job;
    ReadCellTable(job, dir.path() + "/", ts.Row());
    ASSERT_EQ(job.m_catalogue.size(), 2u);

    try {
        // Title set 5 has no file, and the error keeps ENOENT.
        ReadCellTable(job, dir.path() + "/", "VTS_05_0.IFO    2KB");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(std::string(e.what()), dir.path() + "/VIDEO_TS/VTS_05_0.ifo was not found.");
    }
    EXPECT_TRUE(job.m_catalogue.empty());
    EXPECT_EQ(job.m_strTitleSet, "VTS_05_0");
    EXPECT_EQ(job.m_strSourceRoot, dir.path() + "/");

    // A FIFO at the information file's name is refused at once, not waited on.
    const std::string fifo = dir.path() + "/VIDEO_TS/VTS_03_0.IFO";
    // Opening a FIFO for reading would block until a writer appears, so the reader must see first
    // that it is not a regular file; the missing backup is then named too.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    try {
        ReadCellTable(job, dir.path() + "/", "VTS_03_0");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), dir.path() +
                                             "/VIDEO_TS/VTS_03_0.IFO: not a regular file; " +
                                             dir.path() + "/VIDEO_TS/VTS_03_0.BUP: not found");
    }
}

// 200,000 distinct pairs: the catalogue builds in linear time, in table order.
TEST(CellTableReader, LargeTablesBuildFast) {
    // Row i gets VOB 1 + i / 255 and cell 1 + i % 255, so each pair appears once; the last row is
    // VOB 785, cell 55.
    std::vector<TableRow> rows;
    for (std::uint32_t i = 0; i < 200000; ++i)
        rows.push_back({static_cast<std::uint16_t>(1 + i / 255),
                        static_cast<std::uint8_t>(1 + i % 255), i, i});
    const std::string ifo = SyntheticTitleSet::BuildIfo(rows, 1);
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfoBytes(ifo);
    CRipJob job;
    const auto t0 = std::chrono::steady_clock::now();
    ReadCellTable(job, dir.path() + "/", ts.Row());
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    ASSERT_EQ(job.m_catalogue.size(), 200000u);
    EXPECT_EQ(job.m_catalogue.back()->m_nVobId, 1 + 199999 / 255);
    EXPECT_LT(ms, 30000) << "a quadratic lookup takes minutes here";
    // The elapsed time is also written to the test's recorded output.
    RecordProperty("catalogue_200k_ms", static_cast<int>(ms));
}

} // namespace
