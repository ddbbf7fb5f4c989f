// velmora [SOURCE]: SOURCE is a disc image, a drive or a DVD-Video folder to
// open at once (Qt's own arguments are left to Qt). Ends when the main window
// closes.

#include "app/tarnel_app.h"
#include "platform/exit_signals.h"
#include "platform/running_mark.h"
#include "rip/rip_flow.h"
#include "ui/tooltip_colours.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would end with its platform plug-in's complaint. Only
// an X11 or Wayland session has these; Windows always has its desktop.
bool HasDisplay() {
#ifdef _WIN32
    return true;
#else
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0')
            return true;
    }
    return false;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    if (!HasDisplay()) {
        std::fputs("velmora: no display to show a window on (DISPLAY is not set); "
                   "velmora-rip copies cells from the command line.\n",
                   stderr);
        return 1;
    }
    // The job state exists before start-up runs, as everything after assumes.
    TheRipJob();
    // A closed session or a kill stops a rip under way, keeping what the
    // cell in hand has read, and the program ends once it is kept; a second
    // signal lets that stop end; a third, SIGQUIT, or a signal with no rip
    // under way ends it at once and takes the temporary of a copy under way
    // with it.
    exit_signals::Install(RipFlow::StopOnSignal);
    // An uninstaller or an update finds the running program by it.
    running_mark::Hold();

    QApplication qtApp(argc, argv);
    // Names the user's folders an installed copy uses (~/.config/velmora).
    QApplication::setApplicationName(QStringLiteral("velmora"));
    tooltip_colours::Apply();
    CTarnelApp app;
    // Qt has taken its own arguments out by now. Start-up changes the current
    // folder, so a relative path is made absolute first; a file manager may
    // hand a file URL.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const QString& given = args.at(1);
        const QUrl url(given);
        const QString path = url.isLocalFile() ? url.toLocalFile() : given;
        app.m_strSource = QFileInfo(path).absoluteFilePath().toStdString();
    }
    app.InitInstance();
    return 0;
}
