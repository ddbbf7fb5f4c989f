#include "platform/system_text.h"

#include <cstring>

namespace system_text {

std::string ErrnoText(int error) {
    char buf[256];
    return ::strerror_r(error, buf, sizeof buf); // GNU: the text, in buf or static
}

} // namespace system_text
