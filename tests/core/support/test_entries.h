#pragma once
// Cell entries for tests, built the way the cell table reader builds them
// from table rows: the first range is the entry's own, the others its extra
// ranges; sizes count end - start per range, as the views do.

#include "catalogue/cell_entry.h"

#include <cstdint>
#include <memory>
#include <vector>

// A range as the tests name it, as a table row does: first and last sector,
// both included.
struct RowRange {
    std::uint32_t start = 0;
    std::uint32_t last = 0;
};

// The row's sectors; empty for a last sector below the first.
inline SectorRun RunOfRow(RowRange r) {
    return {r.start, r.last >= r.start ? std::uint64_t{r.last} - r.start + 1 : 0};
}

// An entry's ranges named so, in table order.
std::vector<RowRange> RowRanges(const CellEntry& entry);

// An entry of title set `titleSet` (VTS_01_0) with these ranges.
std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     const std::vector<RowRange>& ranges);

// An entry of one range, sectors 0 to `sectors`.
std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     std::uint32_t sectors);
