// The UDF reader: the fixture image's files where libdvdread finds them, and
// small images made from its file system (the UDF fuzzer's seeds, written
// by tests/fuzz/make_udf_seeds.py): variants other mastering tools write,
// read as the original, and damage, each a message and never a crash.

#include "fuzz/sparse_image.h"
#include "oracle_client.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/udf_format.h"
#include "platform/udf_volume.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Directory the build supplies for the fixture image; every test here opens disc.iso under it.
const std::string kFixtures = VELMORA_FIXTURE_DIR;

// Reads a seed file whole and wraps its bytes as an in-memory image whose path is
// "/seeds/<name>.iso". SeedsReadAsTheirCaseSays builds the same root string, so the paths in
// FileError messages can be compared with it.
SparseImage Seed(const std::string& name) {
    const std::string bytes = ReadWholeFile(std::string(VELMORA_UDF_SEEDS) + "/" + name);
    return {std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
            "/seeds/" + name + ".iso"};
}

// Serves one in-memory image wherever an image is opened.
class SeedLayer final : public FileLayer {
public:
    explicit SeedLayer(SparseImage image) : m_image(std::move(image)) {}
    // The path is ignored, and each call constructs a new SparseImage from the held one. Every
    // open, whether by Problem() or Open() or a later direct open, therefore starts from the same
    // seed.
    std::unique_ptr<InputFile> OpenImage(const std::string&) override {
        return std::make_unique<SparseImage>(m_image);
    }

private:
    SparseImage m_image;
};

// Lists what UdfVolume finds in the fixture image, opened through the system layer. These names,
// sizes and byte offsets are the expected values for every seed that reads as the original.
std::vector<UdfFile> FixtureFiles() {
    const auto image = FileLayer::System().OpenImage(kFixtures + "/disc.iso");
    return UdfVolume(*image).Files();
}

// The oracle reports a sector, and sector times 2048 must equal the reader's byte offset; for
// example, sector 300 is offset 614400. Each of the eight files must also lie in one piece and
// carry no problem text.
TEST(UdfVolume, FixtureImageFilesLieWhereLibdvdreadFindsThem) {
    const std::vector<UdfFile> files = FixtureFiles();
    ASSERT_EQ(files.size(), 8u);
    const oracle::Client libdvdread;
    for (const UdfFile& f : files) {
        SCOPED_TRACE(f.name);
        const oracle::FilePlace place = libdvdread.Locate(kFixtures + "/disc.iso", f.name);
        EXPECT_EQ(f.offset, place.sector * 2048);
        EXPECT_EQ(f.size, place.size);
        EXPECT_TRUE(f.contiguous);
        EXPECT_EQ(f.problem, "");
    }
}

// A null volumeProblem means Problem() must be empty. files is a space-separated list that each
// fixture name is searched for within. A null files means every file must open and keep the
// fixture's offset.
struct SeedCase {
    const char* seed;
    // Each volume message is matched as a substring of Problem(), so it need only be a distinctive
    // part of the full text.
    const char* volumeProblem; // the image cannot be used: Problem() says so
    const char* files;         // else these files, when named, cannot be opened:
    const char* fileProblem;   // their message says so
};

