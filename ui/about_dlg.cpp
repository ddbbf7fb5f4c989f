#include "ui/about_dlg.h"

#include "ui/dialog_units.h"
#include "ui/res/resource.h"
#include "ui/skin_resources.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About tarnel"));
    const DialogUnits du(font());
    setFixedSize(du.X(235), du.Y(55));

    skin_resources::Register();
    QIcon icon;
    for (const char* size : {"32", "16"}) {
        const QString path = QStringLiteral(":/res/icon/%1_%2").arg(IDR_MAINFRAME).arg(size);
        if (QFile::exists(path))
            icon.addFile(path);
    }
    setWindowIcon(icon);

    auto* picture = new QLabel(this);
    du.Place(picture, 11, 17, 20, 20);
    // A static icon shows the icon at its own size from the control's corner.
    picture->resize(picture->size().expandedTo(QSize(32, 32)));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(icon.pixmap(32, 32));

    auto* name = new QLabel(QStringLiteral("tarnel Version 1.0"), this);
    name->setTextFormat(Qt::PlainText);
    du.Place(name, 40, 10, 119, 8);

    auto* line = new QLabel(QStringLiteral("Copies DVD-Video cells to files."), this);
    line->setTextFormat(Qt::PlainText);
    du.Place(line, 40, 25, 119, 8);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    du.Place(ok, 178, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
