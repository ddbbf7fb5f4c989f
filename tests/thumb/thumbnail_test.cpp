// A cell's first picture, decoded through the engine's reader, against what
// ffmpeg itself decodes from the same sectors (as libdvdread reads them);
// and cells that hold no picture to decode.

#include "child_process.h"
#include "oracle_client.h"
#include "platform/file_layer.h"
#include "platform/vob_set.h"
#include "support/temp_dir.h"
#include "support/test_entries.h"
#include "thumb/cell_thumbnail.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace {

const std::string kFixtures = VELMORA_FIXTURE_DIR;

std::vector<RowRange> OracleRanges(const std::string& root, int titleSet, unsigned vob,
                                   unsigned cell) {
    std::vector<RowRange> ranges;
    for (const oracle::CellRow& r : oracle::Client().Cells(root, titleSet))
        if (r.vob == vob && r.cell == cell)
            ranges.push_back({r.sectors.start, r.sectors.last});
    return ranges;
}

// ffmpeg's decode of the cell's sectors as libdvdread reads them, scaled to
// width x height, as RGB24.
std::string FfmpegPicture(const std::string& root, int titleSet,
                          const std::vector<RowRange>& ranges, int width, int height) {
    std::vector<oracle::Range> sectors;
    sectors.reserve(ranges.size());
    for (const RowRange& r : ranges)
        sectors.push_back({r.start, r.last});
    TempDir dir;
    WriteWholeFile(dir / "cell.vob", oracle::Client().Read(root, titleSet, sectors));
    const ChildResult ffmpeg = RunChild(
        "ffmpeg",
        {"-nostdin", "-v", "error", "-i", dir / "cell.vob", "-frames:v", "1", "-vf",
         "scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic",
         "-pix_fmt", "rgb24", "-f", "rawvideo", "pipe:1"});
    EXPECT_EQ(ffmpeg.status, 0) << ffmpeg.err;
    return ffmpeg.out;
}

double MeanDifference(const std::vector<std::uint8_t>& a, const std::string& b) {
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int{a[i]} - int{static_cast<std::uint8_t>(b[i])});
    return sum / static_cast<double>(a.size());
}

CellEntry Entry(const std::string& titleSet, unsigned vob, unsigned cell,
                const std::vector<RowRange>& ranges) {
    CellEntry e = *CellEntry::Make(titleSet, static_cast<std::uint16_t>(vob),
                                   static_cast<std::uint8_t>(cell), RunOfRow(ranges.front()));
    for (std::size_t i = 1; i < ranges.size(); ++i)
        e.AddRange(RunOfRow(ranges[i]));
    return e;
}

TEST(CellThumbnail, MatchesWhatFfmpegDecodesFromTheSameSectors) {
    struct Case {
        const char* tree;
        int titleSet;
        unsigned vob, cell;
        int height; // 160 wide at the declared display aspect
    };
    for (const Case& c : std::vector<Case>{{"disc", 1, 1, 3, 120},
                                           // across re-cut VOB parts
                                           {"split", 1, 2, 1, 120},
                                           // NTSC 16:9
                                           {"facts", 1, 1, 2, 90}}) {
        SCOPED_TRACE(std::string(c.tree) + " " + std::to_string(c.vob) + ":" +
                     std::to_string(c.cell));
        const std::string root = kFixtures + "/" + c.tree + "/";
        const auto ranges = OracleRanges(root, c.titleSet, c.vob, c.cell);
        ASSERT_FALSE(ranges.empty());
        const std::string titleSet = "VTS_0" + std::to_string(c.titleSet) + "_0";
        const auto picture =
            ThumbnailOfCell(FileLayer::System(), root, Entry(titleSet, c.vob, c.cell, ranges));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 160);
        EXPECT_EQ(picture->height, c.height);
        const std::string reference =
            FfmpegPicture(root, c.titleSet, ranges, picture->width, picture->height);
        // Same decoder and scaler family: only rounding may differ.
        const double difference = MeanDifference(picture->rgb, reference);
        RecordProperty(std::string(c.tree) + "_mean_difference", std::to_string(difference));
        EXPECT_LT(difference, 3.0);
    }
}

