// velmora-rip against libdvdread on every fixture tree and title set, as a
// user runs it: `list` must show the oracle's cell address table grouped by
// (VOB id, cell id); every file `rip` writes must equal the oracle's sectors
// of that entry's ranges, and nothing else may appear; `list` and
// `list --json` must give the oracle's playing time, angle and chapters.

#include "child_process.h"
#include "oracle_client.h"
#include "support/temp_dir.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace {

struct TitleSetCase {
    const char* tree; // under the fixture folder
    int number;
    std::string argument; // the title set as given on the command line
};

std::ostream& operator<<(std::ostream& os, const TitleSetCase& c) {
    return os << c.tree << " title set " << c.number << " (" << c.argument << ")";
}

std::string TwoDigits(unsigned n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u", n);
    return text;
}

std::string Ranges(const oracle::Cell& cell) {
    std::string text;
    for (const oracle::Range& r : cell.ranges)
        text += (text.empty() ? "" : ",") + std::to_string(r.start) + "-" + std::to_string(r.last);
    return text;
}

// The first design's display size: end - start summed, in whole MB.
std::string SizeColumn(const oracle::Cell& cell) {
    std::uint64_t sectors = 0;
    for (const oracle::Range& r : cell.ranges)
        sectors += r.last - r.start;
    return std::to_string(sectors / 512) + "M";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// The time column from frames: 29.97 frames a second count 1001/30 ms each.
std::string TimeText(std::uint64_t frames, const std::string& fps) {
    const std::uint64_t rate = fps == "29.97" ? 30 : 25;
    const std::uint64_t rest = frames % rate;
    const std::uint64_t ms = frames / rate * 1000 + (rate == 30 ? rest * 1001 / 30 : rest * 40);
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu.%03llu",
                  static_cast<unsigned long long>(ms / 3600000),
                  static_cast<unsigned long long>(ms / 60000 % 60),
                  static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string ChapterText(const std::vector<oracle::Chapter>& chapters) {
    std::string text;
    for (const oracle::Chapter& c : chapters)
        text +=
            (text.empty() ? "" : " ") + std::to_string(c.title) + "." + std::to_string(c.chapter);
    return text;
}

class CliAgainstOracle : public ::testing::TestWithParam<TitleSetCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(root)) << "fixtures not built: " << root;
    }

    // velmora-rip's stdout; a failure to run it fails the test.
    std::string Rip(const std::vector<std::string>& args) const {
        const ChildResult r = RunChild(VELMORA_RIP, args);
        EXPECT_EQ(r.status, 0) << "velmora-rip exited with " << r.status << ":\n" << r.err;
        return r.out;
    }

    std::string Name(const oracle::Cell& cell) const {
        return "video" + TwoDigits(static_cast<unsigned>(GetParam().number)) + "_" +
               TwoDigits(cell.vob) + "_" + TwoDigits(cell.cell);
    }

    const oracle::Client libdvdread;
    const std::string root = std::string(VELMORA_FIXTURE_DIR) + "/" + GetParam().tree;
};

TEST_P(CliAgainstOracle, ListShowsTheCellTable) {
    const auto cells = oracle::GroupByCell(libdvdread.Cells(root, GetParam().number));
    ASSERT_FALSE(cells.empty());
    std::string expected;
    for (const oracle::Cell& c : cells)
        expected += Name(c) + "\t" + std::to_string(c.vob) + "\t" + std::to_string(c.cell) + "\t" +
                    SizeColumn(c) + "\t" + Ranges(c) + "\n";

    // The first five columns are the table's; FactsMatch checks the rest.
    std::string got;
    for (const std::string& line : Split(Rip({"list", root, GetParam().argument}), '\n')) {
        if (line.empty())
            continue;
        const std::vector<std::string> cols = Split(line, '\t');
        for (std::size_t i = 0; i < 5 && i < cols.size(); ++i)
            got += cols[i] + (i < 4 ? "\t" : "");
        got += "\n";
    }
    EXPECT_EQ(got, expected);
}

TEST_P(CliAgainstOracle, RipCopiesTheOraclesSectors) {
    const auto cells = oracle::GroupByCell(libdvdread.Cells(root, GetParam().number));
    ASSERT_FALSE(cells.empty());
    TempDir dir;
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    Rip({"rip", root, GetParam().argument, "-o", out});

    std::set<std::string> expectedFiles;
    for (const oracle::Cell& c : cells) {
        const std::string file = Name(c) + ".vob";
        SCOPED_TRACE(file + " of sectors " + Ranges(c));
        expectedFiles.insert(file);
        const std::string want = libdvdread.Read(root, GetParam().number, c.ranges);
        const std::string path = dir / ("out/" + file);
        ASSERT_TRUE(std::filesystem::exists(path)) << "not written";
        const std::string got = ReadWholeFile(path);
        EXPECT_EQ(got.size(), want.size());
        // Not EXPECT_EQ on the bytes: megabytes of difference help nobody.
        EXPECT_TRUE(got == want) << "differs from the oracle's sectors";
    }
    // Beside the copies, their record, which GNU sha256sum checks as it stands.
    expectedFiles.insert("velmora.sha256");
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(out))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, expectedFiles);
    if (std::system("command -v sha256sum >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("cd '" + out + "' && sha256sum --quiet -c velmora.sha256").c_str()),
                  0);
    }
}

