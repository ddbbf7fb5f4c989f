#include "platform/path_text.h"
#include "platform/program_dir.h"
#include "platform/win32_text.h"

#include <filesystem>
#include <system_error>
#include <windows.h>

namespace program_dir {

std::string ExecutableDir() {
    // GetModuleFileNameW cuts a long path short without saying why but by
    // filling the buffer: grow until it fits.
    std::wstring exe(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0)
            return {};
        if (n < exe.size()) {
            exe.resize(n);
            break;
        }
        exe.resize(exe.size() * 2);
    }
    return path_text::FromPath(std::filesystem::path(exe).parent_path());
}

std::string PathInProgramDir(const std::string& name) {
    const std::string dir = ExecutableDir();
    if (!dir.empty())
        return dir + "/" + name;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::absolute(path_text::ToPath(name), ec);
    return ec ? name : path_text::FromPath(here);
}

bool IsWritableFolder(const std::string& dir) {
    // Windows keeps no "may write" bit to ask about: a probe file, created
    // and gone with its handle, answers.
    const HANDLE h = ::CreateFileW(win32_text::Wide(dir + "/.velmora-probe").c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

} // namespace program_dir
