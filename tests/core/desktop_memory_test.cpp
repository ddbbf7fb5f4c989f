// What the desktop program builds on beside the engine, Qt-free: which paths
// serve as a disc and why others do not, the drive list's sources and the
// choice among them, the state file, and the overall progress and summary.

#include "catalogue/desktop_memory.h"
#include "catalogue/disc_source.h"
#include "catalogue/source_choices.h"
#include "platform/file_layer.h"
#include "platform/state_file.h"
#include "rip/rip_messages.h"
#include "rip/rip_overall.h"
#include "rip/rip_report.h"
#include "rip/rip_run.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
const std::string kFixtures = VELMORA_FIXTURE_DIR;

struct SourceCase {
    const char* name;
    std::string path; // below the temp folder unless absolute
    SourceKind kind;
    std::string root;          // expected root, below the temp folder; "=" the path itself
    const char* problem;       // part of the reason; empty: usable
    std::string titleSet = {}; // picked with the source
};

class DiscSourceTest : public ::testing::TestWithParam<SourceCase> {};

// A folder holding a copy of the fixture disc's VIDEO_TS, a text file, an
// empty folder, a folder with an empty VIDEO_TS, and a damaged image.
const TempDir& Sources() {
    static TempDir dir;
    static bool made = false;
    if (!made) {
        fs::create_directories(dir / "film");
        fs::copy(kFixtures + "/disc/VIDEO_TS", dir / "film/VIDEO_TS", fs::copy_options::recursive);
        WriteWholeFile(dir / "notes.txt", "not a disc\n");
        fs::create_directories(dir / "empty");
        fs::create_directories(dir / "bare/VIDEO_TS");
        WriteWholeFile(dir / "damaged.iso", std::string(std::size_t{64} * 2048, '\x5a'));
        ::mkfifo((dir / "pipe").c_str(), 0600);
        made = true;
    }
    return dir;
}

