#include "catalogue/title_cells.h"

#include "platform/path_resolver.h"

#include <algorithm>
#include <set>

namespace title_cells {

std::vector<CellKey> OfTitle(const TitlePlay& title, unsigned first, unsigned last) {
    if (first == 0) {
        first = 1;
        last = static_cast<unsigned>(title.chapters.size());
    }
    std::vector<CellKey> cells;
    std::set<CellKey> seen;
    for (unsigned c = first; c <= last && c <= title.chapters.size(); ++c)
        for (const CellKey& key : title.chapters[c - 1])
            if (seen.insert(key).second)
                cells.push_back(key);
    return cells;
}

std::size_t Queue(const CellList& catalogue, const std::string& titleSet, CellList& queue,
                  const std::vector<CellKey>& cells) {
    std::set<CellKey> queued;
    for (const auto& entry : queue)
        if (path_resolver::EqualsNoCase(entry->m_strTitleSet, titleSet))
            queued.insert({entry->m_nVobId, entry->m_nCellId});
    std::size_t added = 0;
    for (const CellKey& key : cells) {
        const CellEntry* entry = FindCellEntry(catalogue, key.vobId, key.cellId);
        if (!entry || !queued.insert(key).second)
            continue;
        queue.push_back(entry->CopyForQueue());
        ++added;
    }
    return added;
}

std::vector<CellKey> All(const CellList& catalogue) {
    std::vector<CellKey> cells;
    for (const auto& entry : catalogue)
        cells.push_back({entry->m_nVobId, entry->m_nCellId});
    return cells;
}

} // namespace title_cells
