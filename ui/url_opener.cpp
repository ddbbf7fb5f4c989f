#include "ui/url_opener.h"

#include "platform/path_text.h"
#include "platform/shell_open.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace url_opener {

QString Program() {
    return QString::fromUtf8(shell_open::OpenerProgram());
}

QString Target(const QUrl& url) {
    if (!url.isLocalFile())
        return url.toString(QUrl::FullyEncoded);
    return QString::fromStdString(path_text::Shown(url.toLocalFile().toStdString()));
}

void Open(const QUrl& url, QObject* context, std::function<void()> onFailure) {
    if (Program().isEmpty()) {
        if (!shell_open::Open(Target(url).toStdString()))
            QTimer::singleShot(0, context, std::move(onFailure));
        return;
    }
    const QString program = QStandardPaths::findExecutable(Program());
    if (program.isEmpty()) {
        // Told after the caller's handler has returned, as a late answer would be.
        QTimer::singleShot(0, context, std::move(onFailure));
        return;
    }
    // Not owned by context: closing the window must not kill an opener
    // that is still handing the page over.
    auto* process = new QProcess;
    // The opener's own chatter is not the program's.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::finished, context,
                     [onFailure](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             onFailure();
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [process, onFailure](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         process->deleteLater();
                         onFailure();
                     });
    process->start(program, {url.toString(QUrl::FullyEncoded)});
}

} // namespace url_opener
