// A scratched disc as a drive fails it: the fixture image served through
// velmora-fault-fs, which fails every read touching a bad error-correction
// block of the image's own grid (the title set's VOB starts off that grid).
// velmora-rip reads it as an image file and through a loop device, resumes
// under the same damage and from a clean drive; every readable sector is
// kept, the count is exact, and the failed reads the file system counts stay
// near one a bad block.

#include "child_process.h"
#include "platform/file_layer.h"
#include "platform/udf_volume.h"
#include "rip/rescue_map.h"
#include "support/rip_cli.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

#ifdef VELMORA_FAULT_FS
const std::string kFixtures = VELMORA_FIXTURE_DIR;
constexpr std::uint64_t kSector = 2048;
// Cell 1:3 of title set 1: title-set sectors 607-1189.
constexpr std::uint64_t kFirst = 607, kLast = 1189;

ChildResult Run(const std::string& program, const std::vector<std::string>& args) {
    try {
        return RunChild(program, args);
    } catch (const ChildError& e) {
        return {-1, {}, e.what()};
    }
}

std::uint64_t FailedReads(const std::string& stats) {
    std::ifstream in(stats);
    std::string key;
    std::uint64_t value = 0;
    while (in >> key >> value)
        if (key == "failed")
            return value;
    return 0;
}

// The fault file system over a copy of the fixture image, and what it serves.
class FaultyDisc {
public:
    explicit FaultyDisc(const TempDir& dir)
        : m_mount(dir / "mnt"), m_bad(dir / "bad"), m_stats(dir / "stats") {
        std::filesystem::create_directories(m_mount);
        SetBad({});
        m_ok = Run(VELMORA_FAULT_FS, {kFixtures + "/disc.iso", m_mount, "--bad", m_bad, "--stats",
                                      m_stats, "-o", "ro"})
                   .status == 0;
    }
    ~FaultyDisc() {
        if (!m_loop.empty())
            Run("losetup", {"-d", m_loop});
        if (m_ok)
            Run("fusermount3", {"-u", m_mount});
    }
    bool Ok() const { return m_ok; }
    std::string Image() const { return m_mount + "/disc.iso"; }
    // A loop device over the served image; empty when none can be attached.
    std::string Loop() {
        if (m_loop.empty()) {
            m_loop = Run("losetup", {"-f", "--show", "-r", Image()}).out;
            while (!m_loop.empty() && m_loop.back() == '\n')
                m_loop.pop_back();
        }
        return m_loop;
    }
    void SetBad(const std::set<std::uint64_t>& blocks) {
        std::ofstream out(m_bad + ".new");
        for (std::uint64_t b : blocks)
            out << b << "\n";
        out.close();
        std::filesystem::rename(m_bad + ".new", m_bad);
    }
    std::uint64_t Failed() const { return FailedReads(m_stats); }

private:
    std::string m_mount, m_bad, m_stats, m_loop;
    bool m_ok = false;
};

// Blocks from to to, every step-th.
std::set<std::uint64_t> Every(std::uint64_t from, std::uint64_t to, std::uint64_t step) {
    std::set<std::uint64_t> s;
    for (std::uint64_t b = from; b <= to; b += step)
        s.insert(b);
    return s;
}

