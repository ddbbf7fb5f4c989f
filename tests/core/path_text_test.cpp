// Names as a Windows user types them and as non-ASCII folders hold them: the
// copy's cell found in either kind of path, and UTF-8 names reaching the
// system unchanged (on Windows through its wide calls); a drive's volume
// that will not read stands for the drive's file system.

#include "catalogue/cell_entry.h"
#include "platform/current_folder.h"
#include "platform/disc_tree.h"
#include "platform/drive_names.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <optional>
#include <span>
#include <utility>

namespace {

TEST(PathText, CellOfFileNameTakesEitherSeparator) {
    using Cell = std::optional<std::pair<std::uint16_t, std::uint8_t>>;
    const struct Case {
        const char* name;
        Cell cell;
    } cases[] = {
        {"/home/u/rips/video01_01_02.vob", Cell({1, 2})},
        {R"(D:\rips\VIDEO01_03_04.VOB)", Cell({3, 4})},
        {R"(C:/Vidéos\映画/video02_100_255.vob)", Cell({100, 255})},
        {"video01_07_01.vob", Cell({7, 1})},
        {R"(D:\rips\video01_01_02.vob\notes.txt)", std::nullopt},
        {R"(D:\video01_01_02.vob\)", std::nullopt},
        {R"(rips\video01_01.vob)", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellOfFileName(c.name), c.cell) << c.name;
}

TEST(PathText, CommandLinePathsUseOneSeparator) {
#ifdef _WIN32
    EXPECT_EQ(path_text::FromCommandLine(R"(Z:\discs\disc1)"), "Z:/discs/disc1");
#else
    EXPECT_EQ(path_text::FromCommandLine(R"(odd\name)"), R"(odd\name)");
#endif
    EXPECT_EQ(path_text::FromCommandLine("--title"), "--title");
}

TEST(PathText, FolderNamedWithoutTrailingSeparatorRootKept) {
    const struct Case {
        const char* dir;
        const char* named;
    } cases[] = {
        {"/out/", "/out"},
        {"/out//", "/out"},
        {"/out", "/out"},
        {"/", "/"},
        {"//", "/"},
        {"out/", "out"},
        {"", ""},
#ifdef _WIN32
        {R"(C:\rips\out-150\)", R"(C:\rips\out-150)"},
        {"C:/out/", "C:/out"},
        {R"(C:\)", R"(C:\)"},
        {"C:/", "C:/"},
#else
        {R"(odd\)", R"(odd\)"}, // a letter of a Linux name
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_text::WithoutTrailingSeparator(c.dir), c.named) << c.dir;
}

// A path the user gives is taken against the current folder, normalised,
// and split as this system splits it.
// Every path a user sees is written as the system writes it: on Windows
// with '\\' throughout, whatever separators it was built with.
TEST(PathText, ShownPathsUseTheSystemsSeparator) {
    const struct Case {
        const char* path;
        const char* shown;
        const char* folder;
    } cases[] = {
#ifdef _WIN32
        {"C:/rips/neu/", R"(C:\rips\neu\)", R"(C:\rips\neu)"},
        {R"(C:\rips/neu\video01_01_02.vob.map)", R"(C:\rips\neu\video01_01_02.vob.map)",
         R"(C:\rips\neu\video01_01_02.vob.map)"},
        {"Z:/", R"(Z:\)", R"(Z:\)"},
        {"//server/share/out/", R"(\\server\share\out\)", R"(\\server\share\out)"},
#else
        {"/home/u/Videos/neu/", "/home/u/Videos/neu/", "/home/u/Videos/neu"},
        {R"(/odd\name/a.vob)", R"(/odd\name/a.vob)", R"(/odd\name/a.vob)"},
        {"/", "/", "/"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(path_text::Shown(c.path), c.shown) << c.path;
        EXPECT_EQ(path_text::ShownFolder(c.path), c.folder) << c.path;
    }
}

TEST(PathText, RelativePathsTakenAgainstTheCurrentFolder) {
    TempDir tmp;
    const std::filesystem::path before = std::filesystem::current_path();
    ASSERT_TRUE(current_folder::Enter(tmp.path()));
    const std::string here = path_text::FromPath(std::filesystem::current_path());
    const struct Case {
        const char* path;
        std::string absolute;
    } cases[] = {
        {"film", here + "/film"},
        {"film/", here + "/film"},
        {"./film/VIDEO_TS/../", here + "/film"},
#ifdef _WIN32
        {"C:/media/disc//VIDEO_TS/", "C:/media/disc/VIDEO_TS"},
        {R"(C:\media\disc\)", "C:/media/disc"},
        {"C:/", "C:/"},
#else
        {"/media/disc//VIDEO_TS/", "/media/disc/VIDEO_TS"},
        {"/", "/"},
#endif
    };
    for (const Case& c : cases)
        EXPECT_EQ(current_folder::Absolute(c.path), c.absolute) << c.path;
    EXPECT_FALSE(current_folder::Enter(tmp / "none"));
    std::filesystem::current_path(before);

    EXPECT_EQ(path_text::ParentPath(here + "/disc/VIDEO_TS"), here + "/disc");
    EXPECT_EQ(path_text::FileName(here + "/disc/VIDEO_TS"), "VIDEO_TS");
    EXPECT_EQ(path_text::ParentPath("/media"), "/");
    EXPECT_EQ(path_text::FileName("/"), "");
}

// Folders named in UTF-8 are made, written, listed and read back under the
// same bytes: nothing passes through a locale or a code page.
TEST(PathText, NonAsciiNamesRoundTrip) {
    TempDir tmp;
    const std::string dir = tmp / "Vidéos/映画";
    std::filesystem::create_directories(path_text::ToPath(dir));
    EXPECT_EQ(path_text::FromPath(path_text::ToPath(dir)), dir);

    FileLayer& files = FileLayer::System();
    const std::string file = dir + "/video01_01_02.vob";
    const std::string text = "sector";
    auto out = files.Create(file);
    out->WriteAt(0, std::as_bytes(std::span(text)));
    out->Commit();

    const auto listed = path_resolver::ListDirectory(tmp / "Vidéos");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, "映画");
    EXPECT_TRUE(listed[0].isDir);
    EXPECT_EQ(files.Follow(dir).kind, FileLayer::Target::Kind::Folder);

    auto in = files.OpenRead(file);
    std::string back(text.size(), '\0');
    EXPECT_EQ(in->ReadAt(0, std::as_writable_bytes(std::span(back))), text.size());
    EXPECT_EQ(back, text);
}

TEST(PathText, DriveVolumeFallsBackToItsFileSystem) {
    const struct Case {
        const char* root;
        const char* fileSystem;
    } cases[] = {
#ifdef _WIN32
        {R"(\\.\D:)", "D:/"},
        {"//./e:/", "E:/"},
        {R"(\\.\D:\)", "D:/"},
        {R"(D:\)", ""},
        {R"(\\.\PhysicalDrive0)", ""},
        {R"(\\.\D:\VIDEO_TS)", ""},
#endif
        {"/dev/sr0", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drive_names::FileSystemRoot(c.root), c.fileSystem) << c.root;

#ifdef _WIN32
    // A letter no drive has: its volume does not open, so its file system is
    // what is read, and the note names both.
    const DWORD used = ::GetLogicalDrives();
    char letter = 'Z';
    while (letter > 'D' && (used & (1U << (letter - 'A'))) != 0)
        --letter;
    const std::string volume = std::string(R"(\\.\)") + letter + ":";
    const VolumeFallback fallback = FallBackFromVolume(FileLayer::System(), volume);
    EXPECT_EQ(fallback.root, std::string(1, letter) + ":/");
    EXPECT_NE(fallback.note.find(volume), std::string::npos) << fallback.note;
    EXPECT_NE(fallback.note.find("reading the drive's file system (" + std::string(1, letter) +
                                 R"(:\) instead)"),
              std::string::npos)
        << fallback.note;
    EXPECT_EQ(OpenDiscTree(FileLayer::System(), volume)->Root(), std::string(1, letter) + ":/");
#else
    EXPECT_TRUE(FallBackFromVolume(FileLayer::System(), "/dev/sr0").root.empty());
#endif
}

} // namespace
