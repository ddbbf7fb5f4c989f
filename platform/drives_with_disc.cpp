// The drives with a disc as the program sees them: the system's list, or a
// test's, and which of them nothing has mounted.

#include "platform/optical_drives.h"

#include <algorithm>
#include <utility>

namespace optical_drives {
namespace {

std::function<std::vector<Drive>()>& Source() {
    static std::function<std::vector<Drive>()> source = LiveDrives;
    return source;
}

} // namespace

std::vector<Drive> WithDisc() {
    return Source()();
}

void SetSource(std::function<std::vector<Drive>()> source) {
    Source() = std::move(source);
}

std::vector<std::string> Unmounted(const std::vector<std::string>& mountedNumbers) {
    std::vector<std::string> devices;
    for (const Drive& d : WithDisc())
        if (d.number.empty() || std::find(mountedNumbers.begin(), mountedNumbers.end(), d.number) ==
                                    mountedNumbers.end())
            devices.push_back(d.device);
    return devices;
}

} // namespace optical_drives
