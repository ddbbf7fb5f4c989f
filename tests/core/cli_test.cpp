// velmora-rip as a script sees it: output, exit status and messages.

#include "cli/exit_status.h"
#include "support/rip_cli.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Whether process pid holds a file open in folder: an output it is writing,
// which has no name of its own until it is whole.
bool WritesInto(pid_t pid, const std::string& folder) {
    std::error_code ec;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = std::filesystem::read_symlink(fd.path(), ec);
        if (!ec && target.string().starts_with(folder + "/"))
            return true;
    }
    return false;
}

// Runs velmora-rip with args and sends it signals, a tenth of a second
// apart, once it is writing into the folder signalWhen.
RipResult RunRipSignalled(const std::vector<std::string>& args, const TempDir& dir,
                          const std::string& signalWhen, const std::vector<int>& signals) {
    return RunRip(args, dir, [&](pid_t pid) {
        for (int i = 0; i < 1000 && !WritesInto(pid, signalWhen); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int sig : signals) {
            ::kill(pid, sig);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
}

class CliTest : public ::testing::Test {
protected:
    CliTest() : ts(dir / "disc") {
        ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 29}, {2, 1, 30, 35}, {1, 1, 40, 44}});
        ts.WriteParts({20, 20});
        std::filesystem::create_directories(dir / "out");
    }
    TempDir dir;
    SyntheticTitleSet ts;
};

