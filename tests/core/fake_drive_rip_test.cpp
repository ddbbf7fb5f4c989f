// velmora-rip on /dev/sr9, a fake drive (libvelmora_fake_drive.so, a model:
// see tests/fake_drive/README.md) holding the fixture disc: the copy goes
// through pass-through and matches the image's, the drive's page 01h is cut
// for the fast passes and found as it was after the end, a SIGTERM and
// after a SIGKILL at the next start; a refused pass-through reads the block
// device and says why once; an encrypted title set ends the rip in plain
// words with no rescue; a tray opened mid-rip waits for the same disc.

#include "platform/file_layer.h"
#include "platform/udf_volume.h"
#include "support/rip_cli.h"
#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

#ifdef VELMORA_FAKE_DRIVE_LIB
const std::string kFixtures = VELMORA_FIXTURE_DIR;
// Cell 1:3 of title set 1: title-set sectors 607-1189.
constexpr std::uint64_t kFirst = 607, kLast = 1189;

// The environment the fake drive and velmora-rip's state folder take, set
// for the children of one test.
class FakeDriveRun {
public:
    FakeDriveRun(const TempDir& dir, const std::string& damage,
                 const std::vector<std::pair<const char*, std::string>>& more = {})
        : m_dir(dir) {
        WriteWholeFile(dir / "damage", damage);
        std::filesystem::create_directories(dir / "out");
        Set("LD_PRELOAD", VELMORA_FAKE_DRIVE_LIB);
        Set("VELMORA_FAKE_DRIVE", "/dev/sr9");
        Set("VELMORA_FAKE_DRIVE_IMAGE", kFixtures + "/disc.iso");
        Set("VELMORA_FAKE_DRIVE_DAMAGE", dir / "damage");
        Set("VELMORA_FAKE_DRIVE_STATE", dir / "fake.state");
        Set("VELMORA_FAKE_DRIVE_LOG", dir / "log");
        Set("VELMORA_DRIVE_STATE", dir / "state");
        for (const auto& [name, value] : more)
            Set(name, value);
    }
    ~FakeDriveRun() {
        for (const std::string& name : m_set)
            ::unsetenv(name.c_str());
    }
    RipResult Rip(const std::function<void(pid_t)>& during = {},
                  const std::vector<std::string>& more = {}) const {
        std::vector<std::string> args = {"rip", "/dev/sr9", "1", "-o", m_dir / "out", "1:3"};
        args.insert(args.end(), more.begin(), more.end());
        return RunRip(args, m_dir, during);
    }
    std::string Log() const { return ReadWholeFile(m_dir / "log"); }
    // The drive's retry count as it keeps it (24 when never changed).
    std::string Retries() const {
        return std::filesystem::exists(m_dir / "fake.state") ? ReadWholeFile(m_dir / "fake.state")
                                                             : "retry=24\n";
    }
    std::size_t StateFiles() const {
        if (!std::filesystem::exists(m_dir / "state"))
            return 0;
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(m_dir / "state"), {}));
    }
    // Waits until the log shows the cut retry count set, and reads going on.
    bool WaitForTheCut() const {
        for (int i = 0; i < 400; ++i) {
            const std::string log = Log();
            if (log.find(" 55 - - good retry=1") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

private:
    void Set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
        m_set.emplace_back(name);
    }
    const TempDir& m_dir;
    std::vector<std::string> m_set;
};

// The cell's blocks on the disc's grid: [b0, b1].
std::pair<std::uint64_t, std::uint64_t> CellBlocks() {
    const auto image = FileLayer::System().OpenImage(kFixtures + "/disc.iso");
    const auto vob = UdfVolume(*image).Find("VTS_01_1.VOB");
    const std::uint64_t start = vob ? vob->offset / 2048 : 0;
    return {(start + kFirst) / 16, (start + kLast) / 16};
}

std::string Reference(const TempDir& dir) {
    std::filesystem::create_directories(dir / "clean");
    EXPECT_EQ(RunRip({"rip", kFixtures + "/disc.iso", "1", "-o", dir / "clean", "1:3"}, dir).status,
              0);
    return ReadWholeFile(dir / "clean/video01_01_03.vob");
}

TEST(FakeDriveRip, ACopyThroughPassThroughMatchesTheImageAndLeavesThePageAsFound) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    TempDir dir;
    const std::string reference = Reference(dir);
    const auto [b0, b1] = CellBlocks();
    // A weak block the cut fails and the last pass, with the drive's own
    // retries back, reads, unasked; a hard one stays bad.
    FakeDriveRun run(dir,
                     std::to_string(b0 + 3) + " 1 weak 4\n" + std::to_string(b0 + 9) + " 1 hard\n");
    const RipResult r = run.Rip();
    EXPECT_EQ(r.status, 3) << "unreadable sectors: " << r.err;
    const std::string copy = ReadWholeFile(dir / "out/video01_01_03.vob");
    ASSERT_EQ(copy.size(), reference.size());
    // Every sector but the hard block's (zeros) is the image's.
    std::size_t differ = 0;
    for (std::size_t s = 0; s < copy.size() / 2048; ++s)
        differ += copy.compare(s * 2048, 2048, reference, s * 2048, 2048) != 0;
    EXPECT_LE(differ, 16u);
    EXPECT_GT(differ, 0u);
    const std::string log = run.Log();
    EXPECT_NE(log.find(" 55 - - good retry=1"), std::string::npos) << log;
    EXPECT_NE(log.find(" b6 2770 - good"), std::string::npos) << "the last pass reads at 2x";
    const std::size_t last = log.rfind(" 55 ");
    EXPECT_EQ(log.substr(last, log.find('\n', last) - last), " 55 - - good retry=24")
        << "the page is put back last";
    EXPECT_EQ(run.Retries(), "retry=24\n");
    EXPECT_EQ(run.StateFiles(), 0u);
}

