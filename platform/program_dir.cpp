#include "platform/program_dir.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace program_dir {

std::string ExecutableDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::string dir = exe.parent_path().string();
    return dir.empty() ? std::string("/") : dir;
}

std::string PathInProgramDir(const std::string& name) {
    const std::string dir = ExecutableDir();
    if (!dir.empty())
        return (std::filesystem::path(dir) / name).string();
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::absolute(name, ec);
    return ec ? name : here.string();
}

bool IsWritableFolder(const std::string& dir) {
    return ::access(dir.c_str(), W_OK) == 0;
}

} // namespace program_dir
