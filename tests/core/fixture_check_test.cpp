// velmora-rip's checks against the navigation packs on the real fixture
// discs with their tables or sectors tampered with, `verify` on copies of
// them, and every navigation pack on them read as libdvdread reads it.

#include "oracle_client.h"
#include "rip/nav_pack.h"
#include "support/rip_cli.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSector = SyntheticTitleSet::kSector;

std::span<const std::byte> Bytes(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

std::uint32_t Be32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

void PutBe32(std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A fixture disc copied for tampering, with its title set 1's cell table at
// hand: row i holds cell 1:(i+1) of VOB 1 for the first three rows.
class FixtureCopy {
public:
    explicit FixtureCopy(const TempDir& dir) : m_root(dir / "disc") {
        fs::copy(std::string(VELMORA_FIXTURE_DIR) + "/disc", m_root, fs::copy_options::recursive);
        m_ifo = ReadWholeFile(IfoPath());
        m_table = std::size_t{Be32(m_ifo, 0xE0)} * kSector;
    }
    const std::string& root() const { return m_root; }
    std::uint32_t Start(int row) const { return Be32(m_ifo, RowAt(row) + 4); }
    std::uint32_t Last(int row) const { return Be32(m_ifo, RowAt(row) + 8); }
    void SetRange(int row, std::uint32_t start, std::uint32_t last) {
        PutBe32(m_ifo, RowAt(row) + 4, start);
        PutBe32(m_ifo, RowAt(row) + 8, last);
        WriteWholeFile(IfoPath(), m_ifo);
    }
    std::string VobPath() const { return m_root + "/VIDEO_TS/VTS_01_1.VOB"; }

private:
    std::string IfoPath() const { return m_root + "/VIDEO_TS/VTS_01_0.IFO"; }
    std::size_t RowAt(int row) const { return m_table + 8 + 12 * static_cast<std::size_t>(row); }

    std::string m_root;
    std::string m_ifo;
    std::size_t m_table = 0;
};

std::string Range(std::uint32_t first, std::uint32_t last) {
    return std::to_string(first) + "-" + std::to_string(last);
}

TEST(CheckCli, RowsExchangedNameBothCells) {
    TempDir dir;
    FixtureCopy disc(dir);
    const std::uint32_t s2 = disc.Start(1), l2 = disc.Last(1), s3 = disc.Start(2),
                        l3 = disc.Last(2);
    disc.SetRange(1, s3, l3);
    disc.SetRange(2, s2, l2);
    fs::create_directories(dir / "out");
    const RipResult r = RunRip({"rip", disc.root(), "1", "-o", dir / "out"}, dir);
    EXPECT_EQ(r.status, 4) << r.err;
    // Each in plain words first, then what the packs say.
    EXPECT_EQ(r.err,
              "velmora-rip: video01_01_02.vob holds cell 1:3 of the disc where cell 1:2 should "
              "be: the disc's cell table is damaged\n"
              "velmora-rip: video01_01_02.vob: navigation packs name VOB 1 cell 3 at title-set "
              "sectors " +
                  Range(s3, l3) +
                  "\nvelmora-rip: video01_01_03.vob holds cell 1:2 of the disc where cell 1:3 "
                  "should be: the disc's cell table is damaged"
                  "\nvelmora-rip: video01_01_03.vob: navigation packs name VOB 1 cell 2 at "
                  "title-set sectors " +
                  Range(s2, l2) + "\nvelmora-rip: the report of this rip is in " +
                  dir / "out/velmora-report.txt\n");
    // Both are still written, with the sectors the table named.
    const std::string vob = ReadWholeFile(disc.VobPath());
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") ==
                vob.substr(s3 * kSector, (l3 - s3 + 1) * kSector));
}

TEST(CheckCli, RowShiftedIntoAVobuIsNamed) {
    TempDir dir;
    FixtureCopy disc(dir);
    const std::uint32_t s2 = disc.Start(1) + 5;
    disc.SetRange(1, s2, disc.Last(1) + 5);
    fs::create_directories(dir / "out");
    const RipResult r = RunRip({"rip", disc.root(), "1", "1:2", "-o", dir / "out"}, dir);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("velmora-rip: video01_01_02.vob: starts inside a VOBU at title-set "
                         "sector " +
                         std::to_string(s2) + "; navigation packs name VOB 1 cell 3"),
              std::string::npos)
        << r.err;
}

