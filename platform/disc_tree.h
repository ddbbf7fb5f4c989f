#pragma once
// A disc's VIDEO_TS folder, wherever it lives: today a folder on a mounted
// disc or in the file system. Everything that lists a title set or opens one
// of its files (information files, backups, VOB parts) goes through a tree,
// so other kinds of source plug in here without the engine noticing.

#include "platform/path_resolver.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FileLayer;
class InputFile;

class DiscTree {
public:
    virtual ~DiscTree() = default;

    // The entries of VIDEO_TS with their names as stored and their sizes;
    // empty when there is no such folder.
    virtual std::vector<DirEntry> ListVideoTs() = 0;
    // Opens VIDEO_TS/<name>, the name matched case-insensitively. Throws
    // FileError (ENOENT when there is no such file).
    virtual std::unique_ptr<InputFile> OpenInVideoTs(std::string_view name) = 0;
    // The path a message names for VIDEO_TS/<name>.
    virtual std::string PathInVideoTs(std::string_view name) const = 0;
    // The root as given, with a trailing slash for a folder.
    virtual const std::string& Root() const = 0;
};

// The tree at root. Every name below root is resolved case-insensitively
// once; files are opened through files. A Windows drive's volume (\\.\D:)
// that will not read as a disc is read through the drive's file system (D:\).
std::unique_ptr<DiscTree> OpenDiscTree(FileLayer& files, const std::string& root);

// When root is a Windows drive's volume that will not read as a disc: the
// root read in its place (D:\) and a line saying what failed; else nothing.
struct VolumeFallback {
    std::string root;
    std::string note;
};
VolumeFallback FallBackFromVolume(FileLayer& files, const std::string& root);