TEST_P(CliAgainstOracle, FactsMatch) {
    std::map<std::pair<unsigned, unsigned>, oracle::CellFacts> expected;
    for (oracle::CellFacts& f : libdvdread.Facts(root, GetParam().number))
        expected[{f.vob, f.cell}] = std::move(f);

    // list --json: frames, fps, angle and chapters; null and none where no
    // programme chain plays the cell.
    const auto doc = nlohmann::json::parse(Rip({"list", root, GetParam().argument, "--json"}));
    ASSERT_TRUE(doc.is_array());
    std::set<std::pair<unsigned, unsigned>> seen;
    for (const auto& c : doc) {
        const std::pair key{c.at("vob").get<unsigned>(), c.at("cell").get<unsigned>()};
        SCOPED_TRACE(c.at("name").get<std::string>());
        std::vector<oracle::Chapter> chapters;
        for (const auto& p : c.at("chapters"))
            chapters.push_back({p.at("title").get<unsigned>(), p.at("chapter").get<unsigned>()});
        const auto it = expected.find(key);
        if (it == expected.end()) {
            EXPECT_TRUE(c.at("frames").is_null()) << "no chain plays it, yet it has a time";
            EXPECT_TRUE(chapters.empty()) << "no chain plays it, yet it has chapters";
            continue;
        }
        seen.insert(key);
        const oracle::CellFacts& f = it->second;
        EXPECT_EQ(c.at("frames"), f.frames);
        EXPECT_EQ(c.at("fps").dump(), f.fps);
        EXPECT_EQ(c.at("angle").is_null() ? 0 : c.at("angle").get<unsigned>(), f.angle);
        EXPECT_EQ(chapters, f.chapters);
    }
    for (const auto& [key, f] : expected)
        EXPECT_TRUE(seen.count(key)) << "cell " << key.first << ":" << key.second
                                     << " is played by a chain but missing from the list";

    // list: the time (to the millisecond) and chapters as its last two columns.
    for (const std::string& line : Split(Rip({"list", root, GetParam().argument}), '\n')) {
        if (line.empty())
            continue;
        SCOPED_TRACE(line);
        const std::vector<std::string> cols = Split(line, '\t');
        ASSERT_EQ(cols.size(), 7u);
        const auto it = expected.find({std::stoul(cols[1]), std::stoul(cols[2])});
        if (it == expected.end()) {
            EXPECT_EQ(cols[5], "");
            EXPECT_EQ(cols[6], "");
        } else {
            EXPECT_EQ(cols[5], TimeText(it->second.frames, it->second.fps));
            EXPECT_EQ(cols[6], ChapterText(it->second.chapters));
        }
    }
}

// The client hands paths over as they are and passes the oracle's complaint on.
TEST(OracleClient, TakesAnyPathAndReportsTheOraclesError) {
    const std::string disc = std::string(VELMORA_FIXTURE_DIR) + "/disc";
    ASSERT_TRUE(std::filesystem::exists(disc)) << "fixtures not built: " << disc;
    TempDir dir;
    const std::string odd = dir / "it's a \"disc\"; $(false) *";
    std::filesystem::create_directory_symlink(disc, odd);
    const oracle::Client libdvdread;
    const auto rows = libdvdread.Cells(disc, 1);
    const auto viaOdd = libdvdread.Cells(odd, 1);
    ASSERT_EQ(viaOdd.size(), rows.size());
    EXPECT_EQ(libdvdread.Read(odd, 1, rows.front().sectors),
              libdvdread.Read(disc, 1, rows.front().sectors));

    try {
        libdvdread.Cells(dir / "no disc here", 1);
        ADD_FAILURE() << "no error for a missing disc";
    } catch (const oracle::Error& e) {
        EXPECT_NE(std::string(e.what()).find("velmora-oracle: cannot open DVD at"),
                  std::string::npos)
            << e.what();
    }
}

std::vector<TitleSetCase> Cases() {
    std::vector<TitleSetCase> cases;
    for (int n = 1; n <= 2; ++n) {
        const std::string ifo = "VTS_0" + std::to_string(n) + "_0.IFO";
        std::string lower = ifo;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // The title set named in each form the command line accepts; the
        // image file itself, read through its UDF file system.
        cases.push_back({"disc", n, std::to_string(n)});
        cases.push_back({"split", n, ifo});
        cases.push_back({"lower", n, lower});
        cases.push_back({"disc.iso", n, std::to_string(n)});
        cases.push_back({"facts", n, std::to_string(n)});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CliAgainstOracle, ::testing::ValuesIn(Cases()),
                         [](const auto& param) {
                             std::string name = param.param.tree;
                             for (char& ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name + "_vts" + std::to_string(param.param.number);
                         });

} // namespace