TEST(CheckCli, ScrambledCellWarnsForItselfOnlyAndCopiesExactly) {
    TempDir dir;
    FixtureCopy disc(dir);
    const std::uint32_t first = disc.Start(1), last = disc.Last(1);
    std::string vob = ReadWholeFile(disc.VobPath());
    // The scrambling bits of every video PES packet in cell 1:2.
    std::size_t scrambled = 0;
    for (std::uint32_t s = first; s <= last; ++s) {
        char* p = vob.data() + std::size_t{s} * kSector;
        if (p[3] == '\xBA' && p[0x11] == '\xE0') {
            p[0x14] = static_cast<char>(p[0x14] | 0x10);
            ++scrambled;
        }
    }
    ASSERT_GT(scrambled, 0u);
    WriteWholeFile(disc.VobPath(), vob);
    fs::create_directories(dir / "out");
    const RipResult r = RunRip({"rip", disc.root(), "1", "-o", dir / "out"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmora-rip: warning: video01_01_02.vob: " + std::to_string(scrambled) +
                         " of " + std::to_string(last - first + 1) +
                         " sectors are scrambled: the disc is encrypted and this copy will not "
                         "play without its key\nvelmora-rip: the report of this rip is in " +
                         dir / "out/velmora-report.txt\n");
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") ==
                vob.substr(std::size_t{first} * kSector, (last - first + 1) * kSector));
}

TEST(CheckCli, VerifyPassesRealCopiesAndCatchesARenamedOne) {
    TempDir dir;
    std::vector<std::string> dirs = {"verify"};
    for (const char* tree : {"disc", "split", "facts"}) {
        for (const char* number : {"1", "2"}) {
            const std::string out = dir / (std::string(tree) + number);
            fs::create_directories(out);
            const RipResult rip = RunRip(
                {"rip", std::string(VELMORA_FIXTURE_DIR) + "/" + tree, number, "-o", out}, dir);
            ASSERT_EQ(rip.status, 0) << rip.err;
            dirs.push_back(out);
        }
    }
    const RipResult all = RunRip(dirs, dir);
    EXPECT_EQ(all.status, 0) << all.out;
    std::size_t oks = 0, files = 0;
    for (std::size_t at = 0; (at = all.out.find(".vob: ok (", at)) != std::string::npos; ++at)
        ++oks;
    for (const auto& d : {"disc1", "disc2", "split1", "split2", "facts1", "facts2"})
        for (const auto& e : fs::directory_iterator(dir / d))
            files += e.path().extension() == ".vob";
    EXPECT_EQ(oks, files) << all.out;

    // A good cell saved under another cell's name.
    fs::create_directories(dir / "renamed");
    fs::copy_file(dir / "disc1/video01_01_02.vob", dir / "renamed/video01_01_03.vob");
    const RipResult renamed = RunRip({"verify", dir / "renamed"}, dir);
    EXPECT_EQ(renamed.status, 4);
    EXPECT_EQ(renamed.out.rfind(dir / "renamed/video01_01_03.vob: navigation packs name VOB 1 "
                                      "cell 2 at title-set sectors ",
                                0),
              0u)
        << renamed.out;
}

TEST(NavPack, FixtureDiscsReadAsLibdvdreadReadsThem) {
    for (const char* tree : {"disc", "split", "facts"}) {
        for (int number : {1, 2}) {
            SCOPED_TRACE(std::string(tree) + " title set " + std::to_string(number));
            const std::string root = std::string(VELMORA_FIXTURE_DIR) + "/" + tree;
            std::string vobs;
            for (int k = 1;; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "/VIDEO_TS/VTS_%02d_%d.VOB", number, k);
                if (!std::filesystem::exists(root + name))
                    break;
                vobs += ReadWholeFile(root + name);
            }
            std::vector<oracle::NavPack> ours;
            for (std::size_t s = 0; s * kSector < vobs.size(); ++s)
                if (const auto nav = NavPack::Read(Bytes(vobs).subspan(s * kSector, kSector)))
                    ours.push_back({static_cast<std::uint32_t>(s), nav->lbn, nav->vobuEnd,
                                    nav->vobId, nav->cellId, nav->seamless});
            EXPECT_FALSE(ours.empty());
            EXPECT_TRUE(ours == oracle::Client().NavPacks(root, number));
        }
    }
}

} // namespace
