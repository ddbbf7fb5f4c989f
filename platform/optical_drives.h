#pragma once
// Optical drives that hold a disc, whether or not anything has mounted it.
// The kernel names them in /sys/class/block (sr0, sr1, ...); the drive itself
// says whether a disc is in it.

#include <functional>
#include <string>
#include <vector>

namespace optical_drives {

struct Drive {
    std::string device; // /dev/sr0
    std::string number; // major:minor, as the mount table writes it
};

// The drives holding a data disc, in device order.
std::vector<Drive> WithDisc();

// Where WithDisc() looks; tests put their own drives in its place.
void SetSource(std::function<std::vector<Drive>()> source);

// The devices of the drives with a disc whose number is not mounted.
std::vector<std::string> Unmounted(const std::vector<std::string>& mountedNumbers);

} // namespace optical_drives
