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
#else
TEST(ScratchedDisc, EveryReadableSectorKeptAtAboutOneFailedReadPerBadBlock) {
    GTEST_SKIP() << "velmora-fault-fs was not built (no libfuse3)";
}
#endif

} // namespace
