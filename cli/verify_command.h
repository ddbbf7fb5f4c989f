#pragma once
// `velmora-rip verify FILE|DIR... [--json]`: checks copies made earlier
// against the navigation packs inside them, with no disc at hand.

#include <iosfwd>
#include <string>
#include <vector>

// Checks every named file, and every video*.vob of every named folder. One
// line per file on out (or one JSON document). A file with a map beside it
// is a partial copy; one recorded in its folder's velmora.sha256 must still
// match it, and only such a record makes sectors with no MPEG pack the
// disc's own. Returns an exit status: 0 all agree, 3 some file is partial,
// 4 some file disagrees (or holds sectors with no pack), 5 some file
// changed since it was ripped, 1 some file cannot be read, names no cell or
// holds no program stream (the highest of these wins in the order 1, 5, 4,
// 3). progress: err is a terminal, where a large file's check shows how far
// it is.
int RunVerify(const std::vector<std::string>& files, bool json, std::ostream& out,
              std::ostream& err, bool progress = false);
