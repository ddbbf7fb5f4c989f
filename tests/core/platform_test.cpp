// The platform layer: mount tables, name matching, error texts.

#include "platform/disc_geometry.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/mount_table.h"
#include "platform/path_resolver.h"
#include "support/scoped_mount_text.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(MountTable, PicksOpticalMediaInMountPointOrder) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 11:0 / /media/cdrom1 ro,nosuid shared:30 - udf /dev/sr1 ro\n"
        "41 22 11:1 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n"
        "42 22 0:60 / /mnt/my\\040disc ro,nosuid - fuse.fuseiso fuseiso ro,user_id=0\n"
        "43 22 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "44 22 11:2 / /media/dvd rw - auto /dev/dvd rw\n"
        "45 22 0:61 / /srv/tmp rw - tmpfs tmpfs rw\n"
        "garbage line\n"
        "46 22 11:3 / /media/cdrom0 ro - iso9660 /dev/sr0 ro\n";
    // Expected: the ext4 and tmpfs mounts and the unparsable line are dropped, /media/cdrom0
    // (mounted twice) is listed once, roots are sorted by mount point rather than table order
    // (cdrom1 comes first in the table), each root ends in '/', and the escaped "\040" reads back
    // as a space.
    const std::vector<std::string> want = {"/media/cdrom0/", "/media/cdrom1/", "/media/dvd/",
                                           "/mnt/my disc/"};
    EXPECT_EQ(mount_table::OpticalRoots(table), want);
    // Empty mount text gives an empty list, not an error.
    EXPECT_TRUE(mount_table::OpticalRoots("").empty());
}

TEST(MountTable, ProbeFallsBackToDefaultRoot) {
    // Set replaces the mount text that the argument-less FirstOpticalRootOrDefault reads, so each
    // probe below sees only the line just set.
    ScopedMountText mounts;
    mounts.Set("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
    // With no optical mount the fallback root comes back; a mount point that is found gains a
    // trailing '/' just the same.
    EXPECT_EQ(mount_table::FirstOpticalRootOrDefault(), "/media/cdrom/");
    mounts.Set("1 0 11:0 / /cd ro - iso9660 /dev/sr0 ro\n");
    EXPECT_EQ(mount_table::FirstOpticalRootOrDefault(), "/cd/");
}

// A file of a mounted disc is found on the device behind the mount by its
// name in VIDEO_TS; only a mount of the whole file system says that name.
TEST(DiscGeometry, FindsTheMountAndTheNameOnTheDisc) {
    const std::string table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "40 22 11:0 / /media/my\\040dvd ro - udf /dev/sr0 ro\n";
    // The device is looked up by the major:minor field, the third of each line, and its mount
    // point comes back with "\040" decoded.
    const auto mount = mount_table::FindDevice(table, "11:0");
    ASSERT_TRUE(mount);
    EXPECT_EQ(mount->mountPoint, "/media/my dvd");
    EXPECT_EQ(mount->type, "udf");
    EXPECT_EQ(mount->source, "/dev/sr0");
    EXPECT_FALSE(mount_table::FindDevice(table, "11:1"));

    // Each row gives a path, a mount point, the mount's root and the expected name, which is empty
    // when the path has none. The rows show that a trailing '/' and doubled slashes are accepted,
    // and that lowercase matches with its spelling kept. "/media/dvd2" is not inside "/media/dvd".
    // VIDEO_TS must sit directly under the mount point, a root other than "/" gives nothing, and a
    // mount at "/" works.
    struct Case {
        const char *path, *mountPoint, *root, *name;
    } cases[] = {
        {"/media/dvd/VIDEO_TS/VTS_01_1.VOB", "/media/dvd", "/", "VTS_01_1.VOB"},
        {"/media/dvd/video_ts/vts_01_1.vob", "/media/dvd/", "/", "vts_01_1.vob"},
        {"/media/dvd//VIDEO_TS//VTS_01_1.VOB", "/media/dvd", "/", "VTS_01_1.VOB"},
        {"/media/dvd2/VIDEO_TS/VTS_01_1.VOB", "/media/dvd", "/", ""},
        {"/media/dvd/AUDIO_TS/X.VOB", "/media/dvd", "/", ""},
        {"/media/dvd/a/VIDEO_TS/VTS_01_1.VOB", "/media/dvd", "/", ""},
        {"/media/dvd/VIDEO_TS/VTS_01_1.VOB", "/media/dvd", "/VIDEO_TS", ""},
        {"/VIDEO_TS/VTS_01_1.VOB", "/", "/", "VTS_01_1.VOB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(disc_geometry::NameInVideoTs(c.path, c.mountPoint, c.root), c.name) << c.path;
}

TEST(PathResolver, ResolvesEachComponentIgnoringCase) {
    TempDir dir;
    std::filesystem::create_directories(dir / "video_ts");
    WriteWholeFile(dir / "video_ts/vts_01_1.vob", "x");
    // Each component is matched on its own, so both the folder and the file come back as spelled
    // on disk. The base ends in '/' here and lacks one in the next call.
    EXPECT_EQ(path_resolver::ResolveBelow(dir.path() + "/", "VIDEO_TS/VTS_01_1.VOB"),
              dir / "video_ts/vts_01_1.vob");
    // What matches nothing keeps the caller's spelling, so errors name it.
    EXPECT_EQ(path_resolver::ResolveBelow(dir.path(), "VIDEO_TS/VTS_01_2.VOB"),
              dir / "video_ts/VTS_01_2.VOB");
}

TEST(FileError, TextNamesThePathAndTheReason) {
    // ENOENT gets its own sentence, while other codes such as ENOSPC give the path, a colon and
    // the system's message.
    EXPECT_STREQ(FileError("/cd/VIDEO_TS/VTS_01_0.ifo", ENOENT).what(),
                 "/cd/VIDEO_TS/VTS_01_0.ifo was not found.");
    EXPECT_STREQ(FileError("/out/a.vob", ENOSPC).what(), "/out/a.vob: No space left on device");
    try {
        // Opening a missing file throws a FileError that keeps the errno and the path as passed.
        FileLayer::System().OpenRead("/nonexistent/velmora/file");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.path(), "/nonexistent/velmora/file");
    }
}

} // namespace