TEST(FakeDriveRip, ARefusedPassThroughReadsTheBlockDeviceAndSaysWhyOnce) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    TempDir dir;
    const std::string reference = Reference(dir);
    FakeDriveRun run(dir, "", {{"VELMORA_FAKE_DRIVE_PASSTHROUGH", "refused"}});
    const RipResult r = run.Rip();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_03.vob") == reference);
    const std::string said = "read through the block device";
    const std::size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << r.err;
    EXPECT_EQ(run.Log().find(" 55 "), std::string::npos) << "nothing changed in the drive";
}

TEST(FakeDriveRip, AnEncryptedTitleSetEndsTheRipInPlainWordsWithoutRescue) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    TempDir dir;
    const auto [b0, b1] = CellBlocks();
    FakeDriveRun run(dir, std::to_string(b0) + " " + std::to_string(b1 - b0 + 1) + " scrambled\n");
    const RipResult r = run.Rip();
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("this disc is encrypted and the drive has not been unlocked for it; "
                         "Velmora does not decrypt"),
              std::string::npos)
        << r.err;
    const std::string log = run.Log();
    std::size_t refused = 0;
    for (std::size_t at = 0; (at = log.find("5/6F/03", at)) != std::string::npos; ++at)
        ++refused;
    EXPECT_EQ(refused, 1u) << "one refusal ends it: no rescue passes\n" << log;
    EXPECT_EQ(run.Retries(), "retry=24\n");
}

TEST(FakeDriveRip, ATrayOpenedMidRipWaitsForTheSameDiscAndGoesOn) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    TempDir dir;
    const std::string reference = Reference(dir);
    // Read 112 is in the copy, past the catalogue's reads (109 of them,
    // the title sets' facts and the image's extent included).
    FakeDriveRun run(dir, "event 112 tray-open\n");
    const RipResult r = run.Rip();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("insert the disc again"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_03.vob") == reference);
}

// A drive that cannot go on (another disc put in, a time-out inside it while
// it reads the disc elsewhere) ends the rip in plain words, in velmora-rip's
// output and the report, the cell in hand kept with its map.
TEST(FakeDriveRip, ADriveThatCannotGoOnEndsTheRipKeepingTheCellWithItsMap) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    const auto [b0, b1] = CellBlocks();
    // Both in the copy pass's second read (its first, of 499 sectors, reads
    // the cell's first 31 blocks): the first read is kept.
    const struct {
        std::string damage;
        const char* words;
    } cases[] = {
        {"event 126 other-disc\n", "another disc is in the drive"},
        {std::to_string(b0 + 32) + " 1 hang 20\n", "(4/3E/02) while it reads the disc elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        FakeDriveRun run(dir, c.damage);
        const RipResult r = run.Rip();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("stopped with 499 of its 583 sectors read"), std::string::npos)
            << r.err;
        EXPECT_NE(ReadWholeFile(dir / "out/velmora-report.txt").find(c.words), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(dir / "out/video01_01_03.vob.map"));
        EXPECT_EQ(run.Retries(), "retry=24\n");
        EXPECT_EQ(run.StateFiles(), 0u);
    }
}

// Each way a rip ends leaves the drive's page as it was found: at once for
// SIGTERM (the copy stops, the page is put back), at the next start after
// SIGKILL (from the state file).
TEST(FakeDriveRip, SignalsLeaveThePageAsFoundAtOnceOrAtTheNextStart) {
    if (VELMORA_SANITIZED)
        GTEST_SKIP() << "the fake drive cannot be preloaded under a sanitizer";
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        const auto [b0, b1] = CellBlocks();
        FakeDriveRun run(dir, std::to_string(b0 + 20) + " 10 hard\n",
                         {{"VELMORA_FAKE_DRIVE_PACE_MS", "30"}});
        const RipResult r = run.Rip([&](pid_t pid) {
            EXPECT_TRUE(run.WaitForTheCut());
            ::kill(pid, signal);
        });
        EXPECT_EQ(r.status, signal == SIGTERM ? 128 + SIGTERM : -SIGKILL) << r.err;
        if (signal == SIGKILL) {
            EXPECT_EQ(run.Retries(), "retry=1\n") << "a kill leaves the drive cut";
            EXPECT_EQ(run.StateFiles(), 1u);
            const RipResult next =
                RunRip({"titlesets", "/dev/sr9"}, dir); // any start that opens the drive
            EXPECT_EQ(next.status, 0) << next.err;
        }
        EXPECT_EQ(run.Retries(), "retry=24\n");
        EXPECT_EQ(run.StateFiles(), 0u);
    }
}
#endif

} // namespace
