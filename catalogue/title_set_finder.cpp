#include "catalogue/title_set_finder.h"

#include "platform/path_resolver.h"

#include <algorithm>
#include <cstdio>

namespace title_set_finder {

std::string FormatRow(const std::string& fileName, std::uint64_t size) {
    const auto kb = static_cast<std::uint32_t>(size) / 1024;
    return fileName + "    " + std::to_string(kb) + "KB";
}

std::vector<std::string> ListTitleSets(const std::string& root) {
    std::vector<std::string> rows;
    if (root.empty())
        return rows;
    const std::string videoTs = path_resolver::ResolveBelow(root, "VIDEO_TS");
    for (const DirEntry& e : path_resolver::ListDirectory(videoTs))
        if (!e.isDir && path_resolver::WildcardMatch("vts_??_?.ifo", e.name))
            rows.push_back(FormatRow(e.name, e.size));
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return path_resolver::LessNoCase(a, b);
    });
    return rows;
}

std::optional<std::string> FindTitleSet(const std::string& root, const std::string& name) {
    std::string wanted = name;
    if (!name.empty() && name.size() <= 2 &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "VTS_%02d_0.IFO", std::stoi(name));
        wanted = buf;
    }
    for (const std::string& row : ListTitleSets(root)) {
        const std::string file = row.substr(0, row.find("    "));
        if (path_resolver::EqualsNoCase(file, wanted))
            return row;
    }
    return std::nullopt;
}

} // namespace title_set_finder
