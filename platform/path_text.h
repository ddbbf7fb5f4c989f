#pragma once
// Paths are UTF-8 strings everywhere in Velmora. The one crossing into the
// standard library's paths (wide on Windows, bytes here) is made here, never
// through the C library's locale or the Windows ANSI code page.

#include <filesystem>
#include <string>
#include <string_view>

namespace path_text {

std::filesystem::path ToPath(std::string_view utf8);
// With '/' between the parts on every system.
std::string FromPath(const std::filesystem::path& path);

// The last component of a name written with '/' or '\' (a name typed on
// Windows may hold either): "D:\rips\video01_01_02.vob" gives
// "video01_01_02.vob".
std::string_view BaseName(std::string_view name);

// The folder part and the last part of a path, as this system's paths
// split them: "/a/b" gives "/a" and "b"; "/a" gives "/" and "a"; a root
// has no last part (""), a bare name no folder part ("").
std::string ParentPath(std::string_view utf8);
std::string FileName(std::string_view utf8);

// A folder as a message names it: without trailing separators, a root
// kept whole ("/out/" gives "/out"; "/" stays "/", on Windows "C:\" too).
std::string WithoutTrailingSeparator(std::string_view dir);

// A command-line path in the form used inside: on Windows the separators
// become '/', which every Win32 call takes, so messages built from it show
// one kind; elsewhere it stays as typed ('\' is a letter of a Linux name).
std::string FromCommandLine(std::string arg);

// A path as the user sees it, in a field, a list or a message: on Windows
// with '\' throughout ("C:/rips/a.vob" gives "C:\rips\a.vob"), elsewhere
// as it is.
std::string Shown(std::string path);
// A folder as a message names it: Shown(WithoutTrailingSeparator(dir)).
std::string ShownFolder(std::string_view dir);

} // namespace path_text
