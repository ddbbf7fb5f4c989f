#pragma once
// A title set's key, "VTS_nn": the start its files' names share
// (VTS_nn_0.IFO, VTS_nn_1.VOB, ...), taken from a title-set name as the
// catalogue holds it (VTS_01_0) or from any of those file names.

#include <string>
#include <string_view>

inline std::string TitleSetKey(std::string_view titleSet) {
    return std::string(titleSet.substr(0, 6));
}
