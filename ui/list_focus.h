#pragma once
// Lists met by the keyboard: a list entered with Tab (or a shortcut) that has
// rows but no current one gets its first row, so the first Down does not
// skip it; an empty list shows that it has the focus with a ring around it.

class QAbstractItemView;

namespace list_focus {

// Watches view for as long as it lives.
void Watch(QAbstractItemView* view);

} // namespace list_focus
