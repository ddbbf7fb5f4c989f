// What a rip would replace in its output folder, asked before it starts:
// files of the queue's names that are neither this disc's copies to resume
// nor made in this run.

#include "catalogue/cell_table_reader.h"
#include "platform/sha256.h"
#include "rip/checksum_file.h"
#include "rip/disc_access.h"
#include "rip/output_check.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

std::string ShaOf(const std::string& bytes) {
    Sha256 sha;
    sha.Add(std::as_bytes(std::span(bytes.data(), bytes.size())));
    return sha.HexDigest();
}

std::string DigestOf(const std::string& path) {
    return ShaOf(ReadWholeFile(path));
}

// Only what stands there is judged, and not what this run made or the user
// answered for already.
TEST(OutputCheck, JudgesOnlyWhatStandsThereAndIsNotKnown) {
    TempDir dir;
    SyntheticTitleSet ts(dir / "disc");
    ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 19}, {1, 3, 20, 29}});
    ts.WriteParts({30});
    std::filesystem::create_directories(dir / "out");
    CRipJob job;
    ReadCellTable(job, dir / "disc/", "VTS_01_0");
    for (const auto& entry : job.m_catalogue)
        job.m_queue.push_back(entry->CopyForQueue());
    DiscAccess disc(*job.m_files, job.m_strSourceRoot);
    EXPECT_TRUE(output_check::InFolder(job, disc, dir / "out", {}).empty());

    const std::string path = dir / "out/video01_01_02.vob";
    WriteWholeFile(path, "first disc's cell");
    const auto found = output_check::InFolder(job, disc, dir / "out", {});
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(found[0].name, "video01_01_02.vob");
    EXPECT_EQ(found[0].standing, output_check::Standing::Other);
    EXPECT_FALSE(found[0].cellSize);
    EXPECT_TRUE(output_check::InFolder(job, disc, dir / "out", {path}).empty());
}

// What stands at a queued cell's name, told truly: the question and
// --no-clobber call a whole copy of this disc's cell that, not "no copy of
// this disc".
TEST(OutputCheck, TellsWhatStandsAtEachName) {
    using output_check::Standing;
    struct Case {
        const char* what;
        // The file at video01_01_02.vob from this disc's sectors 10-19:
        // "whole", "short" (the first five), "changed" (the last sector
        // another's), "zeros" (same size, all zeros); or "map" (a short copy
        // with this disc's map), "othermap" (with another disc's map).
        std::string file;
        Standing standing;
    } cases[] = {
        {"a whole copy recorded in the checksum file", "recorded", Standing::Whole},
        {"a recorded copy changed since", "recordedchanged", Standing::NotProved},
        {"a whole copy of this disc's cell, no record", "whole", Standing::NotProved},
        {"this disc's cell cut short", "short", Standing::NotProved},
        {"the same size, its last sector another disc's", "changed", Standing::NotProved},
        {"the same size, zeros", "zeros", Standing::NotProved},
        {"the same size, another cell's", "othercell", Standing::Other},
        {"this disc's copy to resume", "map", Standing::Resumable},
        {"another disc's copy to resume", "othermap", Standing::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SyntheticTitleSet ts(dir / "disc");
        ts.WriteIfo({{1, 1, 0, 9}, {1, 2, 10, 19}});
        ts.WriteParts({30});
        std::filesystem::create_directories(dir / "out");
        CRipJob job;
        ReadCellTable(job, dir / "disc/", "VTS_01_0");
        for (const auto& entry : job.m_catalogue)
            job.m_queue.push_back(entry->CopyForQueue());

        std::string bytes = ts.Expected(10, 19);
        if (c.file == "short" || c.file == "map" || c.file == "othermap")
            bytes.resize(std::size_t{5} * 2048);
        else if (c.file == "changed")
            bytes.replace(std::size_t{9} * 2048, 2048, ts.SectorBytes(25));
        else if (c.file == "zeros")
            bytes.assign(bytes.size(), '\0');
        else if (c.file == "othercell")
            bytes = ts.Expected(0, 9);
        if (c.file.starts_with("recorded")) {
            ChecksumFile sums;
            sums.Put(
                "video01_01_02.vob",
                {ShaOf(bytes), {DigestOf(dir / "disc/VIDEO_TS/VTS_01_0.IFO"), 1, 2, {{10, 10}}}});
            WriteWholeFile(dir / "out/velmora.sha256", sums.Text());
            if (c.file == "recordedchanged")
                bytes[5000] ^= 1;
        }
        WriteWholeFile(dir / "out/video01_01_02.vob", bytes);
        if (c.file == "map" || c.file == "othermap") {
            const RescueMap::Label label{c.file == "map"
                                             ? DigestOf(dir / "disc/VIDEO_TS/VTS_01_0.IFO")
                                             : std::string(64, 'b'),
                                         1,
                                         2,
                                         {{10, 10}}};
            WriteWholeFile(dir / "out/video01_01_02.vob.map",
                           RescueMap(10, RescueMap::Status::NonTried, label).Text());
        }
        DiscAccess disc(*job.m_files, job.m_strSourceRoot);
        const auto found = output_check::InFolder(job, disc, dir / "out", {});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "video01_01_02.vob");
        EXPECT_EQ(found[0].path, dir / "out/video01_01_02.vob");
        EXPECT_EQ(found[0].standing, c.standing);
        // Answered for already: not found again.
        EXPECT_TRUE(output_check::InFolder(job, disc, dir / "out", {found[0].path}).empty());
    }
}

TEST(OutputCheck, CountsTheBytesTheCopiesWrite) {
    TempDir dir;
    SyntheticTitleSet ts(dir / "disc");
    ts.WriteIfoBytes(SyntheticTitleSet::BuildIfo({{1, 1, 0, 9}, {1, 2, 10, 40}}, 1, 0, 30));
    CRipJob job;
    ReadCellTable(job, dir / "disc/", "VTS_01_0");
    for (const auto& entry : job.m_catalogue)
        job.m_queue.push_back(entry->CopyForQueue());
    // Up to the title VOBs' end: 10 + 20 sectors.
    EXPECT_EQ(output_check::BytesNeeded(job), 30u * 2048);
    EXPECT_TRUE(output_check::BytesFree(dir.path()).has_value());
    EXPECT_FALSE(output_check::BytesFree(dir / "none").has_value());
}

} // namespace
