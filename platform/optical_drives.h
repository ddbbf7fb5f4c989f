#pragma once
// Optical drives that hold a disc, whether or not anything has mounted it.
// Each system lists its own (LiveDrives: on Linux the kernel names them in
// /sys/class/block, sr0, sr1, ..., and the drive itself says whether a disc
// is in it; on Windows the drive letters); what is made of the list is the
// same on both.

#include <functional>
#include <string>
#include <vector>

namespace optical_drives {

struct Drive {
    std::string device; // /dev/sr0
    std::string number; // major:minor, as the mount table writes it; empty where none
};

// The system's drives holding a data disc, in device order.
std::vector<Drive> LiveDrives();

// The drives holding a data disc, in device order: LiveDrives() unless a
// test has set another source.
std::vector<Drive> WithDisc();

// Where WithDisc() looks; tests put their own drives in its place.
void SetSource(std::function<std::vector<Drive>()> source);

// The devices of the drives with a disc whose number is not mounted (a
// drive without a number counts as unmounted).
std::vector<std::string> Unmounted(const std::vector<std::string>& mountedNumbers);

} // namespace optical_drives
