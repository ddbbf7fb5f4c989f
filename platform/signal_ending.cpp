#include "platform/signal_ending.h"

#include "platform/file_layer.h"
#include "platform/pass_through.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool (*)()> g_firstInterrupt{nullptr};
std::atomic<const char* (*)(int)> g_lastLine{nullptr};
std::atomic<const char* (*)()> g_stillStopping{nullptr};
std::atomic<int> g_interrupts{0};
std::atomic<int> g_stopSignal{0};

} // namespace

void signal_ending::Set(bool (*firstInterrupt)(), const char* (*lastLine)(int),
                        const char* (*stillStopping)()) {
    g_firstInterrupt = firstInterrupt;
    g_lastLine = lastLine;
    g_stillStopping = stillStopping;
}

bool signal_ending::Handle(int signal, bool mayStop, const char*& line) noexcept {
    line = nullptr;
    const int before = mayStop ? g_interrupts.fetch_add(1) : -1;
    if (before == 0)
        if (bool (*first)() = g_firstInterrupt.load()) {
            // Set before the work is told, which reads it once stopped.
            g_stopSignal = signal;
            if (first())
                return true;
            g_stopSignal = 0;
        }
    if (before == 1 && g_stopSignal.load() != 0) {
        const auto still = g_stillStopping.load();
        line = still ? still() : nullptr;
        return true;
    }
    FileLayer::RemovePendingTemporaries();
    pass_through::SendArmed();
    const auto lastLine = g_lastLine.load();
    line = lastLine ? lastLine(128 + signal) : nullptr;
    return false;
}

int signal_ending::StopSignal() noexcept {
    return g_stopSignal.load();
}

void signal_ending::EndAfterStop() noexcept {
    FileLayer::RemovePendingTemporaries();
    pass_through::SendArmed();
    std::_Exit(128 + g_stopSignal.load());
}