// Each sector a pack whose video PES packet says it is scrambled.
void Scramble(const std::string& path) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string sector(2048, '\0');
    for (std::streamoff pos = 0; f.seekg(pos), f.read(sector.data(), 2048); pos += 2048) {
        if (sector.compare(0, 4, std::string("\0\0\1\xBA", 4)) == 0 &&
            static_cast<unsigned char>(sector[17]) == 0xE0) {
            sector[20] = static_cast<char>(sector[20] | 0x10);
            f.seekp(pos);
            f.write(sector.data(), 2048);
        }
    }
}

TEST(CellThumbnail, CellsWithoutADecodablePictureHaveNone) {
    TempDir dir;
    std::filesystem::copy(kFixtures + "/disc", dir / "scrambled",
                          std::filesystem::copy_options::recursive);
    Scramble(dir / "scrambled/VIDEO_TS/VTS_01_1.VOB");

    std::filesystem::create_directories(dir / "noise/VIDEO_TS");
    std::string noise(std::size_t{100} * 2048, '\0');
    std::mt19937 random(7);
    for (char& b : noise)
        b = static_cast<char>(random());
    WriteWholeFile(dir / "noise/VIDEO_TS/VTS_01_1.VOB", noise);
    std::filesystem::create_directories(dir / "empty/VIDEO_TS");

    struct Case {
        const char* what;
        std::string root;
        std::vector<RowRange> ranges;
    };
    for (const Case& c : std::vector<Case>{
             {"scrambled packs", dir / "scrambled/", OracleRanges(kFixtures + "/disc/", 1, 1, 3)},
             {"no MPEG data", dir / "noise/", {{0, 99}}},
             {"past the end of the parts", dir / "noise/", {{5000, 5100}}},
             {"no VOB parts", dir / "empty/", {{0, 10}}}}) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.ranges.empty());
        EXPECT_FALSE(
            ThumbnailOfCell(FileLayer::System(), c.root, Entry("VTS_01_0", 1, 3, c.ranges)));
    }
}

// Each format's file opens with its mark and names the picture's size:
// PNG in its IHDR chunk, JPEG in its baseline frame header (SOF0).
TEST(CellThumbnail, EncodedPictureHasItsFormatAndSize) {
    Thumbnail t{161, 90, std::vector<std::uint8_t>(std::size_t{161} * 90 * 3, 0x80)};
    for (std::size_t i = 0; i < t.rgb.size(); ++i)
        t.rgb[i] = static_cast<std::uint8_t>(i * 7);
    const auto be = [](const std::vector<std::uint8_t>& f, std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; ++k)
            v = v << 8 | f.at(at + static_cast<std::size_t>(k));
        return v;
    };

    const std::vector<std::uint8_t> png = EncodePicture(t, PictureFormat::Png);
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(be(png, 16, 4), 161u);
    EXPECT_EQ(be(png, 20, 4), 90u);

    const std::vector<std::uint8_t> jpeg = EncodePicture(t, PictureFormat::Jpeg);
    ASSERT_GT(jpeg.size(), 4u);
    EXPECT_EQ(be(jpeg, 0, 3), 0xFFD8FFu);
    EXPECT_EQ(be(jpeg, jpeg.size() - 2, 2), 0xFFD9u); // end of image
    std::size_t at = 2;
    while (at + 9 < jpeg.size() && be(jpeg, at, 2) != 0xFFC0)
        at += 2 + be(jpeg, at + 2, 2);
    ASSERT_LT(at + 9, jpeg.size()) << "no frame header";
    EXPECT_EQ(be(jpeg, at + 5, 2), 90u);  // lines
    EXPECT_EQ(be(jpeg, at + 7, 2), 161u); // samples per line

    EXPECT_TRUE(EncodePicture(Thumbnail{4, 4, {}}, PictureFormat::Jpeg).empty());
}

TEST(CellThumbnail, FormatOfAName) {
    const struct {
        const char* name;
        std::optional<PictureFormat> format;
    } cases[] = {
        {"cell.png", PictureFormat::Png}, {"out/CELL.PNG", PictureFormat::Png},
        {"a.jpg", PictureFormat::Jpeg},   {"a.Jpeg", PictureFormat::Jpeg},
        {"a.gif", std::nullopt},          {"png", std::nullopt},
        {".jpg", std::nullopt},           {"a.png.txt", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureFormatOfName(c.name), c.format) << c.name;
}

} // namespace
