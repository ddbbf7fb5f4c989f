#pragma once
// The whole rip at a glance, beside the per-cell figures the dialog shows:
// the worker's messages go in, out come cells and megabytes done of all and
// the time left once it can be told; the dialog, velmora-rip's bar and the
// report at the end all count with it.

#include "catalogue/cell_entry.h"
#include "rip/rip_progress.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RipOverall {
public:
    // The sectors each queued entry copies, in queue order; where they go.
    RipOverall(std::vector<std::uint64_t> entrySectors, std::string destDir);
    // The sectors each entry of a queue copies.
    static std::vector<std::uint64_t> EntrySectors(const CellList& queue);

    // Counting starts at now (seconds on any steady clock).
    void Start(double now);
    void Apply(const RipProgress& message);

    std::size_t Cells() const { return m_sizes.size(); }
    std::size_t CellsDone() const { return m_cellsDone; }
    // The queue position of the entry under way (or the last one).
    std::size_t Current() const { return m_current; }
    const std::string& DestDir() const { return m_destDir; }
    std::uint64_t Sectors() const { return m_total; }
    std::uint64_t SectorsDone() const;
    // Sectors of the entries finished whole.
    std::uint64_t SectorsFinished() const { return m_finishedSectors; }
    // Error-correction blocks found unreadable so far, the entry under way included.
    std::uint64_t BadBlocks() const { return m_badBlocks + m_badBlocksInEntry; }

    // Seconds left at the pace so far; nothing until a few seconds have
    // passed and something has been copied.
    std::optional<std::uint64_t> SecondsLeft(double now) const;

    // "2 of 5 cells, 120 of 600 MB, about 3 min left"; once the rip has
    // ended, what was done alone: "5 of 5 cells, 600 of 600 MB".
    std::string Line(double now) const;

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
