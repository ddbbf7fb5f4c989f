// Windows: the arguments come from the wide command line (the narrow argv
// is in the ANSI code page, which cannot hold every name), and the standard
// streams are switched to binary so '\n' stays one byte: what velmora-rip
// prints is the same bytes as on Linux. A console shows it as UTF-8.

#include "platform/console.h"
#include "platform/path_text.h"
#include "platform/win32_text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

namespace console {

void Prepare() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (!wide) {
        for (int i = 1; i < argc; ++i)
            args.push_back(path_text::FromCommandLine(argv[i]));
        return args;
    }
    for (int i = 1; i < count; ++i)
        args.push_back(path_text::FromCommandLine(win32_text::Utf8(wide[i])));
    ::LocalFree(wide);
    return args;
}

bool ErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

bool ReaderWentAway(int error) {
    return error == EPIPE || error == EINVAL;
}

HelpWords SystemHelpWords() {
    return {"copy", "PowerShell's Get-FileHash gives the same digests",
            "Ctrl+C, Ctrl+Break or closing the console window"};
}

} // namespace console
