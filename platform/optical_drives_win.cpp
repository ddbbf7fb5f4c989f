// Windows: the drive letters the system calls CD-ROM drives (DVD drives
// included) that hold a readable disc. A drive whose device opens for
// reading (\\.\D:) is listed as the device, so the disc is read through
// Velmora's own UDF reader, on the disc's own sector grid, as /dev/sr0 is on
// Linux; where it does not open (a policy that keeps volumes from users,
// wine), as its root (D:\), read like a folder. The letter has no device
// number, so every such drive counts as unmounted to the mount table.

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

// "D:\" -> "\\.\D:", the volume's device.
std::wstring DevicePath(const std::wstring& root) {
    return L"\\\\.\\" + root.substr(0, 2);
}

bool DeviceOpens(const std::wstring& root) {
    const HANDLE h =
        ::CreateFileW(DevicePath(root).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

} // namespace

std::vector<Drive> LiveDrives() {
    std::vector<Drive> drives;
    wchar_t roots[512];
    const DWORD n = ::GetLogicalDriveStringsW(512, roots);
    if (n == 0 || n > 512)
        return drives;
    // "C:\<NUL>D:\<NUL><NUL>", in letter order.
    for (const wchar_t* root = roots; *root != L'\0'; root += std::wcslen(root) + 1)
        if (::GetDriveTypeW(root) == DRIVE_CDROM && HoldsDisc(root))
            drives.push_back({win32_text::Utf8(DeviceOpens(root) ? DevicePath(root) : root), {}});
    return drives;
}

} // namespace optical_drives
