#pragma once
// Shows a page or a folder with the system's own opener and tells whether
// it could be shown. On Linux the desktop's opener program (xdg-open) runs
// in the background and its exit status, non-zero when no handler took the
// page, is the answer once it has ended; on Windows the shell's default
// handler (ShellExecuteW) answers at once.

#include <QString>
#include <functional>

class QObject;
class QUrl;

namespace url_opener {

// Opens url; onFailure runs on the GUI thread when the opener is missing,
// cannot start, crashes or exits non-zero. context ends the wait early: once
// it is gone, nothing is called.
void Open(const QUrl& url, QObject* context, std::function<void()> onFailure);

// The opener program looked up on PATH (xdg-open); empty where the shell
// opens pages itself.
QString Program();

// What the opener is handed for url: a local file or folder as this system
// writes its path (C:\rips on Windows), anything else as the URL.
QString Target(const QUrl& url);

} // namespace url_opener
