#pragma once
// The rip command of velmora-rip: queues the chosen catalogue entries, runs
// the worker, follows its messages with a progress bar on a terminal, and
// turns the outcome into an exit status.

#include "cli/exit_status.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

class CRipJob;

struct RipRequest {
    std::string destDir = ".";
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pairs; // empty: every entry
    bool progress = false;
    bool verbose = false;       // list unreadable sector ranges
    bool singleSectors = false; // read the sectors of unreadable blocks one by one
    unsigned retries = 0;       // reads of each unreadable block again (GNU ddrescue's -r)
    // Files of the queue's names in destDir that are not this disc's copies
    // to resume are left as they are, their cells skipped with a message.
    bool noClobber = false;
    // Start though the folder's file system tells less room than the
    // copies need (one that tells wrong, or space freed meanwhile).
    bool anyRoom = false;
};

// The job's catalogue must be read. Returns an exit status. A signal stops
// the rip through RipFlow::StopOnSignal.
int RunRip(CRipJob& job, const RipRequest& request, std::ostream& err);