// Grouped by outcome: readable as the fixture, unusable as a whole, or usable with named files
// failing. The loop below branches on which pointers are null.
const SeedCase kSeedCases[] = {
    // Read as the fixture image: its eight files, sizes and places.
    {"good", nullptr, nullptr, nullptr},
    {"anchor_at_end_only", nullptr, nullptr, nullptr},
    {"main_sequence_damaged", nullptr, nullptr, nullptr}, // the reserve copy serves
    {"videots_embedded", nullptr, nullptr, nullptr},
    {"long_ads", nullptr, nullptr, nullptr},
    {"extended_entry", nullptr, nullptr, nullptr},
    {"two_adjacent_extents", nullptr, nullptr, nullptr},
    {"names_16_bit", nullptr, nullptr, nullptr},
    // The file system cannot be used.
    {"anchor_damaged", "damaged UDF file system: anchor at sector 256: tag checksum wrong", nullptr,
     nullptr},
    {"both_sequences_damaged", "volume descriptor at sector 35: CRC wrong", nullptr, nullptr},
    {"block_size_4096", "logical block size 4096", nullptr, nullptr},
    {"map_table_past_block", "partition map table of 65535 bytes runs past its block", nullptr,
     nullptr},
    {"partition_map_type_2", "partition map 0 is of type 2", nullptr, nullptr},
    {"partition_map_length_4", "partition map 0 is 4 bytes long (a type 1 map is 6)", nullptr,
     nullptr},
    {"partition_missing", "no partition descriptor for partition 0", nullptr, nullptr},
    {"file_set_wrong_location", "file set descriptor: tag says block 5", nullptr, nullptr},
    {"root_huge_ea", "extended attribute length 4294967280 runs past its block", nullptr, nullptr},
    {"videots_ad_past_block", "allocation descriptor length 1900 runs past its block", nullptr,
     nullptr},
    {"videots_claims_a_terabyte", "claims 1099511627776 bytes; its extents hold 456", nullptr,
     nullptr},
    {"fid_name_past_end", "its name runs past the folder's end", nullptr, nullptr},
    {"fid_huge_implementation_use", "its name runs past the folder's end", nullptr, nullptr},
    {"fid_bad_tag", "folder entry at byte 40: tag checksum wrong", nullptr, nullptr},
    {"videots_is_root", "VIDEO_TS names the root folder's entry", nullptr, nullptr},
    {"truncated_in_metadata",
     "lies past the end of the image (259 sectors): the image is truncated", nullptr, nullptr},
    // One file cannot be opened; the others are as they were.
    {"ifo_huge_ea", nullptr, "VTS_01_0.IFO",
     "damaged UDF file entry: file entry at block 11: extended attribute length 2147483647"},
    {"file_is_its_folder", nullptr, "VTS_02_1.VOB", "its file entry is a folder's"},
    {"extent_outside_partition", nullptr, "VTS_01_1.VOB",
     "an extent of 4220928 bytes at block 2147483632 runs outside its partition"},
    {"descriptor_chain_circle", nullptr, "VTS_01_1.VOB", "continue in a circle"},
    {"two_extents_apart", nullptr, "VTS_01_1.VOB", "not stored in one piece in the image"},
    // Cut inside VTS_01_0.IFO: the VOBs keep their places and read short.
    {"truncated", nullptr, "VTS_01_0.IFO VTS_01_0.BUP VTS_02_0.IFO VTS_02_0.BUP",
     "the image is truncated: it ends before this file does"},
};

// An image whose sectors in `bad` fail to read, as a scratched disc's do.
class ScratchedImage final : public InputFile {
public:
    // Wraps another image and fails reads of the sector numbers in bad, counted in 2048-byte
    // sectors, while passing every other read through.
    ScratchedImage(std::unique_ptr<InputFile> inner, std::set<std::uint64_t> bad)
        : m_inner(std::move(inner)), m_bad(std::move(bad)) {}
    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override {
        // lower_bound gives the smallest bad sector at or after the one holding pos. If that
        // sector starts before the read's end, the read fails. Example: pos 524288 with 2048 bytes
        // gives sector 256; 256*2048 = 524288 is below 526336, so the read throws EIO.
        const auto hit = m_bad.lower_bound(pos / 2048);
        if (hit != m_bad.end() && *hit * 2048 < pos + buf.size())
            throw FileError(Path(), EIO);
        return m_inner->ReadAt(pos, buf);
    }
    std::uint64_t Size() override { return m_inner->Size(); }
    const std::string& Path() const override { return m_inner->Path(); }

private:
    std::unique_ptr<InputFile> m_inner;
    std::set<std::uint64_t> m_bad;
};

// A scratch over the first anchor leaves the other two to try; when none
// reads, the message names the sectors that did not.
TEST(UdfVolume, AnchorsThatDoNotReadLeaveTheOthersToTry) {
    const std::vector<UdfFile> fixture = FixtureFiles();
    // The image length in sectors; the anchors tried are sectors 256, size-256 and size-1.
    const auto size = FileLayer::System().OpenImage(kFixtures + "/disc.iso")->Size() / 2048;
    {
        // Only the first anchor is scratched, so the volume must still list as many files as the
        // fixture.
        ScratchedImage image(FileLayer::System().OpenImage(kFixtures + "/disc.iso"), {256});
        EXPECT_EQ(UdfVolume(image).Files().size(), fixture.size());
    }
    // With all three anchors scratched, the constructor itself has to throw; a returned volume
    // fails the test.
    ScratchedImage image(FileLayer::System().OpenImage(kFixtures + "/disc.iso"),
                         {256, size - 256, size - 1});
    try {
        const UdfVolume volume(image);
        ADD_FAILURE() << "read without an anchor";
    } catch (const FileError& e) {
        // The sectors must appear in the order tried. The search includes the "(" that follows the
        // third sector, so the list cannot go on past it.
        EXPECT_NE(std::string(e.what()).find("the UDF anchor did not read at sector 256, " +
                                             std::to_string(size - 256) + ", " +
                                             std::to_string(size - 1) + " ("),
                  std::string::npos)
            << e.what();
        // The errno from the scratched read must survive into the volume's error.
        EXPECT_EQ(e.error(), EIO);
    }
}

