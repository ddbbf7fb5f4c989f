// velmora-rip's option tables: every option a command's help shows goes
// through that command's parser, and what is wrong is named.

#include "cli/commands.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

namespace {

// A value each placeholder of the help takes.
const std::map<std::string, std::string> kSample = {
    {"DIR", "out"}, {"N", "20"}, {"A[-B]", "1-2"}, {"FILE.png", "cell.png"}};

// The operands a command must have, and its required options.
std::vector<std::string> Minimal(const CommandText& c) {
    std::vector<std::string> args(c.required, "1:1");
    for (const OptionText* o : c.options)
        if (o->required)
            args.insert(args.end(),
                        {o->shortName ? o->shortName : o->longName, kSample.at(o->value)});
    return args;
}

} // namespace

// Each name in each command's "Options:" block, with a value where the help
// shows one, is taken by the command's parser: no option is documented that
// the parser refuses.
TEST(OptionTable, EveryOptionOfEveryHelpParses) {
    std::size_t seen = 0;
    for (const CommandText& c : commands::All()) {
        const std::string help = c.Help();
        ASSERT_NE(help.find("\nOptions:\n"), std::string::npos) << c.name;
        std::istringstream block(help.substr(help.find("\nOptions:\n") + 10));
        const std::regex entry(R"(^  (-[-a-z]+)(?:, (--[-a-z]+))?(?: (\S+))?(?:  |$).*)");
        for (std::string line; std::getline(block, line) && !line.empty();) {
            std::smatch m;
            if (!std::regex_match(line, m, entry))
                continue;
            for (const std::string& name : {m[1].str(), m[2].str()}) {
                if (name.empty())
                    continue;
                SCOPED_TRACE(std::string(c.name) + " " + name);
                std::vector<std::string> args = Minimal(c);
                args.push_back(name);
                if (m[3].matched)
                    args.push_back(kSample.at(m[3]));
                // A required option given in Minimal is given twice here.
                if (const OptionText* o = c.Find(name); o && o->required)
                    args = Minimal(c);
                EXPECT_EQ(commands::Check(c.name, args), "");
                ++seen;
            }
        }
    }
    EXPECT_GE(seen, 14u);
}

TEST(OptionTable, WrongUsesAreNamed) {
    const struct {
        const char* command;
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {"rip", {"r", "1", "--bogus"}, "unknown option --bogus"},
        {"rip", {"r"}, "missing TITLESET"},
        {"rip", {"r", "1", "-o"}, "-o needs a value"},
        {"rip", {"r", "1", "-o", "a", "-o", "b"}, "-o given twice"},
        {"rip", {"r", "1", "--retries", "-1"}, "--retries takes a number from 0 to 1000, not -1"},
        {"list", {"r", "1", "2"}, "unexpected argument 2"},
        {"drives", {"--verbose"}, "unknown option --verbose"},
        {"thumb", {"r", "1", "1:1"}, "missing -o FILE.png"},
        {"thumb",
         {"r", "1", "1:1", "-o", "p", "--width", "15"},
         "--width takes a number of pixels from 16 to 720, not 15"},
        {"thumb",
         {"r", "1", "1:1", "-o", "p", "--width", "160px"},
         "--width takes a number of pixels from 16 to 720, not 160px"},
        {"verify", {}, "missing FILE|DIR"},
        {"verify", {"a", "--width", "3"}, "unknown option --width"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commands::Check(c.command, c.args), c.problem) << c.command;
}

// What the rip options set, each in its own field.
TEST(OptionTable, RipOptionsSetTheRequest) {
    RipArgs parsed;
    std::vector<std::string> operands;
    ASSERT_EQ(commands::Parse({"/media/cdrom0", "1", "-o", "out", "-v", "--no-clobber",
                               "--single-sectors", "--retries", "3", "--title", "2", "--chapter",
                               "1-4", "1:2"},
                              parsed, operands),
              "");
    EXPECT_EQ(operands, (std::vector<std::string>{"/media/cdrom0", "1", "1:2"}));
    EXPECT_EQ(parsed.request.destDir, "out");
    EXPECT_TRUE(parsed.request.verbose);
    EXPECT_TRUE(parsed.request.noClobber);
    EXPECT_TRUE(parsed.request.singleSectors);
    EXPECT_EQ(parsed.request.retries, 3u);
    EXPECT_EQ(parsed.title, "2");
    EXPECT_EQ(parsed.chapters, "1-4");
    RipArgs bare;
    ASSERT_EQ(commands::Parse({"r", "1"}, bare, operands = {}), "");
    EXPECT_FALSE(bare.request.singleSectors);
    EXPECT_EQ(bare.request.retries, 0u);
}

// The usage lines: each option's brackets whole, --chapter inside --title's.
TEST(OptionTable, UsageLinesKeepEachOptionWhole) {
    const CommandText& rip = commands::Get("rip");
    EXPECT_EQ(rip.Synopsis(),
              "rip ROOT TITLESET [-o DIR] [-v] [--no-clobber] [--any-room] [--single-sectors] "
              "[--retries N] [--title N [--chapter A[-B]]] [VOB:CELL ...]");
    for (const CommandText& c : commands::All()) {
        std::istringstream lines(c.Help());
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 79u) << c.name << ": " << line;
    }
    std::istringstream top(commands::ProgramHelp());
    for (std::string line; std::getline(top, line);)
        EXPECT_LE(line.size(), 79u) << line;
}
