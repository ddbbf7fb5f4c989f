#include "platform/optical_drives.h"

#include "platform/path_resolver.h"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace optical_drives {
namespace {

// Non-blocking, so an empty or spinning-up drive answers at once; a drive
// the user may not open is left out, as he could not read it either.
bool HoldsDataDisc(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool disc = ::ioctl(fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) == CDS_DISC_OK &&
                      ::ioctl(fd, CDROM_DISC_STATUS, 0) != CDS_AUDIO;
    ::close(fd);
    return disc;
}

} // namespace

std::vector<Drive> LiveDrives() {
    std::vector<Drive> drives;
    for (const DirEntry& e : path_resolver::ListDirectory("/sys/class/block")) {
        if (!e.name.starts_with("sr"))
            continue;
        std::ifstream dev("/sys/class/block/" + e.name + "/dev");
        std::string number;
        if (!std::getline(dev, number))
            continue;
        const std::string device = "/dev/" + e.name;
        if (HoldsDataDisc(device))
            drives.push_back({device, number});
    }
    // sr2 before sr10.
    std::sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
        return a.device.size() != b.device.size() ? a.device.size() < b.device.size()
                                                  : a.device < b.device;
    });
    return drives;
}

} // namespace optical_drives
