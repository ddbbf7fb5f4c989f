#pragma once
// Windows only (included by the *_win.cpp files): UTF-8 to UTF-16 and back
// for the system's wide calls, and its error codes in the file layer's terms.

#include "platform/file_error.h"

#include <string>
#include <string_view>

namespace win32_text {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// The errno value nearest to a GetLastError code.
int ErrnoOf(unsigned long code);
// The system's message for the code (FormatMessageW), in UTF-8.
std::string MessageOf(unsigned long code);
// A FileError for path from the code: "PATH was not found." for a missing
// file or folder, otherwise the path and the system's message.
FileError Error(const std::string& path, unsigned long code);

} // namespace win32_text
