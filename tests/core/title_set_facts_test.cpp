// The programme chain, part-of-title and title tables, joined into each
// cell's playing time, angle and chapters: good tables, damaged ones, and
// absent ones, against small synthetic information files.

#include "catalogue/cell_facts_text.h"
#include "catalogue/longest_title.h"
#include "catalogue/play_time.h"
#include "catalogue/title_set_facts_reader.h"
#include "platform/file_layer.h"
#include "support/programme_chain_ifo.h"
#include "support/temp_dir.h"

#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kPtt = 0xC8, kPgcit = 0xCC, kTitles = 0xC4;

// Title set 2. Its title 1 is the disc's title 3 and runs over three
// chapters: cells 1-2; cells 3-5 (the programme at cell 4 is no chapter, and
// cells 4-5 are an angle block); cell 6. Its title 2 (disc title 2) replays
// VOB 1 cell 3 with another time, then VOB 3 cell 1.
struct Disc {
    Disc() {
        const std::vector<SynthPgc> chains = {
            {1,
             {1, 3, 4, 6},
             {{1, 1, Time25(0, 0, 2, 10)},
              {1, 2, Time25(0, 0, 1, 0)},
              {1, 3, Time25(1, 2, 3, 24)},
              {2, 1, Time25(0, 0, 5, 0), kAngleFirst},
              {2, 2, Time25(0, 0, 5, 0), kAngleLast},
              {3, 1, Time25(0, 0, 0, 12)}}},
            {2, {1}, {{1, 3, Time25(0, 0, 9, 0)}, {3, 1, Time25(0, 0, 0, 12)}}},
        };
        const IfoLayout v = BuildIfoFile(
            "DVDVIDEO-VTS", {{kPtt, BuildPttSrpt({{{1, 1}, {1, 2}, {1, 4}}, {{2, 1}}})},
                             {kPgcit, BuildPgcit(chains)}});
        vtsi = v.bytes;
        ptt = v.tableAt[0];
        pgcit = v.tableAt[1];
        const IfoLayout m =
            BuildIfoFile("DVDVIDEO-VMG", {{kTitles, BuildTtSrpt({{1, 1}, {2, 2}, {2, 1}})}});
        vmgi = m.bytes;
        titles = m.tableAt[0];
    }
    TitleSetFacts Decode(bool withVmgi = true) const {
        const ReadAtFn v = ReaderOver(vtsi), m = ReaderOver(vmgi);
        return DecodeTitleSetFacts(v, "VTS_02_0.IFO", withVmgi ? &m : nullptr, "VIDEO_TS.IFO", 2);
    }
    std::string vtsi, vmgi;
    std::size_t ptt = 0, pgcit = 0, titles = 0;
    // The first chain's header, relative to the file.
    std::size_t FirstChain() const { return pgcit + 8 + std::size_t{8} * 2; }
};

std::string Chapters(const TitleSetFacts& f, std::uint16_t vob, std::uint8_t cell) {
    const CellFacts* c = f.Find(vob, cell);
    return c ? ChapterPairsText(c->chapters) : "(none)";
}

TEST(TitleSetFacts, JoinsTimesAnglesAndChaptersInDiscTitleNumbers) {
    const TitleSetFacts f = Disc().Decode();
    ASSERT_TRUE(f.timesKnown);
    ASSERT_TRUE(f.chaptersKnown);
    EXPECT_TRUE(f.problems.empty());

    struct Want {
        std::uint16_t vob;
        std::uint8_t cell;
        const char* time;
        unsigned angle;
        const char* chapters;
    };
    for (const Want& w : std::vector<Want>{{1, 1, "0:00:02.400", 0, "3.1"},
                                           {1, 2, "0:00:01.000", 0, "3.1"},
                                           // the first chain that plays it gives the time
                                           {1, 3, "1:02:03.960", 0, "2.1 3.2"},
                                           {2, 1, "0:00:05.000", 1, "3.2"},
                                           {2, 2, "0:00:05.000", 2, "3.2"},
                                           {3, 1, "0:00:00.480", 0, "2.1 3.3"}}) {
        SCOPED_TRACE(std::to_string(w.vob) + ":" + std::to_string(w.cell));
        const CellFacts* c = f.Find(w.vob, w.cell);
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->time);
        EXPECT_EQ(c->time->Text(), w.time);
        EXPECT_EQ(c->angle, w.angle);
        EXPECT_EQ(ChapterPairsText(c->chapters), w.chapters);
    }
    EXPECT_EQ(f.Find(1, 3)->time->frames, 3723u * 25 + 24);
    EXPECT_EQ(f.Find(9, 9), nullptr); // no chain plays it

    ASSERT_EQ(f.titles.size(), 2u);
    EXPECT_EQ(f.titles[0].title, 2u);
    EXPECT_EQ(f.titles[1].title, 3u);
    const std::vector<std::vector<CellKey>> want = {
        {{1, 1}, {1, 2}}, {{1, 3}, {2, 1}, {2, 2}}, {{3, 1}}};
    EXPECT_EQ(f.FindTitle(3)->chapters, want);
    EXPECT_EQ(f.FindTitle(1), nullptr); // another title set's
}

