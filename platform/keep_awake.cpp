/*
 * Without a system call: Begin reports the request as not taken.
 */
#include "platform/keep_awake.h"

namespace keep_awake {

bool Begin() {
    return false;
}

void End() {}

} // namespace keep_awake
