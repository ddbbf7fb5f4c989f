#pragma once
// Tells the Open dialog when the drives it lists may have changed: the
// platform's drive watcher, its news passed to the event loop.

#include <QObject>
#include <memory>

class DriveWatcher;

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
    std::unique_ptr<DriveWatcher> m_watcher;
};
