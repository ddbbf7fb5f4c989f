/*
 * Loads through LoadLibraryW with the path widened first; a load failure's text is the system's
 * message for GetLastError.
 */
#include "platform/module_loader.h"
#include "platform/win32_text.h"

#include <windows.h>

namespace module_loader {

std::string FileName(std::string_view stem) {
    return std::string(stem) + ".dll";
}

void* LoadSymbol(const std::string& path, const char* symbol, std::string& error) {
    const HMODULE module = ::LoadLibraryW(win32_text::Wide(path).c_str());
    if (!module) {
        error = path + ": " + win32_text::MessageOf(::GetLastError());
        return nullptr;
    }
    // GetProcAddress gives a function pointer; the caller casts it back.
    void* address = reinterpret_cast<void*>(::GetProcAddress(module, symbol));
    // A missing symbol frees the module; on success the module is never freed, so the returned
    // address stays valid for the process's life.
    if (!address) {
        error = path + ": no " + symbol + " in it";
        ::FreeLibrary(module);
    }
    return address;
}

} // namespace module_loader