TEST_F(CliTest, ListsCellsAndTitleSets) {
    const RipResult list = RunRip({"list", dir / "disc", "vts_01_0.ifo"}, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    // No programme chains in this title set: no times, no chapters.
    EXPECT_EQ(list.out, "video01_01_01\t1\t1\t0M\t0-9,40-44\t\t\n"
                        "video01_01_02\t1\t2\t0M\t10-29\t\t\n"
                        "video01_02_01\t2\t1\t0M\t30-35\t\t\n");
    const RipResult sets = RunRip({"titlesets", dir / "disc"}, dir);
    EXPECT_EQ(sets.status, 0);
    EXPECT_EQ(sets.out, "VTS_01_0.IFO    2KB\n");
}

TEST_F(CliTest, ExitStatusTellsWhatHappened) {
    SyntheticTitleSet empty(dir / "empty");
    empty.WriteIfo({});
    empty.WriteParts({4});
    SyntheticTitleSet fifo(dir / "fifo");
    fifo.WriteIfo({{1, 1, 0, 3}});
    ::mkfifo((dir / "fifo/VIDEO_TS/VTS_01_1.VOB").c_str(), 0644);
    std::filesystem::create_directories(dir / "bare");
    // Not title sets: a FIFO and a link that leads nowhere under their names.
    SyntheticTitleSet odd(dir / "odd");
    odd.WriteIfo({{1, 1, 0, 3}});
    ::mkfifo((dir / "odd/VIDEO_TS/VTS_02_0.IFO").c_str(), 0644);
    std::filesystem::create_symlink(dir / "nowhere", dir / "odd/VIDEO_TS/VTS_03_0.IFO");
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::optional<std::string> errorText; // a piece of stderr; none: stderr stays empty
    } cases[] = {
        {"named pairs, copied whole",
         {"rip", dir / "disc", "1", "-o", dir / "out", "1:2", "2:1"},
         0,
         std::nullopt},
        {"every pair, one past the end",
         {"rip", dir / "disc", "1", "-o", dir / "out"},
         3,
         "video01_01_01.vob: 5 sectors not on the disc (its VOB files end early) written as "
         "zeros"},
        {"a table with no rows", {"rip", dir / "empty", "1"}, 1, "has no cells to copy"},
        {"a FIFO for a VOB part",
         {"rip", dir / "fifo", "1", "-o", dir / "out"},
         1,
         "VTS_01_1.VOB: not a regular file"},
        {"titlesets of nothing", {"titlesets", ""}, 1, "no disc root given"},
        {"titlesets of a missing folder", {"titlesets", dir / "none"}, 1, "/none was not found."},
        {"titlesets without VIDEO_TS", {"titlesets", dir / "bare"}, 1, "no VIDEO_TS folder"},
        // A missing output folder is made, with its parents, and said so.
        {"no such folder",
         {"rip", dir / "disc", "1", "-o", dir / "none/deeper", "1:2"},
         0,
         "velmora-rip: made the output folder /"},
        {"a folder nothing can be written in",
         {"rip", dir / "disc", "1", "-o", "/proc", "1:2"},
         1,
         "velmora-rip: the output folder /proc: no file can be written there: "},
        {"no such title set, the ones there named",
         {"list", dir / "disc", "7"},
         1,
         "no title set 7 in " + dir / "disc/VIDEO_TS; its title sets: VTS_01_0.IFO\n"},
        {"--single-sectors and --retries taken",
         {"rip", dir / "disc", "1", "-o", dir / "rescued", "1:2", "--single-sectors", "--retries",
          "2"},
         0,
         "made the output folder"},
        {"--retries not a number",
         {"rip", dir / "disc", "1", "--retries", "x"},
         2,
         "velmora-rip: --retries takes a number from 0 to 1000, not x\n"},
        {"--chapter without --title",
         {"rip", dir / "disc", "1", "--chapter", "2"},
         2,
         "velmora-rip: --chapter needs --title\n"},
        // thumb names the argument that is wrong.
        {"thumb's width out of range",
         {"thumb", dir / "disc", "1", "1:2", "-o", "a.png", "--width", "5000"},
         2,
         "velmora-rip: --width takes a number of pixels from 16 to 720, not 5000\n"},
        {"thumb without -o",
         {"thumb", dir / "disc", "1", "1:2"},
         2,
         "velmora-rip: missing -o FILE.png\n"},
        {"thumb's pair",
         {"thumb", dir / "disc", "1", "1", "-o", "a.png"},
         2,
         "not a VOB:CELL pair: 1\n"},
        // verify as the other commands: the wrong use named, then its usage line alone.
        {"verify without a file",
         {"verify"},
         2,
         "velmora-rip: missing FILE|DIR\nusage: velmora-rip verify FILE|DIR... [--json]\nRun "
         "'velmora-rip verify --help' for more.\n"},
        {"verify's unknown option",
         {"verify", "--bogus", "x"},
         2,
         "velmora-rip: unknown option --bogus\n"},
        {"no such cell", {"rip", dir / "disc", "1", "9:9"}, 2, "has no cell 9:9"},
        // As the desktop program takes it.
        {"the VIDEO_TS folder as ROOT",
         {"rip", dir / "disc/VIDEO_TS/", "1", "1:2", "-o", dir / "from-video-ts"},
         0,
         "velmora-rip: made the output folder"},
        {"not a pair", {"rip", dir / "disc", "1", "1-2"}, 2, "usage: velmora-rip rip"},
        // A wrong use is named before the usage line.
        {"unknown option named",
         {"rip", dir / "disc", "1", "--bogus"},
         2,
         "velmora-rip: unknown option --bogus\nusage: velmora-rip rip"},
        {"missing argument named",
         {"list", dir / "disc"},
         2,
         "velmora-rip: missing TITLESET\nusage: velmora-rip list ROOT TITLESET [--json]\nRun "
         "'velmora-rip list --help' for more.\n"},
        {"option without its value", {"rip", dir / "disc", "1", "-o"}, 2, "-o needs a value"},
        {"--retries without its number",
         {"rip", dir / "disc", "1", "1:2", "--retries"},
         2,
         "--retries needs a value"},
        {"--retries out of range",
         {"rip", dir / "disc", "1", "--retries", "1001", "1:2"},
         2,
         "--retries takes a number from 0 to 1000"},
        {"an output that is a file",
         {"rip", dir / "disc", "1", "-o", dir / "disc/VIDEO_TS/VTS_01_0.IFO"},
         1,
         "VTS_01_0.IFO: not a folder; -o names the folder the copies go into"},
        {"unknown command", {"burn"}, 2, "usage: velmora-rip COMMAND"},
        {"missing argument", {"list", dir / "disc"}, 2, "usage: velmora-rip list"},
        {"help", {"rip", "--help"}, 0, std::nullopt},
        {"-o twice", {"rip", dir / "disc", "1", "-o", "a", "-o", "b"}, 2, "usage: velmora-rip rip"},
        {"--title twice",
         {"rip", dir / "disc", "1", "--title", "1", "--title", "2"},
         2,
         "usage: velmora-rip rip"},
        {"only regular files are title sets", {"titlesets", dir / "odd"}, 0, std::nullopt},
        {"stdout on a full disk",
         {"titlesets", dir / "disc", ">/dev/full"},
         1,
         "velmora-rip: write error: No space left on device"},
        {"list --json on a full disk",
         {"list", dir / "disc", "1", "--json", ">/dev/full"},
         1,
         "velmora-rip: write error: No space left on device"},
    };
    for (const Case& c : cases) {
        const RipResult r = RunRip(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        if (std::string(c.what) == "only regular files are title sets") {
            EXPECT_EQ(r.out, "VTS_01_0.IFO    2KB\n");
        }
        if (c.errorText) {
            EXPECT_NE(r.err.find(*c.errorText), std::string::npos) << c.what << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, "") << c.what;
        }
    }
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") == ts.Expected(10, 29));
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_01.vob") ==
                ts.Expected(0, 9) + ts.Expected(40, 44, 40));
    EXPECT_TRUE(ReadWholeFile(dir / "none/deeper/video01_01_02.vob") == ts.Expected(10, 29));
    // The rips with problems left their report (the last one's: the FIFO's
    // failure); a rip without problems leaves none.
    const std::string report = ReadWholeFile(dir / "out/velmora-report.txt");
    EXPECT_NE(report.find("  What to do: "), std::string::npos) << report;
    EXPECT_NE(report.find("VTS_01_1.VOB: not a regular file"), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(dir / "none/deeper/velmora-report.txt"));
}

