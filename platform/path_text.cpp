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

std::string FromCommandLine(std::string arg) {
#ifdef _WIN32
    std::replace(arg.begin(), arg.end(), '\\', '/');
#endif
    return arg;
}

} // namespace path_text
