#include "catalogue/title_set_finder.h"

#include "platform/disc_tree.h"
#include "platform/file_layer.h"
#include "platform/number_text.h"
#include "platform/path_resolver.h"

#include <algorithm>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string TitleSetFile::Row() const {
    const auto kb = static_cast<std::uint32_t>(size) / 1024;
    return fileName + "    " + std::to_string(kb) + "KB";
}

namespace title_set_finder {

bool IsTitleSetFileName(std::string_view name) {
    return name.size() == 12 && path_resolver::EqualsNoCase(name.substr(0, 4), "VTS_") &&
           IsDigit(name[4]) && IsDigit(name[5]) && name[6] == '_' && name[7] == '0' &&
           path_resolver::EqualsNoCase(name.substr(8), ".IFO");
}

std::vector<TitleSetFile> ListTitleSets(DiscTree& tree) {
    std::vector<TitleSetFile> sets;
    for (const DirEntry& e : tree.ListVideoTs())
        if (!e.isDir && !e.special && IsTitleSetFileName(e.name))
            sets.push_back({e.name, e.size});
    std::stable_sort(sets.begin(), sets.end(), [](const TitleSetFile& a, const TitleSetFile& b) {
        if (path_resolver::LessNoCase(a.fileName, b.fileName))
            return true;
        return !path_resolver::LessNoCase(b.fileName, a.fileName) && a.fileName < b.fileName;
    });
    // VTS_01_0.IFO and vts_01_0.ifo side by side are one title set: every
    // name below the root resolves without regard to case. The first in
    // byte order stands for it, whatever order the folder lists them in.
    sets.erase(std::unique(sets.begin(), sets.end(),
                           [](const TitleSetFile& a, const TitleSetFile& b) {
                               return path_resolver::EqualsNoCase(a.fileName, b.fileName);
                           }),
               sets.end());
    return sets;
}

std::vector<TitleSetFile> ListTitleSets(const std::string& root) {
    if (root.empty())
        return {};
    return ListTitleSets(*OpenDiscTree(FileLayer::System(), root));
}

std::optional<TitleSetFile> FindTitleSet(const std::string& root, const std::string& name) {
    std::string wanted = name;
    int number = 0;
    if (name.size() <= 2 && ParseNumber(name, number))
        wanted = "VTS_" + std::string(number < 10 ? "0" : "") + std::to_string(number) + "_0";
    for (const TitleSetFile& set : ListTitleSets(root))
        if (path_resolver::EqualsNoCase(set.fileName, wanted) ||
            path_resolver::EqualsNoCase(set.Name(), wanted))
            return set;
    return std::nullopt;
}

} // namespace title_set_finder