// Words with their runs of blanks made one space, as a reader sees them.
std::string OneLine(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The statuses of the table, each with its meaning, and no other: in the
// rip command's help, the README's paragraph and the manual page's section.
TEST_F(CliTest, HelpReadmeAndManualPageTellTheExitStatusTable) {
    const RipResult help = RunRip({"rip", "--help"}, dir);
    EXPECT_TRUE(help.out.ends_with("\n\n" + exit_status::HelpText())) << help.out;

    const std::string readme = OneLine(ReadWholeFile(VELMORA_SOURCE_DIR "/README.md"));
    const std::size_t from = readme.find("Exit status: 0 every cell copied whole");
    ASSERT_NE(from, std::string::npos);
    const std::string paragraph = readme.substr(from, readme.find(" A file-size", from) - from);
    // The manual page's words without roff's font changes and escaped minus.
    std::string manual = std::regex_replace(ReadWholeFile(VELMORA_SOURCE_DIR "/dist/velmora-rip.1"),
                                            std::regex(R"(\\f[BIRP]|\\(?=-))"), "");
    manual = manual.substr(manual.find(".SH EXIT STATUS"));
    manual = manual.substr(0, manual.find(".SH", 1));
    std::map<int, std::string> described; // the manual's text under each status
    const std::regex item(R"(\.TP\n\.B (\d+)\n([\s\S]*?)(?=\.TP|$))");
    for (std::sregex_iterator i(manual.begin(), manual.end(), item), end; i != end; ++i)
        described[std::stoi((*i)[1])] = OneLine((*i)[2]);

    std::set<int> codes, ripCodes;
    for (const exit_status::Meaning& m : exit_status::kTable) {
        codes.insert(m.code);
        if (!*m.words) {
            // A status only verify ends with: the manual page tells its meaning.
            EXPECT_NE(described[m.code].find(m.verify), std::string::npos)
                << "manual page, status " << m.code << ": " << described[m.code];
            continue;
        }
        ripCodes.insert(m.code);
        const std::string said = std::to_string(m.code) + " " + m.words;
        EXPECT_NE(paragraph.find(said), std::string::npos) << "README lacks " << said;
        std::string lower = described[m.code];
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(lower.find(m.words), std::string::npos)
            << "manual page, status " << m.code << ": " << described[m.code];
    }
    std::set<int> inReadme;
    const std::regex number(R"(\b\d+\b)");
    for (std::sregex_iterator i(paragraph.begin(), paragraph.end(), number), end; i != end; ++i)
        inReadme.insert(std::stoi(i->str()));
    EXPECT_EQ(inReadme, ripCodes) << paragraph;
    std::set<int> inManual;
    for (const auto& [code, text] : described)
        inManual.insert(code);
    EXPECT_EQ(inManual, codes);
    // The window's help page tells the same statuses in a table of its own.
    const std::string page = ReadWholeFile(VELMORA_SOURCE_DIR "/app/help.htm");
    const std::size_t table = page.find("<th>Exit status</th>");
    ASSERT_NE(table, std::string::npos);
    const std::string rows = page.substr(table, page.find("</table>", table) - table);
    std::set<int> inHelpPage;
    const std::regex row(R"(<tr><td>(\d+)</td>)");
    for (std::sregex_iterator i(rows.begin(), rows.end(), row), end; i != end; ++i)
        inHelpPage.insert(std::stoi((*i)[1]));
    EXPECT_EQ(inHelpPage, codes);
    // A signal's status is 128 and its number, as a shell reports it.
    EXPECT_EQ(exit_code::kHungUp, 128 + SIGHUP);
    EXPECT_EQ(exit_code::kInterrupted, 128 + SIGINT);
    EXPECT_EQ(exit_code::kQuit, 128 + SIGQUIT);
    EXPECT_EQ(exit_code::kTerminated, 128 + SIGTERM);
}

// rip replaces as cp does; --no-clobber leaves another disc's file of a
// cell's name and skips the cell with a message, the status unchanged.
TEST_F(CliTest, NoClobberKeepsAnotherDiscsFiles) {
    for (const bool noClobber : {true, false}) {
        SCOPED_TRACE(noClobber ? "--no-clobber" : "replacing");
        WriteWholeFile(dir / "out/video01_01_02.vob", "the first disc's cell");
        std::vector<std::string> args = {"rip", dir / "disc", "1", "-o", dir / "out", "1:2", "2:1"};
        if (noClobber)
            args.emplace_back("--no-clobber");
        const RipResult r = RunRip(args, dir);
        EXPECT_EQ(r.status, 0) << r.err;
        if (noClobber)
            EXPECT_EQ(r.err, "velmora-rip: " + dir / "out/video01_01_02.vob" +
                                 " is not this disc's copy of the cell, whole or to resume; not "
                                 "replaced (--no-clobber)\n");
        else
            EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadWholeFile(dir / "out/video01_01_02.vob") == "the first disc's cell",
                  noClobber);
        EXPECT_TRUE(ReadWholeFile(dir / "out/video01_02_01.vob") == ts.Expected(30, 35));
    }
    // Everything skipped: nothing failed. The copy made above is called
    // what it is.
    const RipResult all =
        RunRip({"rip", dir / "disc", "1", "-o", dir / "out", "2:1", "--no-clobber"}, dir);
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.err,
              "velmora-rip: " + dir / "out/video01_02_01.vob" +
                  " is already a whole copy of this disc's cell; skipped (--no-clobber)\n");
}