TEST(ScratchedDisc, EveryReadableSectorKeptAtAboutOneFailedReadPerBadBlock) {
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse"))
        GTEST_SKIP() << "a FUSE mount and a loop device need root and /dev/fuse";
    TempDir dir;
    FaultyDisc disc(dir);
    if (!disc.Ok())
        GTEST_SKIP() << "velmora-fault-fs could not mount here";

    const auto image = FileLayer::System().OpenImage(kFixtures + "/disc.iso");
    const auto vob = UdfVolume(*image).Find("VTS_01_1.VOB");
    ASSERT_TRUE(vob);
    const std::uint64_t start = vob->offset / kSector; // the VOB's first sector on the disc
    ASSERT_NE(start % 16, 0u) << "the fixture's VOB should start off the grid";
    const std::uint64_t b0 = (start + kFirst) / 16, b1 = (start + kLast) / 16;

    const std::string clean = dir / "clean";
    std::filesystem::create_directories(clean);
    ASSERT_EQ(RunRip({"rip", kFixtures + "/disc.iso", "1", "-o", clean, "1:3"}, dir).status, 0);
    const std::string reference = ReadWholeFile(clean + "/video01_01_03.vob");

    const std::vector<std::pair<const char*, std::set<std::uint64_t>>> patterns = {
        {"a radial scratch: every third block", Every(b0 + 1, b1, 3)},
        {"scattered blocks, readable ones between bad ones",
         {b0 + 3, b0 + 5, b0 + 13, b0 + 14, b0 + 16, b0 + 23, b0 + 28, b0 + 30}},
        {"a long run", Every(b0 + 8, b0 + 27, 1)},
        {"the first and the last block of the cell", {b0, b1}},
    };
    for (const bool loop : {false, true}) {
        const std::string root = loop ? disc.Loop() : disc.Image();
        if (root.empty()) {
            ADD_FAILURE() << "no loop device over the served image";
            continue;
        }
        for (const auto& [what, bad] : patterns) {
            SCOPED_TRACE(std::string(what) + (loop ? ", through a loop device" : ", the image"));
            // What the copy must hold: the reference with the bad blocks' sectors as zeros.
            std::string want = reference;
            std::uint64_t zeros = 0;
            for (std::uint64_t s = kFirst; s <= kLast; ++s)
                if (bad.contains((start + s) / 16)) {
                    want.replace((s - kFirst) * kSector, kSector, std::string(kSector, '\0'));
                    ++zeros;
                }
            const std::string out = dir / ("out-" + std::to_string(loop) + "-" + what);
            std::filesystem::create_directories(out);
            const std::string file = out + "/video01_01_03.vob";

            disc.SetBad(bad);
            const std::uint64_t before = disc.Failed();
            const RipResult first = RunRip({"rip", root, "1", "-o", out, "1:3"}, dir);
            const std::uint64_t failed = disc.Failed() - before;
            EXPECT_EQ(first.status, 3) << first.err;
            EXPECT_NE(first.err.find(": " + std::to_string(zeros) + " unreadable sectors"),
                      std::string::npos)
                << first.err;
            EXPECT_TRUE(ReadWholeFile(file) == want) << "readable sectors exact, bad blocks zeros";
            EXPECT_LE(failed, bad.size() + bad.size() / 10 + 16);

            const std::uint64_t beforeResume = disc.Failed();
            const RipResult again = RunRip({"rip", root, "1", "-o", out, "1:3"}, dir);
            EXPECT_EQ(again.status, 3) << again.err;
            EXPECT_TRUE(ReadWholeFile(file) == want);
            EXPECT_EQ(disc.Failed() - beforeResume, bad.size()) << "each listed block once";

            disc.SetBad({});
            const RipResult cleaned = RunRip({"rip", root, "1", "-o", out, "1:3"}, dir);
            EXPECT_EQ(cleaned.status, 0) << cleaned.err;
            EXPECT_TRUE(ReadWholeFile(file) == reference);
            EXPECT_FALSE(std::filesystem::exists(file + ".map"));
            std::cout << "[ figures  ] " << what << (loop ? " (loop device)" : " (image)") << ": "
                      << bad.size() << " bad blocks, " << failed << " failed reads\n";
        }
    }
}
// Run, under a name a test body can call (gtest's Test has its own Run).
ChildResult Child(const std::string& program, const std::vector<std::string>& args) {
    return Run(program, args);
}

// Sectors of file that equal the reference, and whether any other holds
// something but zeros.
// The disc's sectors the copy holds, and whether it claims any it does not:
// a sector its map calls finished, or with no map any sector, that is not
// the disc's.
std::pair<std::uint64_t, bool> Held(const std::string& file, const std::string& reference) {
    const std::string data = std::filesystem::exists(file) ? ReadWholeFile(file) : "";
    const bool mapped = std::filesystem::exists(file + ".map");
    const auto map = mapped ? RescueMap::Parse(ReadWholeFile(file + ".map")) : std::nullopt;
    std::uint64_t held = 0;
    bool untrue = mapped && !map;
    for (std::size_t at = 0; at < data.size(); at += kSector) {
        const std::string s = data.substr(at, kSector);
        if (s == reference.substr(at, kSector))
            ++held;
        else
            untrue |= !map || map->At(at / kSector) == RescueMap::Status::Finished;
    }
    return {held, untrue};
}

