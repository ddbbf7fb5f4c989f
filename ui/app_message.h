#pragma once
// The application's message boxes: caption "velmora" (the program file's
// name; the program's own name, Velmora, on Windows), and the error box a
// dialog shows for a file error.

#include <QMessageBox>

class FileError;
class QWidget;

namespace app_message {

QString Caption();

// A modal box; with no icon asked for, the exclamation (warning) icon.
QMessageBox::StandardButton Show(QWidget* parent, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 QMessageBox::Icon icon = QMessageBox::Warning);

// Stop icon with the error's text: "PATH was not found." or "PATH: reason".
void ShowFileError(QWidget* parent, const FileError& error);

} // namespace app_message
