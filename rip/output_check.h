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
class DiscAccess;

namespace output_check {

// What stands at a queue entry's output name, as the rip itself judges it
// (EarlierCopy): the question asked is what the rip then does.
enum class Standing {
    // Recorded whole in the folder's checksum file for this disc and cell,
    // its digest still matching.
    Whole,
    // A copy the rip builds on, losing nothing: this disc's copy with its
    // map (or GNU ddrescue's), or a file whose map is not believed, whose
    // bytes are kept while every sector is read again.
    Resumable,
    // A file with no map and no record: not proved whole. A rip keeps its
    // bytes and reads every sector again.
    NotProved,
    // Another disc's file (its map names another disc, or most sectors
    // compared differ), or something that is not a regular file.
    Other,
};

struct Existing {
    std::string name; // video01_01_02.vob
    std::string path; // in destDir
    Standing standing;
    bool cellSize = false; // the file is as long as the cell's copy
};

// The files of the queue's names that stand in destDir already, except
// those whose path is in skip (written or answered for earlier in this
// run). In queue order, each once. The disc is read for the few sectors
// that tell whose a file without a believed map is; a recorded copy is read
// whole for its digest.
std::vector<Existing> InFolder(CRipJob& job, DiscAccess& disc, const std::string& destDir,
                               const std::set<std::string>& skip);

// The bytes the queue's copies write.
std::uint64_t BytesNeeded(const CRipJob& job);

// The bytes free to an unprivileged writer on destDir's file system;
// nothing when that cannot be told.
std::optional<std::uint64_t> BytesFree(const std::string& destDir,
                                       FileLayer& files = FileLayer::System());

} // namespace output_check
