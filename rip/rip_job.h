#pragma once
// The job state shared by the window, the dialogs and the rip worker: the
// catalogue of the open title set, the queue, the strings a rip needs, and
// the run of the rip itself. The GUI thread owns it; a running worker reads
// it and writes only the done marks and the run's results.

#include "catalogue/cell_entry.h"
#include "rip/rip_run.h"

#include <cstdint>
#include <memory>
#include <string>

class FileLayer;

class CRipJob {
public:
    CRipJob();
    ~CRipJob();
    CRipJob(const CRipJob&) = delete;
    CRipJob& operator=(const CRipJob&) = delete;

    std::string m_strSourceRoot; // root of the open title set, with a trailing slash
    std::string m_strDestDir;
    std::string m_strTitleSet; // VTS_01_0
    CellList m_queue;
    CellList m_catalogue;

    // Where the worker and the reader get their files from.
    FileLayer* m_files;

    // Frees every entry of the list.
    void ClearList(CellList& list);
    // Frees the finished entries at the head of the queue.
    void RemoveFinished();
    // The first catalogue entry with this pair, or null.
    CellEntry* FindCatalogueEntry(std::uint16_t vobId, std::uint8_t cellId);
    // The queue entry at a zero-based position, or null.
    CellEntry* QueueAt(std::size_t index);
    // Frees the queue entry at a position; false when there is none.
    bool RemoveQueueAt(std::size_t index);

    // The rip under way or the last one. Declared last: destroyed first, it
    // stops and awaits its worker while the queue the worker reads still exists.
    RipRun m_run;
};

// Sets the job's title-set name (the first 8 characters of titleSet, a
// title-set name or file name) and source root, then reads the catalogue
// below root through the job's file layer (the catalogue reader's
// ReadCellTable). Throws FileError with the catalogue left empty. Returns
// the reader's note.
std::string ReadCellTable(CRipJob& job, const std::string& root, const std::string& titleSet);
