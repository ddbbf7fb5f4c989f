#pragma once
// The rip worker: copies every queued entry, range by range, out of the title
// set's VOB parts into DEST/<entry name>.vob, posting progress to the job's
// notification target. Each file is written under a temporary name; a final
// name holds a whole copy, proved (recorded in the folder's checksum file),
// or a partial copy with its map beside it saying what it lacks. A stop
// keeps the cell in hand as such a partial copy; a failure discards it and
// the name keeps what it held.

#include <string>

class CRipJob;
struct CellEntry;

// Sets the keep-going flag and starts the job's worker thread on the queue.
// A worker of an earlier rip is joined first; it has posted its final message
// by then.
void StartRip(CRipJob& job);

// The body of the worker thread that StartRip starts.
void RipThreadProc(CRipJob& job);

// DEST/<entry name>.vob, with no doubled slash.
std::string OutputPath(const std::string& destDir, const CellEntry& entry);
