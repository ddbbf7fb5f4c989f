// The file layer's two promises: inputs are regular files only, and an
// output's final name only ever holds a whole file.

#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/pending_names.h"
#include "platform/vob_set.h"
#include "platform/window_file.h"
#include "support/synthetic_title_set.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The system's files, written the hidden-name way that file systems without
// unnamed files (FUSE, vfat, NFS) take.
class HiddenNameLayer final : public FileLayer {
protected:
    bool UnnamedOutputs() const override { return false; }
};

std::span<const std::byte> Bytes(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileLayer, OpensRegularFilesOnly) {
    TempDir dir;
    WriteWholeFile(dir / "file", "data");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "file", dir / "link");

    EXPECT_EQ(FileLayer::System().OpenRead(dir / "link")->Size(), 4u);
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {dir / "fifo", dir / "fifo: not a regular file"},
        {"/dev/zero", "/dev/zero: not a regular file"},
        {dir / "folder", dir / "folder: Is a directory"},
        {dir / "none", dir / "none was not found."},
    };
    for (const Case& c : cases) {
        try {
            FileLayer::System().OpenRead(c.path);
            ADD_FAILURE() << c.path << " opened";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // A disc image may be a regular file; a character device is no image.
    EXPECT_EQ(FileLayer::System().OpenImage(dir / "file")->Size(), 4u);
    EXPECT_THROW(FileLayer::System().OpenImage("/dev/zero"), FileError);
}

// Rescue reads go past the page cache where they can; either way they return
// exactly the bytes asked for, at any sector position.
TEST(FileLayer, UncachedReadsGiveTheSameBytes) {
    TempDir dir;
    std::string data;
    for (int i = 0; i < 40 * 2048; ++i)
        data += static_cast<char>('a' + i % 23);
    WriteWholeFile(dir / "part.vob", data);
    const auto file = FileLayer::System().OpenRead(dir / "part.vob");
    for (std::uint64_t sector : {0, 1, 2, 7, 16, 39}) {
        for (std::size_t count : {1, 2, 16}) {
            std::string got(count * 2048, '\0');
            const std::size_t n = file->ReadAtUncached(
                sector * 2048, std::as_writable_bytes(std::span(got.data(), got.size())));
            const std::string want = data.substr(sector * 2048, count * 2048);
            EXPECT_EQ(n, want.size()) << sector << "+" << count;
            EXPECT_TRUE(got.substr(0, n) == want) << sector << "+" << count;
        }
    }
}

TEST(FileLayer, FinalNameHoldsOnlyWholeFiles) {
    TempDir dir;
    WriteWholeFile(dir / "out.vob", "earlier good copy");
    WriteWholeFile(dir / "elsewhere", "not ours");
    fs::create_symlink(dir / "elsewhere", dir / "link.vob");

    {
        // Dropped before its commit (a stop, a failure): the name keeps its file.
        auto out = FileLayer::System().Create(dir / "out.vob");
        out->WriteAt(0, Bytes("partial"));
        EXPECT_EQ(ReadWholeFile(dir / "out.vob"), "earlier good copy");
    }
    EXPECT_EQ(ReadWholeFile(dir / "out.vob"), "earlier good copy");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"elsewhere", "link.vob", "out.vob"}));

    // Committed: the new copy replaces the old one, written out of order.
    auto out = FileLayer::System().Create(dir / "out.vob");
    out->Reserve(8);
    out->WriteAt(4, Bytes("copy"));
    out->WriteAt(0, Bytes("new "));
    out->Commit();
    EXPECT_EQ(ReadWholeFile(dir / "out.vob"), "new copy");

    // A symlink at the name is replaced, its target left alone.
    auto viaLink = FileLayer::System().Create(dir / "link.vob");
    viaLink->WriteAt(0, Bytes("cell"));
    viaLink->Commit();
    EXPECT_FALSE(fs::is_symlink(dir / "link.vob"));
    EXPECT_EQ(ReadWholeFile(dir / "link.vob"), "cell");
    EXPECT_EQ(ReadWholeFile(dir / "elsewhere"), "not ours");

    // Two writers of one name: each result is one whole file, nothing left over.
    auto a = FileLayer::System().Create(dir / "both.vob");
    auto b = FileLayer::System().Create(dir / "both.vob");
    a->WriteAt(0, Bytes("AAAA"));
    b->WriteAt(0, Bytes("BB"));
    a->Commit();
    EXPECT_EQ(ReadWholeFile(dir / "both.vob"), "AAAA");
    b->Commit();
    EXPECT_EQ(ReadWholeFile(dir / "both.vob"), "BB");
    EXPECT_EQ(Names(dir.path()),
              (std::vector<std::string>{"both.vob", "elsewhere", "link.vob", "out.vob"}));
}

// What may stand at an output's name: a file or a link is replaced; a
// folder, a FIFO or a device node is refused and left as it was. Any name
// the folder takes has a temporary that fits too.
TEST(FileLayer, OutputTargetsThatAreNotFilesAreRefused) {
    TempDir dir;
    fs::create_directories(dir / "folder.png");
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
    for (const char* name : {"folder.png", "fifo.png"}) {
        SCOPED_TRACE(name);
        try {
            FileLayer::System().Create(dir / name)->Commit();
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()), dir / name + ": exists and is not a regular file");
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder.png"));
    EXPECT_TRUE(fs::is_fifo(dir / "fifo.png"));

    const std::string longest(255, 'v');
    HiddenNameLayer hiddenNames;
    for (FileLayer* layer : {&FileLayer::System(), static_cast<FileLayer*>(&hiddenNames)}) {
        SCOPED_TRACE(layer == &hiddenNames ? "hidden name" : "unnamed");
        auto out = layer->Create(dir / longest);
        out->WriteAt(0, Bytes("long"));
        out->Commit();
        EXPECT_EQ(ReadWholeFile(dir / longest), "long");
    }
}

