#include "ui/mount_watcher.h"

#include "platform/drive_watcher.h"

MountWatcher::MountWatcher(QObject* parent, const char* path) : QObject(parent) {
    setObjectName(QStringLiteral("mountWatcher"));
    m_watcher = std::make_unique<DriveWatcher>(
        // By name: Qt then makes and frees the queued call inside its own
        // library, under the lock it hands it over with, and no object of
        // ours crosses between the threads.
        [this] { QMetaObject::invokeMethod(this, "changed", Qt::QueuedConnection); }, path);
}

// The watcher's thread ends before this object goes, so no news outlives it.
MountWatcher::~MountWatcher() = default;
