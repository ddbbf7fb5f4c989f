#pragma once
// How a Velmora process ends on a signal: the hidden temporaries of outputs
// not yet committed are removed first, then the process exits at once with
// 128 + the signal's number, as a shell reports a signal. A file-size limit
// (SIGXFSZ) does not kill: the write that passes it fails with EFBIG, which
// the copy reports as "File too large" like any other write error.

namespace exit_signals {

// Handles SIGTERM, SIGHUP, SIGQUIT and SIGINT so, and ignores SIGXFSZ. When
// firstInterrupt is given, the first SIGINT, SIGTERM or SIGHUP calls it
// instead (a stop that lets the work end cleanly and keep what it has), and
// the process goes on if it returns true (signal_ending::EndAfterStop ends
// it later); a second one lets that stop end (stillStopping, when given,
// gives the line to write then); a third, or SIGQUIT, ends the process.
// lastLine, when given, gives the line to write on standard error before
// the process ends with a status (nullptr: none). All must be
// async-signal-safe.
void Install(bool (*firstInterrupt)() = nullptr, const char* (*lastLine)(int status) = nullptr,
             const char* (*stillStopping)() = nullptr);

} // namespace exit_signals
