#pragma once
// The help page (help.htm beside the program) opened from any window: by
// the system's opener, or, where none takes it, by the program itself. A
// dialog's F1 opens it at the dialog's own section.

#include <QString>

class QWidget;

namespace help_opener {

inline constexpr const char* kFile = "help.htm";

// Opens the page at section (an id of the page; empty: its top).
void Open(QWidget* parent, const QString& section = {});

// F1 in window opens the page at section, for as long as window lives.
void BindF1(QWidget* window, const QString& section);

} // namespace help_opener
