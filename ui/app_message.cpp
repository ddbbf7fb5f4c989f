#include "ui/app_message.h"

#include "platform/file_error.h"

namespace app_message {

QString Caption() {
#ifdef _WIN32
    // Windows users know the program by the name its shortcut, its version
    // information and its uninstall entry give, not by its file's.
    return QStringLiteral("Velmora");
#else
    return QStringLiteral("velmora");
#endif
}

QMessageBox::StandardButton Show(QWidget* parent, const QString& text,
                                 QMessageBox::StandardButtons buttons, QMessageBox::Icon icon) {
    QMessageBox box(icon, Caption(), text, buttons, parent);
    box.setObjectName(QStringLiteral("appMessageBox"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void ShowFileError(QWidget* parent, const FileError& error) {
    Show(parent, QString::fromStdString(error.what()), QMessageBox::Ok, QMessageBox::Critical);
}

} // namespace app_message
