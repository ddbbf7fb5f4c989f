#pragma once
// Tells when the kernel's mount table changes: the kernel marks
// /proc/self/mountinfo with an exceptional condition (POLLPRI) after every
// mount or unmount, so the event loop wakes only then, never polling.

#include <QObject>

class QSocketNotifier;

class MountWatcher : public QObject {
    Q_OBJECT

public:
    // Watches path (the live mount table unless a test names another file);
    // without it, the watcher stays silent.
    explicit MountWatcher(QObject* parent = nullptr, const char* path = nullptr);
    ~MountWatcher() override;

signals:
    void changed();

private:
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};