// A folder removed under a copy is named as the folder, not as the file.
TEST(FileLayer, VanishedFolderIsNamed) {
    TempDir dir;
    fs::create_directories(dir / "out");
    auto out = FileLayer::System().Create(dir / "out/cell.vob");
    out->WriteAt(0, Bytes("cell"));
    fs::remove_all(dir / "out");
    try {
        out->Commit();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), dir / "out was not found.");
    }
}

// Copies inside the kernel give the bytes a read and write would, across
// part boundaries, at any offset, from a window of an image, and stop where
// the kernel cannot go on so the caller copies the rest itself.
TEST(FileLayer, KernelCopiesGiveTheSameBytes) {
    TempDir dir;
    SyntheticTitleSet ts(dir / "disc");
    ts.WriteParts({8, 8, 8});
    // A part cut short by half a sector: the kernel copy stops at its end.
    SyntheticTitleSet cut(dir / "cut");
    cut.WriteParts({8, 8});
    fs::resize_file(dir / "cut/VIDEO_TS/VTS_01_1.VOB", 8 * 2048 - 1000);
    struct Case {
        const char* what;
        const char* root;
        std::uint64_t first, count, outSector;
        std::uint64_t copied;
    } cases[] = {
        {"inside one part", "disc", 1, 5, 0, 5},
        {"across two boundaries", "disc", 5, 14, 3, 14},
        {"to the end", "disc", 20, 4, 1, 4},
        {"up to a part cut short", "cut", 2, 10, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tree = OpenDiscTree(FileLayer::System(), dir / c.root);
        VobSet set(*tree, "VTS_01_0");
        auto out = FileLayer::System().Create(dir / "out.vob");
        EXPECT_EQ(set.CopyTo(c.first, c.count, *out, c.outSector * 2048), c.copied);
        out->Commit();
        // Bytes past the sectors in place may be there; the caller writes over them.
        const std::string got = ReadWholeFile(dir / "out.vob");
        ASSERT_GE(got.size(), (c.outSector + c.copied) * 2048);
        EXPECT_TRUE(got.substr(c.outSector * 2048, c.copied * 2048) ==
                    ts.Expected(c.first, c.first + c.copied - 1));
    }

    // A window of an image: its bytes, never the image's bytes past it.
    WriteWholeFile(dir / "image", std::string(3000, 'a') + std::string(5000, 'b') + "tail");
    const auto window = std::make_shared<WindowFile>(
        std::shared_ptr<InputFile>(FileLayer::System().OpenImage(dir / "image")), 3000, 5000,
        "file");
    auto out = FileLayer::System().Create(dir / "window.out");
    EXPECT_EQ(out->CopyFrom(*window, 100, 0, 8000), 4900u);
    out->Commit();
    EXPECT_EQ(ReadWholeFile(dir / "window.out"), std::string(4900, 'b'));
}

TEST(FileLayer, MissingFolderIsTheSystemsError) {
    try {
        FileLayer::System().Create("/nonexistent/velmora/out.vob");
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
}

} // namespace

// A folder's names, and the room on its file system: what the command line
// and the output check ask of the layer instead of the system.
TEST(FileLayer, ListsFoldersAndTellsTheirRoom) {
    TempDir dir;
    FileLayer& files = FileLayer::System();
    WriteWholeFile(dir / "a.vob", "a");
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "nowhere", dir / "link");
    std::vector<std::string> names = files.List(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.vob", "link", "sub"}));
    EXPECT_TRUE(files.List(dir / "sub").empty());
    try {
        files.List(dir / "none");
        ADD_FAILURE() << "a missing folder was listed";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
    }
    // What a user may still write there, as df shows it: the space kept for
    // root left out. Others write beside us, hence the slack.
    const std::optional<std::uint64_t> free = files.FreeSpace(dir.path());
    ASSERT_TRUE(free.has_value());
    const std::uintmax_t available = std::filesystem::space(dir.path()).available;
    EXPECT_NEAR(static_cast<double>(*free), static_cast<double>(available), 64.0 * 1024 * 1024);
    EXPECT_FALSE(files.FreeSpace(dir / "a.vob").has_value());
    EXPECT_FALSE(files.FreeSpace(dir / "none").has_value());
}

// A signal's handler runs while the copy's thread goes on: a temporary being
// created as the handler runs is waited for and removed, and one only
// registered is never created.
TEST(PendingNames, TheHandlerRemovesWhatAnotherThreadIsMaking) {
    PendingNames<char> names;
    std::vector<std::string> removed;
    const int making = names.Add("making");
    const int registered = names.Add("registered");
    ASSERT_TRUE(names.Making(making));
    std::thread thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        names.Made(making);
    });
    names.RemoveAll([&](const char* path) { removed.emplace_back(path); },
                    [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    thread.join();
    EXPECT_EQ(removed, std::vector<std::string>{"making"});
    EXPECT_FALSE(names.Making(registered));
    EXPECT_FALSE(names.Making(names.Add("late")));
}
