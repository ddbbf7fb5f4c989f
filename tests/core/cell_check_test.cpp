// Each copy checked against the navigation packs during the rip, over
// synthetic title sets whose sectors are real packs: what is reported for a
// table that names the wrong sectors, what is not (interleaved pieces, zeros
// standing for sectors not on the disc), the scrambled-sector warning, and
// the same verdicts from reading the navigation packs alone.

#include "catalogue/cell_table_reader.h"
#include "rip/cell_check.h"
#include "rip/check_report.h"
#include "rip/nav_pack.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_worker.h"
#include "support/recording_target.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

constexpr std::size_t kSector = SyntheticTitleSet::kSector;

// Cells 1:1 (two VOBUs), 1:2, then 1:3 and 1:4 interleaved in two pieces
// each, then 2:1; the parts split inside cell 1:2's VOBU.
std::vector<SyntheticVobu> Layout() {
    return {{0, 9, 1, 1, 0, std::nullopt},        {10, 19, 1, 1, 0, std::nullopt},
            {20, 29, 1, 2, 0, std::nullopt},      {30, 34, 1, 3, 0x6000, std::nullopt},
            {35, 39, 1, 4, 0x6000, std::nullopt}, {40, 44, 1, 3, 0x5000, std::nullopt},
            {45, 49, 1, 4, 0x5000, std::nullopt}, {50, 59, 2, 1, 0, std::nullopt}};
}

std::vector<TableRow> Rows() {
    return {{1, 1, 0, 19},  {1, 2, 20, 29}, {1, 3, 30, 34}, {1, 4, 35, 39},
            {1, 3, 40, 44}, {1, 4, 45, 49}, {2, 1, 50, 59}};
}

struct Case {
    const char* what;
    std::function<void(std::vector<TableRow>&, std::vector<SyntheticVobu>&)> edit;
    std::map<std::string, std::string> mismatched; // name -> what the packs say
    std::vector<std::uint64_t> scrambled;          // first, last
    std::vector<std::string> warnings;
};

const Case kCases[] = {
    {"every cell as the table says, interleaved pieces too", {}, {}, {}, {}},
    {"two rows with their ranges exchanged",
     [](auto& rows, auto&) {
         rows[0] = {1, 1, 20, 29};
         rows[1] = {1, 2, 0, 19};
     },
     {{"video01_01_01", "navigation packs name VOB 1 cell 2 at title-set sectors 20-29"},
      {"video01_01_02", "navigation packs name VOB 1 cell 1 at title-set sectors 0-19"}},
     {},
     {}},
    {"a row shifted five sectors into a VOBU",
     [](auto& rows, auto&) {
         rows[1] = {1, 2, 25, 34};
     },
     {{"video01_01_02", "starts inside a VOBU at title-set sector 25; navigation packs name VOB "
                        "1 cell 3 at title-set sectors 30-34"}},
     {},
     {}},
    {"a row ending inside a VOBU",
     [](auto& rows, auto&) {
         rows[0] = {1, 1, 0, 15};
     },
     {{"video01_01_01", "title-set sectors 0-15 end inside the VOBU at 10: 4 sectors of it are "
                        "missing at the end"}},
     {},
     {}},
    {"an interleaved piece's row ending inside its VOBU",
     [](auto& rows, auto&) {
         rows[4] = {1, 3, 40, 42};
     },
     {{"video01_01_03", "title-set sectors 40-42 end inside the VOBU at 40: 2 sectors of it are "
                        "missing at the end"}},
     {},
     {}},
    {"a navigation pack naming another sector",
     [](auto&, auto& vobus) { vobus[1].lbn = 12; },
     {{"video01_01_01", "the navigation pack read from title-set sector 10 names sector 12"}},
     {},
     {}},
    {"an interleaved piece's row pointing at the other cell's piece",
     [](auto& rows, auto&) {
         rows[4] = {1, 3, 45, 49};
     },
     {{"video01_01_03", "navigation packs name VOB 1 cell 4 at title-set sectors 45-49"}},
     {},
     {}},
    {"scrambled video in one cell only",
     {},
     {},
     {21, 29},
     {"video01_01_02.vob: 9 of 10 sectors are scrambled: the disc is encrypted and this copy "
      "will not play without its key"}},
    {"a cell past the end of the parts, zero-filled",
     [](auto& rows, auto&) {
         rows.push_back({2, 2, 60, 69});
     },
     {},
     {},
     {}},
};

