/*
 * Keeps the job's catalogue and queue as lists of owned cell entries and reaches a queue position
 * by walking from its head; the free ReadCellTable resets the job's title-set name, catalogue and
 * source root before handing the read to the catalogue reader.
 */
#include "rip/rip_job.h"

#include "catalogue/cell_table_reader.h"
#include "platform/file_layer.h"

#include <iterator>

CRipJob::CRipJob() : m_files(&FileLayer::System()) {}

CRipJob::~CRipJob() = default;

void CRipJob::ClearList(CellList& list) {
    list.clear();
}

void CRipJob::RemoveFinished() {
    // Stops at the first unfinished entry, so finished entries queued behind it stay in the queue.
    while (!m_queue.empty() && m_queue.front()->m_bDone)
        m_queue.pop_front();
}

CellEntry* CRipJob::FindCatalogueEntry(std::uint16_t vobId, std::uint8_t cellId) {
    return FindCellEntry(m_catalogue, vobId, cellId);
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

std::string ReadCellTable(CRipJob& job, const std::string& root, const std::string& titleSet) {
    job.m_strTitleSet = titleSet.substr(0, 8);
    job.ClearList(job.m_catalogue);
    job.m_strSourceRoot = root;
    return ReadCellTable(*job.m_files, root, job.m_strTitleSet, job.m_catalogue);
}
