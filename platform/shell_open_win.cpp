#include "platform/shell_open.h"
#include "platform/win32_text.h"

#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

namespace shell_open {

const char* OpenerProgram() {
    return "";
}

bool Open(const std::string& target) {
    // A folder opens in Explorer, a web page in the default browser, a local
    // page in whatever is registered for it. The shell's own error boxes are
    // kept back: the caller says what went wrong in its own words.
    const std::wstring wide = win32_text::Wide(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = wide.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

} // namespace shell_open
