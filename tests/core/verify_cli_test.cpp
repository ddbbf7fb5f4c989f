// `velmora-rip verify` as a script sees it, on copies of a synthetic title
// set with interleaved cells and on files made from them.

#include "cli/verify_command.h"
#include "platform/sha256.h"
#include "support/rip_cli.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
// Sector size of the synthetic title set; all offsets in these tests are in its units.
constexpr std::size_t kSector = SyntheticTitleSet::kSector;

// Hex SHA-256 of a string. It is used to rewrite one line of a checksum file so that the record
// matches a changed copy.
std::string ShaOf(const std::string& bytes) {
    Sha256 sha;
    sha.Add(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return sha.HexDigest();
}

// Copies of an interleaved title set, and files made from them.
class VerifyCli : public ::testing::Test {
protected:
    // ts is built from dir, so dir must be declared first. The title set has cell 1 whole at
    // title-set sectors 0-9, then cells 2 and 3 alternating in five-sector pieces (10-14, 15-19,
    // 20-24, 25-29). The IFO records the same pieces. A rip of title 1 then fills out/ with the
    // copies the tests start from.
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
        const RipResult r = RunRip({"rip", dir / "disc", "1", "-o", dir / "out"}, dir);
        // EXPECT rather than ASSERT, so a failed rip shows its stderr and the test body then fails
        // on the missing copies.
        EXPECT_EQ(r.status, 0) << r.err;
    }
    // Reads one of the rip's copies whole.
    std::string Copy(const char* name) const {
        return ReadWholeFile(dir / ("out/" + std::string(name)));
    }
    // Writes bytes under made/ and returns the path. The name chosen gives the VOB and cell the
    // verifier will check against.
    std::string Made(const char* name, const std::string& bytes) const {
        WriteWholeFile(dir / ("made/" + std::string(name)), bytes);
        return dir / ("made/" + std::string(name));
    }
    // Declared before ts because members initialize in declaration order and ts's constructor uses
    // dir.
    TempDir dir;
    SyntheticTitleSet ts;
};

