#include "platform/mount_table.h"

#include "platform/path_resolver.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace mount_table {
namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
std::string DecodeOctal(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool IsOpticalDevice(std::string_view source) {
    for (std::string_view prefix : {"/dev/sr", "/dev/cdrom", "/dev/dvd"})
        if (source.starts_with(prefix))
            return true;
    return false;
}

bool IsOpticalType(std::string_view type) {
    return type == "iso9660" || type == "udf" || type == "fuse.fuseiso";
}

std::function<std::string()>& Source() {
    static std::function<std::string()> source = [] {
        std::ifstream in("/proc/self/mountinfo");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    return source;
}

} // namespace

std::vector<std::string> OpticalRoots(std::string_view mountInfo) {
    std::vector<std::string> roots;
    while (!mountInfo.empty()) {
        const std::size_t eol = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, eol);
        mountInfo = eol == std::string_view::npos ? std::string_view{} : mountInfo.substr(eol + 1);

        std::vector<std::string_view> fields;
        while (!line.empty()) {
            const std::size_t sp = line.find(' ');
            if (sp != 0)
                fields.push_back(line.substr(0, sp));
            line = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
        }
        // id parent major:minor root mountpoint options [optional...] - type source super
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 3 ||
            dash - fields.begin() < 6)
            continue;
        const std::string_view type = dash[1];
        const std::string source = DecodeOctal(dash[2]);
        if (!IsOpticalDevice(source) && !IsOpticalType(type))
            continue;
        std::string root = DecodeOctal(fields[4]);
        if (root.empty() || root.back() != '/')
            root += '/';
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(std::move(root));
    }
    std::sort(roots.begin(), roots.end());
    return roots;
}

std::vector<std::string> OpticalRoots() {
    return OpticalRoots(Source()());
}

void SetSource(std::function<std::string()> source) {
    Source() = std::move(source);
}

std::string FirstOpticalRootOrDefault() {
    const auto roots = OpticalRoots();
    return roots.empty() ? std::string("/media/cdrom/") : roots.front();
}

} // namespace mount_table
