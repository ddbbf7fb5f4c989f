/*
 * Linux side of the console layer. The streams need no setup, so Prepare does nothing. Arguments
 * are argv after the program name, passed through path_text::FromCommandLine, and only EPIPE means
 * a reader went away.
 */
#include "platform/console.h"

#include "platform/path_text.h"

#include <cerrno>
#include <unistd.h>

namespace console {

void Prepare() {}

std::vector<std::string> Arguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(path_text::FromCommandLine(argv[i]));
    return args;
}

bool ErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

bool ReaderWentAway(int error) {
    return error == EPIPE;
}

HelpWords SystemHelpWords() {
    return {"cp", "sha256sum -c reads it", "Ctrl+C, SIGTERM or SIGHUP"};
}

} // namespace console