// A row one sector past the title VOBs, in the information file and its
// backup alike: listed with the others and named once on stderr; a rip of
// every cell copies the good ones exactly and that row up to the VOBs' end,
// nothing past it, and says so with status 3.
TEST_F(CliTest, RowPastTheTitleVobsIsListedAndCopiedUpToTheirEnd) {
    SyntheticTitleSet past(dir / "past");
    const std::string ifo =
        SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}, {1, 2, 10, 29}, {2, 1, 30, 40}}, 1, 0, 40);
    past.WriteIfoBytes(ifo);
    past.WriteBupBytes(ifo);
    past.SetVobus({{0, 9, 1, 1, 0, std::nullopt},
                   {10, 29, 1, 2, 0, std::nullopt},
                   {30, 40, 2, 1, 0, std::nullopt}});
    past.WriteParts({20, 20});
    const std::string named = "velmora-rip: VTS_01_0: cell table row 3 (VOB 2, cell 1, sectors "
                              "30-40) reaches past the end of the title VOBs (40 sectors); a copy "
                              "stops where the VOBs end\n";

    const RipResult list = RunRip({"list", dir / "past", "1"}, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "video01_01_01\t1\t1\t0M\t0-9\t\t\n"
                        "video01_01_02\t1\t2\t0M\t10-29\t\t\n"
                        "video01_02_01\t2\t1\t0M\t30-40\t\t\n");
    // Named once (the note on playing times aside).
    EXPECT_TRUE(list.err.starts_with(named)) << list.err;
    EXPECT_EQ(list.err.find("reach", named.size()), std::string::npos) << list.err;

    const RipResult rip = RunRip({"rip", dir / "past", "1", "-o", dir / "out"}, dir);
    EXPECT_EQ(rip.status, 3) << rip.err;
    EXPECT_EQ(rip.err, named +
                           "velmora-rip: video01_02_01.vob: 1 sector of its cell table rows "
                           "lies past the end of the title VOBs; the copy stops where the "
                           "VOBs end\nvelmora-rip: the report of this rip is in " +
                           dir / "out/velmora-report.txt\n");
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_01.vob") == past.Expected(0, 9));
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") == past.Expected(10, 29));
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_02_01.vob") == past.Expected(30, 39));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/video01_02_01.vob.map"));
}

