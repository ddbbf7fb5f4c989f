#pragma once
// The job state shared by the window, the dialogs and the rip worker: the
// catalogue of the open title set, the queue, the strings a rip needs, where
// progress goes, and the keep-going flag. The GUI thread owns it; a running
// worker reads it and writes only the done marks and the rip's results.

#include "catalogue/cell_entry.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FileLayer;
class RipNotifyTarget;

using CellList = std::list<std::unique_ptr<CellEntry>>;

// An entry some of whose sectors could not be read and were written as zeros.
struct ZeroFilledEntry {
    std::string name;          // video01_01_02
    std::uint64_t sectors = 0; // how many
};

class CRipJob {
public:
    CRipJob();
    ~CRipJob();
    CRipJob(const CRipJob&) = delete;
    CRipJob& operator=(const CRipJob&) = delete;

    std::atomic<int> m_bKeepGoing{0};
    std::string m_strSourceRoot; // mount point of the open title set, with a trailing slash
    std::string m_strDestDir;
    std::string m_strTitleSet; // VTS_01_0
    RipNotifyTarget* m_hNotifyWnd = nullptr;
    CellList m_queue;
    CellList m_catalogue;

    // Results of the last rip, written by the worker before its final message
    // and read by the receiver once it has that message.
    std::string m_strFailure;
    std::vector<ZeroFilledEntry> m_zeroFilled;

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

    // Sets the keep-going flag and starts the worker on the queue. A worker of
    // an earlier rip is joined first; it has posted its final message by then.
    void StartRip();
    // Waits for the worker thread to end. Called once its final message has
    // been handled, so it returns at once.
    void JoinWorker();

private:
    std::thread m_worker;
};

// The process-wide job.
CRipJob& TheRipJob();
