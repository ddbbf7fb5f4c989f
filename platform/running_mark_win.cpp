#include "platform/running_mark.h"
#include "platform/win32_text.h"

#include <windows.h>

namespace running_mark {

void Hold() {
    // Never closed: the system drops it with the process, however it ends.
    // Several copies share one mutex; the mark is there while any runs.
    ::CreateMutexW(nullptr, FALSE, win32_text::Wide(kName).c_str());
}

} // namespace running_mark
