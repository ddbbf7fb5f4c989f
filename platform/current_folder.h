#pragma once
// The process's current folder: the one start-up enters, and the one a
// relative path given by the user is taken against.

#include <string>
#include <string_view>

namespace current_folder {

// Makes dir the current folder; false when it cannot be entered.
bool Enter(std::string_view dir);

// path made absolute against the current folder and normalised ("a/./b/..",
// "dir/"), in the '/' form of path_text::FromPath, with no trailing
// separator unless it is a root. When the current folder cannot be known,
// path as it is but for that separator.
std::string Absolute(std::string_view path);

} // namespace current_folder
