#include "platform/current_folder.h"

#include "platform/path_text.h"

#include <filesystem>
#include <system_error>

namespace current_folder {

bool Enter(std::string_view dir) {
    std::error_code ec;
    std::filesystem::current_path(path_text::ToPath(dir), ec);
    return !ec;
}

std::string Absolute(std::string_view path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path full = fs::absolute(path_text::ToPath(path), ec).lexically_normal();
    if (ec)
        full = path_text::ToPath(path);
    // "dir/" normalises to "dir/" with an empty file name; the name is wanted.
    if (!full.has_filename() && full.has_parent_path() && full != full.root_path())
        full = full.parent_path();
    return path_text::FromPath(full);
}

} // namespace current_folder
