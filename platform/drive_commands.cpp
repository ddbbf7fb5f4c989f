/*
 * Builds SCSI/MMC command blocks for an optical drive and parses the drive's answers. Each builder
 * starts from Make, which sets the opcode and length, then writes its fields big-endian through
 * Bytes. Each parser takes the raw answer and returns nothing when the answer is too short or its
 * own length field says its fields are missing. Otherwise the parser picks the fields out, and
 * text fields go through Field. Builders and parsers pair up: Inquiry with ReadInquiry,
 * ReadCapacity with ReadCapacityAnswer, ModeSense10 with ReadRecoveryPage, and so on.
 */
#include "platform/drive_commands.h"

#include <algorithm>
#include <cstdio>

namespace drive_cmd {
namespace {

Cdb Make(std::size_t length, std::uint8_t op) {
    Cdb c;
    c.length = length;
    c.bytes[0] = op;
    return c;
}

// Covers only the command's used length, not the whole byte array, so PutBe offsets count within
// the command.
std::span<std::uint8_t> Bytes(Cdb& c) {
    return {c.bytes.data(), c.length};
}

// Turns a fixed-width ASCII field into trimmed text: bytes outside printable ASCII become spaces,
// then spaces are cut from both ends. For an all-space field, find_last_not_of gives npos, npos +
// 1 wraps to 0 and everything is erased. The min then keeps the second erase at 0 on the empty
// string.
std::string Field(std::span<const std::uint8_t> b, std::size_t at, std::size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    for (char& ch : s)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E)
            ch = ' ';
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, std::min(s.size(), s.find_first_not_of(' ')));
    return s;
}

} // namespace

// Most significant byte first, as the drive stores its fields: b = {0x12, 0x34} gives 0x1234.
// Callers check the size first.
std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void PutBe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

void PutBe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

Cdb TestUnitReady() {
    return Make(6, kTestUnitReady);
}

Cdb Inquiry(std::uint8_t length) {
    Cdb c = Make(6, kInquiry);
    c.bytes[4] = length;
    return c;
}

Cdb InquirySerial(std::uint8_t length) {
    Cdb c = Inquiry(length);
    c.bytes[1] = 0x01; // EVPD
    c.bytes[2] = 0x80;
    return c;
}

// Needs the 36-byte standard answer. The low 5 bits of byte 0 come first, then 8 bytes at 8, 16
// bytes at 16 and 4 bytes at 32, in the order InquiryData declares them.
std::optional<InquiryData> ReadInquiry(std::span<const std::uint8_t> a) {
    if (a.size() < 36)
        return std::nullopt;
    return InquiryData{static_cast<std::uint8_t>(a[0] & 0x1F), Field(a, 8, 8), Field(a, 16, 16),
                       Field(a, 32, 4)};
}

// Accepted only when byte 1 echoes page 0x80 and the buffer holds the a[3] bytes that follow the
// 4-byte header. For example, a[3] = 10 needs at least 14 bytes.
std::optional<std::string> ReadSerial(std::span<const std::uint8_t> a) {
    if (a.size() < 4 || a[1] != 0x80 || a.size() < 4u + a[3])
        return std::nullopt;
    return Field(a, 4, a[3]);
}

Cdb ReadCapacity() {
    return Make(10, kReadCapacity);
}

// Two big-endian 32-bit values, bytes 0–3 and 4–7, in the order Capacity declares them.
std::optional<Capacity> ReadCapacityAnswer(std::span<const std::uint8_t> a) {
    if (a.size() < 8)
        return std::nullopt;
    return Capacity{GetBe32(a, 0), GetBe32(a, 4)};
}

Cdb GetConfiguration(std::uint16_t length) {
    Cdb c = Make(10, kGetConfiguration);
    c.bytes[1] = 0x01;
    PutBe16(Bytes(c), 7, length);
    return c;
}

