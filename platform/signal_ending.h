#pragma once
// What a signal (or Windows' console event standing in for one) does,
// the same on every system: the first interrupt may only stop the work;
// anything else removes the hidden temporaries and ends the process with
// 128 + the signal's number, after the line the program asked for. Each
// system's handler (exit_signals*.cpp) writes the line and exits.

namespace signal_ending {

void Set(void (*firstInterrupt)(), const char* (*lastLine)(int status));

// For a signal that came: true when the work was only told to stop;
// otherwise false, with line set to what to write first (or nullptr).
// Async-signal-safe as long as the functions given to Set are.
bool Handle(int signal, const char*& line) noexcept;

} // namespace signal_ending
