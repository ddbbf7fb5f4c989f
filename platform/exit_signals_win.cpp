// Windows: the console's control events stand in for the signals. Ctrl+C
// follows the same rule as SIGINT (the first stops, a second lets the stop
// end, a third ends at once); Ctrl+Break, closing the console window,
// logging off and shutting down end at once with SIGQUIT's, SIGHUP's and
// SIGTERM's statuses: Windows ends the process as soon as the handler
// returns from those, so there is no time for a clean stop. The handler
// runs on a thread of its own, so it may delete files and exit.

#include "platform/exit_signals.h"
#include "platform/signal_ending.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace exit_signals {
namespace {

int SignalOf(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return 3; // SIGQUIT's number, for the same status as on Linux
    case CTRL_CLOSE_EVENT:
        return 1; // SIGHUP's
    default:
        return SIGTERM;
    }
}

BOOL WINAPI OnControl(DWORD event) {
    const int signal = SignalOf(event);
    const char* line = nullptr;
    const bool goesOn = signal_ending::Handle(signal, event == CTRL_C_EVENT, line);
    if (line) {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(std::strlen(line)),
                    &written, nullptr);
    }
    if (goesOn)
        return TRUE;
    ::ExitProcess(static_cast<UINT>(128 + signal));
}

} // namespace

void Install(bool (*firstInterrupt)(), const char* (*lastLine)(int),
             const char* (*stillStopping)()) {
    signal_ending::Set(firstInterrupt, lastLine, stillStopping);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

} // namespace exit_signals
