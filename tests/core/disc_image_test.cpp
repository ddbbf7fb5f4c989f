// Title sets read straight from a disc image: the files the UDF file system
// of the image holds must be, name for name and byte for byte, the files of
// the folder it was made from.

#include "child_process.h"
#include "platform/disc_geometry.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/image_tree.h"
#include "platform/mount_table.h"
#include "platform/optical_drives.h"
#include "platform/path_resolver.h"
#include "platform/udf_volume.h"
#include "platform/vob_set.h"
#include "platform/window_file.h"
#include "support/rip_cli.h"
#include "support/scoped_mount_text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const std::string kFixtures = VELMORA_FIXTURE_DIR;

// A program run without a shell; status -1 when it cannot be started.
ChildResult RunQuietly(const std::string& program, const std::vector<std::string>& args) {
    try {
        return RunChild(program, args);
    } catch (const ChildError& e) {
        return {-1, {}, e.what()};
    }
}

// A read-only loop device over an image while it lives; device is empty
// when none could be attached.
struct LoopDevice {
    explicit LoopDevice(const std::string& image)
        : device(RunQuietly("losetup", {"-f", "--show", "-r", image}).out) {
        while (!device.empty() && device.back() == '\n')
            device.pop_back();
    }
    ~LoopDevice() {
        if (!device.empty())
            RunQuietly("losetup", {"-d", device});
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    std::string device;
};

std::string ReadAll(InputFile& file) {
    std::string data(file.Size(), '\0');
    const std::size_t got = file.ReadAt(0, std::as_writable_bytes(std::span(data)));
    data.resize(got);
    return data;
}

// An image of a fixture folder, made the way the fixtures make disc.iso.
std::string MakeImage(const TempDir& dir, const std::string& tree) {
    std::string iso = dir / (tree + ".iso");
    if (RunQuietly("genisoimage", {"-quiet", "-dvd-video", "-o", iso, kFixtures + "/" + tree})
            .status != 0)
        return {};
    return iso;
}

// Both trees through the factory the engine uses: the image as ROOT lists and
// serves what the folder does.
void ExpectSameFiles(const std::string& iso, const std::string& folderRoot) {
    const auto image = OpenDiscTree(FileLayer::System(), iso);
    const auto folder = OpenDiscTree(FileLayer::System(), folderRoot);
    std::vector<DirEntry> expected = folder->ListVideoTs();
    std::vector<DirEntry> got = image->ListVideoTs();
    const auto byName = [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; };
    std::sort(expected.begin(), expected.end(), byName);
    std::sort(got.begin(), got.end(), byName);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].size, expected[i].size);
        const auto file = image->OpenInVideoTs(got[i].name);
        EXPECT_EQ(file->Path(), iso + "/VIDEO_TS/" + got[i].name);
        EXPECT_TRUE(ReadAll(*file) == ReadAll(*folder->OpenInVideoTs(expected[i].name)));
    }
    EXPECT_THROW(image->OpenInVideoTs("VTS_09_0.IFO"), FileError);
}

TEST(DiscImage, FixtureImageHoldsTheFolderFileForFile) {
    ExpectSameFiles(kFixtures + "/disc.iso", kFixtures + "/disc");
    // A trailing slash, as the dialogs and the command line add to a root.
    EXPECT_EQ(OpenDiscTree(FileLayer::System(), kFixtures + "/disc.iso/")->ListVideoTs().size(),
              OpenDiscTree(FileLayer::System(), kFixtures + "/disc")->ListVideoTs().size());
}

TEST(DiscImage, SplitTitleVobsKeepTheirPartsInTheImage) {
    TempDir dir;
    const std::string iso = MakeImage(dir, "split");
    ASSERT_FALSE(iso.empty()) << "genisoimage failed";
    ExpectSameFiles(iso, kFixtures + "/split");
}

TEST(DiscImage, NamesAreFoundRegardlessOfCase) {
    const auto image = FileLayer::System().OpenImage(kFixtures + "/disc.iso");
    const UdfVolume volume(*image);
    const auto upper = volume.Find("VTS_01_1.VOB");
    const auto lower = volume.Find("vts_01_1.vob");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(upper->offset, lower->offset);
    EXPECT_FALSE(volume.Find("VTS_09_1.VOB"));
}

