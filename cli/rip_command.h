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
};

// The job's catalogue must be read. Returns an exit status.
int RunRip(CRipJob& job, const RipRequest& request, std::ostream& err);

// Stops a running rip as the dialog's Stop does; safe in a signal handler.
// Always true: it is installed only while a rip runs.
bool InterruptRip();
