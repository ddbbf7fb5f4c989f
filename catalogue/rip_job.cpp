#include "catalogue/rip_job.h"

#include "platform/file_layer.h"

#include <iterator>

CRipJob::CRipJob() : m_files(&FileLayer::System()) {}

CRipJob::~CRipJob() = default;

void CRipJob::ClearList(CellList& list) {
    list.clear();
}

void CRipJob::RemoveFinished() {
    while (!m_queue.empty() && m_queue.front()->m_bDone)
        m_queue.pop_front();
}

CellEntry* CRipJob::FindCatalogueEntry(std::uint16_t vobId, std::uint8_t cellId) {
    for (auto& entry : m_catalogue)
        if (entry->m_nVobId == vobId && entry->m_nCellId == cellId)
            return entry.get();
    return nullptr;
}

CellEntry* CRipJob::QueueAt(std::size_t index) {
    if (index >= m_queue.size())
        return nullptr;
    return std::next(m_queue.begin(), static_cast<std::ptrdiff_t>(index))->get();
}

bool CRipJob::RemoveQueueAt(std::size_t index) {
    if (index >= m_queue.size())
        return false;
    m_queue.erase(std::next(m_queue.begin(), static_cast<std::ptrdiff_t>(index)));
    return true;
}