TEST(DiscImage, ReadsStopAtTheWindowAndErrorsNameTheFile) {
    struct Failing final : InputFile {
        std::string path = "/img.iso";
        std::size_t ReadAt(std::uint64_t, std::span<std::byte>) override {
            throw FileError(path, EIO);
        }
        std::uint64_t Size() override { return 1 << 20; }
        const std::string& Path() const override { return path; }
    };
    WindowFile failing(std::make_shared<Failing>(), 4096, 100, "/img.iso/VIDEO_TS/A.VOB");
    std::byte buf[200];
    EXPECT_EQ(failing.ReadAt(100, buf), 0u);
    try {
        failing.ReadAt(0, buf);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), "/img.iso/VIDEO_TS/A.VOB");
        EXPECT_EQ(e.error(), EIO);
    }
}

TEST(DiscImage, AFileThatIsNoDiscHoldsNothing) {
    TempDir dir;
    WriteWholeFile(dir / "junk.iso", std::string(1 << 20, 'x'));
    EXPECT_TRUE(UdfVolume(*FileLayer::System().OpenImage(dir / "junk.iso")).Files().empty());
    EXPECT_EQ(image_tree::Problem(FileLayer::System(), dir / "absent.iso"),
              dir / "absent.iso was not found.");
    EXPECT_TRUE(OpenDiscTree(FileLayer::System(), dir / "junk.iso")->ListVideoTs().empty());
    EXPECT_NE(image_tree::Problem(FileLayer::System(), dir / "junk.iso"), "");
    EXPECT_EQ(image_tree::Problem(FileLayer::System(), kFixtures + "/disc.iso"), "");
}

