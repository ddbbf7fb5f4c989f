#pragma once
// The title sets of a disc: the VTS_nn_0.IFO files of its VIDEO_TS folder,
// both found case-insensitively, as rows "NAME    nKB" sorted
// case-insensitively. The row's first eight characters name the title set.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace title_set_finder {

// Rows for every file matching vts_??_?.ifo; empty when there is no such
// folder or file, or no root at all.
std::vector<std::string> ListTitleSets(const std::string& root);

// "%s    %dKB" for a file name and its size in bytes.
std::string FormatRow(const std::string& fileName, std::uint64_t size);

// The row of the title set a user names: its file name in any case
// (VTS_01_0.IFO) or its number (1).
std::optional<std::string> FindTitleSet(const std::string& root, const std::string& name);

} // namespace title_set_finder
