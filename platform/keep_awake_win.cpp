/*
 * ES_CONTINUOUS keeps the state until End resets it without ES_SYSTEM_REQUIRED.
 */
#include "platform/keep_awake.h"

#include <windows.h>

namespace keep_awake {

bool Begin() {
    return ::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0;
}

void End() {
    ::SetThreadExecutionState(ES_CONTINUOUS);
}

} // namespace keep_awake
