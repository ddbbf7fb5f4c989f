#pragma once
// Where the running program lives: its real path, whatever its length.

#include <string>

namespace program_dir {

// The folder of the executable, without a trailing slash ("/" stays "/").
std::string ExecutableDir();

// The absolute path of a file in that folder (/usr/lib/velmora/help.htm). When
// the program's own path cannot be read, the file is taken from the current
// folder, which start-up made the program's folder.
std::string PathInProgramDir(const std::string& name);

// Whether this process may create files in folder dir (a portable copy's
// test of its own folder).
bool IsWritableFolder(const std::string& dir);

} // namespace program_dir
