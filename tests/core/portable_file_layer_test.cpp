// The system file layer's rules that hold on every system, run on Linux and
// (cross-built) on Windows: an output's final name only ever holds a whole
// copy, inputs are files, errors say what the user sees, one hold per
// output folder, leftovers of dead rips go.

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <thread>

namespace {

FileLayer& System() {
    return FileLayer::System();
}

void Write(OutputFile& out, std::uint64_t pos, const std::string& text) {
    out.WriteAt(pos, std::as_bytes(std::span(text)));
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const DirEntry& e : path_resolver::ListDirectory(dir))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PortableFileLayer, FinalNameHoldsOnlyWholeCopies) {
    TempDir tmp;
    const std::string path = tmp / "video01_01_02.vob";
    WriteWholeFile(path, "old copy");
    {
        auto out = System().Create(path);
        out->Reserve(8);
        Write(*out, 4, "copy");
        Write(*out, 0, "new ");
        EXPECT_EQ(ReadWholeFile(path), "old copy"); // not yet committed
        std::string back(8, '\0');
        EXPECT_EQ(out->ReadBack(0, std::as_writable_bytes(std::span(back))), 8u);
        EXPECT_EQ(back, "new copy");
        out->Sync();
        out->Commit();
    }
    EXPECT_EQ(ReadWholeFile(path), "new copy");
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"video01_01_02.vob"});

    // Dropped unfinished: the earlier copy stays, the temporary goes.
    {
        auto out = System().Create(path);
        Write(*out, 0, "half");
    }
    EXPECT_EQ(ReadWholeFile(path), "new copy");
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"video01_01_02.vob"});
}

// A long copy's checkpoint: the open copy takes its final name and goes on
// being written; a kill after it leaves the name holding what it held. Over
// an earlier copy that a resume still reads, a system may refuse (wine, and
// Windows before the POSIX rename): then nothing changes and Commit() still
// places it.
TEST(PortableFileLayer, CheckpointPlacesTheOpenCopy) {
    TempDir tmp;
    const std::string path = tmp / "video01_01_02.vob";
    for (const bool earlier : {false, true}) {
        if (earlier)
            WriteWholeFile(path, "old copy");
        {
            auto out = System().Create(path);
            out->Reserve(8);
            Write(*out, 0, "new ");
            out->Sync();
            ASSERT_TRUE(out->PlaceNow());
            EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"video01_01_02.vob"});
            // Read as the next rip reads it (another program may have to wait
            // on Windows: the writer's handle may rename, so it needs every
            // sharing mode).
            std::string placed(4, '\0');
            EXPECT_EQ(System().OpenRead(path)->ReadAt(0, std::as_writable_bytes(std::span(placed))),
                      4u);
            EXPECT_EQ(placed, "new ");
            Write(*out, 4, "copy");
            out->Commit();
        }
        EXPECT_EQ(ReadWholeFile(path), "new copy");
    }

    // Dropped after its checkpoint (a stop that had nothing more to keep):
    // the name holds what the checkpoint placed.
    {
        auto out = System().Create(path);
        out->Reserve(8);
        Write(*out, 0, "kept");
        out->Sync();
        ASSERT_TRUE(out->PlaceNow());
    }
    EXPECT_EQ(ReadWholeFile(path).substr(0, 4), "kept");
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"video01_01_02.vob"});

    // The earlier copy open for reading.
    WriteWholeFile(path, "old copy");
    {
        const auto reader = System().OpenRead(path);
        auto out = System().Create(path);
        Write(*out, 0, "new copy");
        out->Sync();
        const bool placed = out->PlaceNow();
        EXPECT_EQ(ReadWholeFile(path), placed ? "new copy" : "old copy");
        std::string back(8, '\0');
        EXPECT_EQ(reader->ReadAt(0, std::as_writable_bytes(std::span(back))), 8u);
        EXPECT_EQ(back, "old copy");
        out->Commit();
    }
    EXPECT_EQ(ReadWholeFile(path), "new copy");
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{"video01_01_02.vob"});
}

