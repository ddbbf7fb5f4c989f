#pragma once
// The system's own words for a failure, in UTF-8.

#include <string>

namespace system_text {

// The C library's text for errno value error (thread-safe).
std::string ErrnoText(int error);

} // namespace system_text
