#pragma once
// What the desktop program's window and dialogs share beyond the job: the
// state file with what is remembered between runs, and the drive list's
// sources built on it.

#include "catalogue/source_choices.h"
#include "platform/state_file.h"

#include <set>
#include <string>

class FileLayer;

class DesktopMemory {
public:
    // Reads the state file at statePath; an empty path remembers nothing.
    DesktopMemory(FileLayer& files, std::string statePath);
    DesktopMemory(const DesktopMemory&) = delete;
    DesktopMemory& operator=(const DesktopMemory&) = delete;

    UserState& State() { return m_file.State(); }
    SourceChoices& Sources() { return m_sources; }
    // Writes what is remembered now; quiet when it cannot.
    void Save() const { m_file.Save(); }
    // The output files rips of this run wrote (paths), which a later rip
    // may replace without asking.
    std::set<std::string>& MadeThisRun() { return m_made; }

private:
    StateFile m_file;
    SourceChoices m_sources;
    std::set<std::string> m_made;
};
