#pragma once
// `velmora-rip verify FILE|DIR... [--json]`: checks copies made earlier
// against the navigation packs inside them, with no disc at hand.

#include <iosfwd>
#include <string>
#include <vector>

// Checks every named file, and every video*.vob of every named folder. One
// line per file on out (or one JSON document). Returns an exit status: 0
// all agree, 4 some file disagrees, 1 some file cannot be read, names no
// cell or holds no program stream. progress: err is a terminal, where a
// large file's check shows how far it is.
int RunVerify(const std::vector<std::string>& files, bool json, std::ostream& out,
              std::ostream& err, bool progress = false);
