// The library against libdvdread on real DVD-Video title sets authored by
// dvdauthor: the catalogue and every copied file, range for range, last
// sector included, also where the VOB is split into many small parts.

#include "catalogue/cell_table_reader.h"
#include "catalogue/rip_job.h"
#include "catalogue/title_set_finder.h"
#include "rip/rip_messages.h"
#include "rip/rip_worker.h"
#include "support/recording_target.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

namespace {

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    ::pclose(pipe);
    return out;
}

struct OracleRow {
    unsigned vob, cell, start, last;
};

std::vector<OracleRow> OracleCells(const std::string& root, int titleSet) {
    std::istringstream in(
        Shell(std::string(VELMORA_ORACLE) + " cells '" + root + "' " + std::to_string(titleSet)));
    std::vector<OracleRow> rows;
    OracleRow r{};
    while (in >> r.vob >> r.cell >> r.start >> r.last)
        rows.push_back(r);
    return rows;
}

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
    const std::vector<OracleRow> rows = OracleCells(root, number);
    ASSERT_FALSE(rows.empty());
    std::vector<std::pair<unsigned, unsigned>> pairs;
    std::vector<std::vector<SectorRange>> ranges;
    for (const OracleRow& r : rows) {
        std::size_t i = 0;
        while (i < pairs.size() && pairs[i] != std::pair{r.vob, r.cell})
            ++i;
        if (i == pairs.size()) {
            pairs.emplace_back(r.vob, r.cell);
            ranges.emplace_back();
        }
        ranges[i].push_back({r.start, r.last});
    }
    ASSERT_EQ(job.m_catalogue.size(), pairs.size());
    std::size_t i = 0;
    for (const auto& e : job.m_catalogue) {
        EXPECT_EQ(e->m_nVobId, pairs[i].first);
        EXPECT_EQ(e->m_nCellId, pairs[i].second);
        const auto got = e->Ranges();
        ASSERT_EQ(got.size(), ranges[i].size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].start, ranges[i][k].start);
            EXPECT_EQ(got[k].last, ranges[i][k].last);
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
        const std::string want = out / (e->Name() + ".oracle");
        for (const SectorRange& r : e->Ranges())
            Shell(std::string(VELMORA_ORACLE) + " read '" + root + "' " + std::to_string(number) +
                  " " + std::to_string(r.start) + " " + std::to_string(r.last) + " '" +
                  std::string(want) + "'");
        const std::string expected = ReadWholeFile(want);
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
