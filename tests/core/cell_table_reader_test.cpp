// Reading the cell address table into the catalogue, sound and damaged.

#include "catalogue/cell_table_reader.h"
#include "catalogue/rip_job.h"
#include "platform/file_error.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct Summary {
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint32_t start, end, sectors;
    std::vector<std::uint32_t> extra;
    std::uint32_t extraSectors;
    bool operator==(const Summary&) const = default;
};

std::vector<Summary> Catalogue(const CRipJob& job) {
    std::vector<Summary> out;
    for (const auto& e : job.m_catalogue)
        out.push_back({e->m_nVobId, e->m_nCellId, e->m_dwStart, e->m_dwEnd, e->m_dwSectors,
                       e->m_extra, e->m_dwExtraSectors});
    return out;
}

std::vector<Summary> ReadBytes(const std::string& ifo) {
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfoBytes(ifo);
    CRipJob job;
    ReadCellTable(job, dir.path() + "/", ts.Row());
    return Catalogue(job);
}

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

TEST(CellTableReader, EndAddressGivesTheRowCount) {
    const std::vector<TableRow> rows = {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}};
    struct Case {
        std::uint32_t end;
        std::size_t entries;
    } cases[] = {{7, 0},      {18, 0}, {19, 1}, {7 + 24, 2}, {7 + 24 + 11, 2},
                 {7 + 36, 3}, {0, 0},  {6, 0}}; // below 7: empty, not a wrapped count
    for (const Case& c : cases) {
        std::string ifo = SyntheticTitleSet::BuildIfo(rows, 1, c.end ? c.end : 1);
        if (c.end == 0) // BuildIfo treats 0 as "no override": patch it in
            ifo[2048 + 4] = ifo[2048 + 5] = ifo[2048 + 6] = ifo[2048 + 7] = 0;
        EXPECT_EQ(ReadBytes(ifo).size(), c.entries) << "end address " << c.end;
    }
}

TEST(CellTableReader, DamagedTablesNeverCrashOrHang) {
    const std::vector<TableRow> rows = {{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}};
    const std::string sound = SyntheticTitleSet::BuildIfo(rows, 1);

    // The table runs past the end of the file: whole rows survive.
    EXPECT_EQ(ReadBytes(sound.substr(0, sound.size() - 5)).size(), 2u);
    // A huge end address over a short file reads what is there.
    EXPECT_EQ(ReadBytes(SyntheticTitleSet::BuildIfo(rows, 1, 0xFFFFFFFF)).size(), 3u);
    // The table pointer lies past the end of the file, even past 4 GiB.
    std::string farPointer = sound;
    farPointer[0xE0] = '\xFF';
    EXPECT_TRUE(ReadBytes(farPointer).empty());
    // The file ends before the table pointer.
    EXPECT_TRUE(ReadBytes(sound.substr(0, 100)).empty());
    EXPECT_TRUE(ReadBytes("").empty());

    // A row whose last sector is below its start is skipped.
    const std::vector<TableRow> backwards = {{1, 1, 50, 10}, {1, 2, 10, 19}};
    const std::vector<Summary> want = {{1, 2, 10, 19, 9, {}, 0}};
    EXPECT_EQ(ReadBytes(SyntheticTitleSet::BuildIfo(backwards, 1)), want);
}

TEST(CellTableReader, RecordsTheTitleSetAndFindsLowerCaseFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir / "video_ts");
    WriteWholeFile(dir / "video_ts/vts_02_0.ifo", SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}}, 1));
    CRipJob job;
    ReadCellTable(job, dir.path() + "/", "vts_02_0.ifo    4KB");
    EXPECT_EQ(job.m_strTitleSet, "vts_02_0");
    EXPECT_EQ(job.m_strSourceRoot, dir.path() + "/");
    ASSERT_EQ(job.m_catalogue.size(), 1u);
    EXPECT_EQ(job.m_catalogue.front()->m_strTitleSet, "vts_02_0");
    EXPECT_EQ(job.m_catalogue.front()->Name(), "video02_01_01");
}

TEST(CellTableReader, MissingFileLeavesNewNamesAndEmptyCatalogue) {
    TempDir dir;
    SyntheticTitleSet ts(dir.path());
    ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 19}});
    CRipJob job;
    ReadCellTable(job, dir.path() + "/", ts.Row());
    ASSERT_EQ(job.m_catalogue.size(), 2u);

    try {
        ReadCellTable(job, dir.path() + "/", "VTS_05_0.IFO    2KB");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(std::string(e.what()), dir.path() + "/VIDEO_TS/VTS_05_0.ifo was not found.");
    }
    EXPECT_TRUE(job.m_catalogue.empty());
    EXPECT_EQ(job.m_strTitleSet, "VTS_05_0");
    EXPECT_EQ(job.m_strSourceRoot, dir.path() + "/");
}

TEST(CellTableReader, ReadErrorKeepsTheRowsReadSoFar) {
    std::vector<TableRow> rows;
    for (std::uint8_t c = 1; c <= 250; ++c)
        rows.push_back({1, c, c * 10u, c * 10u + 9});
    for (std::uint8_t c = 1; c <= 50; ++c)
        rows.push_back({2, c, 5000u + c * 10u, 5000u + c * 10u + 9});
    const std::string ifo = SyntheticTitleSet::BuildIfo(rows, 1);
    std::size_t calls = 0;
    std::size_t seen = 0;
    const ReadAtFn failing = [&](std::uint64_t pos, std::span<std::byte> buf) -> std::size_t {
        if (++calls == 4) // header, end address, first block of rows, then a failure
            throw FileError("/cd/VIDEO_TS/VTS_01_0.IFO", EIO);
        const std::size_t n = pos < ifo.size() ? std::min(buf.size(), ifo.size() - pos) : 0;
        std::memcpy(buf.data(), ifo.data() + pos, n);
        return n;
    };
    EXPECT_THROW(DecodeCellTable(failing, [&](const CellTableRow&) { ++seen; }), FileError);
    EXPECT_EQ(seen, 256u);
}

} // namespace
