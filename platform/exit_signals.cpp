#include "platform/exit_signals.h"

#include "platform/signal_ending.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace exit_signals {
namespace {

void OnSignal(int signal) {
    const int saved = errno;
    const char* line = nullptr;
    const bool goesOn = signal_ending::Handle(signal, signal != SIGQUIT, line);
    if (line) {
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, std::strlen(line));
    }
    if (!goesOn)
        ::_exit(128 + signal);
    errno = saved;
}

} // namespace

void Install(bool (*firstInterrupt)(), const char* (*lastLine)(int),
             const char* (*stillStopping)()) {
    signal_ending::Set(firstInterrupt, lastLine, stillStopping);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &sa, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace exit_signals
