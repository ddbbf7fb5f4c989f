#include "platform/drive_sense.h"

#include <cstdio>

namespace drive_sense {

std::optional<Sense> Parse(std::span<const std::uint8_t> b) {
    if (b.empty())
        return std::nullopt;
    const std::uint8_t format = b[0] & 0x7F;
    if ((format == 0x70 || format == 0x71) && b.size() >= 14) {
        Sense s{static_cast<std::uint8_t>(b[2] & 0x0F), b[12], b[13], std::nullopt};
        if (b[0] & 0x80)
            s.lba = std::uint32_t{b[3]} << 24 | std::uint32_t{b[4]} << 16 |
                    std::uint32_t{b[5]} << 8 | b[6];
        return s;
    }
    if ((format == 0x72 || format == 0x73) && b.size() >= 4)
        return Sense{static_cast<std::uint8_t>(b[1] & 0x0F), b[2], b[3], std::nullopt};
    return std::nullopt;
}

Kind Classify(const Sense& s) {
    switch (s.key) {
    case 0x01:
        return s.asc == 0x17 || s.asc == 0x18 ? Kind::Recovered : Kind::Other;
    case 0x02:
        if (s.asc == 0x3A)
            return Kind::NoDisc;
        if (s.asc == 0x04 && (s.ascq == 0x01 || s.ascq == 0x07 || s.ascq == 0x08))
            return Kind::BecomingReady;
        return Kind::Other;
    case 0x03:
        return Kind::BadBlock;
    case 0x04:
        return Kind::DriveFault;
    case 0x05:
        if (s.asc == 0x21)
            return Kind::EndOfDisc;
        if (s.asc == 0x20 || s.asc == 0x24 || s.asc == 0x26)
            return Kind::Unsupported;
        if (s.asc == 0x6F && s.ascq == 0x03)
            return Kind::Encrypted;
        if (s.asc == 0x6F && (s.ascq == 0x04 || s.ascq == 0x05))
            return Kind::Region;
        return Kind::Other;
    case 0x06:
        if (s.asc == 0x28)
            return Kind::DiscChanged;
        if (s.asc == 0x29 || s.asc == 0x2A)
            return Kind::SettingsLost;
        return Kind::Other;
    default:
        return Kind::Other;
    }
}

std::string_view Words(Kind kind) {
    switch (kind) {
    case Kind::Recovered:
        return "the drive corrected the data itself; it is good";
    case Kind::BadBlock:
        return "the disc cannot be read here (a scratch or a flaw)";
    case Kind::DriveFault:
        return "the drive gave up on this block (it timed out inside the drive)";
    case Kind::NoDisc:
        return "there is no disc in the drive: insert the disc again";
    case Kind::BecomingReady:
        return "the drive is getting the disc ready";
    case Kind::DiscChanged:
        return "the disc was changed; checking it is the same disc";
    case Kind::SettingsLost:
        return "the drive was reset; its settings are applied again";
    case Kind::EndOfDisc:
        return "past the end of the disc";
    case Kind::Unsupported:
        return "the drive does not take this command";
    case Kind::Encrypted:
        return "this disc is encrypted and the drive has not been unlocked for it; Velmora "
               "does not decrypt";
    case Kind::Region:
        return "the disc's region does not match the drive's region; Velmora does not change "
               "the drive's region";
    case Kind::Other:
        return "the drive reported an error";
    }
    return {};
}

std::string Code(const Sense& s) {
    char text[16];
    std::snprintf(text, sizeof text, "%X/%02X/%02X", s.key, s.asc, s.ascq);
    return text;
}

} // namespace drive_sense
