#pragma once
// The Open dialog's drive list beyond the drives: the sources the user named
// (an argument, a drop, the chooser), the configured drive of the settings
// file, and the remembered sources. Entries() puts them in the order shown;
// Preferred() says which one the dialog chooses when it opens.

#include "platform/state_file.h"

#include <functional>
#include <string>
#include <vector>

class SourceChoices {
public:
    // Whether a root is there to be listed: a remembered source is listed
    // while it exists, the configured drive while it holds a DVD-Video.
    using Check = std::function<bool(const std::string& root)>;

    SourceChoices(UserState& state, std::string configuredDrive, Check exists, Check usable);

    // A source the user named: listed first from now on, remembered, and
    // the one chosen. A source named again moves back to the head.
    void Name(const std::string& root);

    // The drive list for the drives found now: the named sources (newest
    // first), the configured drive, the drives, then the remembered sources;
    // each root once, whatever its trailing slash.
    std::vector<std::string> Entries(const std::vector<std::string>& drives) const;

    // The entry to choose: the source chosen or named in this run; else the
    // configured drive; else the source remembered from an earlier run; else
    // the first entry. Only listed entries count; -1 when there is none.
    int Preferred(const std::vector<std::string>& entries) const;

    // The user chose root, and on it titleSet (empty: none yet).
    void Chose(const std::string& root, const std::string& titleSet);

    UserState& State() { return m_state; }

private:
    UserState& m_state;
    std::string m_configured;
    Check m_exists;
    Check m_usable;
    std::vector<std::string> m_named;
    bool m_choseThisRun = false;
};

// The same root, trailing slashes aside.
bool SameRoot(const std::string& a, const std::string& b);