// velmora-rip's outputs take the hidden-name way of file systems without
// unnamed files while one lives: the fault library refuses O_TMPFILE.
class NoUnnamedFiles {
public:
    NoUnnamedFiles() {
        ::setenv("LD_PRELOAD", VELMORA_READ_FAULTS, 1);
        ::setenv("VELMORA_FAULT_NO_TMPFILE", "1", 1);
    }
    ~NoUnnamedFiles() {
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VELMORA_FAULT_NO_TMPFILE");
    }
    NoUnnamedFiles(const NoUnnamedFiles&) = delete;
    NoUnnamedFiles& operator=(const NoUnnamedFiles&) = delete;
};

// However the copy ends early, the earlier copy under the final name stays as
// it was and nothing half-written is left in the folder. Both ways of writing
// a temporary: unnamed, and the hidden name that file systems without unnamed
// files take (where SIGKILL leaves it).
void ExpectInterruptedCopiesLeaveTheEarlierCopy(const TempDir& dir, bool hidden) {
    // 2 GiB of holes take far longer than the signals' delay to copy.
    SyntheticTitleSet big(dir / "big");
    big.WriteIfo({{1, 1, 0, 1048575}});
    big.WriteSparseParts({1048576}, {0});
    struct Case {
        const char* what;
        std::vector<int> signals;
        int status;
        const char* errorText;
    } cases[] = {
        {"Ctrl+C", {SIGINT}, 130, "interrupted after 0 of 1 cells"},
        // The second may come after the first has stopped the rip.
        {"Ctrl+C twice", {SIGINT, SIGINT}, 130, nullptr},
        // SIGTERM and SIGHUP stop as Ctrl+C does, then end with their own
        // status and say so; SIGQUIT ends at once.
        {"SIGTERM",
         {SIGTERM},
         143,
         "velmora-rip: terminated (SIGTERM), stopped after 0 of 1 cells"},
        {"SIGHUP", {SIGHUP}, 129, "velmora-rip: hung up (SIGHUP), stopped after 0 of 1 cells"},
        {"SIGQUIT", {SIGQUIT}, 131, "velmora-rip: quit (SIGQUIT)\n"},
        {"SIGKILL", {SIGKILL}, -SIGKILL, nullptr},
    };
    const std::string out = dir / "out/video01_01_01.vob";
    for (const Case& c : cases) {
        if (hidden && c.signals == std::vector<int>{SIGKILL})
            continue;
        SCOPED_TRACE(c.what);
        WriteWholeFile(out, "earlier copy");
        const auto t0 = std::chrono::steady_clock::now();
        const RipResult r = RunRipSignalled({"rip", dir / "big", "1", "-o", dir / "out"}, dir,
                                            dir / "out", c.signals);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.errorText) {
            EXPECT_NE(r.err.find(c.errorText), std::string::npos) << r.err;
        }
        EXPECT_EQ(ReadWholeFile(out), "earlier copy");
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"video01_01_01.vob"});
    }
}

TEST_F(CliTest, InterruptedCopiesLeaveTheEarlierCopy) {
    ExpectInterruptedCopiesLeaveTheEarlierCopy(dir, false);
}

TEST_F(CliTest, InterruptedCopiesUnderHiddenNamesLeaveTheEarlierCopy) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    const NoUnnamedFiles hiddenNames;
    ExpectInterruptedCopiesLeaveTheEarlierCopy(dir, true);
}

