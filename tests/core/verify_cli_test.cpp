// velmora-rip's checks against the navigation packs as a script sees them:
// the fixture discs with their tables or sectors tampered with, and
// `verify` on copies of synthetic and real title sets.

#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kSector = SyntheticTitleSet::kSector;

struct Result {
    int status;
    std::string out, err;
};

Result Rip(const std::string& args, const TempDir& dir) {
    const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
    const int raw =
        std::system((std::string(VELMORA_RIP) + " " + args + " >" + out + " 2>" + err).c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(out), ReadWholeFile(err)};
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
    const Result r = Rip("rip " + disc.root() + " 1 -o " + dir / "out", dir);
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_EQ(r.err,
              "velmora-rip: video01_01_02.vob: navigation packs name VOB 1 cell 3 at title-set "
              "sectors " +
                  Range(s3, l3) +
                  "\nvelmora-rip: video01_01_03.vob: navigation packs name VOB 1 cell 2 at "
                  "title-set sectors " +
                  Range(s2, l2) + "\n");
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
    const Result r = Rip("rip " + disc.root() + " 1 1:2 -o " + dir / "out", dir);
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
    const Result r = Rip("rip " + disc.root() + " 1 -o " + dir / "out", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "velmora-rip: warning: video01_01_02.vob: " + std::to_string(scrambled) +
                         " of " + std::to_string(last - first + 1) +
                         " sectors are scrambled: the disc is encrypted and this copy will not "
                         "play without its key\n");
    EXPECT_TRUE(ReadWholeFile(dir / "out/video01_01_02.vob") ==
                vob.substr(std::size_t{first} * kSector, (last - first + 1) * kSector));
}

TEST(CheckCli, VerifyPassesRealCopiesAndCatchesARenamedOne) {
    TempDir dir;
    std::string dirs;
    for (const char* tree : {"disc", "split", "facts"}) {
        for (const char* number : {"1", "2"}) {
            const std::string out = dir / (std::string(tree) + number);
            fs::create_directories(out);
            const Result rip = Rip("rip " + std::string(VELMORA_FIXTURE_DIR) + "/" + tree + " " +
                                       number + " -o " + out,
                                   dir);
            ASSERT_EQ(rip.status, 0) << rip.err;
            dirs += " " + out;
        }
    }
    const Result all = Rip("verify" + dirs, dir);
    EXPECT_EQ(all.status, 0) << all.out;
    std::size_t oks = 0, files = 0;
    for (std::size_t at = 0; (at = all.out.find(".vob: ok (", at)) != std::string::npos; ++at)
        ++oks;
    for (const auto& d : {"disc1", "disc2", "split1", "split2", "facts1", "facts2"})
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / d))
            ++files;
    EXPECT_EQ(oks, files) << all.out;

    // A good cell saved under another cell's name.
    fs::create_directories(dir / "renamed");
    fs::copy_file(dir / "disc1/video01_01_02.vob", dir / "renamed/video01_01_03.vob");
    const Result renamed = Rip("verify " + dir / "renamed", dir);
    EXPECT_EQ(renamed.status, 4);
    EXPECT_EQ(renamed.out.rfind(dir / "renamed/video01_01_03.vob: navigation packs name VOB 1 "
                                      "cell 2 at title-set sectors ",
                                0),
              0u)
        << renamed.out;
}

// Copies of an interleaved title set, and files made from them.
class VerifyCli : public ::testing::Test {
protected:
    VerifyCli() : ts(dir / "disc") {
        ts.SetVobus({{0, 9, 1, 1, 0, std::nullopt},
                     {10, 14, 1, 2, 0x6000, std::nullopt},
                     {15, 19, 1, 3, 0x6000, std::nullopt},
                     {20, 24, 1, 2, 0x5000, std::nullopt},
                     {25, 29, 1, 3, 0x5000, std::nullopt}});
        ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 14}, {1, 3, 15, 19}, {1, 2, 20, 24}, {1, 3, 25, 29}});
        ts.WriteParts({30});
        fs::create_directories(dir / "out");
        fs::create_directories(dir / "made");
        const Result r = Rip("rip " + dir / "disc" + " 1 -o " + dir / "out", dir);
        EXPECT_EQ(r.status, 0) << r.err;
    }
    std::string Copy(const char* name) const {
        return ReadWholeFile(dir / ("out/" + std::string(name)));
    }
    std::string Made(const char* name, const std::string& bytes) const {
        WriteWholeFile(dir / ("made/" + std::string(name)), bytes);
        return dir / ("made/" + std::string(name));
    }
    TempDir dir;
    SyntheticTitleSet ts;
};

