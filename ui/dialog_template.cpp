#include "ui/dialog_template.h"

#include "ui/dialog_units.h"
#include "ui/skin_resources.h"

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace dialog_template {
namespace {

QWidget* Create(const ControlTemplate& control, QDialog* dialog) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, dialog);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        return button;
    }
    case ControlKind::Text:
    case ControlKind::SunkenText: {
        auto* label = new QLabel(text, dialog);
        label->setTextFormat(Qt::PlainText);
        if (control.kind == ControlKind::SunkenText) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return label;
    }
    case ControlKind::Icon: {
        auto* picture = new QLabel(dialog);
        picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        picture->setPixmap(skin_resources::AppIcon().pixmap(32, 32));
        return picture;
    }
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(text, dialog);
        edit->setReadOnly(true);
        return edit;
    }
    case ControlKind::ReportView:
        return new QTreeWidget(dialog);
    case ControlKind::ListBox: {
        auto* list = new QListWidget(dialog);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return list;
    }
    case ControlKind::DropDownList:
        return new QComboBox(dialog);
    case ControlKind::GroupBox: {
        auto* group = new QGroupBox(text, dialog);
        // The frame's top line runs through the middle of the title, as the
        // layout expects: drawn above the frame, the title would push the
        // line down onto the controls below it.
        group->setStyleSheet(QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
        return group;
    }
    case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(dialog);
        bar->setTextVisible(false);
        return bar;
    }
    }
    return nullptr;
}

} // namespace

void Build(QDialog* dialog, const DialogTemplate& layout) {
    dialog->setObjectName(QString::number(layout.id));
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog->setWindowTitle(QString::fromUtf8(layout.caption));
    const DialogUnits du(dialog->font());
    dialog->setFixedSize(du.X(layout.w), du.Y(layout.h));

    for (const ControlTemplate& control : layout.controls) {
        QWidget* widget = Create(control, dialog);
        du.PlaceControl(widget, control.id, control.x, control.y, control.w, control.h);
        switch (control.kind) {
        case ControlKind::Icon:
            // A static icon shows the icon at its own size, whatever the rectangle.
            widget->resize(widget->size().expandedTo(QSize(32, 32)));
            break;
        case ControlKind::DropDownList:
            // The closed box keeps the height its style gives it.
            widget->resize(widget->width(), widget->sizeHint().height());
            break;
        default:
            break;
        }
        // Nothing is laid out by a layout manager: a control keeps its
        // rectangle, and a new text asks the dialog for no layout pass.
        widget->setFixedSize(widget->size());
    }
}

void SetBuddy(QWidget* dialog, const char* labelText, QWidget* control) {
    const QString text = QString::fromUtf8(labelText);
    for (QLabel* label : dialog->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->text() == text) {
            label->setBuddy(control);
            return;
        }
}

} // namespace dialog_template
