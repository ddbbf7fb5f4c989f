// velmora: takes no arguments (Qt's own are left to Qt) and ends when the main
// window closes.

#include "app/tarnel_app.h"
#include "platform/exit_signals.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The job state exists before start-up runs, as everything after assumes.
    TheRipJob();
    // A closed session or a kill takes the temporary of a copy under way with it.
    exit_signals::Install();

    QApplication qtApp(argc, argv);
    // Names the user's folders an installed copy uses (~/.config/velmora).
    QApplication::setApplicationName(QStringLiteral("velmora"));
    CTarnelApp app;
    app.InitInstance();
    return 0;
}
