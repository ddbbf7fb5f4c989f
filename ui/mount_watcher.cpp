#include "ui/mount_watcher.h"

#include "platform/drive_watcher.h"

MountWatcher::MountWatcher(QObject* parent, const char* path) : QObject(parent) {
    setObjectName(QStringLiteral("mountWatcher"));
    m_watcher = std::make_unique<DriveWatcher>(
        [this] { QMetaObject::invokeMethod(this, &MountWatcher::changed, Qt::QueuedConnection); },
        path);
}

// The watcher's thread ends before this object goes, so no news outlives it.
MountWatcher::~MountWatcher() = default;
