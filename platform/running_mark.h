#pragma once
// A mark, held for as long as the program runs, by which an installer or
// uninstaller finds a running copy before it replaces or removes its files.
// On Windows a named mutex ("Local\Velmora.Running", the name the NSIS
// scripts look for); Linux's package manager needs none.

namespace running_mark {

inline constexpr const char* kName = "Local\\Velmora.Running";

// Holds the mark until the process ends.
void Hold();

} // namespace running_mark
