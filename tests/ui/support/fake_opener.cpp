#include "support/fake_opener.h"

#include <QFile>
#include <QTextStream>

FakeOpener::FakeOpener(int exitStatus) : m_oldPath(qgetenv("PATH")) {
    if (exitStatus < 0) {
        qputenv("PATH", m_dir.path().toLocal8Bit());
        return;
    }
    QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
    if (script.open(QIODevice::WriteOnly)) {
        QTextStream(&script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                             << m_dir.filePath(QStringLiteral("opened")) << "'\nexit " << exitStatus
                             << "\n";
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    qputenv("PATH", m_dir.path().toLocal8Bit() + ":" + m_oldPath);
}

FakeOpener::~FakeOpener() {
    qputenv("PATH", m_oldPath);
}

QStringList FakeOpener::Opened() const {
    QFile log(m_dir.filePath(QStringLiteral("opened")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(log.readAll()).split('\n', Qt::SkipEmptyParts);
}
