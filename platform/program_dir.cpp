#include "platform/program_dir.h"

#include <filesystem>
#include <system_error>

namespace program_dir {

std::string ExecutableDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::string dir = exe.parent_path().string();
    return dir.empty() ? std::string("/") : dir;
}

} // namespace program_dir
