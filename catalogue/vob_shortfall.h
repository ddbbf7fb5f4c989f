#pragma once
// Title VOBs that do not hold all their sectors: a disc image cut short
// (its last files run past its end) or VOB files that end before the
// information file says the title VOBs do. What lies past their end is not
// on this source: no second read of it gives those sectors, only a whole
// image or whole VOB files do. Said when a title set is listed or opened,
// before any copy.

#include "catalogue/cell_entry.h"

#include <cstdint>
#include <string>
#include <vector>

class DiscTree;
class FileLayer;

namespace vob_shortfall {

// A line saying that the title VOBs of titleSet (VTS_01_0) are cut short,
// by how many sectors and where, and, given cells, which of them lie partly
// or wholly past their end; empty when they hold every sector up to
// titleVobSectors (0: as many as the parts are long), when none of the
// cells given lies past their end, or when they cannot be opened.
std::string Note(DiscTree& tree, const std::string& titleSet, std::uint64_t titleVobSectors,
                 const CellList* cells);

// The same for cells of one title set (a catalogue, a queue) below root.
std::string Note(FileLayer& files, const std::string& root, const CellList& cells);

// For a listing of the title sets below root: the image cut short, when it
// is, then the Note of each title set (without its cells) whose title VOBs
// are; a line each.
std::vector<std::string> ListingNotes(FileLayer& files, const std::string& root);

} // namespace vob_shortfall
