#pragma once
// What a user hands the program as a disc (an argument, a drop, a chooser's
// pick) becomes the root the engine reads: a disc image or an optical
// drive's device is read as it is; a folder holding VIDEO_TS, the VIDEO_TS
// folder itself and a file in it all stand for the folder above VIDEO_TS.
// A path that is no DVD-Video comes back with the reason.

#include <string>

class FileLayer;

enum class SourceKind {
    Image,         // a regular file: read as a UDF disc image
    Device,        // a block device: a drive holding a disc nothing mounted
    Folder,        // a folder holding VIDEO_TS
    VideoTsFolder, // VIDEO_TS itself
    FileInVideoTs, // a file inside VIDEO_TS
    Unusable,      // none of these
};

struct DiscSource {
    SourceKind kind = SourceKind::Unusable;
    // The engine's root: the image or device path, or the folder above
    // VIDEO_TS with a trailing slash. Empty when the path does not exist.
    std::string root;
    // Empty when the source holds title sets; otherwise why it is no DVD-Video.
    std::string problem;
    // For a file of a title set inside VIDEO_TS (VTS_02_1.VOB), that title
    // set's name as the reader takes it (VTS_02_0); otherwise empty.
    std::string titleSet;
    // The path (or the image it names) could not be read at all: problem is
    // then the system's reason, and the refusal says so rather than calling
    // it no DVD-Video.
    bool unreadable = false;

    bool Usable() const { return problem.empty(); }
};

// Resolves path (relative ones against the current folder). Reads an
// image's file system and a folder's listing, nothing more.
DiscSource ResolveDiscSource(FileLayer& files, const std::string& path);

// The text of a box that refuses the source at path.
std::string RefusalText(const std::string& path, const DiscSource& source);
