#pragma once
// The rip worker: copies every queued entry, range by range, out of the title
// set's VOB parts into DEST/<entry name>.vob, posting progress to the job's
// notification target. It honours the keep-going flag before every entry,
// every range and every sector, so a stopped output holds exactly the
// sectors copied before the stop.

#include <string>

class CRipJob;
struct CellEntry;

// The body of the worker thread that CRipJob::StartRip starts.
void RipThreadProc(CRipJob& job);

// DEST/<entry name>.vob, with no doubled slash.
std::string OutputPath(const std::string& destDir, const CellEntry& entry);
