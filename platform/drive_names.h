#pragma once
// An optical drive's entry as the system's users name it. Windows users know
// a drive by its letter and its disc's label ("D: MY_FILM"), not by the
// volume's device (\\.\D:) or root (D:\); Linux users know the mount point
// or the device (/dev/sr0), so everything else is shown as it is.

#include <string>

namespace drive_names {

// The name to show for root, an entry of the drive list.
std::string Shown(const std::string& root);

// The file system's root (D:/, in the program's own separators) of a Windows
// drive given by its volume (\\.\D:), read in the volume's place when the
// volume will not read as a disc; nothing for any other root, and on Linux.
std::string FileSystemRoot(const std::string& root);

// velmora-rip's help on ROOT, as this system's users name a disc: its
// lines, each ended by a newline.
const char* RootHelp();

// The opening of the drives command's help: what it prints, one per line,
// and that stdout stays empty when there is none (lines of 75 columns).
const char* DrivesHelp();

} // namespace drive_names