// Signals while the drive reads the middle of a cell, each handled before
// the next: the first stops the rip after that read, and a second lets the
// stop end (the cell is kept with its map, all it read there); a third, or
// SIGQUIT, ends at once and the copy under way goes.
TEST_F(CliTest, SecondSignalLetsTheStopKeepWhatWasRead) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    SyntheticTitleSet disc(dir / "long");
    disc.WriteIfo({{1, 1, 0, 7999}});
    disc.WriteParts({8192});
    const std::string out = dir / "out/video01_01_01.vob";
    const std::string still = "velmora-rip: still stopping: what the cell in hand has read is "
                              "being kept with its map; a third signal ends at once without it\n";
    struct Case {
        const char* what;
        const char* signals; // raised in turn while sector 1000 is read
        int status;
        bool kept;
        bool still; // a second signal that lets the stop finish says so
        const char* lastLine;
    } cases[] = {
        {"one SIGTERM", "15", 143, true, false,
         "terminated (SIGTERM), stopped after 0 of 1 cells\n"},
        {"two SIGTERMs", "15,15", 143, true, true,
         "terminated (SIGTERM), stopped after 0 of 1 cells\n"},
        {"Ctrl+C twice", "2,2", 130, true, true, "interrupted after 0 of 1 cells\n"},
        {"SIGHUP, then SIGTERM", "1,15", 129, true, true,
         "hung up (SIGHUP), stopped after 0 of 1 cells\n"},
        {"three SIGTERMs", "15,15,15", 143, false, true, "velmora-rip: terminated (SIGTERM)\n"},
        {"Ctrl+C thrice", "2,2,2", 130, false, true, "velmora-rip: interrupted (Ctrl+C)\n"},
        {"Ctrl+C, then SIGQUIT", "2,3", 131, false, false, "velmora-rip: quit (SIGQUIT)\n"},
    };
    ::setenv("LD_PRELOAD", VELMORA_READ_FAULTS, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(out);
        std::filesystem::remove(out + ".map");
        ::setenv("VELMORA_FAULT_SIGNALS", (std::string("1000:") + c.signals).c_str(), 1);
        const RipResult r = RunRip({"rip", dir / "long", "1", "-o", dir / "out"}, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.err.ends_with(c.lastLine)) << r.err;
        EXPECT_EQ(r.err.find(still) != std::string::npos, c.still) << r.err;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        if (!c.kept) {
            EXPECT_EQ(names, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(names, (std::vector<std::string>{"video01_01_01.vob", "video01_01_01.vob.map"}));
        // The map's first area is finished and covers the read the signals
        // came in; the copy holds the disc's sectors there.
        const std::string map = ReadWholeFile(out + ".map");
        std::smatch finished;
        ASSERT_TRUE(
            std::regex_search(map, finished, std::regex("\n0x00000000  0x([0-9A-F]+)  \\+")))
            << map;
        const std::uint64_t read = std::stoull(finished[1].str(), nullptr, 16) / 2048;
        EXPECT_GT(read, 1000u);
        EXPECT_LT(read, 8000u);
        EXPECT_TRUE(ReadWholeFile(out).substr(0, read * 2048) == disc.Expected(0, read - 1));
    }
    ::unsetenv("VELMORA_FAULT_SIGNALS");
    ::unsetenv("LD_PRELOAD");
}

// A file-size limit makes the write fail, named, instead of killing the rip
// and leaving its temporary behind.
TEST_F(CliTest, FileSizeLimitIsAnErrorNamingTheFile) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    std::optional<NoUnnamedFiles> hiddenNames(std::in_place);
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limited = old;
    limited.rlim_cur = rlim_t{8} * 2048; // the child inherits it
    ::setrlimit(RLIMIT_FSIZE, &limited);
    const RipResult r = RunRip({"rip", dir / "disc", "1", "-o", dir / "out", "1:2"}, dir);
    ::setrlimit(RLIMIT_FSIZE, &old);
    hiddenNames.reset();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out/video01_01_02.vob: File too large"), std::string::npos) << r.err;
    // Nothing but the failure's report: no copy, no temporary.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/velmora-report.txt"));
}

} // namespace

