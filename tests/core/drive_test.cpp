// Optical drives through pass-through, against the fake drive's model: the
// commands' fields, the sense classes as a read meets them, the pass plan
// over page 01h for each personality, and the ways out that put it back.

#include "cli/facts_output.h"
#include "fake_drive.h"
#include "platform/drive_commands.h"
#include "platform/drive_file.h"
#include "platform/drive_halt_error.h"
#include "platform/drive_sense.h"
#include "platform/file_error.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

namespace {

using Kind = drive_sense::Kind;
using Doing = ReadSteering::Doing;

constexpr std::uint64_t kBlocks = 64; // 1,024 sectors

// An image whose every sector begins with its own number.
std::string MakeImage(const TempDir& dir) {
    std::string data(kBlocks * 16 * 2048, '\0');
    for (std::uint64_t s = 0; s < kBlocks * 16; ++s)
        std::memcpy(&data[s * 2048], &s, sizeof s);
    std::string path = dir / "disc.iso";
    WriteWholeFile(path, data);
    return path;
}

// A drive file over the fake, with what it said and did.
struct Rig {
    explicit Rig(const TempDir& dir, const std::string& damage = {},
                 FakeDrive::Personality p = FakeDrive::Personality::Honours) {
        FakeDrive::Config config;
        config.image = MakeImage(dir);
        config.personality = p;
        config.stateFile = dir / "fake.state";
        config.logFile = dir / "fake.log";
        std::string why;
        EXPECT_TRUE(FakeDrive::ParseDamage(damage, config, why)) << why;
        auto owned = std::make_unique<FakeDrive>(config);
        fake = owned.get();
        stateDir = dir / "state";
        auto facts = ProbeDrive(*fake);
        EXPECT_TRUE(facts.has_value());
        file = std::make_unique<DriveFile>(std::move(owned), *facts, "/dev/sr9", stateDir);
    }
    // keepGoing: how many times the copy's flag says go on before Stop.
    void Steer(ReadSteering::Pass pass, int keepGoing = 1 << 30) {
        goes = keepGoing;
        file->Steer({pass, [this] { return goes-- > 0; },
                     [this](const std::string& n) { notes.push_back(n); },
                     [this](Doing d) { doing.push_back(d); },
                     [this](const FileError& e) { halts.emplace_back(e.what()); }});
    }
    bool Noted(const std::string& words) const {
        return std::any_of(notes.begin(), notes.end(), [&](const std::string& n) {
            return n.find(words) != std::string::npos;
        });
    }
    // Reads block b whole; the errno of the FileError it throws, 0 when it reads.
    int ReadBlock(std::uint64_t b, std::string* what = nullptr) {
        std::vector<std::byte> buf(std::size_t{16} * 2048);
        try {
            const std::size_t got = file->ReadAtUncached(b * 16 * 2048, buf);
            std::uint64_t first = 0;
            std::memcpy(&first, buf.data(), sizeof first);
            EXPECT_EQ(got, buf.size());
            EXPECT_EQ(first, b * 16);
            return 0;
        } catch (const FileError& e) {
            if (what)
                *what = e.what();
            return e.error();
        }
    }
    std::size_t StateFiles() const {
        if (!std::filesystem::exists(stateDir))
            return 0;
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(stateDir),
                                                      std::filesystem::directory_iterator()));
    }

    FakeDrive* fake = nullptr;
    std::string stateDir;
    std::unique_ptr<DriveFile> file;
    int goes = 0;
    std::vector<std::string> notes;
    std::vector<Doing> doing;
    std::vector<std::string> halts;
};

