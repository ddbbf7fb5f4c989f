#pragma once
// Shows a page with the desktop's opener (xdg-open) and tells whether the
// page could be shown: by the opener's exit status, which is non-zero when
// no handler took the page, not by its having started. The opener runs in
// the background; the answer comes once it has ended.

#include <QString>
#include <functional>

class QObject;
class QUrl;

namespace url_opener {

// Opens url; onFailure runs on the GUI thread when the opener is missing,
// cannot start, crashes or exits non-zero. context ends the wait early: once
// it is gone, nothing is called.
void Open(const QUrl& url, QObject* context, std::function<void()> onFailure);

// The opener program, looked up on PATH: xdg-open.
inline constexpr const char* kProgram = "xdg-open";

} // namespace url_opener
