#pragma once
// What a rip that has ended tells the user, in one place for both programs:
// the run's results and the overall counts go in, and out come the lines
// velmora-rip prints (one fact a line, without its prefix) and the text of
// the dialog's summary box (what was written, then the facts grouped under
// headings). Each sentence is made here once and used by both where they
// say the same thing.

#include "rip/rip_progress.h"

#include <string>
#include <vector>

class RipOverall;
class RipRun;

class RipReport {
public:
    // The run and the counts must outlive the report.
    RipReport(RipProgress::Kind end, const RipOverall& overall, const RipRun& run);

    // velmora-rip's lines, in order: warnings, resumed copies, then for each
    // copy with zeros its unreadable sectors (with verbose, their title-set
    // sectors), the sectors not on the disc, those past the title VOBs and
    // its kept map; last each copy that disagrees with the navigation packs,
    // in plain words and then the packs' own account.
    std::vector<std::string> Lines(bool verbose) const;

    // The summary box: what was written (or what a stop or failure left),
    // then one line for each cell with something to tell (stopped, resumed,
    // zeros and why, sectors past the title VOBs, disagreeing with the
    // navigation packs) and what to do where something can be done, and
    // warnings last; the report file holds the details. Empty when there is
    // nothing to say.
    std::string BoxText() const;

    // Some copy disagrees with the navigation packs: the table is wrong.
    bool Mismatched() const;
    // Anything the user should worry about: zeros, disagreement, warnings.
    bool Worrying() const;

    // What was written where (or what a stop or failure left), one
    // sentence; empty when a stop or failure left nothing.
    std::string Written() const;

    RipProgress::Kind End() const { return m_end; }
    const RipRun& Run() const { return m_run; }

private:
    RipProgress::Kind m_end;
    const RipOverall& m_overall;
    const RipRun& m_run;
};
