#include "platform/drive_watcher.h"

#include "platform/mount_table.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

struct DriveWatcher::State {
    UniqueFd table;
    UniqueFd wakeRead, wakeWrite; // a byte here ends the thread
    std::thread thread;
};

namespace {

void Watch(DriveWatcher::State& s, const std::function<void()>& onChange) {
    for (;;) {
        pollfd fds[2] = {{s.table.get(), POLLPRI, 0}, {s.wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        // The poll itself takes the mark off the table.
        if ((fds[0].revents & (POLLPRI | POLLERR)) != 0)
            onChange();
    }
}

} // namespace

DriveWatcher::DriveWatcher(std::function<void()> onChange, const char* path)
    : m_state(std::make_unique<State>()) {
    m_state->table.reset(
        ::open(path ? path : mount_table::kLivePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int wake[2];
    if (m_state->table.get() < 0 || ::pipe2(wake, O_CLOEXEC) != 0)
        return;
    m_state->wakeRead.reset(wake[0]);
    m_state->wakeWrite.reset(wake[1]);
    m_state->thread = std::thread(
        [state = m_state.get(), onChange = std::move(onChange)] { Watch(*state, onChange); });
}

DriveWatcher::~DriveWatcher() {
    if (!m_state->thread.joinable())
        return;
    const char stop = 0;
    while (::write(m_state->wakeWrite.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    m_state->thread.join();
}
