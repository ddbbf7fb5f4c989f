#pragma once
// Cell entries for tests, built the way the cell table reader builds them
// from table rows: the first range is the entry's own, the others its extra
// ranges; sizes count end - start per range, as the views do.

#include "catalogue/cell_entry.h"

#include <cstdint>
#include <memory>
#include <vector>

// An entry of title set `titleSet` (VTS_01_0) with these (first, last) ranges.
std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     const std::vector<TableRange>& ranges);

// An entry of one range of `sectors` sectors from sector 0.
std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     std::uint32_t sectors);
