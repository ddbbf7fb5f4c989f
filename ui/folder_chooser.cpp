/*
 * Asks for a folder through one replaceable function kept in a function-local static; Choose calls
 * it when it is set, and otherwise the directories-only file dialog.
 */
#include "ui/folder_chooser.h"

#include <QFileDialog>

namespace folder_chooser {
namespace {

Chooser& Current() {
    static Chooser chooser;
    return chooser;
}

} // namespace

QString Choose(QWidget* parent, const QString& title, const QString& startDir) {
    if (Current())
        return Current()(parent, title, startDir);
    return QFileDialog::getExistingDirectory(parent, title, startDir, QFileDialog::ShowDirsOnly);
}

void SetChooser(Chooser chooser) {
    Current() = std::move(chooser);
}

} // namespace folder_chooser
