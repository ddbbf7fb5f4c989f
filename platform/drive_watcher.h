#pragma once
// Tells when the drives a user can open may have changed. On Linux the
// kernel marks its mount table (/proc/self/mountinfo) after every mount or
// unmount, so the watching thread sleeps until then; on Windows it looks at
// the drive letters every two seconds. The answer comes on the watcher's own
// thread: a GUI passes it on to its event loop.

#include <functional>
#include <memory>

class DriveWatcher {
public:
    // Watches path (the live table unless a test names another file); where
    // there is nothing to watch, stays silent.
    explicit DriveWatcher(std::function<void()> onChange, const char* path = nullptr);
    // Stops the thread and waits for it: onChange is not called after this.
    ~DriveWatcher();
    DriveWatcher(const DriveWatcher&) = delete;
    DriveWatcher& operator=(const DriveWatcher&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
