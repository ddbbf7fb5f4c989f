#pragma once
// Loading a module of our own at run time (dlopen here, LoadLibraryW on
// Windows), for a part with heavy dependencies that most runs never need.

#include <string>
#include <string_view>

namespace module_loader {

// The file name of module stem on this system: libvelmora-thumb.so,
// velmora-thumb.dll.
std::string FileName(std::string_view stem);

// Loads the module at path, for good (never unloaded), and returns the
// address of its exported symbol; nothing, with the system's reason in
// error, when either fails.
void* LoadSymbol(const std::string& path, const char* symbol, std::string& error);

} // namespace module_loader
