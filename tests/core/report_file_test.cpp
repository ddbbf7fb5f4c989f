// The report a rip with problems leaves in its output folder: what was
// copied, each problem in plain words with what to do, then its technical
// line; written like a copy, never through a link at its name.

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/output_folder.h"
#include "rip/report_file.h"
#include "rip/rip_overall.h"
#include "rip/rip_report.h"
#include "rip/rip_run.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Kind = RipProgress::Kind;

// Builds an overall for `cells` cells of 1024 each and feeds it the events in a rip's order: each
// cell started by index and then finished, then the whole rip finished. Two such cells give the
// "4.0 MB" expected below, which fits 1024 sectors of 2048 bytes.
RipOverall Finished(std::size_t cells) {
    RipOverall overall(std::vector<std::uint64_t>(cells, 1024), "/out/");
    for (std::uint32_t i = 0; i < cells; ++i) {
        overall.Apply({Kind::EntryStarted, i});
        overall.Apply({Kind::EntryFinished, 0});
    }
    overall.Apply({Kind::AllFinished, 0});
    return overall;
}

TEST(ReportFileTest, TellsEachProblemWithWhatToDoThenItsTechnicalLine) {
    struct Case {
        const char* what;
        RipRun run;
        std::vector<std::string> lines; // in this order, each a whole line of the report
    };
    Case cases[3];
    cases[0].what = "a damaged disc: unreadable sectors with a map, sectors not on the disc";
    // The runs {10, 2} and {20, 1} are the 3 unreadable sectors reported as "10-11, 20". With the
    // 2 sectors not on the disc, 3 + 2 gives the 5 listed before them.
    cases[0].run.m_zeroFilled = {
        {"video01_01_02", 5, 3, 2, {{10, 2}, {20, 1}}, "/out/video01_01_02.vob.map", 0}};
    // Long lines of the report are literals split across lines, not lost commas.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    cases[0].lines = {
        "2 cells written, 4.0 MB, to /out.",
        "Copied:",
        "  video01_01_01.vob",
        "  video01_01_02.vob",
        "Problems:",
        "- video01_01_02.vob: 3 sectors of the disc could not be read; the copy holds zeros "
        "there, which plays as a short jump or a frozen picture.",
        "  What to do: clean the disc (or try another drive) and rip the cell again into this "
        "folder: only the sectors still missing are read, from the list beside the copy "
        "(video01_01_02.vob.map).",
        "  Technical: unreadable title-set sectors 10-11, 20",
        "- video01_01_02.vob: 2 sectors are not on the disc (its VOB files end early); the copy "
        "holds zeros there.",
        "  Technical: 2 sectors missing from the title VOBs",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    cases[1].what = "a disc whose table names the wrong sectors";
    // Each entry holds the cell's name, the technical detail and the plain sentence. The report
    // shows the plain sentence as the problem and puts the detail after "Technical:", prefixed
    // with the file name.
    cases[1].run.m_mismatched = {{"video01_01_02",
                                  "navigation packs name VOB 1 cell 1 at title-set sectors 0-19",
                                  "video01_01_02.vob holds another cell than its name says "
                                  "(VOB 1 cell 1)"}};
    // Only these lines are checked here. The count at the end of the loop still requires a "What
    // to do:" line for this problem, though its words are left open.
    cases[1].lines = {
        "Problems:",
        "- video01_01_02.vob holds another cell than its name says (VOB 1 cell 1)",
        "  Technical: video01_01_02.vob: navigation packs name VOB 1 cell 1 at title-set "
        "sectors 0-19",
    };
    cases[2].what = "an image cut short: a whole image is needed, not a rip again";
    // No unreadable sectors and 40 missing ones. The final true switches the wording to an image
    // cut short and the advice to making a whole image again.
    cases[2].run.m_zeroFilled = {
        {"video01_01_02", 40, 0, 40, {}, "/out/video01_01_02.vob.map", 0, true}};
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    cases[2].lines = {
        "- video01_01_02.vob: 40 sectors are not on this image: it is cut short, and they lie "
        "past its end; the copy holds zeros there.",
        "  What to do: a whole image of the disc is needed: ripping again from this image "
        "cannot give them. Make the image again from the disc, whole, and rip the cell from it "
        "into this folder: only the sectors still missing are read, from the list beside the "
        "copy (video01_01_02.vob.map).",
        "  Technical: 40 sectors past the end of the image",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reports over the same two finished cells, so only the run's problems differ.
        const RipOverall overall = Finished(2);
        const RipReport report(Kind::AllFinished, overall, c.run);
        // The two names fill the "Copied:" list, and the last argument is echoed after "From:" in
        // the header.
        const std::string text = ReportFile(report, {"video01_01_01.vob", "video01_01_02.vob"}, {},
                                            "/media/cdrom0/ VTS_01_0")
                                     .Text();
        EXPECT_TRUE(text.starts_with("Velmora rip report\n\nFrom: /media/cdrom0/ VTS_01_0\n"))
            << text;
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            // Wrapping each expected line in newlines makes it match a whole line, not part of
            // one. Starting the next search at found + 1 skips this match's leading newline, so
            // the next expected line must come later, while this line's trailing newline can still
            // open it.
            const std::size_t found = text.find("\n" + line + "\n", at);
            ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n"
                                                << text;
            at = found + 1;
        }
        // Every problem says what to do.
        std::size_t problems = 0, advice = 0;
        // A problem is "- " at the start of a line, and advice is two spaces and "What to do: ".
        // Each ++p steps past a hit so that it is counted once.
        for (std::size_t p = 0; (p = text.find("\n- ", p)) != std::string::npos; ++p)
            ++problems;
        for (std::size_t p = 0; (p = text.find("\n  What to do: ", p)) != std::string::npos; ++p)
            ++advice;
        EXPECT_EQ(problems, advice);
        // Without this, a report with no problems and no advice would pass the equality.
        EXPECT_GT(problems, 0u);
    }
}