TEST(CellCheck, RipReportsWhatThePacksSay) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SyntheticTitleSet ts(dir / "disc");
        auto rows = Rows();
        auto vobus = Layout();
        if (c.edit)
            c.edit(rows, vobus);
        ts.SetVobus(vobus);
        ts.WriteIfo(rows);
        if (!c.scrambled.empty())
            ts.Scramble(c.scrambled[0], c.scrambled[1]);
        ts.WriteParts({25, 35});

        CRipJob job;
        ReadCellTable(job, dir / "disc/", "VTS_01_0");
        for (const auto& e : job.m_catalogue)
            job.m_queue.push_back(e->CopyForQueue());
        job.m_strDestDir = dir.path();
        RecordingTarget target(job);
        ASSERT_EQ(target.RunToEnd().back(), std::make_pair(rip_msg::kEvent, rip_msg::kAllFinished));

        std::map<std::string, std::string> mismatched;
        for (const MismatchedEntry& m : job.m_run.m_mismatched)
            mismatched[m.name] = m.problem;
        EXPECT_EQ(mismatched, c.mismatched);
        EXPECT_EQ(job.m_run.m_warnings, c.warnings);
        // A copy that disagrees is still whole: it holds what the table named.
        for (const auto& e : job.m_queue) {
            std::string want;
            for (const RowRange& r : RowRanges(*e))
                want += ts.Expected(r.start, r.last, 60);
            EXPECT_TRUE(ReadWholeFile(OutputPath(dir.path(), *e)) == want) << e->Name();
        }

        // Reading just the navigation packs and the pack after each, one
        // read per VOBU (and the cell's sectors once more, in blocks, where
        // those are scrambled), comes to the same verdicts and warnings.
        std::vector<std::string> warnings;
        for (const auto& e : job.m_catalogue) {
            CellCheck check(e->m_nVobId, e->m_nCellId, e->Runs());
            std::size_t reads = 0;
            check.CheckNavigationOnly(
                [&](std::uint64_t s, std::uint64_t, std::span<std::byte> buf) {
                    ++reads;
                    std::size_t n = 0;
                    for (; n < buf.size() / kSector && s + n < 60; ++n) {
                        const std::string bytes = ts.SectorBytes(s + n);
                        std::memcpy(buf.data() + n * kSector, bytes.data(), kSector);
                    }
                    return n;
                });
            const CheckReport report = check.Finish();
            const auto it = mismatched.find(e->Name());
            EXPECT_EQ(report.Text(), it == mismatched.end() ? "" : it->second) << e->Name();
            if (report.scrambled)
                warnings.push_back(e->Name() + ".vob: " + report.ScrambledText());
            if (!c.edit) {
                const bool twoVobus = e->m_nVobId == 1 && e->m_nCellId == 1;
                const std::size_t vobuCount = twoVobus ? 2u : e->Runs().size();
                EXPECT_EQ(reads, vobuCount + (report.scrambled ? e->Runs().size() : 0))
                    << e->Name();
            }
        }
        EXPECT_EQ(warnings, c.warnings);
    }
}

