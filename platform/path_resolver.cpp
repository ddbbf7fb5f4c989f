#include "platform/path_resolver.h"

#include "platform/path_text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace path_resolver {
namespace {

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

bool LessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
    });
}

std::string Join(const std::string& root, std::string_view name) {
    if (root.empty())
        return std::string(name);
    return WithTrailingSlash(root) + std::string(name);
}

std::string WithTrailingSlash(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string ResolveBelow(const std::string& root, std::string_view relative) {
    std::string current = root;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative =
            slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
        if (part.empty())
            continue;
        std::string exact = Join(current, part);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path_text::ToPath(exact), ec))) {
            for (const DirEntry& e : ListDirectory(current.empty() ? "." : current)) {
                if (EqualsNoCase(e.name, part)) {
                    exact = Join(current, e.name);
                    break;
                }
            }
        }
        current = std::move(exact);
    }
    return current;
}

std::vector<DirEntry> ListDirectory(const std::string& dir) {
    std::vector<DirEntry> out;
    std::error_code ec;
    fs::directory_iterator it(path_text::ToPath(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        DirEntry entry{path_text::FromPath(it->path().filename()), 0, false};
        std::error_code statEc;
        const fs::file_status st = it->status(statEc);
        entry.isDir = !statEc && fs::is_directory(st);
        entry.special = statEc || (!entry.isDir && !fs::is_regular_file(st));
        if (!statEc && fs::is_regular_file(st)) {
            const std::uintmax_t size = it->file_size(statEc);
            entry.size = statEc ? 0 : static_cast<std::uint64_t>(size);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace path_resolver