// Disc title 3 plays 1:1, 1:2, 1:3, the angle block 2:1/2:2 once, and 3:1;
// title 2 only 1:3 and 3:1. Without chains, no title has a time.
TEST(TitleSetFacts, LongestTitleSumsItsCellsAngleBlocksOnce) {
    const auto longest = FindLongestTitle(Disc().Decode());
    ASSERT_TRUE(longest);
    EXPECT_EQ(longest->title, 3u);
    EXPECT_EQ(longest->time.frames, 60u + 25 + (3723u * 25 + 24) + 125 + 12);
    EXPECT_EQ(longest->Text(), "title 3, 1:02:12.840");
    EXPECT_FALSE(FindLongestTitle(TitleSetFacts{}));
}

TEST(TitleSetFacts, DamagedOrAbsentTablesLeaveOnlyWhatIsSound) {
    struct Case {
        const char* what;
        std::function<void(Disc&)> damage;
        bool times, chapters;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"no VTS mark", [](Disc& d) { d.vtsi[8] = 'X'; }, false, false, "DVDVIDEO-VTS"},
        {"no chain table", [](Disc& d) { Put32(d.vtsi, kPgcit, 0); }, false, false,
         "no programme chain table"},
        {"chain table pointer past the file", [](Disc& d) { Put32(d.vtsi, kPgcit, 0x10000); },
         false, false, "starts past the end of the file"},
        {"chain table runs past the file", [](Disc& d) { Put32(d.vtsi, d.pgcit + 4, 0x7FFFF); },
         false, false, "runs past the end of the file"},
        {"chain table claims 4 GB", [](Disc& d) { Put32(d.vtsi, d.pgcit + 4, 0xFFFFFFF0); }, false,
         false, "runs past the end of the file"},
        {"end address inside the header", [](Disc& d) { Put32(d.vtsi, d.pgcit + 4, 3); }, false,
         false, "shorter than its header"},
        {"more chains than pointers fit", [](Disc& d) { Put16(d.vtsi, d.pgcit, 0xFFFF); }, false,
         false, "search pointers"},
        {"chain starts outside its table",
         [](Disc& d) { Put32(d.vtsi, d.pgcit + 8 + 4, 0x100000); }, false, false,
         "runs past the end of its table"},
        {"programme map names a missing cell",
         [](Disc& d) { d.vtsi[d.FirstChain() + 0xEC + 1] = 99; }, false, false, "programme map"},
        {"more cells than the chain's bytes",
         [](Disc& d) { d.vtsi[d.FirstChain() + 3] = char(255); }, false, false,
         "runs past the end of its table"},
        {"no part-of-title table", [](Disc& d) { Put32(d.vtsi, kPtt, 0); }, true, false,
         "no part-of-title table"},
        {"part-of-title list outside its table", [](Disc& d) { Put32(d.vtsi, d.ptt + 12, 0xFFFF); },
         true, false, "part-of-title list"},
        {"part-of-title offsets backwards", [](Disc& d) { Put32(d.vtsi, d.ptt + 12, 8); }, true,
         false, "backwards"},
        {"no VMG mark", [](Disc& d) { d.vmgi[0] = 'X'; }, true, false, "DVDVIDEO-VMG"},
        {"more titles than the table holds", [](Disc& d) { Put16(d.vmgi, d.titles, 50); }, true,
         false, "title rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Disc disc;
        c.damage(disc);
        const TitleSetFacts f = disc.Decode();
        EXPECT_EQ(f.timesKnown, c.times);
        EXPECT_EQ(f.chaptersKnown, c.chapters);
        ASSERT_EQ(f.problems.size(), 1u);
        EXPECT_NE(f.problems[0].find(c.problem), std::string::npos) << f.problems[0];
        if (c.times) {
            EXPECT_EQ(f.Find(1, 3)->time->Text(), "1:02:03.960");
        } else {
            EXPECT_TRUE(f.cells.empty());
        }
        if (!c.chapters) {
            EXPECT_TRUE(f.titles.empty());
            for (const auto& [key, facts] : f.cells)
                EXPECT_TRUE(facts.chapters.empty());
        }
    }

    const TitleSetFacts noVmgi = Disc().Decode(false);
    EXPECT_TRUE(noVmgi.timesKnown);
    EXPECT_FALSE(noVmgi.chaptersKnown);
}

TEST(TitleSetFacts, ReferencesToMissingChainsOrProgrammesPlayNothing) {
    Disc disc;
    // Title 1's second chapter names chain 9, its third programme 9.
    Put16(disc.vtsi, disc.ptt + 8 + 8 + 4, 9);
    Put16(disc.vtsi, disc.ptt + 8 + 8 + 8 + 2, 9);
    const TitleSetFacts f = disc.Decode();
    ASSERT_TRUE(f.chaptersKnown);
    const TitlePlay* t = f.FindTitle(3);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->chapters.size(), 3u);
    // The next chapter is in no chain of its own, so the first one runs to
    // its chain's end.
    EXPECT_EQ(t->chapters[0].size(), 6u);
    EXPECT_TRUE(t->chapters[1].empty());
    EXPECT_TRUE(t->chapters[2].empty());
    EXPECT_EQ(Chapters(f, 2, 1), "3.1");
}