// velmora-rip copying inside the kernel against copying through memory (the
// kernel refusing from the first call), under its own copy_file_range and
// pread: refused at once (EXDEV) or midway (EINVAL), a scratch in a clean
// stretch, both. Each ends as the copy through memory: the same status,
// messages, bytes and map.
TEST_F(CliTest, KernelCopyEndsAsTheCopyThroughMemory) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    SyntheticTitleSet disc(dir / "kernel");
    // An even start, an odd one, and a cell across the parts' boundary.
    disc.WriteIfo({{1, 1, 0, 2999}, {1, 2, 3001, 5000}, {1, 3, 5001, 9999}});
    disc.WriteParts({6001, 4000});
    struct Case {
        const char* what;
        const char* copy;   // VELMORA_FAULT_COPY
        const char* faults; // VELMORA_FAULT_SECTORS: sectors of each part
    } cases[] = {
        {"clean", nullptr, nullptr},
        {"refused at once", "EXDEV", nullptr},
        {"refused midway", "EINVAL@3", nullptr},
        {"a scratch in a clean stretch", nullptr, "1500+40"},
        {"a scratch across the parts' boundary", nullptr, "5990+20"},
        {"scratches in both parts, and refused midway", "EINVAL@2", "3000+700"},
    };
    struct Copy {
        RipResult r;
        std::map<std::string, std::string> files;
    };
    auto rip = [&](const char* copy, const char* faults) {
        const std::string out = dir / "out";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        ::setenv("LD_PRELOAD", VELMORA_READ_FAULTS, 1);
        copy ? ::setenv("VELMORA_FAULT_COPY", copy, 1) : ::unsetenv("VELMORA_FAULT_COPY");
        faults ? ::setenv("VELMORA_FAULT_SECTORS", faults, 1) : ::unsetenv("VELMORA_FAULT_SECTORS");
        Copy c{RunRip({"rip", dir / "kernel", "1", "-o", out}, dir), {}};
        ::unsetenv("LD_PRELOAD");
        ::unsetenv("VELMORA_FAULT_COPY");
        ::unsetenv("VELMORA_FAULT_SECTORS");
        for (const auto& e : std::filesystem::directory_iterator(out))
            c.files[e.path().filename()] = ReadWholeFile(e.path());
        return c;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Copy memory = rip("EXDEV", c.faults);
        const Copy kernel = rip(c.copy, c.faults);
        EXPECT_EQ(kernel.r.status, memory.r.status);
        EXPECT_EQ(kernel.r.err, memory.r.err);
        EXPECT_EQ(memory.r.status, c.faults ? 3 : 0) << memory.r.err;
        ASSERT_EQ(kernel.files.size(), memory.files.size());
        for (const auto& [name, bytes] : memory.files)
            EXPECT_TRUE(kernel.files.at(name) == bytes) << name;
        if (!c.faults) {
            EXPECT_TRUE(kernel.files.at("video01_01_03.vob") == disc.Expected(5001, 9999));
        }
    }
}

// Two rips into one folder at once (a script run twice), the first slowed
// at every sync as on a USB stick: they take turns at the cell, and
// whichever order they end up in, the clean disc's copy ends whole, with no
// map and nothing hidden beside it.
TEST_F(CliTest, TwoRipsIntoOneFolderTakeTurns) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    SyntheticTitleSet disc(dir / "race");
    disc.WriteIfo({{1, 1, 0, 3999}});
    disc.WriteParts({4096});
    const std::string out = dir / "out/video01_01_01.vob";
    const std::vector<std::string> args = {"rip", dir / "race", "1", "-o", dir / "out"};
    ::setenv("LD_PRELOAD", VELMORA_READ_FAULTS, 1);
    ::setenv("VELMORA_FAULT_SECTORS", "800+1104", 1);
    EXPECT_EQ(RunRip(args, dir).status, 3);
    ASSERT_TRUE(std::filesystem::exists(out + ".map"));

    ::setenv("VELMORA_FAULT_SECTORS", "1300+100", 1);
    ::setenv("VELMORA_FAULT_SLOW_SYNC", "1500", 1);
    RipResult clean;
    TempDir cleanDir; // for its stdout and stderr
    const RipResult slow = RunRip(args, dir, [&](pid_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::unsetenv("VELMORA_FAULT_SECTORS");
        ::unsetenv("VELMORA_FAULT_SLOW_SYNC");
        clean = RunRip(args, cleanDir);
    });
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_NE(slow.err.find("waited") == std::string::npos,
              clean.err.find("waited") == std::string::npos)
        << slow.err << clean.err;
    EXPECT_TRUE(ReadWholeFile(out) == disc.Expected(0, 3999));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
    // The copy, its record and the report the damaged rips left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "out"),
                            std::filesystem::directory_iterator()),
              3);
    EXPECT_TRUE(std::filesystem::exists(dir / "out/velmora-report.txt"));
}

// A rip killed between its copy's last write and the rename that puts it
// in place (strace stops it at the rename) leaves its hidden temporary;
// the next rip into the folder removes it.
TEST_F(CliTest, KillBeforeTheRenameLeavesNothingAfterTheNextRip) {
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    SyntheticTitleSet disc(dir / "kill");
    disc.WriteIfo({{1, 1, 0, 99}});
    disc.WriteParts({100});
    const std::vector<std::string> args = {"rip", dir / "kill", "1", "-o", dir / "out"};
    ASSERT_EQ(RunRip(args, dir).status, 0); // the final name is taken: the commit renames
    const std::string command = "strace -f -o /dev/null -e trace=rename,renameat,renameat2 "
                                "-e inject=rename,renameat,renameat2:signal=KILL '" VELMORA_RIP
                                "' rip '" +
                                dir / "kill" + "' 1 -o '" + dir / "out" + "' >/dev/null 2>&1";
    EXPECT_NE(std::system(command.c_str()), 0);
    auto hidden = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir / "out"))
            if (e.path().filename().string().starts_with("."))
                names.push_back(e.path().filename());
        return names;
    };
    EXPECT_EQ(hidden().size(), 1u);
    EXPECT_EQ(RunRip(args, dir).status, 0);
    EXPECT_TRUE(hidden().empty());
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_01.vob") == disc.Expected(0, 99));
}