// A real block device holding the fixture image reads as the image file
// does: the same title sets, rows and copied bytes through velmora-rip.
// An image cut short inside VTS_01_1.VOB, and a folder whose VOB file is cut
// the same: titlesets, list and rip say so and by how much; what lies past
// the end is not on this image, and only a whole image is offered for it,
// never a rip of the same image again. A rip from the whole image into the
// same folder then reads only what was missing.
TEST(DiscImage, AnImageCutShortSaysSoAndAWholeImageCompletesIt) {
    TempDir dir;
    const std::string whole = kFixtures + "/disc.iso";
    std::uint64_t vob = 0, end = 0;
    {
        const auto image = FileLayer::System().OpenImage(whole);
        const UdfVolume volume(*image);
        for (const UdfFile& f : volume.Files()) {
            end = std::max(end, (f.offset + f.size + 2047) / 2048);
            if (f.name == "VTS_01_1.VOB")
                vob = f.offset / 2048;
        }
    }
    ASSERT_GT(vob, 0u);
    // Title-set sectors 0-999 stay: cell 1:3 (607-1189) in part, the cells
    // of VOB 2 (1190-2060) not at all.
    const std::string cut = dir / "cut.iso";
    WriteWholeFile(cut, ReadWholeFile(whole).substr(0, (vob + 1000) * 2048));
    const std::string past = "1061 sectors of the title VOBs lie past its end (the last 1061 "
                             "sectors of VTS_01_1.VOB) and are not on this image";

    const RipResult sets = RunRip({"titlesets", cut}, dir);
    EXPECT_EQ(sets.status, 0) << sets.err;
    // Title set 1's longest title reads from its information file; title
    // set 2's cells lie past the end, so its play time is not told.
    EXPECT_EQ(sets.out, "VTS_01_0.IFO    12KB\t1\t0:00:14.000\nVTS_02_0.IFO    12KB\n");
    EXPECT_NE(sets.err.find("velmora-rip: " + cut + ": the image is cut short: it ends " +
                            std::to_string(end - vob - 1000) +
                            " sectors before its last file does, inside VTS_01_1.VOB"),
              std::string::npos)
        << sets.err;
    EXPECT_NE(sets.err.find("velmora-rip: VTS_01_0: the image is cut short: " + past),
              std::string::npos)
        << sets.err;

    const RipResult list = RunRip({"list", cut, "1"}, dir);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, RunRip({"list", whole, "1"}, dir).out);
    EXPECT_NE(list.err.find(past + "; only a whole image of the disc holds them; cells 1:3, 2:1, "
                                   "2:2 and 2:3 lie partly or wholly past that end"),
              std::string::npos)
        << list.err;

    const std::string out = dir / "out";
    const RipResult rip = RunRip({"rip", cut, "1", "-o", out}, dir);
    EXPECT_EQ(rip.status, 3) << rip.err;
    // One line a cell, with its map, and no rip again of this image.
    const std::pair<const char*, int> cells[] = {
        {"video01_01_03", 190}, {"video01_02_01", 242}, {"video01_02_03", 455}};
    for (const auto& [name, missing] : cells) {
        const std::string file = out + "/" + name + ".vob";
        EXPECT_NE(rip.err.find("velmora-rip: " + std::string(name) +
                               ".vob: " + std::to_string(missing) +
                               " sectors not on this image (it is cut short) written as zeros; a "
                               "whole image of the disc is needed for them; its map " +
                               file +
                               ".map lists them, and a rip into this folder from a whole "
                               "image reads only those\n"),
                  std::string::npos)
            << name << rip.err;
        EXPECT_TRUE(std::filesystem::exists(file + ".map")) << name;
    }
    EXPECT_EQ(rip.err.find("rip again"), std::string::npos) << rip.err;
    EXPECT_EQ(rip.err.find("video01_01_01.vob"), std::string::npos) << rip.err;
    const std::string folder = ReadWholeFile(kFixtures + "/disc/VIDEO_TS/VTS_01_1.VOB");
    constexpr std::size_t kSector = 2048;
    EXPECT_TRUE(ReadWholeFile(out + "/video01_01_03.vob").substr(0, 393 * kSector) ==
                folder.substr(607 * kSector, 393 * kSector));
    const std::string report = ReadWholeFile(out + "/velmora-report.txt");
    EXPECT_NE(report.find("- video01_02_01.vob: 242 sectors are not on this image"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("rip the cell again"), std::string::npos) << report;

    const RipResult again = RunRip({"rip", whole, "1", "-o", out}, dir);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("video01_02_03.vob: resumed from its map: 455 sectors recovered, 0 "
                             "remain"),
              std::string::npos)
        << again.err;
    EXPECT_TRUE(ReadWholeFile(out + "/video01_01_03.vob") ==
                folder.substr(607 * kSector, 583 * kSector));

    // A folder whose VOB file ends early says the same of its VOB files.
    std::filesystem::copy(kFixtures + "/disc", dir / "short",
                          std::filesystem::copy_options::recursive);
    std::filesystem::resize_file(dir / "short/VIDEO_TS/VTS_01_1.VOB", 1000 * kSector);
    const RipResult shortList = RunRip({"titlesets", dir / "short"}, dir);
    EXPECT_NE(shortList.err.find("velmora-rip: VTS_01_0: the VOB files are cut short: they hold "
                                 "1000 of the 2061 title VOB sectors the information file gives "
                                 "them; the other 1061 are not in these files"),
              std::string::npos)
        << shortList.err;
}

TEST(DiscImage, ALoopDeviceReadsAsItsImage) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    const std::string iso = kFixtures + "/disc.iso";
    const LoopDevice loop(iso);
    const std::string& device = loop.device;
    if (device.empty())
        GTEST_SKIP() << "losetup could not attach a loop device here";

    TempDir dir;
    // velmora-rip's output and messages for args, the first word the command.
    const auto run = [&dir](const std::vector<std::string>& args) {
        const RipResult r = RunRip(args, dir);
        return r.out + r.err;
    };
    const std::string sets = run({"titlesets", device});
    EXPECT_NE(sets.find("VTS_02_0.IFO"), std::string::npos) << sets;
    EXPECT_EQ(sets, run({"titlesets", iso}));
    for (const std::string ts : {"1", "2"}) {
        SCOPED_TRACE(ts);
        EXPECT_EQ(run({"list", device, ts}), run({"list", iso, ts}));
        const std::filesystem::path fromDevice = dir / ("device" + ts);
        const std::filesystem::path fromImage = dir / ("image" + ts);
        std::filesystem::create_directories(fromDevice);
        std::filesystem::create_directories(fromImage);
        EXPECT_EQ(run({"rip", device, ts, "-o", fromDevice}), "");
        EXPECT_EQ(run({"rip", iso, ts, "-o", fromImage}), "");
        std::size_t files = 0;
        for (const auto& e : std::filesystem::directory_iterator(fromImage)) {
            const auto name = e.path().filename();
            EXPECT_TRUE(ReadWholeFile(fromDevice / name) == ReadWholeFile(e.path())) << name;
            ++files;
        }
        EXPECT_GT(files, 0u);
    }
}

} // namespace

