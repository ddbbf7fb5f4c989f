#pragma once
// A command-line program's edges: its arguments and its standard streams.
// Inside, text is UTF-8; on Windows the wide command line is converted once
// here, and the streams carry the same bytes as on Linux (UTF-8, '\n' line
// ends, no text-mode translation).

#include <string>
#include <vector>

namespace console {

// Sets the standard streams up as said above; call first thing in main().
void Prepare();

// The program's arguments after its name, in UTF-8, path separators as
// path_text::FromCommandLine leaves them.
std::vector<std::string> Arguments(int argc, char** argv);

// Whether standard error is a terminal (progress lines are for people).
bool ErrorIsTerminal();

// Whether errno value error, from writing standard output, says its reader
// went away (the usual end of a pipeline into head): EPIPE here; the Windows
// C library says EINVAL for a pipe whose reader is gone.
bool ReaderWentAway(int error);

// The system's own names in a program's help: what copies a file over
// another, what checks the digests of a checksum file, and what stops a
// console program from outside.
struct HelpWords {
    const char* copy;
    const char* checksums;
    const char* stops;
};
HelpWords SystemHelpWords();

} // namespace console
