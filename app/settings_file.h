#pragma once
// The settings file velmora.ini: in the program's folder on a portable copy,
// in the user's configuration folder on an installed one. Start-up hands in
// the file's path and a probe that names the first optical drive; out come the
// configured drive root and the last line the reader held. The file is read
// when it is there, and created with its two default lines only when it is
// absent. The configuration is the "DVD Driver=" entry, and a
// "Single Sectors=1" and "Retries=N" lines a user may add; nothing else is
// ever written.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace settings_file {

// Where start-up looks: relative to the current folder, the program's folder.
inline constexpr const char* kPath = "./velmora.ini";
inline constexpr std::string_view kEntry = "DVD Driver=";
// With 1 after it, a rescue ends by reading the sectors of each unreadable
// block one by one.
inline constexpr std::string_view kSingleSectorsEntry = "Single Sectors=";
// With a number N (at most kMaxRetries) after it, a rescue ends with N more
// passes over the unreadable blocks, as GNU ddrescue's -r does.
inline constexpr std::string_view kRetriesEntry = "Retries=";
inline constexpr unsigned kMaxRetries = 1000;

// Gives a drive root, such as /media/cdrom0/.
using Probe = std::function<std::string()>;

// The text of a new file: "[General]" and "DVD Driver=" with the root, each
// line ended by CR LF.
std::string DefaultText(const std::string& root);

// Applies one line read from the file (without its line end) to drive: a
// line holding the entry, compared case-sensitively anywhere in the line,
// sets drive to what follows the line's first '=', trimmed of white space at
// both ends, or to the probe's root when that leaves nothing.
void ApplyLine(const std::string& line, const Probe& probe, std::string& drive);

// Bounds of the reader: a longer line is skipped whole, and nothing past the
// cap is read, so a huge or endless file costs little time and memory.
inline constexpr std::size_t kMaxLine = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxRead = std::size_t{1024} * 1024;

// Reads the file at path line by line into line, applying each one to drive.
// Only a regular file is read (opened without blocking, then checked), so a
// FIFO or a device in its place is ignored, never waited on. When nothing is
// at path, creates the file with the default text for the probe's root (held
// in line) and leaves drive alone; the creation never follows a link at path
// and never replaces anything. Whatever else is there (unreadable, not a
// regular file) is left untouched. A read error ends the reading quietly;
// the lines read before it count.
// singleSectors, when given, is set by a "Single Sectors=" line at the
// start of a line: true for the value 1. retries, when given, by a
// "Retries=" line there holding a number up to kMaxRetries (anything else
// leaves it alone).
void ReadOrCreate(const std::string& path, const Probe& probe, std::string& drive,
                  std::string& line, bool* singleSectors = nullptr, unsigned* retries = nullptr);

} // namespace settings_file
