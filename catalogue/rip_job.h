#pragma once
// The job state shared by the window, the dialogs and the rip worker: the
// catalogue of the open title set, the queue, the strings a rip needs, where
// progress goes, and the keep-going flag. The GUI thread owns it; a running
// worker reads it and writes only the done marks and the rip's results.

#include "catalogue/cell_entry.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FileLayer;
class RipNotifyTarget;

using CellList = std::list<std::unique_ptr<CellEntry>>;

// An entry some of whose sectors were written as zeros: sectors the drive
// could not read, or that the VOB parts on disc do not hold.
struct ZeroFilledEntry {
    std::string name;                      // video01_01_02
    std::uint64_t sectors = 0;             // unreadable + missing
    std::uint64_t unreadable = 0;          // read errors that stayed after the rescue
    std::uint64_t missing = 0;             // not on the disc
    std::vector<SectorRange> unreadableAt; // title-set sectors, merged, in order
    std::string map;                       // the map kept beside the file (its path)
};

// An entry whose earlier copy with its map was resumed: only the sectors the
// map had not finished were read.
struct ResumedEntry {
    std::string name;
    std::uint64_t recovered = 0; // sectors read this time
    std::uint64_t remaining = 0; // sectors still zeros
    std::string map;             // the map kept beside the file, empty once it is whole
};

class CRipJob {
public:
    CRipJob();
    ~CRipJob();
    CRipJob(const CRipJob&) = delete;
    CRipJob& operator=(const CRipJob&) = delete;

    std::atomic<int> m_bKeepGoing{0}; // a flag both threads write
    std::string m_strSourceRoot;      // root of the open title set, with a trailing slash
    std::string m_strDestDir;
    std::string m_strTitleSet; // VTS_01_0
    // Not a window handle: the object the worker posts its progress to.
    RipNotifyTarget* m_hNotifyWnd = nullptr;
    CellList m_queue;
    CellList m_catalogue;

    // Results of the last rip, written by the worker before its final message
    // and read by the receiver once it has that message.
    std::string m_strFailure;
    std::vector<ZeroFilledEntry> m_zeroFilled;
    std::vector<ResumedEntry> m_resumed;
    // What the user should know though the copy went on (a VOB part of odd size).
    std::vector<std::string> m_warnings;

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

    // Runs body on the job's worker thread (the rip layer's StartRip does).
    // The thread of an earlier rip must have been joined.
    void StartWorker(std::function<void()> body);
    // Waits for the worker thread to end. Called once its final message has
    // been handled, so it returns at once.
    void JoinWorker();

private:
    std::thread m_worker;
};

// The process-wide job.
CRipJob& TheRipJob();
