// velmora-rip's facts of a title set as a script sees them: the JSON
// documents, copying by title and chapter on a fixture disc whose two titles
// share cells, and thumb.

#include "support/rip_cli.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

// The fixture disc's folder; VELMORA_FIXTURE_DIR is a string macro set at build time.
const std::string kDisc = std::string(VELMORA_FIXTURE_DIR) + "/disc";

// Returns bare file names, not paths, as a set, so tests compare folder contents regardless of
// listing order; folders would count as names too.
std::set<std::string> FilesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

TEST(FactsCli, ListJsonHasTheDocumentedShape) {
    TempDir dir;
    const RipResult r = RunRip({"list", kDisc, "1", "--json"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto doc = nlohmann::ordered_json::parse(r.out);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 6u);
    // ordered_json keeps keys in document order, so comparing this vector checks the order of the
    // keys as well as their presence.
    const std::vector<std::string> keys = {"name",    "title_set", "vob",    "cell",
                                           "sectors", "size_mb",   "ranges", "time",
                                           "frames",  "fps",       "angle",  "chapters"};
    for (const auto& cell : doc) {
        std::vector<std::string> got;
        for (const auto& [k, v] : cell.items())
            got.push_back(k);
        EXPECT_EQ(got, keys);
        // Each range is inclusive, so [a, b] counts b - a + 1 sectors; a range [607, 1189] adds
        // 583 to the total checked against "sectors".
        std::uint64_t sectors = 0;
        for (const auto& range : cell["ranges"])
            sectors += range[1].get<std::uint64_t>() - range[0].get<std::uint64_t>() + 1;
        EXPECT_EQ(cell["sectors"], sectors);
        EXPECT_TRUE(cell["frames"].is_number_unsigned());
        EXPECT_EQ(cell["fps"], 25);
        EXPECT_TRUE(cell["angle"].is_null());
    }
    // VOB 2 cell 1: chapter 4 of title 1 and chapter 1 of title 2, which replays it.
    EXPECT_EQ(doc[3]["name"], "video01_02_01");
    EXPECT_EQ(doc[3]["chapters"], nlohmann::ordered_json::parse(
                                      R"([{"title":1,"chapter":4},{"title":2,"chapter":1}])"));

    const RipResult sets = RunRip({"titlesets", kDisc, "--json"}, dir);
    ASSERT_EQ(sets.status, 0);
    // Only keys are looked up here, so plain json, whose key order is not kept, is enough.
    const auto titleSets = nlohmann::json::parse(sets.out);
    ASSERT_EQ(titleSets.size(), 2u);
    EXPECT_EQ(titleSets[1]["file"], "VTS_02_0.IFO");
    EXPECT_EQ(titleSets[1]["title_set"], 2);
    EXPECT_TRUE(titleSets[1]["bytes"].is_number_unsigned());
    // The longest title of each, in the text lines too.
    const RipResult text = RunRip({"titlesets", kDisc}, dir);
    std::istringstream lines(text.out);
    for (const auto& set : titleSets) {
        ASSERT_TRUE(set["longest_title"].is_object()) << set.dump();
        const unsigned title = set["longest_title"]["title"];
        const std::string time = set["longest_title"]["time"];
        EXPECT_GE(title, 1u);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        // The size uses integer division, so 10240 bytes gives "10KB" and 10239 gives "9KB"; four
        // spaces follow the file name, tabs separate the rest.
        EXPECT_EQ(line, set["file"].get<std::string>() + "    " +
                            std::to_string(set["bytes"].get<unsigned>() / 1024) + "KB\t" +
                            std::to_string(title) + "\t" + time);
    }
    // Only the array shape is checked, since what it holds depends on the machine's drives.
    EXPECT_TRUE(nlohmann::json::parse(RunRip({"drives", "--json"}, dir).out).is_array());
}

TEST(FactsCli, WithoutProgrammeChainsCellsAreListedWithoutFacts) {
    TempDir dir;
    SyntheticTitleSet ts(dir / "disc");
    ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 29}});
    ts.WriteParts({30});
    // This title set has no programme chain table, so times, frames, fps and chapters cannot be
    // known for its cells.
    const RipResult r = RunRip({"list", dir / "disc", "1", "--json"}, dir);
    ASSERT_EQ(r.status, 0);
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    for (const auto& cell : doc) {
        EXPECT_TRUE(cell["time"].is_null() && cell["frames"].is_null() && cell["fps"].is_null());
        EXPECT_EQ(cell["chapters"], nlohmann::json::array());
    }
    // Said once, with the reason.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("no programme chain table"), std::string::npos) << r.err;

    // Choosing by title needs the chapter facts the listing lacked, so this fails with status 1
    // rather than copying anything.
    const RipResult title =
        RunRip({"rip", dir / "disc", "1", "-o", dir.path(), "--title", "1"}, dir);
    EXPECT_EQ(title.status, 1);
    EXPECT_NE(title.err.find("not known"), std::string::npos) << title.err;
}

