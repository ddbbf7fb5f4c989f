#pragma once
// A run of sectors: count sectors from first on. The areas of a rescue map,
// the sectors a read found missing, those the kernel copied and those a
// check skips are all runs; lists of them are kept in order and apart.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <vector>

struct SectorRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;

    std::uint64_t End() const { return first + count; }
    bool Holds(std::uint64_t s) const { return s >= first && s < End(); }
    bool operator==(const SectorRun&) const = default;
};

// Adds [first, first + count) after the last run of runs, joined to it when
// they touch.
inline void AppendRun(std::vector<SectorRun>& runs, std::uint64_t first, std::uint64_t count) {
    if (!runs.empty() && runs.back().End() == first)
        runs.back().count += count;
    else
        runs.push_back({first, count});
}

// Of runs in order and apart: the sectors from s to the end of the run that
// holds s; 0 when none does.
inline std::uint64_t RunLeftFrom(std::span<const SectorRun> runs, std::uint64_t s) {
    const auto it =
        std::upper_bound(runs.begin(), runs.end(), s,
                         [](std::uint64_t v, const SectorRun& r) { return v < r.first; });
    if (it == runs.begin())
        return 0;
    const SectorRun& run = *std::prev(it);
    return run.Holds(s) ? run.End() - s : 0;
}
