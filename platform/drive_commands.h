#pragma once
// The optical drive's commands as Velmora sends them, and their answers
// read with every length checked first: one function builds a command
// block, another reads what came back (nothing when the answer is too
// short or not what the command gives). Fields are big-endian on the wire.
// REPORT KEY and READ DVD STRUCTURE only ask what the disc and the drive
// say of themselves: nothing is authenticated, no key is asked for.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drive_cmd {

struct Cdb {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t length = 0;
    std::span<const std::uint8_t> Span() const { return {bytes.data(), length}; }
    std::uint8_t Op() const { return bytes[0]; }
};

inline constexpr std::uint8_t kTestUnitReady = 0x00, kInquiry = 0x12, kReadCapacity = 0x25,
                              kRead10 = 0x28, kGetConfiguration = 0x46, kEventStatus = 0x4A,
                              kModeSelect10 = 0x55, kModeSense10 = 0x5A, kReportKey = 0xA4,
                              kRead12 = 0xA8, kReadDvdStructure = 0xAD, kSetStreaming = 0xB6,
                              kSetCdSpeed = 0xBB;

std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t at);
std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t at);
void PutBe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v);
void PutBe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v);

Cdb TestUnitReady();

Cdb Inquiry(std::uint8_t length);
// The serial number's page (80h) of INQUIRY.
Cdb InquirySerial(std::uint8_t length);
struct InquiryData {
    std::uint8_t deviceType = 0; // 05h: an optical drive
    std::string vendor, product, revision;
};
std::optional<InquiryData> ReadInquiry(std::span<const std::uint8_t> answer);
std::optional<std::string> ReadSerial(std::span<const std::uint8_t> answer);

Cdb ReadCapacity();
struct Capacity {
    std::uint32_t lastLba = 0;
    std::uint32_t blockLength = 0;
};
std::optional<Capacity> ReadCapacityAnswer(std::span<const std::uint8_t> answer);

// The current profile alone (RT=01, from feature 0).
Cdb GetConfiguration(std::uint16_t length);
std::optional<std::uint16_t> ReadCurrentProfile(std::span<const std::uint8_t> answer);
// "DVD-ROM", "DVD+R DL", ...; "profile 0xNNNN" for one not named.
std::string ProfileName(std::uint16_t profile);

// fua: past the drive's cache, for a block read again.
Cdb Read10(std::uint32_t lba, std::uint16_t count, bool fua);
Cdb Read12(std::uint32_t lba, std::uint32_t count, bool fua);

// Page 01h, read/write error recovery.
inline constexpr std::uint8_t kRecoveryPage = 0x01;
enum class PageControl : std::uint8_t { Current = 0, Changeable = 1, Default = 2 };
Cdb ModeSense10(PageControl pc, std::uint8_t page, std::uint16_t length);
// The recovery page's bytes (12 of them: code, length 0Ah, the fields).
using RecoveryPage = std::array<std::uint8_t, 12>;
std::optional<RecoveryPage> ReadRecoveryPage(std::span<const std::uint8_t> answer);
inline std::uint8_t ReadRetries(const RecoveryPage& p) {
    return p[3];
}
// The parameter list of MODE SELECT(10) for page: a header of zeros, the
// page with its PS bit cleared and, whatever page held, DCR clear.
std::vector<std::uint8_t> ModeSelectList(const RecoveryPage& page);
// PF=1 (the page format), SP=0: never saved in the drive.
Cdb ModeSelect10(std::uint16_t listLength);

// kBps: kB/s, 0xFFFF the drive's maximum. A DVD's 1x is 1,385 kB/s.
inline constexpr std::uint16_t kMaxSpeed = 0xFFFF, kDvd1x = 1385;
Cdb SetCdSpeed(std::uint16_t kBps);
Cdb SetStreaming();
// The 28-byte performance descriptor: restoreDefaults sets RDD (the rest
// then ignored); otherwise reads of [0, endLba] at kBps.
std::vector<std::uint8_t> StreamingDescriptor(bool restoreDefaults, std::uint32_t endLba,
                                              std::uint32_t kBps);

// READ DVD STRUCTURE format 01h, copyright information.
Cdb ReadCopyright(std::uint8_t layer);
struct Copyright {
    std::uint8_t protection = 0; // 00h none, 01h CSS/CPPM, 02h CPRM
    std::uint8_t regionMask = 0; // a set bit: not playable in that region
};
std::optional<Copyright> ReadCopyrightAnswer(std::span<const std::uint8_t> answer);

// REPORT KEY, formats 05h (ASF: whether the drive has been unlocked for
// the disc) and 08h (the drive's region state).
inline constexpr std::uint8_t kKeyAsf = 0x05, kKeyRegion = 0x08;
Cdb ReportKey(std::uint8_t format);
std::optional<bool> ReadAsf(std::span<const std::uint8_t> answer);
struct RegionState {
    std::uint8_t type = 0;    // 0 none set, 1 set, 2 last change, 3 permanent
    std::uint8_t mask = 0;    // a set bit: not the drive's region
    std::uint8_t scheme = 0;  // RPC scheme
    std::uint8_t changes = 0; // vendor resets left
};
std::optional<RegionState> ReadRegionState(std::span<const std::uint8_t> answer);

// GET EVENT STATUS NOTIFICATION, polled, the media class.
Cdb MediaEvent(std::uint16_t length);
struct MediaStatus {
    std::uint8_t event = 0; // 0 none, 1 eject request, 2 new media, 3 media removal
    bool trayOpen = false;
    bool present = false;
};
std::optional<MediaStatus> ReadMediaEvent(std::span<const std::uint8_t> answer);

} // namespace drive_cmd
