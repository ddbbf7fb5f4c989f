#pragma once
// What a signal (or Windows' console event standing in for one) does,
// the same on every system. The first one that may stop the work only stops
// it when there is work to stop (and is remembered, for the status the work
// then ends with). A second one while that stop is under way lets it end:
// the stop is bounded (the read in hand, the copy's sync, its map and a
// rename), and ending in the middle of it would throw away what the cell in
// hand had read. Anything else (a third, SIGQUIT, a first with no work to
// stop) removes the hidden temporaries and ends the process with 128 + the
// signal's number, after the line the program asked for. Each system's
// handler (exit_signals*.cpp) writes the line and exits.

namespace signal_ending {

// firstInterrupt returns whether it stopped work under way; false lets the
// signal end the process at once. lastLine gives the line to write before
// the process ends with a status; stillStopping the line for a second
// signal, which lets the stop end (nullptr: none).
void Set(bool (*firstInterrupt)(), const char* (*lastLine)(int status),
         const char* (*stillStopping)() = nullptr);

// For a signal that came (mayStop: one that may stop the work rather than
// end the process): true when the process goes on (the work was told to
// stop, or is stopping already); otherwise false. Either way line is set to
// what to write (or nullptr). Async-signal-safe as long as the functions
// given to Set are.
bool Handle(int signal, bool mayStop, const char*& line) noexcept;

// The signal that stopped the work, 0 when none did.
int StopSignal() noexcept;

// Once the work a signal stopped has kept what it had: removes what
// temporaries are left and ends the process with that signal's status.
[[noreturn]] void EndAfterStop() noexcept;

} // namespace signal_ending
