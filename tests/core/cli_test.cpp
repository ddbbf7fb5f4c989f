// velmora-rip as a script sees it: output, exit status and messages.

#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

struct Result {
    int status;
    std::string out, err;
};

// Runs velmora-rip with args; optionally sends SIGINT once the file
// interruptWhen exists, which shows the copy is under way.
Result RunRip(const std::vector<std::string>& args, const TempDir& dir,
              const std::string& interruptWhen = {}) {
    const std::string outPath = dir / "stdout.txt", errPath = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> all = {VELMORA_RIP};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, VELMORA_RIP, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!interruptWhen.empty()) {
        for (int i = 0; i < 1000 && !std::filesystem::exists(interruptWhen); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGINT);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(outPath),
            ReadWholeFile(errPath)};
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
    const Result list = RunRip({"list", dir / "disc", "vts_01_0.ifo"}, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    // No programme chains in this title set: no times, no chapters.
    EXPECT_EQ(list.out, "video01_01_01\t1\t1\t0M\t0-9,40-44\t\t\n"
                        "video01_01_02\t1\t2\t0M\t10-29\t\t\n"
                        "video01_02_01\t2\t1\t0M\t30-35\t\t\n");
    const Result sets = RunRip({"titlesets", dir / "disc"}, dir);
    EXPECT_EQ(sets.status, 0);
    EXPECT_EQ(sets.out, "VTS_01_0.IFO    2KB\n");
}

TEST_F(CliTest, ExitStatusTellsWhatHappened) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* errorText; // a piece of stderr
    } cases[] = {
        {"named pairs, copied whole",
         {"rip", dir / "disc", "1", "-o", dir / "out", "1:2", "2:1"},
         0,
         ""},
        {"every pair, one past the end",
         {"rip", dir / "disc", "1", "-o", dir / "out"},
         3,
         "video01_01_01.vob: 5 unreadable sectors written as zeros"},
        {"no such folder",
         {"rip", dir / "disc", "1", "-o", dir / "none", "1:2"},
         1,
         "/none was not found."},
        {"no such title set", {"list", dir / "disc", "7"}, 1, "no title set 7"},
        {"no such cell", {"rip", dir / "disc", "1", "9:9"}, 1, "has no cell 9:9"},
        {"not a pair", {"rip", dir / "disc", "1", "1-2"}, 2, "usage: velmora-rip rip"},
        {"unknown command", {"burn"}, 2, "usage: velmora-rip COMMAND"},
        {"missing argument", {"list", dir / "disc"}, 2, "usage: velmora-rip list"},
        {"help", {"rip", "--help"}, 0, ""},
    };
    for (const Case& c : cases) {
        const Result r = RunRip(c.args, dir);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.errorText), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") ==
                SyntheticTitleSet::Expected(10, 29));
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_01.vob") ==
                SyntheticTitleSet::Expected(0, 9) + SyntheticTitleSet::Expected(40, 44, 40));
}

TEST_F(CliTest, InterruptStopsLikeStop) {
    // 2 GiB of holes take far longer than the interrupt's delay to copy.
    SyntheticTitleSet big(dir / "big");
    big.WriteIfo({{1, 1, 0, 1048575}});
    big.WriteSparseParts({1048576}, {0});
    const Result r =
        RunRip({"rip", dir / "big", "1", "-o", dir / "out"}, dir, dir / "out/video01_01_01.vob");
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("interrupted after 0 of 1 cells"), std::string::npos) << r.err;
    EXPECT_LT(std::filesystem::file_size(dir / "out/video01_01_01.vob"), 1048576ull * 2048);
}

} // namespace
