#include "ui/help_opener.h"

#include "platform/program_dir.h"
#include "ui/help_viewer.h"
#include "ui/url_opener.h"

#include <QKeySequence>
#include <QShortcut>
#include <QUrl>
#include <QWidget>

namespace help_opener {

void Open(QWidget* parent, const QString& section) {
    // The executable's real folder, so that a velmora started through a link
    // in bin/ still finds the page it was installed with.
    const QString page = QString::fromStdString(program_dir::PathInProgramDir(kFile));
    QUrl url = QUrl::fromLocalFile(page);
    if (!section.isEmpty())
        url.setFragment(section);
    // Without a browser or file handler the program shows the page itself.
    url_opener::Open(url, parent, [parent, page, section] {
        HelpViewer viewer(page, parent, section);
        viewer.exec();
    });
}

void BindF1(QWidget* window, const QString& section) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
    // Inside the dialog only: the main window's own F1 stays its own.
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window,
                     [window, section] { Open(window, section); });
}

} // namespace help_opener