// The report replaces what stands at its name, a link included, without
// writing through it.
TEST(ReportFileTest, ReplacesALinkAtItsNameWithoutFollowingIt) {
    TempDir dir;
    WriteWholeFile(dir / "elsewhere.txt", "keep me");
    std::filesystem::create_directories(dir / "out");
    // The report's own name is a link to a file outside the output folder.
    std::filesystem::create_symlink(dir / "elsewhere.txt", dir / "out/velmora-report.txt");
    const RipOverall overall = Finished(1);
    RipRun run;
    run.m_strFailure = "/out/video01_01_01.vob: No space left on device";
    const RipReport report(Kind::Failed, overall, run);
    const std::string path = ReportFile(report, {}, {}, "").Write(FileLayer::System(), dir / "out");
    EXPECT_EQ(path, dir / "out/velmora-report.txt");
    // The link itself was replaced by a regular file, and the file it pointed to still holds its
    // text.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_NE(ReadWholeFile(path).find("Technical: /out/video01_01_01.vob: No space left"),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir / "elsewhere.txt"), "keep me");
}

// The report describes the folder: a clean rip of one cell beside an
// earlier rip's partial copy keeps that copy's line, and says "No problems"
// only once no partial copy is left.
TEST(ReportFileTest, PartialCopiesOfEarlierRipsKeepTheirLines) {
    TempDir dir;
    std::filesystem::create_directories(dir / "out");
    // A 10-sector copy whose map gives hex byte areas: 0x0 for 0x2000 marked '+' (4 sectors of
    // 2048) and 0x2000 for 0x3000 marked '-' (6 sectors). Hence "6 sectors of its 10 not yet
    // read".
    WriteWholeFile(dir / "out/video01_01_03.vob", std::string(std::size_t{10} * 2048, 'x'));
    WriteWholeFile(dir / "out/video01_01_03.vob.map", "0x0 + 1\n0x0 0x2000 +\n0x2000 0x3000 -\n");
    // A map whose copy is gone, and a clean copy: neither is a partial copy.
    WriteWholeFile(dir / "out/video01_01_04.vob.map", "0x0 + 1\n0x0 0x2000 -\n");
    WriteWholeFile(dir / "out/video01_01_01.vob", std::string(2048, 'y'));
    const RipOverall overall = Finished(1);
    RipRun run;
    const RipReport report(Kind::AllFinished, overall, run);
    const std::string path =
        ReportFile(report, {"video01_01_01.vob"}, {}, "").Write(FileLayer::System(), dir / "out");
    const std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("- video01_01_03.vob: a partial copy from an earlier rip: 6 sectors of "
                        "its 10 not yet read."),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("No problems"), std::string::npos);
    // The map with no copy beside it is not mentioned at all.
    EXPECT_EQ(text.find("video01_01_04"), std::string::npos);

    // Once its map is removed, the same file no longer counts as a partial copy.
    std::filesystem::remove(dir / "out/video01_01_03.vob.map");
    const std::string clean = ReadWholeFile(
        ReportFile(report, {"video01_01_01.vob"}, {}, "").Write(FileLayer::System(), dir / "out"));
    EXPECT_NE(clean.find("No problems."), std::string::npos) << clean;
}

// The output folder: made with its parents when missing, refused with its
// own name when something else stands there or nothing can be written in it.
TEST(OutputFolderTest, MakesAMissingFolderAndNamesTheOneThatCannotServe) {
    TempDir dir;
    // Make creates the folder with its missing parents and returns true, and returns false when
    // the folder already stands.
    EXPECT_TRUE(output_folder::Make(dir / "a/b/c"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_FALSE(output_folder::Make(dir / "a/b/c"));
    // The writability check leaves nothing behind in the folder.
    EXPECT_NO_THROW(output_folder::CheckWritable(FileLayer::System(), dir / "a/b/c"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "a/b/c"));

    WriteWholeFile(dir / "file", "x");
    // In both file cases Make throws. "/proc" exists but takes no new file, so only CheckWritable
    // is tried on it.
    struct Case {
        const char* what;
        std::string dir;
        bool make; // Make throws; otherwise CheckWritable
        std::string text;
    } cases[] = {
        {"a file in the way", dir / "file", true, "the output folder " + dir / "file" + ": "},
        {"a file above it", dir / "file/sub", true, "the output folder " + dir / "file/sub" + ": "},
        {"a file system that takes no files", "/proc", false,
         "the output folder /proc: no file can be written there: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.make)
                output_folder::Make(c.dir);
            else
                output_folder::CheckWritable(FileLayer::System(), c.dir);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            // The error names the folder that was asked for, even when the obstacle is the file
            // above it, as with "file/sub".
            EXPECT_EQ(error.path(), c.dir);
            EXPECT_TRUE(output_folder::Describe(error).starts_with(c.text))
                << output_folder::Describe(error);
        }
    }
}

} // namespace
