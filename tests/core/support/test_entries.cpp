#include "test_entries.h"

std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     const std::vector<TableRange>& ranges) {
    auto e = std::make_unique<CellEntry>();
    e->m_strTitleSet = titleSet;
    e->m_nVobId = static_cast<std::uint16_t>(vob);
    e->m_nCellId = static_cast<std::uint8_t>(cell);
    bool first = true;
    for (const TableRange& r : ranges) {
        if (first) {
            e->m_dwStart = r.start;
            e->m_dwEnd = r.last;
            e->m_dwSectors = r.last - r.start;
            first = false;
        } else {
            e->m_extra.push_back(r.start);
            e->m_extra.push_back(r.last);
            e->m_dwExtraSectors += r.last - r.start;
        }
    }
    return e;
}

std::unique_ptr<CellEntry> TestEntry(const char* titleSet, unsigned vob, unsigned cell,
                                     std::uint32_t sectors) {
    return TestEntry(titleSet, vob, cell, {TableRange{0, sectors}});
}
