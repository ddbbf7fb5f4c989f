#pragma once
// The disc one rip reads, opened once: its folder tree, each title set's
// VOB parts and the digest of each title set's information file. The check
// of the output folder before the rip and the worker during it ask the
// same object, so the question the user answers and what the rip then does
// rest on the same reading of the disc. Used by one thread at a time: the
// front end's before Start, the worker's after.

#include <map>
#include <memory>
#include <string>

class DiscTree;
class FileLayer;
class VobSet;

class DiscAccess {
public:
    // root: the disc's root as the job holds it.
    DiscAccess(FileLayer& files, std::string root);
    ~DiscAccess();
    DiscAccess(const DiscAccess&) = delete;
    DiscAccess& operator=(const DiscAccess&) = delete;

    // The disc's folders, opened on first use. Throws FileError; a later
    // call tries again.
    DiscTree& Tree();
    // The VOB parts of the title set ("VTS_01_0" or any name starting with
    // its key), opened on first use. Throws FileError.
    VobSet& Source(const std::string& titleSet);
    // The SHA-256 of the title set's information file, what a map says it
    // belongs to (RescueMap::Label::kNoDigest when the file cannot be read).
    const std::string& Digest(const std::string& titleSet);

private:
    FileLayer& m_files;
    std::string m_root;
    std::unique_ptr<DiscTree> m_tree;
    std::map<std::string, std::unique_ptr<VobSet>> m_sources; // by "VTS_nn"
    std::map<std::string, std::string> m_digests;             // by "VTS_nn"
};
