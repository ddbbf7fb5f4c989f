#pragma once
// Which mounted file systems are optical media. The kernel's mount table
// (/proc/self/mountinfo) comes in as text; out come the mount points, each
// with a trailing slash, in mount-point order.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mount_table {

// Roots of the optical media in a mountinfo text: mounts whose source is an
// optical drive (/dev/sr*, /dev/cdrom*, /dev/dvd*) or whose type is iso9660,
// udf or fuse.fuseiso.
std::vector<std::string> OpticalRoots(std::string_view mountInfo);

// The same over the live table.
std::vector<std::string> OpticalRoots();

// Where the live table comes from; tests point it at their own text.
void SetSource(std::function<std::string()> source);

// The file the live table is read from, for a watcher to poll.
inline constexpr const char* kLivePath = "/proc/self/mountinfo";

// The device numbers ("11:0") of every mounted file system, whatever its
// type: a drive whose number is here is mounted somewhere.
std::vector<std::string> MountedDeviceNumbers(std::string_view mountInfo);

// A mounted file system as the table gives it, escapes decoded.
struct MountOfDevice {
    std::string root;       // the folder of the file system mounted there ("/": all of it)
    std::string mountPoint; // no trailing slash
    std::string type;       // udf, iso9660, ext4 ...
    std::string source;     // /dev/sr0, /dev/loop3 ...
};

// The first mount of the file system whose device number is number
// ("11:0"); nothing when none is.
std::optional<MountOfDevice> FindDevice(std::string_view mountInfo, std::string_view number);
std::optional<MountOfDevice> FindDevice(std::string_view number);

// The device a root of DriveRoots() reads from: the source of the mount at
// a mount point (with its trailing slash), a device path as it is.
std::string DeviceOf(std::string_view mountInfo, const std::string& root);
std::string DeviceOf(const std::string& root);

// What a user can open: the optical roots, then the optical drives that hold
// a disc nothing has mounted, by device path (/dev/sr0).
std::vector<std::string> DriveRoots();

// The first optical root, or /media/cdrom/ when there is none. On Windows
// the first drive's root (D:\), or nothing when there is none.
std::string FirstOpticalRootOrDefault();

} // namespace mount_table
