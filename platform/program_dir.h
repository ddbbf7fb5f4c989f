#pragma once
// Where the running program lives: its real path, whatever its length.

#include <string>

namespace program_dir {

// The folder of the executable, without a trailing slash ("/" stays "/").
std::string ExecutableDir();

} // namespace program_dir
