#include "test_entries.h"

std::vector<RowRange> RowRanges(const CellEntry& entry) {
    std::vector<RowRange> rows;
    for (const SectorRun& r : entry.Runs())
        rows.push_back(
            {static_cast<std::uint32_t>(r.first), static_cast<std::uint32_t>(r.End() - 1)});
    return rows;
}

std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     const std::vector<RowRange>& ranges) {
    auto e = CellEntry::Make(titleSet, static_cast<std::uint16_t>(vob),
                             static_cast<std::uint8_t>(cell), RunOfRow(ranges.front()));
    for (std::size_t i = 1; i < ranges.size(); ++i)
        e->AddRange(RunOfRow(ranges[i]));
    return e;
}

std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     std::uint32_t sectors) {
    return TestEntry(titleSet, vob, cell, {RowRange{0, sectors}});
}
