#pragma once
// A disc source dropped on a window (an image, a device, a folder): what the
// main window and the Open dialog both take from a drag.

#include <QString>
#include <functional>

class QDragEnterEvent;
class QDropEvent;
class QObject;

namespace source_drop {

// Accepts a drag that carries a local file or folder.
void Enter(QDragEnterEvent* event);
// Accepts a drop that carries one and hands its path to open on the next
// turn of the event loop: the drag's source waits for the drop to be
// answered, and a dialog or a box that open shows would hold it up.
void Drop(QDropEvent* event, QObject* context, std::function<void(const QString&)> open);

} // namespace source_drop
