#include "platform/shell_open.h"

namespace shell_open {

const char* OpenerProgram() {
    return "xdg-open";
}

bool Open(const std::string&) {
    return false;
}

} // namespace shell_open
