#pragma once
// The settings file velmora.ini in the program's folder. Start-up hands in the
// file's path and a probe that names the first optical drive; out come the
// configured drive root and the last line the reader held. The file is read
// when it can be, and created with its two default lines when it cannot. The
// configuration is the "DVD Driver=" entry alone; nothing else is ever written.

#include <functional>
#include <string>
#include <string_view>

namespace settings_file {

// Where start-up looks: relative to the current folder, the program's folder.
inline constexpr const char* kPath = "./velmora.ini";
inline constexpr std::string_view kEntry = "DVD Driver=";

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

// Reads the file at path line by line into line, applying each one to drive;
// when the file cannot be opened for reading, creates it with the default text
// for the probe's root (held in line) and leaves drive alone. A file that can
// be neither read nor created, or a read error, ends the work quietly.
void ReadOrCreate(const std::string& path, const Probe& probe, std::string& drive,
                  std::string& line);

} // namespace settings_file