// Bytes 6–7 of the configuration header hold the current profile, which ProfileName turns into
// text.
std::optional<std::uint16_t> ReadCurrentProfile(std::span<const std::uint8_t> a) {
    if (a.size() < 8)
        return std::nullopt;
    return GetBe16(a, 6);
}

// Any profile not named here is shown in hex: 0x0012 becomes "profile 0x0012", which fits the
// 24-byte buffer.
std::string ProfileName(std::uint16_t p) {
    switch (p) {
    case 0x0000:
        return "no disc";
    case 0x0008:
        return "CD-ROM";
    case 0x0010:
        return "DVD-ROM";
    case 0x0011:
        return "DVD-R";
    case 0x0013:
    case 0x0014:
        return "DVD-RW";
    case 0x0015:
        return "DVD-R DL";
    case 0x001A:
        return "DVD+RW";
    case 0x001B:
        return "DVD+R";
    case 0x002B:
        return "DVD+R DL";
    case 0x0040:
        return "BD-ROM";
    default:
        break;
    }
    char text[24];
    std::snprintf(text, sizeof text, "profile 0x%04X", p);
    return text;
}

// Bit 0x08 of byte 1 is FUA, asking the drive to read the medium rather than its cache. Read10
// carries a 16-bit count, while Read12 carries a 32-bit count in bytes 6–9.
Cdb Read10(std::uint32_t lba, std::uint16_t count, bool fua) {
    Cdb c = Make(10, kRead10);
    c.bytes[1] = fua ? 0x08 : 0;
    PutBe32(Bytes(c), 2, lba);
    PutBe16(Bytes(c), 7, count);
    return c;
}

Cdb Read12(std::uint32_t lba, std::uint32_t count, bool fua) {
    Cdb c = Make(12, kRead12);
    c.bytes[1] = fua ? 0x08 : 0;
    PutBe32(Bytes(c), 2, lba);
    PutBe32(Bytes(c), 6, count);
    return c;
}

Cdb ModeSense10(PageControl pc, std::uint8_t page, std::uint16_t length) {
    Cdb c = Make(10, kModeSense10);
    c.bytes[1] = 0x08; // DBD: no block descriptors
    c.bytes[2] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(pc) << 6 | (page & 0x3F));
    PutBe16(Bytes(c), 7, length);
    return c;
}

// The mode data length at bytes 0–1 counts the bytes after itself, so adding 2 gives the whole
// answer, and the page is sought only within the smaller of that and what arrived. It starts after
// the 8-byte header plus the descriptor length at bytes 6–7: with no descriptors it is at byte 8.
// It must carry the recovery page's code and a page length of at least 0x0A.
std::optional<RecoveryPage> ReadRecoveryPage(std::span<const std::uint8_t> a) {
    if (a.size() < 8)
        return std::nullopt;
    const std::size_t dataLength = std::size_t{GetBe16(a, 0)} + 2;
    const std::size_t at = 8 + std::size_t{GetBe16(a, 6)}; // past any block descriptors
    const std::size_t end = std::min(a.size(), dataLength);
    RecoveryPage page{};
    if (at + 2 > end || (a[at] & 0x3F) != kRecoveryPage || a[at + 1] < 0x0A ||
        at + page.size() > end)
        return std::nullopt;
    std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(at), page.size(), page.begin());
    return page;
}

// An all-zero 8-byte header followed by the page, sized to match the length given to ModeSelect10.
std::vector<std::uint8_t> ModeSelectList(const RecoveryPage& page) {
    std::vector<std::uint8_t> list(8 + page.size(), 0);
    std::copy(page.begin(), page.end(), list.begin() + 8);
    list[8] &= 0x3F;   // PS (and SPF) clear
    list[8 + 2] &= ~1; // never DCR
    return list;
}

Cdb ModeSelect10(std::uint16_t listLength) {
    Cdb c = Make(10, kModeSelect10);
    c.bytes[1] = 0x10; // PF=1, SP=0
    PutBe16(Bytes(c), 7, listLength);
    return c;
}