TEST_F(VerifyCli, OneLinePerFileAndTheStatusOfTheWorst) {
    std::string unmarked = Copy("video01_01_02.vob");
    unmarked[0x427] = 0; // the first VOBU no longer belongs to an interleaved unit
    std::string zeroed = Copy("video01_01_01.vob");
    std::fill_n(zeroed.begin() + 3 * kSector, 3 * kSector, '\0');
    std::string scrambled = Copy("video01_01_01.vob");
    scrambled[4 * kSector + 0x14] = '\x91';
    struct Case {
        const char* what;
        std::string file;
        int status;
        std::string line; // after "FILE: "
    } cases[] = {
        {"an interleaved cell in pieces", dir / "out/video01_01_03.vob", 0,
         "ok (2 navigation packs)"},
        {"a cell saved under another cell's name",
         Made("video01_01_03.vob", Copy("video01_01_01.vob")), 4,
         "navigation packs name VOB 1 cell 1 at title-set sectors 0-9"},
        {"pieces whose packs do not say they are interleaved", Made("video01_01_02.vob", unmarked),
         4, "the navigation pack at file sector 5 names title-set sector 20, not 15"},
        {"a copy that starts inside a VOBU",
         Made("video01_02_01.vob", Copy("video01_01_01.vob").substr(kSector)), 4,
         "starts inside a VOBU; holds no navigation pack"},
        {"a copy that ends in a partial sector",
         Made("video04_01_01.vob", Copy("video01_01_01.vob") + "tail"), 4,
         "ends with 4 bytes of a partial sector"},
        {"sectors that are all zeros", Made("video02_01_01.vob", zeroed), 0,
         "ok (1 navigation pack); 3 of 10 sectors are all zeros"},
        {"a scrambled sector", Made("video03_01_01.vob", scrambled), 0,
         "ok (1 navigation pack); 1 of 10 sectors are scrambled: the disc is encrypted and this "
         "copy will not play without its key"},
        {"no program stream", Made("video01_09_09.vob", std::string(4 * kSector, 'x')), 1,
         "holds no MPEG program stream"},
        {"an empty file", Made("video01_09_08.vob", ""), 1, "holds no MPEG program stream"},
        {"a name that gives no cell", Made("cell.vob", Copy("video01_01_01.vob")), 1,
         "the name gives no VOB and cell (videoNN_VOB_CELL.vob)"},
        {"no such file", dir / "none/video01_01_01.vob", 1, "was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = Rip("verify " + c.file, dir);
        EXPECT_EQ(r.status, c.status);
        const std::string want = c.file + (c.line.ends_with('.') ? " " : ": ") + c.line + "\n";
        EXPECT_EQ(r.out, want);
        EXPECT_EQ(r.err, "");
    }
    // Several files: a line each, the worst status.
    const Result folder = Rip("verify " + dir / "out", dir);
    EXPECT_EQ(folder.status, 0);
    EXPECT_EQ(folder.out, dir / "out/video01_01_01.vob: ok (1 navigation pack)\n" +
                              dir / "out/video01_01_02.vob: ok (2 navigation packs)\n" +
                              dir / "out/video01_01_03.vob: ok (2 navigation packs)\n");
    EXPECT_EQ(Rip("verify " + dir / "out " + dir / "made/video01_01_03.vob", dir).status, 4);
    EXPECT_EQ(Rip("verify " + dir / "made/video01_01_03.vob " + dir / "made/cell.vob", dir).status,
              1);
    const Result empty = Rip("verify " + dir / "disc", dir);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, dir / "disc: no video*.vob file in it\n");
    EXPECT_EQ(Rip("verify", dir).status, 2);
    EXPECT_EQ(Rip("verify --all " + dir / "out", dir).status, 2);
}

TEST_F(VerifyCli, JsonHasTheDocumentedShape) {
    const std::string renamed = Made("video01_01_03.vob", Copy("video01_01_01.vob"));
    const Result r = Rip("verify --json " + dir / "out/video01_01_03.vob " + renamed, dir);
    EXPECT_EQ(r.status, 4);
    const auto doc = nlohmann::ordered_json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0].dump(), R"({"file":")" + dir / "out/video01_01_03.vob" +
                                 R"(","vob":1,"cell":3,"status":"ok","sectors":10,)"
                                 R"("navigation_packs":2,"scrambled":0,"zero_sectors":0,)"
                                 R"("problems":[],"error":null})");
    EXPECT_EQ(doc[1]["status"], "mismatch");
    EXPECT_EQ(doc[1]["problems"].dump(),
              R"(["navigation packs name VOB 1 cell 1 at title-set sectors 0-9"])");
}

} // namespace
