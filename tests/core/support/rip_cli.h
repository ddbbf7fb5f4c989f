#pragma once
// velmora-rip as a script runs it: the arguments handed straight to the
// program (no shell, so paths may hold blanks or quotes), stdout and stderr
// collected whole through files in a test's folder.

#include "support/temp_dir.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct RipResult {
    int status = -1; // the exit status, or minus the signal that ended it
    std::string out, err;
};

// Runs velmora-rip with args. A last argument ">FILE" sends stdout there
// instead (read back unless FILE is under /dev/). during, when given, is
// called with the child's pid before it is awaited (to signal it).
RipResult RunRip(const std::vector<std::string>& args, const TempDir& dir,
                 const std::function<void(pid_t)>& during = {});
