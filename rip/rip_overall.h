#pragma once
// The whole rip at a glance, beside the per-cell figures the dialog shows:
// the worker's messages go in, out come cells and megabytes done of all,
// the time left once it can be told, and the summary said when the rip ends.

#include "rip/rip_progress.h"
#include "rip/rip_run.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RipOverall {
public:
    // The sectors each queued entry copies, in queue order; where they go.
    RipOverall(std::vector<std::uint64_t> entrySectors, std::string destDir);

    // Counting starts at now (seconds on any steady clock).
    void Start(double now);
    void Apply(const RipProgress& message);

    std::size_t Cells() const { return m_sizes.size(); }
    std::size_t CellsDone() const { return m_cellsDone; }
    std::uint64_t Sectors() const { return m_total; }
    std::uint64_t SectorsDone() const;
    // Error-correction blocks found unreadable so far, the entry under way included.
    std::uint64_t BadBlocks() const { return m_badBlocks + m_badBlocksInEntry; }

    // Seconds left at the pace so far; nothing until a few seconds have
    // passed and something has been copied.
    std::optional<std::uint64_t> SecondsLeft(double now) const;

    // "2 of 5 cells, 120 of 600 MB, about 3 min left"; once the rip has
    // ended, what was done alone: "5 of 5 cells, 600 of 600 MB".
    std::string Line(double now) const;

    // What a rip that ended with `end` wrote and where, followed by the
    // entries with sectors written as zeros. Empty after a stop or failure
    // that wrote nothing and filled nothing.
    std::string Summary(RipProgress::Kind end,
                        const std::vector<ZeroFilledEntry>& zeroFilled) const;

    // "12 MB", "0.4 MB": megabytes of 512 sectors, a tenth below 100.
    static std::string Megabytes(std::uint64_t sectors);
    // "less than a minute", "about 3 min", "about 1 h 05 min".
    static std::string Duration(std::uint64_t seconds);

    // Seconds that must pass before a time left is told.
    static constexpr double kSettleSeconds = 3.0;

private:
    std::vector<std::uint64_t> m_sizes;
    std::string m_destDir;
    std::uint64_t m_total = 0;
    std::size_t m_current = 0;
    std::size_t m_cellsDone = 0;
    std::uint64_t m_finishedSectors = 0;
    std::uint64_t m_inEntry = 0;
    std::uint64_t m_badBlocks = 0, m_badBlocksInEntry = 0;
    double m_start = 0;
    bool m_ended = false;
};
