#include "platform/exit_signals.h"

#include "platform/file_layer.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace exit_signals {
namespace {

std::atomic<void (*)()> g_firstInterrupt{nullptr};
std::atomic<int> g_interrupts{0};

void OnSignal(int signal) {
    if (signal != SIGQUIT && g_interrupts.fetch_add(1) == 0)
        if (void (*first)() = g_firstInterrupt.load()) {
            first();
            return;
        }
    FileLayer::RemovePendingTemporaries();
    ::_exit(128 + signal);
}

} // namespace

void Install(void (*firstInterrupt)()) {
    g_firstInterrupt = firstInterrupt;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &sa, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

} // namespace exit_signals