TEST_P(DiscSourceTest, ResolvesToItsRootOrSaysWhyNot) {
    const SourceCase& c = GetParam();
    const TempDir& dir = Sources();
    const std::string path = c.path.starts_with("/") ? c.path : dir / c.path;
    const DiscSource source = ResolveDiscSource(FileLayer::System(), path);
    EXPECT_EQ(source.kind, c.kind);
    EXPECT_EQ(source.titleSet, c.titleSet);
    if (!c.root.empty()) {
        EXPECT_EQ(source.root, c.root == "=" ? path : dir / c.root);
    }
    if (*c.problem == '\0') {
        EXPECT_TRUE(source.Usable()) << source.problem;
    } else {
        EXPECT_NE(source.problem.find(c.problem), std::string::npos) << source.problem;
        const std::string box = RefusalText(path, source);
        // A path the system would not read is told with the system's reason.
        EXPECT_TRUE(box.starts_with(
            path + (source.unreadable ? " cannot be read: " : " is not a DVD-Video")))
            << box;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DiscSourceTest,
    ::testing::Values(
        SourceCase{"image", kFixtures + "/disc.iso", SourceKind::Image, "=", ""},
        SourceCase{"folder", "film", SourceKind::Folder, "film/", ""},
        SourceCase{"folder_with_slash", "film/", SourceKind::Folder, "film/", ""},
        SourceCase{"video_ts", "film/VIDEO_TS", SourceKind::VideoTsFolder, "film/", ""},
        SourceCase{"file_in_video_ts", "film/VIDEO_TS/VTS_01_1.VOB", SourceKind::FileInVideoTs,
                   "film/", "", "VTS_01_0"},
        SourceCase{"backup_in_video_ts", "film/VIDEO_TS/VTS_02_0.BUP", SourceKind::FileInVideoTs,
                   "film/", "", "VTS_02_0"},
        SourceCase{"menu_in_video_ts", "film/VIDEO_TS/VIDEO_TS.IFO", SourceKind::FileInVideoTs,
                   "film/", ""},
        SourceCase{"text_file", "notes.txt", SourceKind::Image, "=", "UDF"},
        SourceCase{"damaged_image", "damaged.iso", SourceKind::Image, "=", "UDF"},
        SourceCase{"empty_folder", "empty", SourceKind::Folder, "empty/", "no VIDEO_TS folder"},
        SourceCase{"empty_video_ts", "bare", SourceKind::Folder, "bare/", "no title set"},
        SourceCase{"missing", "gone.iso", SourceKind::Unusable, "", "No such file"},
        SourceCase{"fifo", "pipe", SourceKind::Unusable, "", "not a disc image"},
        // A character device stands in for a drive's: neither is a folder,
        // and only a block device is read as a drive.
        SourceCase{"char_device", "/dev/null", SourceKind::Unusable, "", "not a disc image"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SourceChoicesTest, DrivesFirstThenNamedThenRememberedEachOnce) {
    UserState state;
    state.recent = {"/gone.iso", "/media/a/", "/films/b.iso"};
    state.source = "/films/b.iso";
    state.titleSet = "VTS_03_0";
    const std::set<std::string> existing = {"/media/a/", "/films/b.iso"};
    SourceChoices choices(state, [&](const std::string& r) { return existing.count(r) > 0; });

    const std::vector<std::string> drives = {"/media/a/", "/dev/sr1"};
    // The drives in their order, then what is remembered and there; the
    // first drive is chosen whatever an earlier run chose.
    EXPECT_EQ(choices.Entries(drives),
              (std::vector<std::string>{"/media/a/", "/dev/sr1", "/films/b.iso"}));
    EXPECT_EQ(choices.Preferred(choices.Entries(drives)), 0);
    EXPECT_EQ(choices.TakeTitleSet("/films/b.iso"), "");
    // The title set read last is remembered for its own source only.
    EXPECT_EQ(choices.RememberedTitleSet("/films/b.iso/"), "VTS_03_0");
    EXPECT_EQ(choices.RememberedTitleSet("/media/a/"), "");

    // A source named in this run follows the drives and is chosen, at every
    // opening until the user turns to another entry; named again, it is
    // listed once.
    choices.Name("/films/c.iso", "VTS_02_0");
    choices.Name("/media/a");
    choices.Name("/films/c.iso", "VTS_02_0");
    auto entries = choices.Entries(drives);
    EXPECT_EQ(entries,
              (std::vector<std::string>{"/media/a/", "/dev/sr1", "/films/c.iso", "/films/b.iso"}));
    EXPECT_EQ(choices.Preferred(entries), 2);
    EXPECT_EQ(choices.Preferred(entries), 2);
    EXPECT_EQ(state.recent.front(), "/films/c.iso");
    EXPECT_EQ(state.recent.size(), 4u); // "/media/a/" and "/media/a" are one
    // The title set the user came with is picked once, on its own source only.
    EXPECT_EQ(choices.TakeTitleSet("/media/a/"), "");
    EXPECT_EQ(choices.TakeTitleSet("/films/c.iso/"), "VTS_02_0");
    EXPECT_EQ(choices.TakeTitleSet("/films/c.iso"), "");

    // A drive picked in the list: the next opening starts at the first drive again.
    choices.Chose("/dev/sr1", "VTS_02_0");
    EXPECT_EQ(choices.Preferred(entries), 0);
    EXPECT_EQ(state.titleSet, "VTS_02_0");
    EXPECT_EQ(choices.RememberedTitleSet("/dev/sr1"), "VTS_02_0");
    EXPECT_EQ(choices.RememberedTitleSet("/films/b.iso"), "");
    // Back on a named source: it is the choice again, with no title set.
    choices.Chose("/media/a", "");
    EXPECT_EQ(state.titleSet, "");
    EXPECT_EQ(choices.RememberedTitleSet("/media/a/"), "");
    EXPECT_EQ(choices.Preferred(entries), 0);
    choices.Chose("/films/c.iso", "");
    EXPECT_EQ(choices.Preferred(entries), 2);
    EXPECT_EQ(choices.TakeTitleSet("/films/c.iso"), "");
    EXPECT_EQ(choices.Preferred({}), -1);
    // A named source gone from the list: the first entry.
    EXPECT_EQ(choices.Preferred(drives), 0);
}

TEST(StateFileTest, RoundTripKeepsEverythingAndRecentStaysCapped) {
    const TempDir dir;
    const std::string path = dir / "state/velmora/state";
    {
        StateFile file(FileLayer::System(), path);
        file.Load();
        EXPECT_TRUE(file.State().recent.empty());
        for (int i = 0; i < 10; ++i)
            file.State().Remember("/films/" + std::to_string(i) + ".iso");
        file.State().titleSet = "VTS_03_0";
        file.State().outputDir = "/home/u/Videos/";
        file.State().Remember("/films/a\nb.iso"); // cannot be one line: not kept
        file.State().source = "/films/9.iso";
        file.State().titleSet = "VTS_03_0";
        ASSERT_TRUE(file.Save());
    }
    StateFile file(FileLayer::System(), path);
    file.Load();
    const UserState& state = file.State();
    EXPECT_EQ(state.outputDir, "/home/u/Videos/");
    EXPECT_EQ(state.source, "/films/9.iso");
    EXPECT_EQ(state.titleSet, "VTS_03_0");
    ASSERT_EQ(state.recent.size(), UserState::kMaxRecent);
    EXPECT_EQ(state.recent[0], "/films/9.iso"); // the one with a line end is not kept
    EXPECT_EQ(state.recent.back(), "/films/2.iso");
}

TEST(StateFileTest, DamagedMissingOrOddFilesReadAsNothingRemembered) {
    const TempDir dir;
    WriteWholeFile(dir / "junk", std::string("\x01\x02=\n==\nrecent\noutput=\n", 21));
    ::mkfifo((dir / "fifo").c_str(), 0600);
    for (const std::string& path : {dir / "junk", dir / "fifo", dir / "missing", std::string()}) {
        StateFile file(FileLayer::System(), path);
        file.Load(); // a FIFO must not block
        EXPECT_TRUE(file.State().outputDir.empty()) << path;
        EXPECT_TRUE(file.State().recent.empty()) << path;
    }
    EXPECT_FALSE(StateFile(FileLayer::System(), "").Save());
    // A link at the name is replaced, never written through.
    const std::string target = dir / "target";
    WriteWholeFile(target, "keep");
    fs::create_symlink(target, dir / "link");
    StateFile linked(FileLayer::System(), dir / "link");
    linked.State().outputDir = "/x/";
    ASSERT_TRUE(linked.Save());
    EXPECT_EQ(ReadWholeFile(target), "keep");
    EXPECT_FALSE(fs::is_symlink(dir / "link"));
}

TEST(DesktopMemoryTest, RemembersBetweenRuns) {
    const TempDir dir;
    const std::string path = dir / "velmora.state";
    {
        DesktopMemory memory(FileLayer::System(), path);
        memory.Sources().Name(kFixtures + "/disc.iso");
        memory.Sources().Chose(kFixtures + "/disc.iso", "VTS_02_0");
        memory.Save();
    }
    DesktopMemory memory(FileLayer::System(), path);
    EXPECT_EQ(memory.State().source, kFixtures + "/disc.iso");
    EXPECT_EQ(memory.State().titleSet, "VTS_02_0");
    // Listed after the drives, not chosen: the next run starts at the first drive.
    const auto entries = memory.Sources().Entries({"/media/cdrom0/"});
    EXPECT_EQ(entries, (std::vector<std::string>{"/media/cdrom0/", kFixtures + "/disc.iso"}));
    EXPECT_EQ(memory.Sources().Preferred(entries), 0);
}

RipProgress Msg(RipProgress::Kind kind, std::uint32_t value = 0) {
    return {kind, value};
}

// The summary box after a rip that ended with `end`, zeros its only results.
std::string Box(RipProgress::Kind end, const RipOverall& overall,
                std::vector<ZeroFilledEntry> zeros = {}) {
    RipRun run;
    run.m_zeroFilled = std::move(zeros);
    return RipReport(end, overall, run).BoxText();
}

TEST(RipOverallTest, CountsCellsAndMegabytesAndTellsTheTimeLeft) {
    using Kind = RipProgress::Kind;
    RipOverall overall({1024, 3072}, "/out/");
    overall.Start(10.0);
    EXPECT_EQ(overall.Line(10.0), "0 of 2 cells, 0.0 of 8.0 MB");
    overall.Apply(Msg(Kind::EntryStarted, 0));
    overall.Apply(Msg(Kind::EntrySize, 1023));
    overall.Apply(Msg(Kind::Tick));
    EXPECT_EQ(overall.SectorsDone(), rip_msg::kTickSectors);
    // Too early for an estimate.
    EXPECT_FALSE(overall.SecondsLeft(11.0));
    overall.Apply(Msg(Kind::Tick));
    overall.Apply(Msg(Kind::Tick)); // past the entry's size: counted up to it
    EXPECT_EQ(overall.SectorsDone(), 1024u);
    overall.Apply(Msg(Kind::EntryFinished));
    overall.Apply(Msg(Kind::EntryStarted, 1));
    EXPECT_EQ(overall.CellsDone(), 1u);
    EXPECT_EQ(overall.SectorsDone(), 1024u);
    // A quarter in 30 s: 90 s left.
    EXPECT_EQ(overall.SecondsLeft(40.0), 90u);
    EXPECT_EQ(overall.Line(40.0), "1 of 2 cells, 2.0 of 8.0 MB, about 2 min left");
    overall.Apply(Msg(Kind::EntryFinished));
    overall.Apply(Msg(Kind::AllFinished));
    EXPECT_EQ(Box(Kind::AllFinished, overall), "2 cells written, 8.0 MB, to /out.");
    // Ended, the line says what was done, nothing about time left.
    EXPECT_EQ(overall.Line(41.0), "2 of 2 cells, 8.0 of 8.0 MB");
}

// After a stop or failure in the middle of a cell the line and the summary
// agree: the cell cut short leaves no file and counts nowhere.
TEST(RipOverallTest, EndedLineCountsWholeCellsOnly) {
    using Kind = RipProgress::Kind;
    for (const Kind end : {Kind::Stopped, Kind::Failed}) {
        RipOverall overall({1024, 3072}, "/out/");
        overall.Start(0.0);
        overall.Apply(Msg(Kind::EntryStarted, 0));
        overall.Apply(Msg(Kind::EntryFinished));
        overall.Apply(Msg(Kind::EntryStarted, 1));
        overall.Apply(Msg(Kind::Tick));
        overall.Apply(Msg(Kind::Tick));
        EXPECT_EQ(overall.Line(20.0), "1 of 2 cells, 4.0 of 8.0 MB, less than a minute left");
        overall.Apply(Msg(end));
        EXPECT_EQ(overall.Line(20.0), "1 of 2 cells, 2.0 of 8.0 MB");
        EXPECT_NE(Box(end, overall).find("1 cell written, 2.0 MB"), std::string::npos);
    }
}

TEST(RipOverallTest, SummarySaysWhatAStopOrFailureLeftAndTheZeros) {
    using Kind = RipProgress::Kind;
    RipOverall overall({std::uint64_t{512} * 300, 10, 10}, "/out/");
    overall.Apply(Msg(Kind::EntryStarted, 0));
    overall.Apply(Msg(Kind::EntryFinished));
    EXPECT_EQ(Box(Kind::Stopped, overall),
              "Stopped after 1 of 3 cells: 1 cell written, 300 MB, to /out.");
    EXPECT_EQ(Box(Kind::Failed, overall), "Before the failure: 1 cell written, 300 MB, to /out.");
    EXPECT_EQ(Box(Kind::Stopped, RipOverall({5}, "/o/")), "");
    const std::vector<ZeroFilledEntry> zeros = {{"video01_01_02", 12, 2, 10, {}, {}}};
    EXPECT_EQ(Box(Kind::Failed, RipOverall({5}, "/o/"), zeros),
              "Copies to look at, one line each:"
              "\nvideo01_01_02.vob: 2 unreadable sectors; 10 sectors not on the disc (its VOB "
              "files end early)");
}

// One run with every kind of result: velmora-rip's lines, one fact each in
// its order, and the dialog's box, one line for each cell with its facts.
TEST(RipReportTest, LinesAndBoxTellEveryResultInTheirOrder) {
    using Kind = RipProgress::Kind;
    RipOverall overall({1024, 1024, 1024}, "/out/");
    for (std::uint32_t i = 0; i < 3; ++i) {
        overall.Apply(Msg(Kind::EntryStarted, i));
        overall.Apply(Msg(Kind::EntryFinished));
    }
    overall.Apply(Msg(Kind::AllFinished));
    RipRun run;
    run.m_warnings = {"VTS_01_1.VOB: 100 bytes past its last whole sector"};
    run.m_resumed = {{"video01_01_01", 7, 0, {}}, {"video01_01_02", 5, 3, "/out/b.map"}};
    run.m_zeroFilled = {{"video01_01_02", 3, 3, 0, {{10, 2}, {20, 1}}, "/out/b.map", 0},
                        {"video01_01_03", 4, 0, 4, {}, {}, 1}};
    run.m_mismatched = {{"video01_01_03",
                         "navigation packs name VOB 1 cell 2 at title-set sector 9",
                         "video01_01_03.vob holds cell 1:2"}};
    const RipReport report(Kind::AllFinished, overall, run);
    EXPECT_TRUE(report.Mismatched());
    EXPECT_TRUE(report.Worrying());

    const std::vector<std::string> lines = {
        "warning: VTS_01_1.VOB: 100 bytes past its last whole sector",
        std::string("video01_01_01.vob: resumed from its map: 7 sectors recovered, 0 remain ") +
            "(the copy is whole; its map is removed)",
        "video01_01_02.vob: resumed from its map: 5 sectors recovered, 3 remain",
        "video01_01_02.vob: 3 unreadable sectors written as zeros (title-set sectors 10-11, 20)",
        std::string("video01_01_02.vob: the sectors still missing are listed in /out/b.map; ") +
            "rip again into this folder to read only those",
        "video01_01_03.vob: 4 sectors not on the disc (its VOB files end early) written as zeros",
        std::string("video01_01_03.vob: 1 sector of its cell table rows lies past the end of ") +
            "the title VOBs; the copy stops where the VOBs end",
        "video01_01_03.vob holds cell 1:2",
        "video01_01_03.vob: navigation packs name VOB 1 cell 2 at title-set sector 9"};
    EXPECT_EQ(report.Lines(true), lines);
    std::vector<std::string> terse = lines;
    terse[3] = "video01_01_02.vob: 3 unreadable sectors written as zeros";
    EXPECT_EQ(report.Lines(false), terse);

    EXPECT_EQ(report.BoxText(),
              "3 cells written, 6.0 MB, to /out.\n\n"
              "Copies to look at, one line each:\n"
              "video01_01_01.vob: resumed from its map, 7 sectors recovered; the copy is whole\n"
              "video01_01_02.vob: resumed from its map, 5 sectors recovered; 3 unreadable "
              "sectors; rip again into this folder to read only those\n"
              "video01_01_03.vob: 4 sectors not on the disc (its VOB files end early); 1 sector "
              "past the end of its title VOBs, where the copy stops; holds cell 1:2\n\n"
              "VTS_01_1.VOB: 100 bytes past its last whole sector\n");

    RipRun clean;
    const RipReport quiet(Kind::AllFinished, overall, clean);
    EXPECT_FALSE(quiet.Worrying());
    EXPECT_TRUE(quiet.Lines(true).empty());
}

// A stop that came during a cell's last read leaves it whole, with no map
// to name.
TEST(RipReportTest, AStopDuringTheLastReadLeavesAWholeCopy) {
    RipOverall overall({583}, "/out/");
    RipRun run;
    run.m_partial = {{"video01_01_03", 583, 583, 583, {}}};
    const RipReport report(RipProgress::Kind::Stopped, overall, run);
    EXPECT_EQ(report.Lines(false), std::vector<std::string>{"video01_01_03.vob: stopped as its "
                                                            "last sector was read; the copy is "
                                                            "whole"});
    EXPECT_NE(report.BoxText().find("\nvideo01_01_03.vob: stopped as its last sector was read; "
                                    "the copy is whole"),
              std::string::npos)
        << report.BoxText();
}

// Sectors past the end of an image cut short: no read of that image gives
// them, so neither program offers to rip them again; a whole image does.
// A cell with unreadable sectors too is offered again for those.
TEST(RipReportTest, SectorsNotOnAnImageCutShortNeedAWholeImage) {
    using Kind = RipProgress::Kind;
    RipOverall overall({1024, 1024}, "/out/");
    for (std::uint32_t i = 0; i < 2; ++i) {
        overall.Apply(Msg(Kind::EntryStarted, i));
        overall.Apply(Msg(Kind::EntryFinished));
    }
    RipRun run;
    run.m_zeroFilled = {{"video01_02_01", 242, 0, 242, {}, "/out/a.map", 0, true},
                        {"video01_02_02", 20, 6, 14, {{1500, 6}}, "/out/b.map", 0, true}};
    const RipReport report(Kind::AllFinished, overall, run);
    EXPECT_EQ(report.Lines(false),
              (std::vector<std::string>{
                  "video01_02_01.vob: 242 sectors not on this image (it is cut short) written as "
                  "zeros; a whole image of the disc is needed for them; its map /out/a.map lists "
                  "them, and a rip into this folder from a whole image reads only those",
                  "video01_02_02.vob: 6 unreadable sectors written as zeros",
                  "video01_02_02.vob: 14 sectors not on this image (it is cut short) written as "
                  "zeros; a whole image of the disc is needed for them",
                  "video01_02_02.vob: the sectors still missing are listed in /out/b.map; rip "
                  "again into this folder to read only those"}));
    EXPECT_EQ(report.BoxText(),
              "2 cells written, 4.0 MB, to /out.\n\n"
              "Copies to look at, one line each:\n"
              "video01_02_01.vob: 242 sectors not on this image; a whole image is needed\n"
              "video01_02_02.vob: 6 unreadable sectors; rip again into this folder to read only "
              "those; 14 sectors not on this image; a whole image is needed");
}

TEST(RipOverallTest, DurationsAndMegabytes) {
    const struct {
        std::uint64_t seconds;
        const char* text;
    } durations[] = {{0, "less than a minute"},  {59, "less than a minute"},
                     {60, "about 1 min"},        {61, "about 2 min"},
                     {3599, "about 1 h 00 min"}, {3660, "about 1 h 01 min"}};
    for (const auto& d : durations)
        EXPECT_EQ(RipOverall::Duration(d.seconds), d.text) << d.seconds;
    EXPECT_EQ(RipOverall::Megabytes(0), "0.0 MB");
    EXPECT_EQ(RipOverall::Megabytes(256), "0.5 MB");
    EXPECT_EQ(RipOverall::Megabytes(std::uint64_t{512} * 100), "100 MB");
}

} // namespace
