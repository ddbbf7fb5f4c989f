#pragma once
// The names of an output's hidden temporaries, beside its final name:
// DIR/.video01_01_02.vob.velmora-<10 random letters>. Both file layers make
// and recognise them here, so a leftover of one run is found by the next.

#include <string>
#include <string_view>

namespace hidden_name {

// What every temporary of base starts with: .video01_01_02.vob.velmora-
// A long final name is shortened in it, so that any name the folder takes
// has a temporary it takes too.
std::string Prefix(const std::string& base);

// A new name in dir for a temporary of base that no other writer uses.
std::string Make(const std::string& dir, const std::string& base);

// Whether a bare name in the folder is one that Make gave for prefix.
bool Matches(std::string_view name, std::string_view prefix);

} // namespace hidden_name
