#pragma once
// A dialog's layout as data, the way a resource script gives it: the
// dialog's id, caption and size in dialog units, then its controls in tab
// order, each with a kind, an id, a text and a rectangle in dialog units.
// Build() turns the table into a fixed-size dialog with its widgets placed;
// the dialog then fetches the controls it keeps by id and wires them.

#include <QString>
#include <QWidget>
#include <span>

class QDialog;

namespace dialog_template {

enum class ControlKind {
    PushButton,
    DefPushButton, // the button Enter presses
    Text,          // static text, plain
    SunkenText,    // static text in a sunken frame, vertically centred
    Icon,          // the program's icon at its own size from the corner
    ReadOnlyEdit,
    ReportView,   // QTreeWidget, set up later by report_view
    ListBox,      // single selection, no horizontal scroll bar
    DropDownList, // the rectangle's height counts the open list
    GroupBox,
    ProgressBar, // no text on the bar
};

struct ControlTemplate {
    ControlKind kind;
    int id; // 0: a control nothing refers to, left without a name
    const char* text;
    int x, y, w, h;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int w, h;
    std::span<const ControlTemplate> controls;
};

// Gives the dialog its name, caption, title-bar buttons and fixed size, and
// creates every control in table order: the focus chain and the stacking
// follow that order, so later controls lie above earlier ones.
void Build(QDialog* dialog, const DialogTemplate& layout);

// The dialog's control with this id, or null.
template <class T> T* Control(const QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Ties the template's label with this text to its control, so a screen
// reader names the control by it and the label's mnemonic reaches it.
void SetBuddy(QWidget* dialog, const char* labelText, QWidget* control);

} // namespace dialog_template
