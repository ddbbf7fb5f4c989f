// Windows: no event tells a console program of a new disc without a window
// of its own, so the thread looks at the drive letters and their discs every
// two seconds and reports when what it sees differs.

#include "platform/drive_watcher.h"
#include "platform/optical_drives.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <windows.h>

struct DriveWatcher::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::thread thread;
};

namespace {

std::string Seen() {
    std::string seen = std::to_string(::GetLogicalDrives());
    for (const optical_drives::Drive& d : optical_drives::WithDisc())
        seen += "|" + d.device;
    return seen;
}

} // namespace

DriveWatcher::DriveWatcher(std::function<void()> onChange, const char* path)
    : m_state(std::make_unique<State>()) {
    (void)path;
    m_state->thread = std::thread([state = m_state.get(), onChange = std::move(onChange)] {
        std::string last = Seen();
        std::unique_lock lock(state->mutex);
        while (!state->wake.wait_for(lock, std::chrono::seconds(2), [&] { return state->stop; })) {
            lock.unlock();
            std::string now = Seen();
            if (now != last) {
                last = std::move(now);
                onChange();
            }
            lock.lock();
        }
    });
}

DriveWatcher::~DriveWatcher() {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    m_state->thread.join();
}
