#include "platform/exit_signals.h"

#include "platform/file_layer.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace exit_signals {
namespace {

std::atomic<void (*)()> g_firstInterrupt{nullptr};
std::atomic<int> g_interrupts{0};
std::atomic<const char* (*)(int)> g_lastLine{nullptr};

void OnSignal(int signal) {
    if (signal == SIGINT && g_interrupts.fetch_add(1) == 0)
        if (void (*first)() = g_firstInterrupt.load()) {
            first();
            return;
        }
    FileLayer::RemovePendingTemporaries();
    if (const auto lastLine = g_lastLine.load())
        if (const char* line = lastLine(128 + signal)) {
            [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line, std::strlen(line));
        }
    ::_exit(128 + signal);
}

} // namespace

void Install(void (*firstInterrupt)(), const char* (*lastLine)(int)) {
    g_firstInterrupt = firstInterrupt;
    g_lastLine = lastLine;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &sa, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace exit_signals
