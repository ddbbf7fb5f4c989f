// Windows: the drive letters the system calls CD-ROM drives (DVD drives
// included) that hold a readable disc, listed as their roots (D:\). A disc
// is read through its mounted file system like a folder; the letter has no
// device number, so every such drive counts as unmounted to the mount table.

#include "platform/optical_drives.h"
#include "platform/win32_text.h"

#include <windows.h>

namespace optical_drives {
namespace {

bool HoldsDisc(const std::wstring& root) {
    // Asking an empty drive for its volume fails at once (no "insert a
    // disc" box: the error mode says so).
    const UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t name[MAX_PATH + 1];
    const BOOL present = ::GetVolumeInformationW(root.c_str(), name, MAX_PATH + 1, nullptr, nullptr,
                                                 nullptr, nullptr, 0);
    ::SetErrorMode(old);
    return present != FALSE;
}

std::vector<Drive> LiveDrives() {
    std::vector<Drive> drives;
    wchar_t roots[512];
    const DWORD n = ::GetLogicalDriveStringsW(512, roots);
    if (n == 0 || n > 512)
        return drives;
    // "C:\<NUL>D:\<NUL><NUL>", in letter order.
    for (const wchar_t* root = roots; *root != L'\0'; root += std::wcslen(root) + 1)
        if (::GetDriveTypeW(root) == DRIVE_CDROM && HoldsDisc(root))
            drives.push_back({win32_text::Utf8(root), {}});
    return drives;
}

std::function<std::vector<Drive>()>& Source() {
    static std::function<std::vector<Drive>()> source = LiveDrives;
    return source;
}

} // namespace

std::vector<Drive> WithDisc() {
    return Source()();
}

void SetSource(std::function<std::vector<Drive>()> source) {
    Source() = std::move(source);
}

std::vector<std::string> Unmounted(const std::vector<std::string>& mountedNumbers) {
    (void)mountedNumbers;
    std::vector<std::string> devices;
    for (const Drive& d : WithDisc())
        devices.push_back(d.device);
    return devices;
}

} // namespace optical_drives
