// A run of sectors and lists of them: crop, join, add, subtract, append,
// what is left from a sector, empty.

#include "platform/sector_run.h"

#include <gtest/gtest.h>

namespace {

using Runs = std::vector<SectorRun>;

} // namespace

TEST(SectorRunTest, CropJoinAndTouch) {
    const struct {
        SectorRun a, b;
        SectorRun crop; // a's sectors that b holds
        bool touches;
        SectorRun join;
    } cases[] = {
        {{10, 10}, {15, 10}, {15, 5}, true, {10, 15}}, // overlapping
        {{10, 10}, {20, 5}, {}, true, {10, 15}},       // meeting: nothing shared, one run
        {{10, 10}, {21, 5}, {}, false, {10, 16}},      // apart: a sector between
        {{10, 10}, {12, 3}, {12, 3}, true, {10, 10}},  // one inside the other
        {{0, 0}, {5, 3}, {}, false, {5, 3}},           // an empty run adds nothing
        {{7, 0}, {5, 3}, {}, true, {5, 3}},            // ... even where it lies inside
        {{0, UINT64_MAX}, {5, 3}, {5, 3}, true, {0, UINT64_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.a.first << "+" << c.a.count << " and " << c.b.first << "+" << c.b.count);
        EXPECT_EQ(c.a.Crop(c.b), c.crop);
        EXPECT_EQ(c.b.Crop(c.a), c.crop);
        EXPECT_EQ(c.a.Crop(c.b).Empty(), c.crop.count == 0);
        if (!c.a.Empty()) {
            EXPECT_EQ(c.a.Touches(c.b), c.touches);
        }
        EXPECT_EQ(c.a.Join(c.b), c.join);
        EXPECT_EQ(c.b.Join(c.a), c.join);
    }
}

TEST(SectorRunTest, ListsStayInOrderAndApart) {
    const struct {
        const char* what;
        Runs runs;
        SectorRun run;
        Runs added, subtracted;
    } cases[] = {
        {"into nothing", {}, {5, 5}, {{5, 5}}, {}},
        {"before all", {{10, 5}}, {0, 5}, {{0, 5}, {10, 5}}, {{10, 5}}},
        {"meeting the one before",
         {{0, 5}, {20, 5}},
         {5, 5},
         {{0, 10}, {20, 5}},
         {{0, 5}, {20, 5}}},
        {"bridging two", {{0, 5}, {10, 5}}, {5, 5}, {{0, 15}}, {{0, 5}, {10, 5}}},
        {"over several",
         {{0, 2}, {4, 2}, {8, 2}, {20, 2}},
         {1, 8},
         {{0, 10}, {20, 2}},
         {{0, 1}, {9, 1}, {20, 2}}},
        {"inside one, splitting it", {{0, 10}}, {3, 4}, {{0, 10}}, {{0, 3}, {7, 3}}},
        {"its end", {{0, 10}}, {5, 5}, {{0, 10}}, {{0, 5}}},
        {"after all", {{0, 10}}, {11, 1}, {{0, 10}, {11, 1}}, {{0, 10}}},
        {"empty", {{0, 10}}, {5, 0}, {{0, 10}}, {{0, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Runs added = c.runs, subtracted = c.runs;
        AddRun(added, c.run);
        SubtractRun(subtracted, c.run);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(subtracted, c.subtracted);
    }
}

// Runs appended in order join where they touch; what is left of a run from
// a sector inside it, and nothing from a sector between runs.
TEST(SectorRunTest, AppendedRunsJoinAndTellWhatIsLeft) {
    std::vector<SectorRun> runs;
    AppendRun(runs, 0, 3);
    AppendRun(runs, 3, 2);
    AppendRun(runs, 10, 2);
    EXPECT_EQ(runs, (std::vector<SectorRun>{{0, 5}, {10, 2}}));
    const std::pair<std::uint64_t, std::uint64_t> left[] = {{0, 5},  {4, 1},  {5, 0}, {9, 0},
                                                            {10, 2}, {11, 1}, {12, 0}};
    for (const auto& [s, n] : left)
        EXPECT_EQ(RunLeftFrom(runs, s), n) << s;
}

// Runs as the reports print them: first and last sector, both included.
TEST(SectorRunTest, TextNamesFirstAndLastSector) {
    EXPECT_EQ(RunsText(Runs{{10, 2}, {20, 1}, {30, 0}, {48, 16}}), "10-11, 20, 48-63");
    EXPECT_EQ(RunsText(Runs{}), "");
}