// Title 1 of VTS_01: chapters 1:1, 1:2, 1:3, 2:1+2:2, 2:3. Title 2 replays
// VOB 2: chapters 2:1+2:2, 2:3. VTS_02 holds the disc's title 3.
TEST(FactsCli, RipByTitleAndChapter) {
    // One case: the words after the disc, the exit status, the exact files expected in out, and
    // text stderr must contain. An empty message always passes, since find("") returns 0.
    struct Case {
        const char* args;
        int status;
        std::set<std::string> files;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"1 --title 2", 0, {"video01_02_01.vob", "video01_02_02.vob", "video01_02_03.vob"}, ""},
        {"1 --title 1 --chapter 4", 0, {"video01_02_01.vob", "video01_02_02.vob"}, ""},
        {"1 1:1 --title 1 --chapter 3-4",
         0,
         {"video01_01_01.vob", "video01_01_03.vob", "video01_02_01.vob", "video01_02_02.vob"},
         ""},
        {"2 --title 3 --chapter 2", 0, {"video02_01_02.vob"}, ""},
        {"1 --title 3", 2, {}, "its titles: 1 (5 chapters), 2 (2 chapters)"},
        {"1 --title 1 --chapter 6", 2, {}, "its chapters: 1-5"},
        {"1 --title 1 --chapter 3-2", 2, {}, "usage"},
        {"1 --chapter 2", 2, {}, "needs --title"},
        {"1 --title one", 2, {}, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // A fresh folder per case keeps one case's copies from showing up in the next case's file
        // check.
        TempDir dir;
        std::filesystem::create_directories(dir / "out");
        std::vector<std::string> args = {"rip", kDisc};
        std::istringstream words(c.args);
        for (std::string word; words >> word;)
            args.push_back(word);
        // -o goes last, after the case's words, so options and cell names in a case never need to
        // mention it.
        args.insert(args.end(), {"-o", dir / "out"});
        const RipResult r = RunRip(args, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The whole copies are recorded beside them.
        std::set<std::string> files = c.files;
        // The checksum file appears only when something was copied; refused cases (status 2) must
        // leave out empty.
        if (!files.empty())
            files.insert("velmora.sha256");
        EXPECT_EQ(FilesIn(dir / "out"), files);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(FactsCli, ThumbWritesAPng) {
    TempDir dir;
    const RipResult ok = RunRip({"thumb", kDisc, "1", "1:3", "-o", dir / "cell.png"}, dir);
    ASSERT_EQ(ok.status, 0) << ok.err;
    // The eight-byte PNG signature; "\x1a\n" is spelled out because it is binary.
    EXPECT_EQ(ReadWholeFile(dir / "cell.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Only cell.png beside the two captured output files: no temporary is left over after a
    // successful write.
    EXPECT_EQ(FilesIn(dir.path()), (std::set<std::string>{"cell.png", "stderr.txt", "stdout.txt"}));

    // An unknown cell gives 1; a missing -o or a malformed cell such as 1:x is a usage error, 2.
    EXPECT_EQ(RunRip({"thumb", kDisc, "1", "9:9", "-o", dir / "x.png"}, dir).status, 1);
    EXPECT_EQ(RunRip({"thumb", kDisc, "1", "1:3"}, dir).status, 2);
    EXPECT_EQ(RunRip({"thumb", kDisc, "1", "1:x", "-o", dir / "x.png"}, dir).status, 2);
    // None of the failed runs may leave the output name behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

// The output's name chooses the format; a name that asks for none is a
// wrong use, and nothing is written.
TEST(FactsCli, ThumbWritesTheFormatItsNameAsks) {
    const struct {
        const char* name;
        int status;
        // An empty start marks a refused name, checked by the file's absence instead of its bytes.
        std::string start; // the file's first bytes; empty: no file
    } cases[] = {
        {"cell.png", 0, "\x89PNG\r\n\x1a\n"},
        {"cell.JPG", 0, "\xFF\xD8\xFF"},
        {"cell.jpeg", 0, "\xFF\xD8\xFF"},
        {"cell.gif", 2, ""},
        {"cell", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const RipResult r = RunRip({"thumb", kDisc, "1", "1:3", "-o", dir / c.name}, dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        // The extension is matched without regard to case, as cell.JPG shows; an unknown or
        // missing extension writes nothing.
        if (c.start.empty())
            EXPECT_FALSE(std::filesystem::exists(dir / c.name));
        else
            EXPECT_EQ(ReadWholeFile(dir / c.name).substr(0, c.start.size()), c.start);
    }
}

} // namespace
