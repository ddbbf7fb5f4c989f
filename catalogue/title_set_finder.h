#pragma once
// The title sets of a disc: the VTS_nn_0.IFO files of its VIDEO_TS folder,
// found case-insensitively, as (file name, size) sorted case-insensitively.
// Rows "NAME    nKB" are made from them for display only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DiscTree;

struct TitleSetFile {
    std::string fileName; // as the disc stores it: VTS_01_0.IFO
    std::uint64_t size = 0;

    // The title-set name: the file name's first eight characters (VTS_01_0).
    std::string Name() const { return fileName.substr(0, 8); }
    // "%s    %dKB": the file name and the low 32 bits of its size in KB.
    std::string Row() const;
};

namespace title_set_finder {

// VTS_nn_0.IFO in any case, nn two digits.
bool IsTitleSetFileName(std::string_view name);

// Every title set of the tree; empty when there is no VIDEO_TS or none in it.
std::vector<TitleSetFile> ListTitleSets(DiscTree& tree);
// The same below a root; empty for an empty root.
std::vector<TitleSetFile> ListTitleSets(const std::string& root);

// The title set a user names: its file name in any case (VTS_01_0.IFO), its
// title-set name (VTS_01_0) or its number (1 or 01).
std::optional<TitleSetFile> FindTitleSet(const std::string& root, const std::string& name);

} // namespace title_set_finder
