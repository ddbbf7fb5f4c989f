#pragma once
// An optical drive's entry as the system's users name it. Windows users know
// a drive by its letter and its disc's label ("D: MY_FILM"), not by the
// volume's device (\\.\D:) or root (D:\); Linux users know the mount point
// or the device (/dev/sr0), so everything else is shown as it is.

#include <string>

namespace drive_names {

// The name to show for root, an entry of the drive list.
std::string Shown(const std::string& root);

} // namespace drive_names