TEST(PlayTime, DecodesBcdTimeCodes) {
    struct Case {
        std::uint32_t bytes;
        const char* text; // null: not a time
        std::uint64_t frames;
    };
    for (const Case& c :
         std::vector<Case>{{Time25(0, 0, 0, 0), "0:00:00.000", 0},
                           {Time25(1, 59, 59, 24), "1:59:59.960", 7199u * 25 + 24},
                           {Time30(0, 0, 1, 29), "0:00:01.967", 59},
                           {Time30(10, 0, 0, 15), "10:00:00.500", 36000u * 30 + 15},
                           {Time25(0, 0, 0, 0) & ~0xC0u, nullptr, 0},     // rate code 0
                           {Time25(0, 0, 0, 0) ^ 0xC0, nullptr, 0},       // rate code 2
                           {Time25(0, 0, 0, 0) | 0x000A0000, nullptr, 0}, // minutes digit 10
                           {Time25(0, 0, 0, 25), nullptr, 0},             // a 26th frame
                           {Time25(0, 60, 0, 0), nullptr, 0}}) {
        SCOPED_TRACE(c.bytes);
        const std::array<std::byte, 4> raw = {
            std::byte(c.bytes >> 24), std::byte(c.bytes >> 16 & 0xFF),
            std::byte(c.bytes >> 8 & 0xFF), std::byte(c.bytes & 0xFF)};
        const auto t = DecodePlayTime(raw);
        ASSERT_EQ(t.has_value(), c.text != nullptr);
        if (t) {
            EXPECT_EQ(t->Text(), c.text);
            EXPECT_EQ(t->frames, c.frames);
        }
    }
}

TEST(CellFactsText, ChaptersReadAsRunsPerTitle) {
    struct Case {
        std::vector<ChapterRef> chapters;
        const char* summary;
        const char* pairs;
    };
    for (const Case& c : std::vector<Case>{{{}, "", ""},
                                           {{{1, 1}}, "Title 1, chapter 1", "1.1"},
                                           {{{1, 2}, {1, 3}}, "Title 1, chapters 2-3", "1.2 1.3"},
                                           {{{1, 1}, {1, 3}, {1, 4}, {1, 5}, {2, 7}},
                                            "Title 1, chapters 1, 3-5; title 2, chapter 7",
                                            "1.1 1.3 1.4 1.5 2.7"}}) {
        EXPECT_EQ(ChapterSummary(c.chapters), c.summary);
        EXPECT_EQ(ChapterPairsText(c.chapters), c.pairs);
    }
}

// The files themselves: originals first, backups standing in for damaged or
// missing ones, names in any case.
TEST(TitleSetFacts, BackupsStandInForDamagedOrMissingFiles) {
    const Disc disc;
    std::string damaged = disc.vtsi;
    Put32(damaged, disc.pgcit + 4, 0x7FFFF);

    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        bool times, chapters;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"originals", {{"VTS_02_0.IFO", disc.vtsi}, {"VIDEO_TS.IFO", disc.vmgi}}, true, true, ""},
        {"damaged title set file, sound backup",
         {{"vts_02_0.ifo", damaged}, {"vts_02_0.bup", disc.vtsi}, {"video_ts.ifo", disc.vmgi}},
         true,
         true,
         ""},
        {"disc file missing, backup present",
         {{"VTS_02_0.IFO", disc.vtsi}, {"VIDEO_TS.BUP", disc.vmgi}},
         true,
         true,
         ""},
        {"disc file and backup missing",
         {{"VTS_02_0.IFO", disc.vtsi}},
         true,
         false,
         "VIDEO_TS.IFO was not found"},
        {"both title set files damaged",
         {{"VTS_02_0.IFO", damaged}, {"VTS_02_0.BUP", damaged}, {"VIDEO_TS.IFO", disc.vmgi}},
         false,
         false,
         "VTS_02_0.IFO: programme chain table runs past"},
        {"nothing there", {}, false, false, "VTS_02_0.IFO was not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir / "VIDEO_TS");
        for (const auto& [name, bytes] : c.files)
            WriteWholeFile(dir / ("VIDEO_TS/" + name), bytes);
        const TitleSetFacts f =
            ReadTitleSetFacts(VideoTsOpener(FileLayer::System(), dir.path()), "VTS_02_0");
        EXPECT_EQ(f.timesKnown, c.times);
        EXPECT_EQ(f.chaptersKnown, c.chapters);
        if (*c.problem) {
            ASSERT_EQ(f.problems.size(), 1u);
            EXPECT_NE(f.problems[0].find(c.problem), std::string::npos) << f.problems[0];
        } else {
            EXPECT_TRUE(f.problems.empty()) << f.problems[0];
        }
    }
}

} // namespace