TEST(PortableFileLayer, OddTargetsAndInputsAreRefused) {
    TempDir tmp;
    std::filesystem::create_directory(tmp / "folder");
    EXPECT_THROW(System().Create(tmp / "folder"), FileError);
    EXPECT_THROW(System().OpenRead(tmp / "folder"), FileError);
    try {
        System().OpenRead(tmp / "missing.ifo");
        FAIL() << "a missing file opened";
    } catch (const FileError& e) {
        EXPECT_EQ(e.error(), ENOENT);
        // Named as the system writes paths (with '\\' on Windows).
        EXPECT_EQ(std::string(e.what()), path_text::Shown(tmp / "missing.ifo") + " was not found.");
    }
    try {
        System().Create(tmp / "gone/video01_01_02.vob");
        FAIL() << "an output in a missing folder was created";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), tmp / "gone"); // the folder is what is missing
    }

    using Kind = FileLayer::Target::Kind;
    WriteWholeFile(tmp / "file", "x");
    EXPECT_EQ(System().At(tmp / "file"), FileLayer::Entry::Regular);
    EXPECT_EQ(System().At(tmp / "folder"), FileLayer::Entry::Other);
    EXPECT_EQ(System().At(tmp / "missing"), FileLayer::Entry::None);
    EXPECT_EQ(System().Follow(tmp / "file").kind, Kind::Regular);
    EXPECT_EQ(System().Follow(tmp / "folder").kind, Kind::Folder);
    const FileLayer::Target missing = System().Follow(tmp / "missing");
    EXPECT_EQ(missing.kind, Kind::None);
    EXPECT_FALSE(missing.reason.empty());
    System().Remove(tmp / "file");
    System().Remove(tmp / "file"); // nothing there is no error
    EXPECT_EQ(System().At(tmp / "file"), FileLayer::Entry::None);
}

// Cached and uncached reads give the same bytes, aligned or not, and stop
// short only at the end.
TEST(PortableFileLayer, ReadsEndAtTheEndOfTheFile) {
    TempDir tmp;
    std::string data(3 * 2048 + 100, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 23);
    WriteWholeFile(tmp / "VTS_01_1.VOB", data);
    auto in = System().OpenRead(tmp / "VTS_01_1.VOB");
    EXPECT_EQ(in->Size(), data.size());
    const struct Case {
        std::uint64_t pos;
        std::size_t size, got;
    } cases[] = {{0, 2048, 2048}, {2048, 4096, 4096 + 100}, {4096, 4096, 2048 + 100},
                 {100, 50, 50},   {6144, 2048, 100},        {8192, 2048, 0}};
    for (const Case& c : cases) {
        for (bool uncached : {false, true}) {
            std::string buf(c.size, '\0');
            const auto bytes = std::as_writable_bytes(std::span(buf));
            const std::size_t want = std::min(c.got, c.size);
            const std::size_t got =
                uncached ? in->ReadAtUncached(c.pos, bytes) : in->ReadAt(c.pos, bytes);
            ASSERT_EQ(got, want) << c.pos << (uncached ? " uncached" : "");
            if (got > 0) {
                EXPECT_EQ(buf.substr(0, got), data.substr(c.pos, got)) << c.pos;
            }
        }
    }
}

TEST(PortableFileLayer, OneHoldPerFolderAndLeftoversGo) {
    TempDir tmp;
    const std::string leftover = tmp / ".video01_01_02.vob.velmora-0123456789";
    const std::string stranger = tmp / ".video01_01_02.vob.other";
    WriteWholeFile(leftover, "dead rip");
    WriteWholeFile(stranger, "not ours");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        auto hold = System().TryLock(tmp.path());
        ASSERT_TRUE(hold);
        EXPECT_FALSE(System().TryLock(tmp.path()));
        // A refused contender leaves the hold whole.
        EXPECT_FALSE(System().TryLock(tmp.path()));
        System().RemoveLeftovers(tmp / "video01_01_02.vob", hold->TakenAt());
    }
    EXPECT_EQ(System().At(leftover), FileLayer::Entry::None);
    EXPECT_EQ(System().At(stranger), FileLayer::Entry::Regular);
    // Nothing of the hold stays in the folder (Windows' lock file included).
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{".video01_01_02.vob.other"});
    for (int again = 0; again < 2; ++again) {
        auto hold = System().TryLock(tmp.path());
        EXPECT_TRUE(hold);
        EXPECT_FALSE(System().TryLock(tmp.path()));
    }
    EXPECT_EQ(Names(tmp.path()), std::vector<std::string>{".video01_01_02.vob.other"});
}

} // namespace
