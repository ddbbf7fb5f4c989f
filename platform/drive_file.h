#pragma once
// An optical drive's disc read through pass-through, as a disc image: the
// same reads as the block device, but each command's sense data says what
// happened, and the drive's own retries follow the copy's passes
// (PassPlan). What each answer means for the read:
//
//   a bad block, a fault in the drive   a medium error (EIO): rescued
//   past the disc's end                 a short read, never a bad block
//   no disc, becoming ready             waits while the copy may go on
//                                       ("insert the disc again"), then
//                                       checks the disc is the same
//   reset, parameters changed           the plan's settings again
//   an encrypted or region-locked disc  an error that ends the rip in the
//                                       drive's plain words, never rescued
//   recovered                           good data

#include "platform/drive_commands.h"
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

    const DriveFacts& Facts() const { return m_facts; }

private:
    std::size_t Read(std::uint64_t pos, std::span<std::byte> buf, bool fua);
    // Sectors [lba, lba + count) into m_buffer; how many read before the
    // disc's end. Throws FileError as the class comment says.
    std::uint32_t ReadSectors(std::uint32_t lba, std::uint32_t count, bool fua);
    PassThrough::Reply SendRead(std::uint32_t lba, std::uint32_t count, bool fua);
    // Waits for the drive while the copy may go on; throws when it may not
    // or the disc is another.
    void WaitForDisc(bool out);
    // The disc's size and volume descriptors, to tell it from another;
    // nothing when they do not read.
    std::optional<std::uint64_t> Fingerprint();
    // Throws when the disc in the drive is not the one being read.
    void SameDisc();
    void Note(const std::string& text);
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
    std::vector<std::string> m_noted;
};

namespace drive_file {

// The drive at device read through pass-through, or nothing with why set
// where the system or the drive refuses it (the caller reads the block
// device as before and says why once).
std::unique_ptr<DriveFile> Open(const std::string& device, std::string& why);

} // namespace drive_file
