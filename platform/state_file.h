#pragma once
// What the desktop program remembers between runs, in a file of its own
// (never in velmora.ini): the last output folder, the source and title set
// last opened, and the sources the user named, newest first. The file is a
// few "key=value" lines; it is read with bounds through the file layer
// (regular files only) and written through it (a temporary renamed into
// place, never through a link). A missing or damaged file reads as nothing
// remembered; a file that cannot be written leaves the program as it was.

#include <cstddef>
#include <string>
#include <vector>

class FileLayer;

struct UserState {
    static constexpr std::size_t kMaxRecent = 8;

    std::string outputDir;
    std::string source;   // a drive list entry: mount point, image or device path
    std::string titleSet; // VTS_01_0; empty when none was picked on source
    std::vector<std::string> recent;

    // Makes root the current source with no title set and puts it at the
    // head of the recent sources (once, the oldest beyond kMaxRecent
    // dropped); a path with a line end, which the file cannot hold, is not
    // kept there.
    void Remember(const std::string& root);
};

class StateFile {
public:
    // An empty path remembers nothing: reads nothing, writes nothing.
    StateFile(FileLayer& files, std::string path);

    // The file's path as given.
    const std::string& Path() const { return m_path; }
    UserState& State() { return m_state; }
    const UserState& State() const { return m_state; }

    // Reads the file into State(); what cannot be read counts as nothing.
    void Load();
    // Writes State(), making the file's folder when missing; false when the
    // file could not be written.
    bool Save() const;

    // The file's text for a state, and the state in a text.
    static std::string Format(const UserState& state);
    static UserState Parse(const std::string& text);

    // Nothing past this is read.
    static constexpr std::size_t kMaxBytes = std::size_t{64} * 1024;

private:
    FileLayer& m_files;
    std::string m_path;
    UserState m_state;
};
