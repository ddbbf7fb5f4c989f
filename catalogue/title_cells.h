#pragma once
// The cells a title or some of its chapters play, as velmora-rip's --title
// and --chapter and the Open dialog's menu choose them: in playback order,
// each once; and queuing such a choice.

#include "catalogue/cell_entry.h"
#include "catalogue/title_set_facts.h"

#include <cstddef>
#include <string>
#include <vector>

namespace title_cells {

// The cells that chapters first to last of title play (first 0: every
// chapter), in playback order, each once. Chapters past the title's last
// are not there: the caller checks them against title.chapters.size().
std::vector<CellKey> OfTitle(const TitlePlay& title, unsigned first = 0, unsigned last = 0);

// Queues a copy of each catalogue entry named in cells, in that order,
// skipping cells the catalogue lacks and those of title set titleSet that
// are queued already. Returns how many were queued.
std::size_t Queue(const CellList& catalogue, const std::string& titleSet, CellList& queue,
                  const std::vector<CellKey>& cells);

// Every cell of the catalogue, in its order.
std::vector<CellKey> All(const CellList& catalogue);

} // namespace title_cells
