#pragma once
// The one unit every DVD-Video address counts in: a 2048-byte sector
// (logical block) of the disc.

#include <cstddef>

inline constexpr std::size_t kSectorSize = 2048;
