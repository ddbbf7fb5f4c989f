#pragma once
// An optical drive's disc read through pass-through, as a disc image: the
// same reads as the block device, but each command's sense data says what
// happened, and the drive's own retries follow the copy's passes
// (PassPlan). What each answer means for the read:
//
//   a bad block                         a medium error (EIO): rescued
//   a fault in the drive                bad for this pass; once the drive
//                                       has also read good blocks, the
//                                       copy halts (ReadSteering::halt)
//   past the disc's end                 a short read, never a bad block
//   no disc, becoming ready             waits while the copy may go on
//                                       ("insert the disc again"), then
//                                       checks the disc is the same; a
//                                       Stop meanwhile, or another disc,
//                                       halts the copy (DriveHaltError)
//   reset, parameters changed           the plan's settings again
//   an encrypted or region-locked disc  an error that ends the rip in the
//                                       drive's plain words, never rescued
//   recovered                           good data
//
// Each class the copy meets that does not end it is said once, in its plain
// words with its code, as a note of the run.

#include "platform/drive_commands.h"
#include "platform/drive_sense.h"
#include "platform/file_layer.h"
#include "platform/pass_plan.h"
#include "platform/pass_through.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a drive says of itself and its disc (drives --json, the Open dialog).
struct DriveFacts {
    std::string vendor, product, revision, serial;
    std::optional<std::uint16_t> profile;
    std::optional<std::uint64_t> sectors; // READ CAPACITY's count
    std::optional<drive_cmd::Copyright> copyright;
    std::optional<bool> unlocked; // ASF: authenticated for this disc
    std::optional<drive_cmd::RegionState> region;

    std::string Model() const; // "VENDOR PRODUCT REVISION"
    std::string Identity() const;
    // Whether the disc is encrypted (CSS/CPPM/CPRM); nothing when unknown.
    std::optional<bool> Encrypted() const;
    // Whether the drive will give the disc's sectors: not encrypted, or
    // unlocked for it and in its region. Nothing when unknown.
    std::optional<bool> GivesSectors() const;
    // All of it in a user's words, one fact a line: the model, the disc's
    // kind, whether it is encrypted and whether the drive gives its sectors.
    std::string Summary() const;
};

// Asks the drive (INQUIRY, its serial, GET CONFIGURATION, READ CAPACITY,
// READ DVD STRUCTURE, REPORT KEY). Nothing when it is no optical drive.
std::optional<DriveFacts> ProbeDrive(PassThrough& drive);

// The facts of the drive at device, asked through pass-through and let go;
// nothing where the system refuses it or it is no optical drive.
std::optional<DriveFacts> DescribeDrive(const std::string& device);

class DriveFile final : public InputFile {
public:
    static constexpr std::chrono::seconds kFastTimeout{30}, kLastTimeout{120};

    // facts: ProbeDrive's of this drive.
    DriveFile(std::unique_ptr<PassThrough> drive, DriveFacts facts, std::string path,
              std::string stateDir);
    ~DriveFile() override;

    std::size_t ReadAt(std::uint64_t pos, std::span<std::byte> buf) override;
    // With FUA: past the drive's cache, as a block read again must be.
    std::size_t ReadAtUncached(std::uint64_t pos, std::span<std::byte> buf) override;
    std::uint64_t Size() override;
    const std::string& Path() const override { return m_path; }
    std::optional<std::uint64_t> DiscOffset() override { return 0; }
    void Steer(const ReadSteering& steering) override;
    // Whether the drive's own retries are cut now.
    bool RetriesCut() const { return m_plan.IsCut(); }
    // The fast passes read with the retries cut: the last pass puts them back.
    bool OwesLastPass() const override { return m_plan.IsCut(); }

    const DriveFacts& Facts() const { return m_facts; }

private:
    std::size_t Read(std::uint64_t pos, std::span<std::byte> buf, bool fua);
    // Sectors [lba, lba + count) into m_buffer; how many read before the
    // disc's end. Throws FileError as the class comment says.
    std::uint32_t ReadSectors(std::uint32_t lba, std::uint32_t count, bool fua);
    PassThrough::Reply SendRead(std::uint32_t lba, std::uint32_t count, bool fua);
    // count sectors came back good: what a good read settles.
    std::uint32_t GoodRead(std::uint32_t count);
    // A read that met the disc's end: the sectors before it, one by one.
    std::uint32_t ReadToTheEnd(std::uint32_t lba, std::uint32_t count, bool fua);
    // Reads a failed block again with the drive's own retries, to judge the
    // cut (PassPlan::Judge); true when it read.
    bool JudgeCut(std::uint32_t lba, std::uint32_t count, const PassThrough::Reply& cut);
    // Waits for the drive while the copy may go on; throws when it may not
    // or the disc is another.
    void WaitForDisc(bool out);
    // The disc's size and volume descriptors, to tell it from another;
    // nothing when they do not read.
    std::optional<std::uint64_t> Fingerprint();
    // Halts the copy when the disc in the drive is not the one being read.
    void SameDisc();
    // Asks the drive whether a disc is in it (GET EVENT STATUS
    // NOTIFICATION); nothing where the drive does not say.
    std::optional<bool> DiscPresent();
    // A fault inside the drive (04/xx) on a read: bad for this pass; the
    // copy halts once the drive has read good blocks too. Throws FileError.
    [[noreturn]] void Fault(const std::string& words);
    static std::string HaltWords(const std::string& words);
    std::uint32_t LastLba() const;
    void Note(const std::string& text);
    // A class of answer met, said once in its words with its code.
    void NoteKind(drive_sense::Kind kind, const std::string& code);
    void Doing(ReadSteering::Doing doing);
    [[noreturn]] void Fail(int error, const std::string& words);

    std::unique_ptr<PassThrough> m_drive;
    DriveFacts m_facts;
    std::string m_path;
    PassPlan m_plan;
    ReadSteering m_steering;
    bool m_steered = false;
    std::vector<std::byte> m_buffer;
    std::optional<std::uint64_t> m_fingerprint;
    bool m_judged = false;
    bool m_metGood = false;    // a read of the copy came back good
    std::string m_fault;       // a fault met before any good read, for the halt
    bool m_halted = false;     // the copy was told to halt
    std::uint32_t m_kinds = 0; // the classes said, one bit each
    ReadSteering::Doing m_doing = ReadSteering::Doing::Reading;
    std::vector<std::string> m_noted;
};

namespace drive_file {

// The drive at device read through pass-through, or nothing with why set
// where the system or the drive refuses it (the caller reads the block
// device as before and says why once).
std::unique_ptr<DriveFile> Open(const std::string& device, std::string& why);

} // namespace drive_file
