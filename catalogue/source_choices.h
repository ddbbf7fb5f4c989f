#pragma once
// The Open dialog's drive list: the drives found now, in mount-point order,
// then the sources the user named in this run (an argument, a drop, the
// chooser; newest first), then the sources remembered from earlier runs.
// Entries() puts them in the order shown; Preferred() says which one the
// dialog chooses when it opens: the first drive, unless the user named a
// source in this run and has not since turned to another entry.

#include "platform/state_file.h"

#include <functional>
#include <string>
#include <vector>

class SourceChoices {
public:
    // Whether a remembered root is there to be listed.
    using Check = std::function<bool(const std::string& root)>;

    SourceChoices(UserState& state, Check exists);

    // A source the user named: listed from now on, remembered, and the one
    // chosen. A source named again moves back to the head of the named.
    // titleSet (VTS_02_0) is picked with it at the next listing, when the
    // user came with a file of that title set; empty picks none.
    void Name(const std::string& root, const std::string& titleSet = {});

    // The drive list for the drives found now: the drives, the named
    // sources, then the remembered ones; each root once, whatever its
    // trailing slash.
    std::vector<std::string> Entries(const std::vector<std::string>& drives) const;

    // The entry to choose: the source named last, while it is the user's
    // choice; else the first entry. -1 when there is none.
    int Preferred(const std::vector<std::string>& entries) const;

    // The title set to pick on root once it is listed, handed out once.
    std::string TakeTitleSet(const std::string& root);

    // The title set last read on root, when root is the source last chosen
    // (kept between runs); empty otherwise.
    std::string RememberedTitleSet(const std::string& root) const;

    // The user chose root, and on it titleSet (empty: none yet).
    void Chose(const std::string& root, const std::string& titleSet);

    UserState& State() { return m_state; }

private:
    UserState& m_state;
    Check m_exists;
    std::vector<std::string> m_named;
    std::string m_namedChoice; // the named source chosen now; empty: none
    std::string m_pendingTitleSet;
};

// The same root, trailing slashes aside.
bool SameRoot(const std::string& a, const std::string& b);
