#pragma once
// What a rip of the queue would do to its output folder, told before it
// starts: which files of the queue's names stand there already and what
// they are (a whole copy of this disc's cell, one to resume, or something
// else), and whether the folder's file system has the room the copies need.

#include "platform/file_layer.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRipJob;

namespace output_check {

// What stands at a queue entry's output name.
enum class Standing {
    // A copy of this disc's cell as a whole rip leaves it, no map beside
    // it: its size is the cell's, and sectors spread over it (the first and
    // the last among them) equal the disc's and none is all zeros.
    Whole,
    // This disc's copy of the cell with its map: a rip reads only what the
    // map lacks.
    Resumable,
    // Anything else: another disc's or another cell's copy, a copy cut
    // short, a file of another program.
    Other,
};

struct Existing {
    std::string name; // video01_01_02.vob
    std::string path; // in destDir
    Standing standing;
};

// The files of the queue's names that stand in destDir already, except
// those whose path is in skip (written or answered for earlier in this
// run). In queue order, each once. The disc is read for a few sectors of
// each candidate for Whole; a disc that does not read makes it Other.
std::vector<Existing> InFolder(CRipJob& job, const std::string& destDir,
                               const std::set<std::string>& skip);

// The names of those InFolder finds that a rip would replace: every one but
// the resumable copies.
std::vector<std::string> ToReplace(CRipJob& job, const std::string& destDir,
                                   const std::set<std::string>& madeThisRun);

// The bytes the queue's copies write.
std::uint64_t BytesNeeded(const CRipJob& job);

// The bytes free to an unprivileged writer on destDir's file system;
// nothing when that cannot be told.
std::optional<std::uint64_t> BytesFree(const std::string& destDir,
                                       FileLayer& files = FileLayer::System());

} // namespace output_check
