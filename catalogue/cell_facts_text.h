#pragma once
// How a cell's facts read in velmora-rip's list and in the Open dialog's
// tooltip.

#include "catalogue/title_set_facts.h"

#include <cstdint>
#include <string>
#include <vector>

struct CellEntry;

// "1.3 2.1": TITLE.CHAPTER pairs; empty when there are none.
std::string ChapterPairsText(const std::vector<ChapterRef>& chapters);

// "Title 1, chapters 2-3; title 2, chapter 1"; empty when there are none.
std::string ChapterSummary(const std::vector<ChapterRef>& chapters);

// "292.4 MB": MiB of 2048-byte sectors, one decimal.
std::string MegabytesText(std::uint64_t sectors);

// The lines of a cell's tooltip: its name, playing time, angle, chapters,
// size and sectors. facts may be null (the title set's tables were not read).
std::vector<std::string> CellSummaryLines(const CellEntry& entry, const TitleSetFacts* facts);