namespace {

// Drives holding a disc follow the mounted roots, by device, unless mounted.
TEST(DriveList, UnmountedDiscDrivesFollowTheMountedRoots) {
    ScopedMountText mounts;
    mounts.Set("36 25 11:0 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"
               "37 25 8:1 / /home rw - ext4 /dev/sda1 rw\n"
               "38 25 7:0 / /media/my\\040image ro - udf /dev/loop0 ro\n");
    optical_drives::SetSource([] {
        return std::vector<optical_drives::Drive>{{"/dev/sr0", "11:0"}, {"/dev/sr1", "11:1"}};
    });
    EXPECT_EQ(mount_table::DriveRoots(),
              (std::vector<std::string>{"/media/cdrom0/", "/media/my image/", "/dev/sr1"}));
    optical_drives::SetSource([] { return std::vector<optical_drives::Drive>{}; });
    EXPECT_EQ(mount_table::DriveRoots().size(), 2u);
}

} // namespace

namespace {

// A VIDEO_TS folder on a mounted disc reads on the disc's grid: the mount
// table names the device, and the device's own UDF file system says where
// each VOB part starts. This kernel may not mount UDF, so the table is made
// up: it says the folder's file system is the loop device's disc.
TEST(DiscGeometryTest, FolderOnAMountedDiscTakesTheDiscsGrid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "attaching a loop device needs root";
    const std::string iso = kFixtures + "/disc.iso";
    const LoopDevice loop(iso);
    const std::string& device = loop.device;
    if (device.empty())
        GTEST_SKIP() << "losetup could not attach a loop device here";
    ScopedMountText mounts;

    TempDir dir;
    const std::string root = dir / "disc";
    std::filesystem::create_directories(root + "/VIDEO_TS");
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_1.VOB"})
        std::filesystem::copy_file(kFixtures + "/disc/VIDEO_TS/" + name,
                                   root + "/VIDEO_TS/" + name);
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    const std::string number =
        std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    const auto image = FileLayer::System().OpenImage(iso);
    const auto onDisc = UdfVolume(*image).Find("VTS_01_1.VOB");
    ASSERT_TRUE(onDisc);

    struct Case {
        const char* what;
        std::string type;
        std::optional<std::uint64_t> offset;
    } cases[] = {
        {"a disc's file system", "udf", onDisc->offset},
        {"the same as iso9660", "iso9660", onDisc->offset},
        {"a hard disk's", "ext4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string line = "1 0 " + number;
        line += " / " + root;
        line += " ro - " + c.type;
        line += " " + device + " ro\n";
        mounts.Set(line);
        const auto folderTree = OpenDiscTree(FileLayer::System(), root);
        EXPECT_EQ(folderTree->OpenInVideoTs("VTS_01_1.VOB")->DiscOffset(), c.offset);
        // The folder's blocks are the image's.
        const auto imageTree = OpenDiscTree(FileLayer::System(), iso);
        const VobSet folder(*folderTree, "VTS_01_0.IFO"), fromImage(*imageTree, "VTS_01_0.IFO");
        EXPECT_EQ(folder.KnowsDiscGrid(), c.offset.has_value());
        for (std::uint64_t s : {0, 1, 607, 1189}) {
            const auto a = folder.BlockOf(s, 16), b = fromImage.BlockOf(s, 16);
            EXPECT_EQ(a == b, c.offset.has_value()) << s;
        }
    }
}

} // namespace