// Run after run on one cell, drives better and worse: no run leaves the copy
// holding fewer of the disc's sectors than before. The information file's
// block fails on the second run (the table comes from the BUP, and the map
// then names no disc); GNU ddrescue continues the map through a loop device
// at the cell's offset; a weak drive's blocks read on the third try, which
// --retries 2 reaches, as GNU ddrescue -r2 does.
TEST(ScratchedDisc, LaterRunsKeepWhatEarlierOnesRead) {
    if (::geteuid() != 0 || !std::filesystem::exists("/dev/fuse"))
        GTEST_SKIP() << "a FUSE mount and a loop device need root and /dev/fuse";
    if (std::system("command -v ddrescue >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU ddrescue is not installed";
    TempDir dir;
    FaultyDisc disc(dir);
    if (!disc.Ok())
        GTEST_SKIP() << "velmora-fault-fs could not mount here";
    const auto image = FileLayer::System().OpenImage(kFixtures + "/disc.iso");
    const UdfVolume volume(*image);
    const std::uint64_t start = volume.Find("VTS_01_1.VOB")->offset / kSector;
    const std::uint64_t ifo = volume.Find("VTS_01_0.IFO")->offset / kSector / 16;
    const std::uint64_t b0 = (start + kFirst) / 16, b1 = (start + kLast) / 16;
    const std::string clean = dir / "clean";
    std::filesystem::create_directories(clean);
    ASSERT_EQ(RunRip({"rip", kFixtures + "/disc.iso", "1", "-o", clean, "1:3"}, dir).status, 0);
    const std::string reference = ReadWholeFile(clean + "/video01_01_03.vob");
    const std::string out = dir / "out", file = out + "/video01_01_03.vob";
    std::filesystem::create_directories(out);

    std::set<std::uint64_t> worse = Every(b0 + 4, b0 + 30, 1);
    std::set<std::uint64_t> worseAndIfo = worse;
    worseAndIfo.insert(ifo);
    struct Step {
        const char* what;
        std::string tool; // "rip", "rip --retries 2", "ddrescue -r1", "ddrescue -r2"
        std::set<std::uint64_t> bad, weak; // weak: fail twice, then read
        const char* says;                  // a piece of velmora-rip's messages
    } steps[] = {
        {"a first rip, ten blocks bad", "rip", Every(b0 + 8, b0 + 17, 1), {}, nullptr},
        {"a worse drive, the information file's block bad too",
         "rip",
         worseAndIfo,
         {},
         "nothing proves what the file holds (the title set's information file did not read"},
        {"GNU ddrescue -r1 on a better drive", "ddrescue -r1", {b0 + 10}, {}, nullptr},
        {"the worse drive again", "rip", worse, {}, "resumed from GNU ddrescue's map"},
        // ddrescue's manual marks the files a bad area hit by filling it
        // with text: that text is never called the disc's.
        {"GNU ddrescue -r1 again, then --fill-mode=- with marker text",
         "ddrescue -r1 fill",
         {b0 + 10},
         {},
         nullptr},
        {"the worse drive over the marked copy",
         "rip",
         worse,
         {},
         "resumed from GNU ddrescue's map"},
        {"a weak drive, velmora-rip --retries 2", "rip --retries 2", {}, Every(b0, b1, 1), nullptr},
    };
    std::uint64_t before = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        {
            std::ofstream bad(dir / "bad.new");
            for (std::uint64_t b : step.bad)
                bad << b << "\n";
            for (std::uint64_t b : step.weak)
                bad << b << " 2\n";
        }
        std::filesystem::rename(dir / "bad.new", dir / "bad");
        if (step.tool.starts_with("ddrescue")) {
            const std::string loop =
                Child("losetup",
                      {"-f", "--show", "-r", "-o", std::to_string((start + kFirst) * kSector),
                       "--sizelimit", std::to_string(reference.size()), disc.Image()})
                    .out;
            ASSERT_FALSE(loop.empty());
            const std::string device = loop.substr(0, loop.find('\n'));
            const ChildResult r = Child(
                "ddrescue", {"-q", "-b2048", step.tool.substr(9, 3), device, file, file + ".map"});
            Child("losetup", {"-d", device});
            EXPECT_EQ(r.status, 0) << r.err;
            if (step.tool.ends_with("fill")) {
                WriteWholeFile(dir / "marker", std::string(2048, 'X'));
                const ChildResult f = Child("ddrescue", {"-q", "-b2048", "--fill-mode=-",
                                                         dir / "marker", file, file + ".map"});
                EXPECT_EQ(f.status, 0) << f.err;
                EXPECT_NE(ReadWholeFile(file).find(std::string(2048, 'X')), std::string::npos);
            }
            EXPECT_EQ(ReadWholeFile(file + ".map").find("# velmora-"), std::string::npos);
        } else {
            std::vector<std::string> args = {"rip", disc.Image(), "1", "-o", out, "1:3"};
            if (step.tool == "rip --retries 2")
                args.insert(args.end(), {"--retries", "2"});
            const RipResult r = RunRip(args, dir);
            EXPECT_NE(r.status, 1) << r.err;
            // A drive that fails blocks leaves a partial copy with its map,
            // never a copy called whole.
            if (!step.bad.empty()) {
                EXPECT_EQ(r.status, 3) << r.err;
                EXPECT_TRUE(std::filesystem::exists(file + ".map"));
            }
            if (step.says) {
                EXPECT_NE(r.err.find(step.says), std::string::npos) << r.err;
            }
        }
        const auto [held, untrue] = Held(file, reference);
        EXPECT_FALSE(untrue);
        EXPECT_GE(held, before) << "a sector the copy held is lost";
        std::cout << "[ figures  ] " << step.what << ": " << held << " of "
                  << reference.size() / kSector << " sectors held\n";
        before = held;
    }
    EXPECT_EQ(before, reference.size() / kSector) << "the weak drive's blocks read on retry";
}
#else
TEST(ScratchedDisc, EveryReadableSectorKeptAtAboutOneFailedReadPerBadBlock) {
    GTEST_SKIP() << "velmora-fault-fs was not built (no libfuse3)";
}
#endif

} // namespace