TEST(UdfVolume, SeedsReadAsTheirCaseSays) {
    const std::vector<UdfFile> fixture = FixtureFiles();
    for (const SeedCase& c : kSeedCases) {
        SCOPED_TRACE(c.seed);
        // Each case gets a fresh layer, so no state carries over between seeds.
        SeedLayer files(Seed(c.seed));
        const std::string root = std::string("/seeds/") + c.seed + ".iso";
        // Problem() is checked before Open(). For an unusable image, Open() still returns a tree,
        // but one that lists nothing.
        const std::string problem = image_tree::Problem(files, root);
        if (c.volumeProblem) {
            EXPECT_NE(problem.find(c.volumeProblem), std::string::npos) << problem;
            EXPECT_TRUE(image_tree::Open(files, root)->ListVideoTs().empty());
            continue;
        }
        EXPECT_EQ(problem, "");
        const auto tree = image_tree::Open(files, root);
        const std::vector<DirEntry> listed = tree->ListVideoTs();
        // Usable images must list all eight files even when some of them cannot be opened.
        ASSERT_EQ(listed.size(), fixture.size());
        for (const UdfFile& f : fixture) {
            SCOPED_TRACE(f.name);
            // A file counts as damaged when its name occurs in the case's list. Opening it must
            // throw, and opening any other file must succeed with the fixture's size.
            const bool damaged = c.files && std::string(c.files).find(f.name) != std::string::npos;
            try {
                const auto file = tree->OpenInVideoTs(f.name);
                EXPECT_FALSE(damaged) << "opened";
                EXPECT_EQ(file->Size(), f.size);
            } catch (const FileError& e) {
                EXPECT_TRUE(damaged) << e.what();
                // Whatever the cause, the error must carry the file's own path under the seed
                // root, not the image path.
                EXPECT_EQ(e.path(), root + "/VIDEO_TS/" + f.name);
                if (damaged) {
                    EXPECT_NE(std::string(e.what()).find(c.fileProblem), std::string::npos)
                        << e.what();
                }
            }
        }
        // Only fully readable seeds are compared for places. Damaged ones, such as the truncated
        // seed, keep their other files' places but are not checked here.
        if (!c.files) {
            // Same places as the original image.
            auto image = files.OpenImage(root);
            const UdfVolume volume(*image);
            for (const UdfFile& f : fixture) {
                const auto got = volume.Find(f.name);
                ASSERT_TRUE(got) << f.name;
                EXPECT_EQ(got->offset, f.offset) << f.name;
                EXPECT_EQ(got->size, f.size) << f.name;
            }
        }
    }
}

TEST(UdfVolume, NamesDecodeFromBothCompressions) {
    using udf_format::DecodeName;
    // Builds a std::byte vector from plain numbers so the test vectors can mix characters and
    // values.
    const auto bytes = [](std::initializer_list<unsigned> v) {
        std::vector<std::byte> out;
        for (unsigned b : v)
            out.push_back(static_cast<std::byte>(b));
        return out;
    };
    // The first byte selects the compression. With 8, each byte is one code point, so 0xE9 becomes
    // two UTF-8 bytes. With 16, the rest is read as big-endian pairs, and a high and low surrogate
    // join into one four-byte character.
    EXPECT_EQ(DecodeName(bytes({8, 'V', 'T', 0xE9})), "VT\xC3\xA9");
    EXPECT_EQ(DecodeName(bytes({16, 0, 'V', 0x20, 0xAC})), "V\xE2\x82\xAC");
    EXPECT_EQ(DecodeName(bytes({16, 0xD8, 0x3D, 0xDE, 0x00})), "\xF0\x9F\x98\x80");
    // A surrogate without its partner becomes U+FFFD, and decoding continues with the next
    // character.
    EXPECT_EQ(DecodeName(bytes({16, 0xD8, 0x3D, 0, 'x'})), "\xEF\xBF\xBDx"); // lone half
    EXPECT_EQ(DecodeName(bytes({16, 0, 'V', 0})), std::nullopt);             // odd length
    // A first byte other than 8 or 16 yields no name. An empty input yields an empty name rather
    // than a failure.
    EXPECT_EQ(DecodeName(bytes({254, 'V'})), std::nullopt);
    EXPECT_EQ(DecodeName(bytes({})), "");
}

} // namespace
