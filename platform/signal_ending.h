#pragma once
// What a signal (or Windows' console event standing in for one) does,
// the same on every system: the first one that may stop the work only stops
// it when there is work to stop (and is remembered, for the status the work
// then ends with); anything else removes the hidden temporaries and ends the
// process with 128 + the signal's number, after the line the program asked
// for. Each system's handler (exit_signals*.cpp) writes the line and exits.

namespace signal_ending {

// firstInterrupt returns whether it stopped work under way; false lets the
// signal end the process at once.
void Set(bool (*firstInterrupt)(), const char* (*lastLine)(int status));

// For a signal that came (mayStop: one that may stop the work rather than
// end the process): true when the work was only told to stop; otherwise
// false, with line set to what to write first (or nullptr).
// Async-signal-safe as long as the functions given to Set are.
bool Handle(int signal, bool mayStop, const char*& line) noexcept;

// The signal that stopped the work, 0 when none did.
int StopSignal() noexcept;

// Once the work a signal stopped has kept what it had: removes what
// temporaries are left and ends the process with that signal's status.
[[noreturn]] void EndAfterStop() noexcept;

} // namespace signal_ending