// kBps goes in bytes 2–3 as the read speed.
Cdb SetCdSpeed(std::uint16_t kBps) {
    Cdb c = Make(12, kSetCdSpeed);
    PutBe16(Bytes(c), 2, kBps);
    PutBe16(Bytes(c), 4, kMaxSpeed); // write speed: as the drive likes
    return c;
}

Cdb SetStreaming() {
    Cdb c = Make(12, kSetStreaming);
    PutBe16(Bytes(c), 9, 28);
    return c;
}

// The 28 bytes SetStreaming announces. Start LBA stays 0, and endLba closes the range. Read
// performance and write performance are both kBps per 1000 ms.
std::vector<std::uint8_t> StreamingDescriptor(bool restoreDefaults, std::uint32_t endLba,
                                              std::uint32_t kBps) {
    std::vector<std::uint8_t> d(28, 0);
    d[0] = restoreDefaults ? 0x04 : 0x00;
    PutBe32(d, 8, endLba);
    PutBe32(d, 12, kBps); // read size in kB ...
    PutBe32(d, 16, 1000); // ... per 1000 ms
    PutBe32(d, 20, kBps);
    PutBe32(d, 24, 1000);
    return d;
}

// Format 0x01 is asked for with an 8-byte allocation, the answer ReadCopyrightAnswer parses.
Cdb ReadCopyright(std::uint8_t layer) {
    Cdb c = Make(12, kReadDvdStructure);
    c.bytes[6] = layer;
    c.bytes[7] = 0x01;
    PutBe16(Bytes(c), 8, 8);
    return c;
}

// The length at bytes 0–1 counts the bytes after itself, so adding 2 gives the whole answer. Under
// 6 means bytes 4 and 5 are not part of it.
std::optional<Copyright> ReadCopyrightAnswer(std::span<const std::uint8_t> a) {
    if (a.size() < 6 || GetBe16(a, 0) + 2u < 6)
        return std::nullopt;
    return Copyright{a[4], a[5]};
}

Cdb ReportKey(std::uint8_t format) {
    Cdb c = Make(12, kReportKey);
    PutBe16(Bytes(c), 8, 8);
    c.bytes[10] = format & 0x3F; // AGID 0: no authentication is started
    return c;
}

// Uses the same length rule with 8 bytes; the flag is bit 0 of byte 7.
std::optional<bool> ReadAsf(std::span<const std::uint8_t> a) {
    if (a.size() < 8 || GetBe16(a, 0) + 2u < 8)
        return std::nullopt;
    return (a[7] & 0x01) != 0;
}

// Byte 4 yields two fields, its top two bits and its low three bits, while bytes 5 and 6 are taken
// whole. For example, a[4] = 0xC3 gives 3 and 3.
std::optional<RegionState> ReadRegionState(std::span<const std::uint8_t> a) {
    if (a.size() < 8 || GetBe16(a, 0) + 2u < 8)
        return std::nullopt;
    return RegionState{static_cast<std::uint8_t>(a[4] >> 6), a[5], a[6],
                       static_cast<std::uint8_t>(a[4] & 0x07)};
}

Cdb MediaEvent(std::uint16_t length) {
    Cdb c = Make(10, kEventStatus);
    c.bytes[1] = 0x01; // polled
    c.bytes[4] = 0x10; // media class
    PutBe16(Bytes(c), 7, length);
    return c;
}

std::optional<MediaStatus> ReadMediaEvent(std::span<const std::uint8_t> a) {
    // A header saying "no event available" (NEA) or another class has no
    // media descriptor.
    if (a.size() < 8 || (a[2] & 0x80) != 0 || (a[2] & 0x07) != 4 || GetBe16(a, 0) + 2u < 8)
        return std::nullopt;
    // The low four bits of byte 4 are the event code, and bits 0 and 1 of byte 5 are MediaStatus's
    // two flags.
    return MediaStatus{static_cast<std::uint8_t>(a[4] & 0x0F), (a[5] & 0x01) != 0,
                       (a[5] & 0x02) != 0};
}

} // namespace drive_cmd
