#pragma once
// The state of one rip while it runs and what it leaves: the keep-going flag
// both threads write, where the worker posts its progress, the worker thread
// itself, and the results the receiver reads once the final message is in.

#include "catalogue/cell_entry.h"
#include "platform/sector_run.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class DiscAccess;
class RipNotifyTarget;

// An entry not copied whole: some of its sectors were written as zeros
// (sectors the drive could not read, or that the VOB parts on disc do not
// hold), or its table rows reach past the title VOBs, whose sectors there
// were not written at all.
struct ZeroFilledEntry {
    std::string name;                    // video01_01_02
    std::uint64_t sectors = 0;           // unreadable + missing
    std::uint64_t unreadable = 0;        // read errors that stayed after the rescue
    std::uint64_t missing = 0;           // not on the disc
    std::vector<SectorRun> unreadableAt; // title-set sectors, merged, in order
    std::string map;                     // the map kept beside the file (its path)
    std::uint64_t pastVobs = 0;          // named by the table past the title VOBs
    // The missing sectors lie past the end of a disc image cut short: no
    // read of this image gives them, only a whole image does.
    bool notOnImage = false;
};

// An entry whose earlier copy with its map was resumed: only the sectors the
// map had not finished were read.
struct ResumedEntry {
    std::string name;
    std::uint64_t recovered = 0; // sectors read this time
    std::uint64_t remaining = 0; // sectors still zeros
    std::string map;             // the map kept beside the file, empty once it is whole
};

// The entry in hand when the rip stopped (Stop, Ctrl+C, a signal): what it
// had read is kept under its name with its map, so the next rip goes on
// from there.
struct PartialEntry {
    std::string name;
    std::uint64_t read = 0;    // sectors this run read
    std::uint64_t held = 0;    // sectors the kept copy holds
    std::uint64_t sectors = 0; // the cell's
    std::string map;
};

// An entry whose copy the disc's own navigation packs disagree with: the
// table named other sectors than the cell's.
struct MismatchedEntry {
    std::string name;    // video01_01_02
    std::string problem; // what the packs say instead
    std::string plain;   // what that means, in plain words
};

class RipRun {
public:
    RipRun() = default;
    // A worker still running is told to stop, then awaited.
    ~RipRun();
    RipRun(const RipRun&) = delete;
    RipRun& operator=(const RipRun&) = delete;

    std::atomic<int> m_bKeepGoing{0}; // a flag both threads write
    // From StartWorker until JoinWorker has joined the thread: a rip whose
    // final message has not been handled yet, stopping or not. Safe to read
    // in a signal handler.
    std::atomic<bool> m_bUnderWay{false};
    // Not a window handle: the object the worker posts its progress to.
    RipNotifyTarget* m_hNotifyWnd = nullptr;
    // The disc as the check before the rip read it, handed to the worker
    // (a worker started without one opens its own). Set before the worker
    // starts, let go after it has been joined.
    std::shared_ptr<DiscAccess> m_disc;

    // Results of the last rip, written by the worker before its final message
    // and read by the receiver once it has that message.
    std::string m_strFailure;
    std::vector<ZeroFilledEntry> m_zeroFilled;
    std::vector<ResumedEntry> m_resumed;
    std::vector<PartialEntry> m_partial; // at most one
    // What the user should know though the copy went on (a VOB part of odd
    // size, a copy of scrambled sectors).
    std::vector<std::string> m_warnings;
    std::vector<MismatchedEntry> m_mismatched;
    // Whether each copy is checked against the disc's navigation packs (a
    // benchmark turns it off to measure what it costs).
    bool m_bCheckCopies = true;
    // Whether the rescue ends with a pass that reads the sectors of each
    // unreadable block one by one (some drives return part of a block).
    bool m_bSingleSectors = false;
    // How many times a last pass reads each unreadable block again (GNU
    // ddrescue's -r): a weak drive reads some after failing once or twice.
    unsigned m_nRetries = 0;
    // How often a long copy leaves a checkpoint under its name (the copy
    // synced, then its map), so a crash or power cut loses at most this
    // much reading.
    std::chrono::milliseconds m_checkpointEvery{30000};

    // Runs body on the worker thread (StartRip does). The thread of an
    // earlier rip must have been joined.
    void StartWorker(std::function<void()> body);
    // Waits for the worker thread to end. Called once its final message has
    // been handled, so it returns at once.
    void JoinWorker();

private:
    std::thread m_worker;
};
