// The copy inside the kernel where a file system shares extents: velmora-rip
// on an XFS loop mount (reflink on, as mkfs.xfs makes it). A cell whose
// sectors sit on the file system's blocks takes no new space; one that
// starts on an odd sector cannot share a block and is copied; both, and a
// cell read from an image, hold exactly the disc's bytes.

#include "child_process.h"
#include "support/rip_cli.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kMib = 1 << 20;

// An XFS file system on a loop mount in dir, for as long as the object
// lives; why says what kept it from being made.
class XfsLoopMount {
public:
    explicit XfsLoopMount(const TempDir& dir) : m_image(dir / "xfs.img"), m_path(dir / "xfs") {
        std::filesystem::create_directories(m_path);
        WriteWholeFile(m_image, {});
        std::filesystem::resize_file(m_image, 400 * kMib); // sparse; XFS takes 300 MiB at least
        if (::geteuid() != 0) {
            m_why = "a loop mount needs root";
            return;
        }
        if (const ChildResult r = RunQuietly("mkfs.xfs", {"-q", "-f", m_image}); r.status != 0) {
            m_why = "mkfs.xfs failed or is missing (xfsprogs): " + r.err;
            return;
        }
        if (const ChildResult r = RunQuietly("mount", {"-o", "loop", m_image, m_path});
            r.status != 0) {
            m_why = "mount -o loop is not allowed here: " + r.err;
            return;
        }
        m_mounted = true;
    }
    ~XfsLoopMount() {
        if (m_mounted)
            RunQuietly("umount", {m_path});
    }
    XfsLoopMount(const XfsLoopMount&) = delete;
    XfsLoopMount& operator=(const XfsLoopMount&) = delete;

    const std::string& Why() const { return m_why; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Free bytes, once what was written has reached the file system.
    std::uint64_t Free() const {
        ::sync();
        struct statvfs st {};
        ::statvfs(m_path.c_str(), &st);
        return std::uint64_t{st.f_bfree} * st.f_frsize;
    }

private:
    static ChildResult RunQuietly(const std::string& program,
                                  const std::vector<std::string>& args) {
        try {
            return RunChild(program, args);
        } catch (const ChildError& e) {
            return {-1, {}, e.what()};
        }
    }

    std::string m_image, m_path, m_why;
    bool m_mounted = false;
};

TEST(CopyPath, OnXfsCellsOnTheBlockShareTheirExtentsAndEveryCellIsExact) {
    TempDir dir;
    const XfsLoopMount xfs(dir);
    if (!xfs.Why().empty())
        GTEST_SKIP() << "skipped: " << xfs.Why();

    // 8 MiB cells; the second part starts on an even sector, so on a block.
    SyntheticTitleSet disc(xfs / "disc");
    disc.WriteIfo({{1, 1, 0, 4095},
                   {1, 2, 4097, 8191},
                   {1, 3, 8192, 12287},
                   {1, 4, 12288, 14335},
                   {1, 4, 16384, 18431},
                   {1, 5, 14336, 16383}});
    disc.WriteParts({10240, 10240});
    struct Case {
        const char* what;
        const char* cell;
        const char* file;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        bool shares;
    } cases[] = {
        {"a cell on the file system's block", "1:1", "video01_01_01.vob", {{0, 4095}}, true},
        {"a cell that starts on an odd sector", "1:2", "video01_01_02.vob", {{4097, 8191}}, false},
        {"a cell across the two parts", "1:3", "video01_01_03.vob", {{8192, 12287}}, true},
        {"a cell of two ranges",
         "1:4",
         "video01_01_04.vob",
         {{12288, 14335}, {16384, 18431}},
         true},
    };
    const std::string out = xfs / "out";
    std::filesystem::create_directories(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = xfs.Free();
        const RipResult r = RunRip({"rip", disc.root(), "1", "-o", out, c.cell}, dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::uint64_t used = before - std::min(before, xfs.Free());
        std::string want;
        for (const auto& [first, last] : c.ranges)
            want += disc.Expected(first, last);
        EXPECT_TRUE(ReadWholeFile(std::filesystem::path(out) / c.file) == want) << c.file;
        if (c.shares)
            EXPECT_LT(used, 2 * kMib) << "new space for 8 MiB shared";
        else
            EXPECT_GE(used, 6 * kMib) << "new space for 8 MiB copied";
        std::cout << "[ figures  ] " << c.what << ": " << used / 1024 << " KiB new space\n";
    }

    // The same title set as an image on the same file system: its files sit
    // in the image wherever its maker put them, and copy exactly.
    const std::string iso = xfs / "disc.iso";
    const ChildResult made = RunChild("genisoimage", {"-quiet", "-udf", "-o", iso, disc.root()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string fromImage = xfs / "from-image";
    std::filesystem::create_directories(fromImage);
    const RipResult r = RunRip({"rip", iso, "1", "-o", fromImage}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        if (e.path().extension() != ".vob")
            continue; // the record of the copies, the same digests either way
        EXPECT_TRUE(ReadWholeFile(fromImage + "/" + e.path().filename().string()) ==
                    ReadWholeFile(e.path()))
            << e.path().filename();
        ++files;
    }
    EXPECT_EQ(files, 4u);
}

} // namespace