// Past a sector that is no navigation pack the walk reads on in blocks, not
// a sector at a time, and checks what it reads there as a full check does.
TEST(CellCheck, NavigationWalkScansForThePackInBlocks) {
    std::string cell;
    for (std::uint64_t s = 0; s < 200; ++s)
        cell += s == 150 ? SyntheticTitleSet::NavPackBytes({150, 199, 1, 1, 0, std::nullopt})
                         : SyntheticTitleSet::VideoPackBytes(s, s == 40);
    CellCheck full(1, 1, {{0, 199}});
    full.Feed(0, std::as_bytes(std::span(cell)));
    CellCheck walked(1, 1, {{0, 199}});
    std::size_t reads = 0;
    walked.CheckNavigationOnly([&](std::uint64_t s, std::uint64_t, std::span<std::byte> buf) {
        ++reads;
        const std::size_t n = std::min<std::size_t>(buf.size() / kSector, 200 - s);
        std::memcpy(buf.data(), cell.data() + s * kSector, n * kSector);
        return n;
    });
    EXPECT_EQ(walked.Finish().Text(), full.Finish().Text());
    EXPECT_NE(walked.Finish().Text(), "");
    EXPECT_EQ(walked.Finish().navPacks, 1u);
    EXPECT_EQ(walked.Finish().scrambled, full.Finish().scrambled);
    EXPECT_EQ(walked.Finish().scrambled, 1u);
    // Five reads to the pack, then the sectors once more to count the
    // scrambled one: 200 sectors in blocks of 64.
    EXPECT_EQ(reads, 5u + 4u);
}

// The rescue pass brings sectors late and out of order; sectors never read
// and zeros standing in for them say nothing.
TEST(CellCheck, ReadsInAnyOrderAndSkipsWhatWasNotRead) {
    TempDir dir;
    SyntheticTitleSet ts(dir / "disc");
    ts.SetVobus({{100, 109, 4, 2, 0, std::nullopt}, {110, 119, 4, 2, 0, std::nullopt}});
    auto bytes = [&](std::uint64_t first, std::uint64_t last) { return ts.Expected(first, last); };
    auto span = [](const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); };

    CellCheck late(4, 2, {{100, 119}});
    const std::string tail = bytes(110, 119), head = bytes(100, 109);
    late.Feed(110, span(tail));
    late.Feed(100, span(head));
    EXPECT_TRUE(late.Finish().Agrees());
    EXPECT_EQ(late.Finish().navPacks, 2u);

    // The range's first sector was never read; its zeros pass as fill.
    CellCheck unread(4, 2, {{100, 119}});
    const std::string rest = bytes(101, 119);
    unread.Feed(101, span(rest));
    EXPECT_TRUE(unread.Finish().Agrees());
    const std::string filled = std::string(kSector, '\0') + rest;
    CellCheck fill(4, 2, {{100, 119}});
    const SectorRun firstIsFill[] = {{0, 1}};
    fill.Feed(100, span(filled), firstIsFill);
    EXPECT_TRUE(fill.Finish().Agrees());
    // Zeros the disc itself holds where a VOBU should start are not fill.
    CellCheck zeros(4, 2, {{100, 119}});
    zeros.Feed(100, span(filled));
    EXPECT_EQ(zeros.Finish().Text(), "starts at title-set sector 100 with no MPEG pack");
}

// A disagreement in plain words, before the packs' own account.
TEST(CheckReportTest, PlainWordsSayWhatTheCopyHolds) {
    CheckReport agrees;
    EXPECT_EQ(agrees.PlainText("video01_01_02.vob", 1, 2), "");
    CheckReport one;
    one.ForeignVobu(1, 3, {374, 347});
    EXPECT_EQ(one.PlainText("video01_01_02.vob", 1, 2),
              "video01_01_02.vob holds cell 1:3 of the disc where cell 1:2 should be: the "
              "disc's cell table is damaged");
    CheckReport two;
    two.ForeignVobu(1, 3, {374, 347});
    two.ForeignVobu(2, 1, {900, 11});
    two.ForeignVobu(1, 3, {950, 11});
    EXPECT_EQ(two.PlainText("video01_01_02.vob", 1, 2),
              "video01_01_02.vob holds cells 1:3 and 2:1 of the disc where cell 1:2 should be: "
              "the disc's cell table is damaged");
    CheckReport inside;
    inside.Problem("starts inside a VOBU at title-set sector 25");
    EXPECT_EQ(inside.PlainText("video01_01_02.vob", 1, 2),
              "video01_01_02.vob is not cell 1:2 as the disc's navigation packs have it: the "
              "disc's cell table names other sectors");
}

} // namespace
