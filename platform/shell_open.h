#pragma once
// How this system hands a page or a folder to the user's default handler.
// Linux has no such call: the desktop's opener program (xdg-open) does it,
// and its exit status says whether a handler took the page. Windows has the
// shell's own (ShellExecuteW "open"), whose answer comes at once.

#include <string>

namespace shell_open {

// The opener program to run with the page as its argument, looked up on
// PATH; empty where the system's shell opens pages itself (Windows).
const char* OpenerProgram();

// Hands target (a URL, "file:" URLs included, or a path) to the shell's
// default handler. True when one took it. Where the system has no such call
// (OpenerProgram() is not empty) it is always false.
bool Open(const std::string& target);

} // namespace shell_open
