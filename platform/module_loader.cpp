/*
 * Loads with dlopen, resolving every symbol at load (RTLD_NOW) and keeping them out of the global
 * namespace (RTLD_LOCAL).
 */
#include "platform/module_loader.h"

#include <dlfcn.h>

namespace module_loader {

std::string FileName(std::string_view stem) {
    return "lib" + std::string(stem) + ".so";
}

void* LoadSymbol(const std::string& path, const char* symbol, std::string& error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // glibc keeps dlerror's text per thread.
    if (!handle) {
        error = ::dlerror(); // NOLINT(concurrency-mt-unsafe)
        return nullptr;
    }
    void* address = ::dlsym(handle, symbol);
    // Only a missing symbol closes the handle; on success it stays open, so the address stays
    // valid.
    if (!address) {
        error = path + ": no " + symbol + " in it";
        ::dlclose(handle);
    }
    return address;
}

} // namespace module_loader
