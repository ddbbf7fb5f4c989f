#pragma once
// What a copy tells the source it reads from about the pass it is in, and
// how the source answers back: a drive read through pass-through cuts its
// own retries for the fast passes and puts them back for the last, waits
// for a disc taken out while the copy may go on, and says what it is doing.

#include "platform/file_error.h"

#include <functional>
#include <string>

struct ReadSteering {
    enum class Pass {
        Fast, // the copy and block passes: a failure should cost little
        Last, // the last pass over bad blocks: the drive's own retries back
        Done, // the copy is over: the drive as it was found
    };
    // What the drive is doing, for a status line; Reading once it is back.
    enum class Doing { Reading, Waiting, DiscOut, ReadingSlowly };

    Pass pass = Pass::Fast;
    std::function<bool()> keepGoing;
    // Each note once (why pass-through is not used, what the drive does
    // with its retries), for the run's messages and report.
    std::function<void(const std::string&)> note;
    std::function<void(Doing)> doing;
    // The drive cannot go on with this copy (a fault inside it while it
    // reads the disc elsewhere): the copy stops after the read in hand,
    // keeping what it read with its map, and the rip ends with this error.
    std::function<void(const FileError&)> halt;
};
