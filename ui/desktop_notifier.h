#pragma once
// Tells the user something happened while he looks elsewhere: a desktop
// notification (freedesktop notifications over the session bus) where a
// notification service runs, otherwise the window's urgency hint, which the
// taskbar shows.

#include <QString>
#include <functional>

class QWidget;

namespace desktop_notifier {

enum class Way { Notification, Urgency };

// Tells title and body for window; returns how.
Way Notify(QWidget* window, const QString& title, const QString& body);

// Tests watch the notifications in place of the desktop; an empty function
// puts the desktop back.
using Sink = std::function<void(QWidget* window, const QString& title, const QString& body)>;
void SetSink(Sink sink);

} // namespace desktop_notifier