// A scratched disc through velmora-rip, read errors under its own pread: the
// map it leaves, a second rip that reads only the map's sectors, a third that
// makes the cell whole, and another disc with the same tables.
TEST_F(CliTest, ScratchedDiscIsResumedFromItsMap) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fault library cannot be preloaded under a sanitizer";
    SyntheticTitleSet disc(dir / "scratched");
    disc.WriteIfo({{1, 1, 0, 3999}});
    disc.WriteParts({4096});
    const std::string out = dir / "out/video01_01_01.vob";
    const std::string log = dir / "sectors.txt";
    ::setenv("LD_PRELOAD", VELMORA_READ_FAULTS, 1);
    ::setenv("VELMORA_FAULT_LOG", log.c_str(), 1);
    auto rip = [&](const char* faults) {
        if (faults)
            ::setenv("VELMORA_FAULT_SECTORS", faults, 1);
        else
            ::unsetenv("VELMORA_FAULT_SECTORS");
        RipResult r = RunRip({"rip", dir / "scratched", "1", "-o", dir / "out"}, dir);
        return std::pair{r, std::stoull(ReadWholeFile(log))};
    };
    auto listed = [&](std::uint64_t first, std::uint64_t count) {
        std::string text;
        for (std::uint64_t s = first; s < first + count; ++s)
            text += std::to_string(s) + "\n";
        return text;
    };
    const bool haveLog = std::system("command -v ddrescuelog >/dev/null 2>&1") == 0;
    auto badInMap = [&] {
        const std::string list = dir / "list.txt";
        const std::string command = "ddrescuelog -b2048 -l- '" + out + ".map' > '" + list + "'";
        return std::system(command.c_str()) == 0 ? ReadWholeFile(list) : "ddrescuelog failed";
    };

    const auto [first, firstRead] = rip("800+1104");
    EXPECT_EQ(first.status, 3) << first.err;
    EXPECT_NE(first.err.find("video01_01_01.vob: 1104 unreadable sectors"), std::string::npos);
    EXPECT_NE(first.err.find(out + ".map; rip again into this folder"), std::string::npos)
        << first.err;
    if (haveLog) {
        EXPECT_EQ(badInMap(), listed(800, 1104));
    }

    const auto [second, secondRead] = rip("1296+112");
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_NE(second.err.find("resumed from its map: 992 sectors recovered, 112 remain"),
              std::string::npos)
        << second.err;
    EXPECT_LE(secondRead, 1104u + 200u);
    if (haveLog) {
        EXPECT_EQ(badInMap(), listed(1296, 112));
    }

    const auto [third, thirdRead] = rip(nullptr);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_TRUE(ReadWholeFile(out) == disc.Expected(0, 3999));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
    std::cout << "[ figures  ] sectors read from the VOBs: " << firstRead << ", then " << secondRead
              << ", then " << thirdRead << "\n";

    // Another disc with the same information file into the same folder.
    std::filesystem::remove(out);
    rip("800+1104");
    std::string other;
    for (std::uint64_t s = 0; s < 4096; ++s) {
        std::string bytes = disc.SectorBytes(s);
        bytes.back() = 'B';
        other += bytes;
    }
    WriteWholeFile(dir / "scratched/VIDEO_TS/VTS_01_1.VOB", other);
    const auto [fourth, fourthRead] = rip(nullptr);
    ::unsetenv("LD_PRELOAD");
    EXPECT_EQ(fourth.status, 0) << fourth.err;
    EXPECT_NE(fourth.err.find("is not this disc's copy of the cell"), std::string::npos)
        << fourth.err;
    EXPECT_TRUE(ReadWholeFile(out) == other.substr(0, 4000ull * 2048));
    EXPECT_FALSE(std::filesystem::exists(out + ".map"));
}
