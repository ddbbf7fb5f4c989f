#include "platform/path_text.h"

#include <algorithm>

namespace path_text {

std::filesystem::path ToPath(std::string_view utf8) {
    const std::u8string bytes(utf8.begin(), utf8.end());
    return std::filesystem::path(bytes);
}

std::string FromPath(const std::filesystem::path& path) {
    // The generic form: '/' between the parts on every system.
    const std::u8string bytes = path.generic_u8string();
    return {bytes.begin(), bytes.end()};
}

std::string_view BaseName(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

std::string ParentPath(std::string_view utf8) {
    return FromPath(ToPath(utf8).parent_path());
}

std::string FileName(std::string_view utf8) {
    return FromPath(ToPath(utf8).filename());
}

std::string WithoutTrailingSeparator(std::string_view dir) {
#ifdef _WIN32
    constexpr std::string_view kSeparators = "/\\";
#else
    constexpr std::string_view kSeparators = "/";
#endif
    const auto separator = [&](std::size_t i) {
        return kSeparators.find(dir[i]) != std::string_view::npos;
    };
    std::size_t end = dir.size();
    while (end > 0 && separator(end - 1))
        --end;
    if (end == 0 && !dir.empty())
        return std::string(dir.substr(0, 1)); // the root
#ifdef _WIN32
    if (end == 2 && dir[1] == ':' && dir.size() > 2)
        return std::string(dir.substr(0, 3)); // a drive's root
#endif
    return std::string(dir.substr(0, end));
}

std::string FromCommandLine(std::string arg) {
#ifdef _WIN32
    std::replace(arg.begin(), arg.end(), '\\', '/');
#endif
    return arg;
}

std::string Shown(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

std::string ShownFolder(std::string_view dir) {
    return Shown(WithoutTrailingSeparator(dir));
}

} // namespace path_text
