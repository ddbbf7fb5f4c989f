#pragma once
// What a drive's sense data says happened, told apart by key, ASC and ASCQ
// into the few things a reader does differently, each with the words a
// user reads in the rip dialog, velmora-rip and the report.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace drive_sense {

struct Sense {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    std::optional<std::uint32_t> lba; // the failing block, when the drive says
};

// Fixed (70h/71h) or descriptor (72h/73h) format; nothing for anything else
// or too short to hold the codes.
std::optional<Sense> Parse(std::span<const std::uint8_t> sense);

enum class Kind {
    Recovered,     // 01/17, 01/18: corrected, the data is good
    BadBlock,      // 03/xx: the block cannot be read
    DriveFault,    // 04/xx: a time-out or fault inside the drive
    NoDisc,        // 02/3A: the tray is open or empty
    BecomingReady, // 02/04/01 and the like
    DiscChanged,   // 06/28/00
    SettingsLost,  // 06/29/xx reset, 06/2A/xx parameters changed
    EndOfDisc,     // 05/21/00: past the disc's last sector
    Unsupported,   // 05/20, 05/24, 05/26: the drive does not take this
    Encrypted,     // 05/6F/03: a scrambled sector, the drive not unlocked
    Region,        // 05/6F/04-05: the drive's region does not match
    Other,
};

Kind Classify(const Sense& s);
// The plain words for a kind.
std::string_view Words(Kind kind);
// "K/ASC/ASCQ" in hex: "3/11/05".
std::string Code(const Sense& s);

} // namespace drive_sense
