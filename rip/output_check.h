#pragma once
// What a rip of the queue would do to its output folder, told before it
// starts: which files of the queue's names it would replace that are not
// this disc's copies to resume, and whether the folder's file system has the
// room the copies need.

#include "platform/file_layer.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CRipJob;

namespace output_check {

// The file names (video01_01_02.vob) of queue entries that stand in destDir
// already and that a rip would replace: neither this disc's resumable copy
// of the cell (a map beside it naming this disc and this cell) nor a file
// whose path is in madeThisRun. In queue order, each once.
std::vector<std::string> ToReplace(CRipJob& job, const std::string& destDir,
                                   const std::set<std::string>& madeThisRun);

// The bytes the queue's copies write.
std::uint64_t BytesNeeded(const CRipJob& job);

// The bytes free to an unprivileged writer on destDir's file system;
// nothing when that cannot be told.
std::optional<std::uint64_t> BytesFree(const std::string& destDir,
                                       FileLayer& files = FileLayer::System());

} // namespace output_check
