#pragma once
// Where a portable and an installed copy keep their things. A copy whose
// program folder the user can write to, outside the install prefix, is
// portable: the settings file and
// the default output folder are that folder, as always. An installed copy
// (/usr/lib/velmora) uses the user's folders instead: the settings file in
// his configuration folder (~/.config/velmora/velmora.ini), the copies in his
// Videos folder (XDG), or his home folder when there is none.

#include <string>

namespace user_folders {

// The install prefix the program was built for (/usr for the package).
inline constexpr const char* kInstallPrefix = VELMORA_INSTALL_PREFIX;

// The program's folder can be written to and lies neither under the install
// prefix nor under /usr: a copy there is installed, root's included. A copy
// in a build tree (a CMakeCache.txt in its folder or above) is not portable
// either: it keeps its things in the user's folders as an installed one. An
// unknown folder (empty) counts as portable: start-up then works in the
// current folder, as it always did.
bool IsPortable(const std::string& programDir, const std::string& installPrefix = kInstallPrefix);

// The settings file of an installed copy; its folder is made when missing.
std::string InstalledSettingsPath();

// The file of what the desktop program remembers between runs: beside the
// program on a portable copy (velmora.state), in the user's state folder on
// an installed one ($XDG_STATE_HOME/velmora/state, by default
// ~/.local/state/velmora/state). Its folder is made when it is written.
std::string StatePath(const std::string& programDir);

// The rip dialog's first output folder.
std::string DefaultOutputDir(const std::string& programDir);

} // namespace user_folders