TEST_F(VerifyCli, OneLinePerFileAndTheStatusOfTheWorst) {
    std::string unmarked = Copy("video01_01_02.vob");
    unmarked[0x427] = 0; // the first VOBU no longer belongs to an interleaved unit
    std::string zeroed = Copy("video01_01_01.vob");
    // Zeroes file sectors 3-5 of the cell 1 copy, with nothing recording them as the disc's own.
    std::fill_n(zeroed.begin() + 3 * kSector, 3 * kSector, '\0');
    std::string marked = Copy("video01_01_01.vob");
    // Overwrites sectors 2 and 7 with filler text, so those two sectors hold no MPEG pack.
    for (const std::size_t s : {2, 7})
        std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(s * kSector), kSector, 'B');
    const std::string partial = Made("video08_01_01.vob", Copy("video01_01_01.vob"));
    // The map marks the first 0x2000 bytes as read and the next 0x3000 as not. The expected line
    // counts those as 6 of the file's 10 sectors, giving status 3.
    WriteWholeFile(partial + ".map", "0x0 + 1\n0x0 0x2000 +\n0x2000 0x3000 -\n");
    // A folder of its own with a copy of the rip's checksum file.
    fs::create_directories(dir / "kept");
    fs::copy_file(dir / "out/velmora.sha256", dir / "kept/velmora.sha256");
    std::string bytes = Copy("video01_01_01.vob");
    // One flipped bit, so the copy no longer matches the digest in kept/velmora.sha256 and verify
    // exits 5.
    bytes[5 * kSector + 1000] ^= 1;
    const std::string changed = dir / "kept/video01_01_01.vob";
    WriteWholeFile(changed, bytes);
    // A disc's own zero sectors, in a copy its record proves.
    fs::create_directories(dir / "kept2");
    const std::string recordedZeros = dir / "kept2/video01_01_01.vob";
    {
        std::string z = Copy("video01_01_01.vob");
        std::fill_n(z.begin() + 3 * kSector, 3 * kSector, '\0');
        WriteWholeFile(recordedZeros, z);
        std::string sums = ReadWholeFile(dir / "out/velmora.sha256");
        // Each record line is a 64-character hex digest, two spaces and the name. Replacing the 64
        // characters before the name makes the record prove the zeroed copy, which then verifies
        // as whole, with status 0.
        const std::size_t at = sums.find("  video01_01_01.vob\n");
        ASSERT_NE(at, std::string::npos);
        sums.replace(at - 64, 64, ShaOf(z));
        WriteWholeFile(dir / "kept2/velmora.sha256", sums);
    }
    std::string scrambled = Copy("video01_01_01.vob");
    // Changes one byte in sector 4. The case below expects that sector to be counted as scrambled
    // while the status stays 0.
    scrambled[4 * kSector + 0x14] = '\x91';
    struct Case {
        const char* what;
        std::string file;
        int status;
        // The expected exit status and the text after the file name. A line ending in "." is
        // joined with a space, any other with ": ".
        std::string line; // after "FILE: "
    } cases[] = {
        {"an interleaved cell in pieces", dir / "out/video01_01_03.vob", 0,
         "ok (2 navigation packs); whole, as velmora.sha256 records it"},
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
        {"a copy cut inside its last VOBU",
         Made("video05_01_01.vob", Copy("video01_01_01.vob").substr(0, 7 * kSector)), 4,
         "ends inside the VOBU at file sector 0: 3 sectors of it are missing at the end"},
        {"an interleaved cell cut inside its last piece",
         Made("video06_01_02.vob", Copy("video01_01_02.vob").substr(0, 8 * kSector)), 4,
         "ends inside the VOBU at file sector 5: 2 sectors of it are missing at the end"},
        {"sectors that are all zeros", Made("video02_01_01.vob", zeroed), 4,
         "3 sectors hold no MPEG pack (file sectors 3-5)"},
        {"a rescue tool's marker text", Made("video09_01_01.vob", marked), 4,
         "2 sectors hold no MPEG pack (file sectors 2, 7)"},
        {"a partial copy with its map", partial, 3,
         "partial: 6 of its 10 sectors not yet read, see its map " + partial + ".map"},
        {"changed since it was ripped", changed, 5,
         "changed since it was ripped: its digest no longer matches velmora.sha256"},
        {"recorded whole with zeros of the disc's own", recordedZeros, 0,
         "ok (1 navigation pack); 3 of 10 sectors are all zeros; whole, as velmora.sha256 "
         "records it"},
        {"a scrambled sector", Made("video03_01_01.vob", scrambled), 0,
         "ok (1 navigation pack); 1 of 10 sectors are scrambled: the disc is encrypted and this "
         "copy will not play without its key"},
        {"no program stream", Made("video01_09_09.vob", std::string(4 * kSector, 'x')), 1,
         "holds no MPEG program stream"},
        {"an empty file", Made("video01_09_08.vob", ""), 1, "holds no MPEG program stream"},
        {"a name that gives no cell", Made("cell.vob", Copy("video01_01_01.vob")), 1,
         "the name gives no VOB and cell (videoNN_VOB_CELL.vob)"},
        {"no such file", dir / "none/video01_01_01.vob", 1, "was not found."},
        {"no such file, nor a cell in its name", dir / "none/cell.vob", 1, "was not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is run as a separate command, so its status is that file's alone.
        const RipResult r = RunRip({"verify", c.file}, dir);
        EXPECT_EQ(r.status, c.status);
        const std::string want = c.file + (c.line.ends_with('.') ? " " : ": ") + c.line + "\n";
        EXPECT_EQ(r.out, want);
        // Every outcome, including missing files, goes to stdout; stderr stays empty.
        EXPECT_EQ(r.err, "");
    }
    // Several files: a line each, the worst status.
    const RipResult folder = RunRip({"verify", dir / "out"}, dir);
    EXPECT_EQ(folder.status, 0);
    const std::string recorded = "; whole, as velmora.sha256 records it\n";
    EXPECT_EQ(folder.out, dir / "out/video01_01_01.vob: ok (1 navigation pack)" + recorded +
                              dir / "out/video01_01_02.vob: ok (2 navigation packs)" + recorded +
                              dir / "out/video01_01_03.vob: ok (2 navigation packs)" + recorded);
    // The checksum file is GNU sha256sum's own.
    if (std::system("command -v sha256sum >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(
                      ("cd '" + dir / "out" + "' && sha256sum --quiet -c velmora.sha256").c_str()),
                  0);
        EXPECT_NE(std::system(("cd '" + dir / "kept" +
                               "' && sha256sum --quiet -c velmora.sha256 "
                               ">/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    // An ok folder plus a mismatch gives 4. A mismatch plus an unreadable name gives 1, so 1 ranks
    // worse than 4 and the combined status is not the numeric maximum.
    EXPECT_EQ(RunRip({"verify", dir / "out", dir / "made/video01_01_03.vob"}, dir).status, 4);
    EXPECT_EQ(RunRip({"verify", dir / "made/video01_01_03.vob", dir / "made/cell.vob"}, dir).status,
              1);
    // A folder with no video*.vob file is reported on stdout with status 1.
    const RipResult empty = RunRip({"verify", dir / "disc"}, dir);
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.out, dir / "disc: no video*.vob file in it\n");
    // No file, or the --all option, gives status 2.
    EXPECT_EQ(RunRip({"verify"}, dir).status, 2);
    EXPECT_EQ(RunRip({"verify", "--all", dir / "out"}, dir).status, 2);
}

// A file large enough to take a while shows how far its check is, on a
// terminal only, on one line that the verdict's line then follows cleanly.
TEST_F(VerifyCli, LargeFileShowsProgressOnATerminal) {
    const std::string big = Made("video07_01_01.vob", Copy("video01_01_01.vob"));
    // 256 << 20 bytes is 131072 sectors of 2048. The copied 10 sectors remain, so sectors
    // 10-131071, 131062 in all, are zeros.
    fs::resize_file(big, 256 << 20); // the rest all zeros, as unread sectors are
    const std::string verdict =
        big + ": 131062 sectors hold no MPEG pack (file sectors 10-131071)\n";
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "a terminal" : "no terminal");
        std::ostringstream out, err;
        // Calls the command's function directly so that the terminal flag can be set. The verdict
        // and status must be the same either way.
        EXPECT_EQ(RunVerify({big}, false, out, err, terminal), 4);
        EXPECT_EQ(out.str(), verdict);
        if (!terminal) {
            EXPECT_EQ(err.str(), "");
            continue;
        }
        // Progress goes to stderr as lines rewritten with "\r". The final "\033[K" erases that
        // line so the verdict on stdout starts on a clean line.
        EXPECT_NE(err.str().find("\r" + big + ": 50% checked"), std::string::npos);
        EXPECT_TRUE(err.str().ends_with("\r" + big + ": 100% checked\r\033[K"));
    }
}

// ordered_json keeps key order, so dump() checks the exact key sequence as well as the values. The
// two objects follow the argument order.
TEST_F(VerifyCli, JsonHasTheDocumentedShape) {
    const std::string renamed = Made("video01_01_03.vob", Copy("video01_01_01.vob"));
    const RipResult r = RunRip({"verify", "--json", dir / "out/video01_01_03.vob", renamed}, dir);
    EXPECT_EQ(r.status, 4);
    const auto doc = nlohmann::ordered_json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0].dump(), R"({"file":")" + dir / "out/video01_01_03.vob" +
                                 R"(","vob":1,"cell":3,"status":"ok","sectors":10,)"
                                 R"("navigation_packs":2,"scrambled":0,"zero_sectors":0,)"
                                 R"("no_pack_sectors":0,"missing_sectors":null,)"
                                 R"("recorded_whole":true,"problems":[],"error":null})");
    // The renamed copy is named as cell 3 but its packs say cell 1, so its status is "mismatch"
    // with that one problem.
    EXPECT_EQ(doc[1]["status"], "mismatch");
    EXPECT_EQ(doc[1]["problems"].dump(),
              R"(["navigation packs name VOB 1 cell 1 at title-set sectors 0-9"])");
}

} // namespace
