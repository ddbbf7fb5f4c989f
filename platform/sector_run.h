#pragma once
// A run of sectors: count sectors from first on, the last one not included.
// The areas of a rescue map, the sectors a read found missing, those the
// kernel copied and those a check skips are all runs; lists of them are
// kept in order and apart. A run of no sectors is empty, wherever it starts.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct SectorRun {
    std::uint64_t first = 0;
    std::uint64_t count = 0;

    std::uint64_t End() const { return first + count; }
    bool Empty() const { return count == 0; }
    bool Holds(std::uint64_t s) const { return s >= first && s < End(); }
    bool operator==(const SectorRun&) const = default;

    // The sectors of this run that other holds too; empty when none.
    SectorRun Crop(const SectorRun& other) const {
        const std::uint64_t from = std::max(first, other.first);
        const std::uint64_t to = std::min(End(), other.End());
        return from < to ? SectorRun{from, to - from} : SectorRun{};
    }
    // Whether the two overlap or meet, so that one run holds both and nothing else.
    bool Touches(const SectorRun& other) const {
        return first <= other.End() && other.first <= End();
    }
    // The run from the first sector of either to the last of either: both
    // and nothing else where they touch. An empty run adds nothing.
    SectorRun Join(const SectorRun& other) const {
        if (Empty() || other.Empty())
            return Empty() ? other : *this;
        const std::uint64_t from = std::min(first, other.first);
        return {from, std::max(End(), other.End()) - from};
    }
};

// Adds run's sectors to runs (in order and apart), joining the runs it
// touches into one.
inline void AddRun(std::vector<SectorRun>& runs, SectorRun run) {
    if (run.Empty())
        return;
    auto it = std::lower_bound(runs.begin(), runs.end(), run.first,
                               [](const SectorRun& r, std::uint64_t v) { return r.End() < v; });
    auto last = it;
    while (last != runs.end() && last->Touches(run))
        run = run.Join(*last++);
    runs.insert(runs.erase(it, last), run);
}

// Takes run's sectors out of runs (in order and apart): a run it lies inside
// is split in two.
inline void SubtractRun(std::vector<SectorRun>& runs, const SectorRun& run) {
    if (run.Empty())
        return;
    std::vector<SectorRun> left;
    for (const SectorRun& r : runs) {
        if (r.Crop(run).Empty()) {
            left.push_back(r);
            continue;
        }
        if (r.first < run.first)
            left.push_back({r.first, run.first - r.first});
        if (r.End() > run.End())
            left.push_back({run.End(), r.End() - run.End()});
    }
    runs = std::move(left);
}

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

// The sectors of all runs.
inline std::uint64_t SectorTotal(std::span<const SectorRun> runs) {
    std::uint64_t n = 0;
    for (const SectorRun& r : runs)
        n += r.count;
    return n;
}

// Runs as people read them: first and last sector, both included ("48-63"),
// a run of one sector as its number, separated by ", "; empty runs left out.
inline std::string RunsText(std::span<const SectorRun> runs) {
    std::string text;
    for (const SectorRun& r : runs) {
        if (r.Empty())
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(r.first);
        if (r.count > 1)
            text += '-' + std::to_string(r.End() - 1);
    }
    return text;
}
