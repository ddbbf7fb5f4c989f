#include "platform/drive_names.h"
#include "platform/path_text.h"
#include "platform/win32_text.h"

#include <cctype>
#include <windows.h>

namespace drive_names {
namespace {

// The letter of "D:\", "D:/", "\\.\D:" or "//./D:"; 0 for anything else.
char LetterOf(const std::string& root) {
    std::string rest = root;
    for (const char* device : {"\\\\.\\", "//./"})
        if (rest.rfind(device, 0) == 0)
            rest = rest.substr(4);
    const bool letter =
        rest.size() >= 2 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':';
    const bool whole =
        rest.size() == 2 || (rest.size() == 3 && (rest[2] == '\\' || rest[2] == '/'));
    return letter && whole ? static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))
                           : '\0';
}

} // namespace

std::string Shown(const std::string& root) {
    const char letter = LetterOf(root);
    if (letter == '\0')
        return path_text::Shown(root);
    const std::string name = std::string(1, letter) + ":";
    // An empty drive or one that cannot say shows its letter alone; no
    // "insert a disc" box is raised for it.
    const UINT old = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    wchar_t label[MAX_PATH + 1] = {};
    const BOOL known = ::GetVolumeInformationW(win32_text::Wide(name + "\\").c_str(), label,
                                               MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
    ::SetErrorMode(old);
    const std::string text = known ? win32_text::Utf8(label) : std::string();
    return text.empty() ? name : name + " " + text;
}

std::string FileSystemRoot(const std::string& root) {
    const bool volume = root.rfind("\\\\.\\", 0) == 0 || root.rfind("//./", 0) == 0;
    const char letter = volume ? LetterOf(root) : '\0';
    return letter == '\0' ? std::string() : std::string(1, letter) + ":/";
}

const char* RootHelp() {
    return "ROOT is an optical drive holding a disc, by its letter (D:\\), any folder\n"
           "that holds VIDEO_TS, or a disc image file (.iso).\n";
}

const char* DrivesHelp() {
    return "Prints every optical drive holding a disc, one per line, as velmora-rip\n"
           "reads it: its volume (\\\\.\\D:), or its root (D:\\) where the volume\n"
           "cannot be read. When there is none, stdout stays empty and stderr\n"
           "says so.";
}

} // namespace drive_names
