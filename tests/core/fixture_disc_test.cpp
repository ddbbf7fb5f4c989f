// The library against libdvdread on real DVD-Video title sets authored by
// dvdauthor: the catalogue and every copied file, range for range, last
// sector included, also where the VOB is split into many small parts.

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_finder.h"
#include "oracle_client.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_worker.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class FixtureDisc : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(FixtureDisc, CatalogueAndCopiesMatchLibdvdread) {
    const auto [tree, number] = GetParam();
    const std::string root = std::string(VELMORA_FIXTURE_DIR) + "/" + tree + "/";
    ASSERT_TRUE(std::filesystem::exists(root)) << "fixtures not built: " << root;

    const auto row = title_set_finder::FindTitleSet(root, std::to_string(number));
    ASSERT_TRUE(row.has_value());
    CRipJob job;
    ReadCellTable(job, root, row->Name());

    // The catalogue: rows grouped by pair, in order of first appearance.
    const oracle::Client libdvdread;
    const std::vector<oracle::Cell> cells = oracle::GroupByCell(libdvdread.Cells(root, number));
    ASSERT_FALSE(cells.empty());
    ASSERT_EQ(job.m_catalogue.size(), cells.size());
    std::size_t i = 0;
    for (const auto& e : job.m_catalogue) {
        EXPECT_EQ(e->m_nVobId, cells[i].vob);
        EXPECT_EQ(e->m_nCellId, cells[i].cell);
        const auto got = RowRanges(*e);
        ASSERT_EQ(got.size(), cells[i].ranges.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].start, cells[i].ranges[k].start);
            EXPECT_EQ(got[k].last, cells[i].ranges[k].last);
        }
        job.m_queue.push_back(e->CopyForQueue());
        ++i;
    }

    // Every cell copied, compared with libdvdread's reads of the same ranges.
    TempDir out;
    job.m_strDestDir = out.path();
    RecordingTarget target(job);
    ASSERT_EQ(target.RunToEnd().back(), std::make_pair(rip_msg::kEvent, rip_msg::kAllFinished));
    EXPECT_TRUE(job.m_run.m_zeroFilled.empty());
    for (const auto& e : job.m_queue) {
        std::vector<oracle::Range> ranges;
        for (const RowRange& r : RowRanges(*e))
            ranges.push_back({r.start, r.last});
        const std::string expected = libdvdread.Read(root, number, ranges);
        ASSERT_FALSE(expected.empty());
        EXPECT_TRUE(ReadWholeFile(OutputPath(out.path(), *e)) == expected) << e->Name();
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FixtureDisc,
                         ::testing::Combine(::testing::Values("disc", "split", "lower"),
                                            ::testing::Values(1, 2)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param)) + "_vts" +
                                    std::to_string(std::get<1>(param.param));
                         });

} // namespace
