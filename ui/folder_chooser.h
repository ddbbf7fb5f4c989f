#pragma once
// The one way to ask the user for a folder. Production shows the file
// dialog; tests put their own answer in its place.

#include <QString>
#include <functional>

class QWidget;

namespace folder_chooser {

// Returns the chosen folder, or an empty string when the user cancelled.
using Chooser =
    std::function<QString(QWidget* parent, const QString& title, const QString& startDir)>;

QString Choose(QWidget* parent, const QString& title, const QString& startDir);

// Replaces the file dialog; an empty function puts it back.
void SetChooser(Chooser chooser);

} // namespace folder_chooser
