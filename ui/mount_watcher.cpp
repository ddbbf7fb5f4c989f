#include "ui/mount_watcher.h"

#include "platform/mount_table.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

MountWatcher::MountWatcher(QObject* parent, const char* path) : QObject(parent) {
    setObjectName(QStringLiteral("mountWatcher"));
    m_fd = ::open(path ? path : mount_table::kLivePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::changed);
}

MountWatcher::~MountWatcher() {
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}