TEST(DriveCommands, FieldsAreBigEndianAndAnswersAreCheckedForLength) {
    const auto read = drive_cmd::Read12(0x01020304, 0x0A0B0C0D, true);
    EXPECT_EQ(std::vector<std::uint8_t>(read.bytes.begin(), read.bytes.begin() + 12),
              (std::vector<std::uint8_t>{0xA8, 0x08, 1, 2, 3, 4, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0}));
    const auto select = drive_cmd::ModeSelect10(20);
    EXPECT_EQ(select.bytes[1], 0x10) << "PF=1, SP=0";
    const drive_cmd::RecoveryPage page{0x81, 0x0A, 0xC1, 24, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto list = drive_cmd::ModeSelectList(page);
    EXPECT_EQ(list.size(), 20u);
    EXPECT_EQ(list[8], 0x01) << "PS cleared";
    EXPECT_EQ(list[10], 0xC0) << "DCR never set";
    // Too short for what each answer must hold: nothing.
    const std::vector<std::uint8_t> shortAnswer(5, 0);
    EXPECT_FALSE(drive_cmd::ReadInquiry(shortAnswer));
    EXPECT_FALSE(drive_cmd::ReadCapacityAnswer(shortAnswer));
    EXPECT_FALSE(drive_cmd::ReadRecoveryPage(shortAnswer));
    EXPECT_FALSE(drive_cmd::ReadCopyrightAnswer(shortAnswer));
    // A page that says it runs past the answer.
    std::vector<std::uint8_t> sense(16, 0);
    sense[1] = 14;
    sense[8] = 0x01;
    sense[9] = 0x0A;
    EXPECT_FALSE(drive_cmd::ReadRecoveryPage(sense));
    EXPECT_EQ(drive_cmd::ProfileName(0x002B), "DVD+R DL");
    EXPECT_EQ(drive_cmd::ProfileName(0x1234), "profile 0x1234");
}

TEST(DriveSense, EachClassHasItsCodesAndItsOwnWords) {
    struct Case {
        std::uint8_t key, asc, ascq;
        Kind kind;
    } cases[] = {
        {0x01, 0x17, 0x01, Kind::Recovered},     {0x01, 0x18, 0x00, Kind::Recovered},
        {0x03, 0x11, 0x05, Kind::BadBlock},      {0x03, 0x02, 0x00, Kind::BadBlock},
        {0x03, 0x57, 0x00, Kind::BadBlock},      {0x04, 0x3E, 0x02, Kind::DriveFault},
        {0x02, 0x3A, 0x01, Kind::NoDisc},        {0x02, 0x3A, 0x02, Kind::NoDisc},
        {0x02, 0x04, 0x01, Kind::BecomingReady}, {0x06, 0x28, 0x00, Kind::DiscChanged},
        {0x06, 0x29, 0x00, Kind::SettingsLost},  {0x06, 0x2A, 0x01, Kind::SettingsLost},
        {0x05, 0x21, 0x00, Kind::EndOfDisc},     {0x05, 0x20, 0x00, Kind::Unsupported},
        {0x05, 0x24, 0x00, Kind::Unsupported},   {0x05, 0x26, 0x00, Kind::Unsupported},
        {0x05, 0x6F, 0x03, Kind::Encrypted},     {0x05, 0x6F, 0x04, Kind::Region},
        {0x05, 0x6F, 0x05, Kind::Region},        {0x0B, 0x00, 0x00, Kind::Other},
    };
    std::set<std::string_view> words;
    for (const Case& c : cases) {
        // Fixed format with a valid LBA, and descriptor format.
        const std::uint8_t fixed[18] = {0xF0, 0, c.key, 0, 0, 0x12,  0x34,
                                        10,   0, 0,     0, 0, c.asc, c.ascq};
        const std::uint8_t descriptor[8] = {0x72, c.key, c.asc, c.ascq};
        const auto f = drive_sense::Parse(fixed), d = drive_sense::Parse(descriptor);
        ASSERT_TRUE(f && d);
        EXPECT_EQ(drive_sense::Classify(*f), c.kind) << drive_sense::Code(*f);
        EXPECT_EQ(drive_sense::Classify(*d), c.kind) << drive_sense::Code(*d);
        EXPECT_EQ(f->lba, 0x1234u);
        words.insert(drive_sense::Words(c.kind));
    }
    EXPECT_EQ(words.size(), 12u) << "every class its own words";
    EXPECT_NE(std::string(drive_sense::Words(Kind::Encrypted)).find("does not decrypt"),
              std::string::npos);
    EXPECT_FALSE(drive_sense::Parse(std::vector<std::uint8_t>{0x70, 0, 3}));
}

// Each class as a read through the fake meets it: what the read comes to,
// and the words it leaves: in the error that ends the read, as a note of
// the run, or as the halt of the copy.
TEST(DriveFile, EachSenseClassIsToldApartOnARead) {
    struct Case { // NOLINT(clang-analyzer-optin.performance.Padding): a table, read in order
        const char* damage;
        int error;            // of the read of block 4; 0 when it reads
        const char* words;    // in the error
        const char* note;     // said once as a note
        bool waitsForTheDisc; // "insert the disc again" on the way
        const char* halt;     // the copy halts with these words
    } cases[] = {
        {"4 1 hard", EIO, "cannot be read here (a scratch or a flaw) (3/11/05)",
         "cannot be read here", false, nullptr},
        // A fault inside the drive that reads the disc elsewhere (its volume
        // descriptors): bad for this pass, and the copy halts.
        {"4 1 hang 40", EIO, "timed out inside the drive) (4/3E/02)", nullptr, false,
         "a fault of the drive, not of the disc"},
        {"4 1 scrambled", EACCES, "this disc is encrypted and the drive has not been unlocked",
         nullptr, false, nullptr},
        {"4 1 weak 3", 0, nullptr, nullptr, false, nullptr}, // the drive's own retries read it
        // Read 1 is the disc's volume descriptors, read 2 block 4.
        {"event 2 tray-open", 0, nullptr, "taken out of the drive during the copy and put back",
         true, nullptr}, // the same disc back
        {"event 2 other-disc", ENOMEDIUM, "another disc is in the drive", nullptr, true, nullptr},
        {"event 2 becoming-ready", 0, nullptr, "getting the disc ready (2/04/01)", false, nullptr},
        {"event 2 changed", 0, nullptr, "checking it is the same disc (6/28/00)", false, nullptr},
        {"event 2 reset", 0, nullptr, "its settings are applied again (6/29/00)", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        TempDir dir;
        Rig rig(dir, c.damage);
        rig.Steer(ReadSteering::Pass::Fast);
        rig.Steer(ReadSteering::Pass::Last); // the drive's own retries
        std::string what;
        EXPECT_EQ(rig.ReadBlock(4, &what), c.error) << what;
        if (c.words) {
            EXPECT_NE(what.find(c.words), std::string::npos) << what;
        }
        if (c.note) {
            EXPECT_TRUE(rig.Noted(c.note)) << testing::PrintToString(rig.notes);
        }
        const bool waited =
            std::find(rig.doing.begin(), rig.doing.end(), Doing::DiscOut) != rig.doing.end();
        EXPECT_EQ(waited, c.waitsForTheDisc);
        ASSERT_EQ(rig.halts.size(), c.halt ? 1u : 0u);
        if (c.halt) {
            EXPECT_NE(rig.halts[0].find(c.halt), std::string::npos) << rig.halts[0];
        }
        if (c.error != ENOMEDIUM) {
            EXPECT_EQ(rig.ReadBlock(5), 0) << "the drive reads on past it";
        }
    }
}

// A fault inside the drive before it has read anything good is bad for the
// pass and no more; the first good block after it halts the copy.
TEST(DriveFile, AFaultBeforeAnyGoodReadHaltsTheCopyAtTheFirstGoodOne) {
    TempDir dir;
    Rig rig(dir, "1 1 hang 10"); // the volume descriptors' block: the fingerprint fails
    rig.Steer(ReadSteering::Pass::Fast);
    EXPECT_EQ(rig.ReadBlock(1), EIO);
    EXPECT_TRUE(rig.halts.empty());
    EXPECT_EQ(rig.ReadBlock(2), 0);
    ASSERT_EQ(rig.halts.size(), 1u);
    EXPECT_NE(rig.halts[0].find("(4/3E/02) while it reads the disc elsewhere"), std::string::npos)
        << rig.halts[0];
}

TEST(DriveFile, TheDiscsEndIsAShortReadNeverABadBlock) {
    TempDir dir;
    Rig rig(dir);
    std::vector<std::byte> buf(std::size_t{32} * 2048);
    // Two blocks from the last one: the first reads, the second is past the end.
    EXPECT_EQ(rig.file->ReadAt((kBlocks - 1) * 16 * 2048, buf), 16u * 2048);
    EXPECT_EQ(rig.file->ReadAt(kBlocks * 16 * 2048, buf), 0u);
    EXPECT_EQ(rig.fake->FailedReads(), 0u);
}

// A Stop while the disc is out ends the wait within a tenth of a second,
// as a halt by Stop (the copy keeps its map); a read no copy waits on ends
// with the words.
TEST(DriveFile, AStopWhileTheDiscIsOutEndsTheWaitAtOnce) {
    for (const int goes : {0, 3}) {
        SCOPED_TRACE(goes);
        TempDir dir;
        Rig rig(dir, "event 2 tray-open");
        rig.Steer(ReadSteering::Pass::Fast);
        rig.goes = goes;
        const double before = rig.fake->Clock();
        std::vector<std::byte> buf(std::size_t{16} * 2048);
        try {
            rig.file->ReadAt(std::uint64_t{4} * 16 * 2048, buf);
            ADD_FAILURE() << "the read went on";
        } catch (const DriveHaltError& e) {
            EXPECT_TRUE(e.ByStop());
        }
        EXPECT_LE(rig.fake->Clock() - before, 100.0 * (goes + 1) + 100);
        EXPECT_EQ(rig.doing.back(), Doing::DiscOut);
    }
    TempDir dir;
    Rig unsteered(dir, "event 1 tray-open");
    std::string what;
    EXPECT_EQ(unsteered.ReadBlock(4, &what), ENOMEDIUM);
    EXPECT_NE(what.find("insert the disc again"), std::string::npos) << what;
}

// The pass plan over page 01h, for each personality: saved before it
// changes, cut where the drive takes it, put back for the last pass and at
// the end, and the state file gone.
TEST(PassPlan, RetriesAreCutWhereTheDriveHonoursItAndPutBackAtTheEnd) {
    struct Case {
        FakeDrive::Personality personality;
        unsigned fastRetries; // during the fast passes, after one bad block
        const char* note;     // said once
    } cases[] = {
        {FakeDrive::Personality::Honours, 1, nullptr},
        {FakeDrive::Personality::Ignores, 24, "ignores a lower retry count"},
        {FakeDrive::Personality::Rejects, 24, "does not let them change"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.personality));
        TempDir dir;
        {
            Rig rig(dir, "10 2 hard\n20 1 weak 5", c.personality);
            rig.Steer(ReadSteering::Pass::Fast);
            const bool lastPass = rig.file->RetriesCut();
            EXPECT_EQ(lastPass, c.personality != FakeDrive::Personality::Rejects);
            EXPECT_EQ(rig.StateFiles(), lastPass ? 1u : 0u) << "saved before any change";
            EXPECT_EQ(rig.file->OwesLastPass(), lastPass);
            EXPECT_EQ(rig.ReadBlock(10), EIO);
            EXPECT_EQ(rig.ReadBlock(11), EIO);
            EXPECT_EQ(rig.fake->Retries(), c.fastRetries);
            // A weak block fails under the cut and reads in the last pass.
            EXPECT_EQ(rig.ReadBlock(20), c.fastRetries == 1 ? EIO : 0);
            rig.Steer(ReadSteering::Pass::Last);
            EXPECT_EQ(rig.fake->Retries(), 24u);
            EXPECT_EQ(rig.fake->Speed(), 2 * FakeDrive::k1x) << "slowed by SET STREAMING";
            EXPECT_EQ(rig.file->OwesLastPass(), false);
            EXPECT_EQ(rig.ReadBlock(20), 0);
            if (c.note) {
                EXPECT_TRUE(rig.Noted(c.note)) << testing::PrintToString(rig.notes);
            }
            rig.Steer(ReadSteering::Pass::Done);
            EXPECT_EQ(rig.fake->Speed(), FakeDrive::kMaxKBps);
            EXPECT_EQ(rig.fake->Retries(), 24u);
            rig.file.reset();
            EXPECT_EQ(rig.StateFiles(), 0u);
        }
        EXPECT_EQ(ReadWholeFile(dir / "fake.state"), "retry=24\n");
    }
}

TEST(PassPlan, TheArmedCommandsPutThePageAndSpeedBackFromASignal) {
    TempDir dir;
    Rig rig(dir, "10 1 hard");
    rig.Steer(ReadSteering::Pass::Fast);
    rig.Steer(ReadSteering::Pass::Last); // slowed
    rig.Steer(ReadSteering::Pass::Fast);
    ASSERT_EQ(rig.fake->Retries(), 1u);
    rig.fake->SendArmedNow();
    EXPECT_EQ(rig.fake->Retries(), 24u);
    EXPECT_EQ(rig.fake->Speed(), FakeDrive::kMaxKBps);
}

TEST(PassPlan, AStateFileLeftByAKilledRunIsPutBackAtTheNextStart) {
    TempDir dir;
    std::string left;
    {
        Rig rig(dir);
        rig.Steer(ReadSteering::Pass::Fast);
        ASSERT_EQ(rig.StateFiles(), 1u);
        const auto entry = *std::filesystem::directory_iterator(rig.stateDir);
        left = ReadWholeFile(entry.path().string());
        rig.file.reset();
        // As a kill leaves them: the drive's page cut, the file in place.
        WriteWholeFile(entry.path().string(), left);
        WriteWholeFile(dir / "fake.state", "retry=1\n");
    }
    EXPECT_NE(left.find("current=810a"), std::string::npos) << left;
    Rig next(dir);
    EXPECT_EQ(next.fake->Retries(), 24u);
    EXPECT_EQ(next.StateFiles(), 0u);
    next.Steer(ReadSteering::Pass::Fast);
    ASSERT_FALSE(next.notes.empty());
    EXPECT_NE(next.notes[0].find("were put back"), std::string::npos) << next.notes[0];
}

TEST(DriveFile, FactsSayModelProfileAndWhetherTheDriveGivesTheSectors) {
    TempDir dir;
    Rig plain(dir);
    EXPECT_EQ(plain.file->Facts().Model(), "VELMORA FAKE DVD-ROM 1.0");
    EXPECT_EQ(drive_cmd::ProfileName(*plain.file->Facts().profile), "DVD-ROM");
    EXPECT_EQ(plain.file->Facts().Encrypted(), false);
    EXPECT_EQ(plain.file->Facts().GivesSectors(), true);
    TempDir other;
    Rig scrambled(other, "30 4 scrambled");
    EXPECT_EQ(scrambled.file->Facts().Encrypted(), true);
    EXPECT_EQ(scrambled.file->Facts().GivesSectors(), false);
    // In a user's words, for the Open dialog's drive box.
    EXPECT_EQ(plain.file->Facts().Summary(),
              "VELMORA FAKE DVD-ROM 1.0\nDisc: DVD-ROM\nThe disc is not encrypted\n"
              "The drive gives the disc's sectors");
    EXPECT_NE(scrambled.file->Facts().Summary().find(
                  "The disc is encrypted\nThe drive does not give the disc's sectors"),
              std::string::npos);

    // drives --json: each root with what its drive says; null where none does.
    std::ostringstream out;
    PrintDrivesJson({"/dev/sr9", "/media/cdrom0/"}, out, {scrambled.file->Facts(), std::nullopt});
    const auto doc = nlohmann::json::parse(out.str());
    EXPECT_EQ(doc[0]["model"], "VELMORA FAKE DVD-ROM 1.0");
    EXPECT_EQ(doc[0]["profile"], "DVD-ROM");
    EXPECT_EQ(doc[0]["encrypted"], true);
    EXPECT_EQ(doc[0]["gives_sectors"], false);
    EXPECT_TRUE(doc[1]["model"].is_null() && doc[1]["gives_sectors"].is_null());
}

} // namespace
