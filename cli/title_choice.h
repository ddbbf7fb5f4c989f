#pragma once
// `rip --title N [--chapter A[-B]]`: the catalogue entries that a title's
// chapters play, in playback order, each once.

#include "catalogue/title_set_facts.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct TitleChoice {
    unsigned title = 0;
    unsigned firstChapter = 0; // 0: the whole title
    unsigned lastChapter = 0;
};

// title: "N"; chapters: null, "A" or "A-B" with 1 <= A <= B. Nothing when
// either does not parse.
std::optional<TitleChoice> ParseTitleChoice(const std::string& title, const std::string* chapters);

using CellPairs = std::vector<std::pair<std::uint16_t, std::uint8_t>>;

// Appends the chosen cells to pairs, skipping any already there. Returns an
// exit status: 0, 1 when the title set's chapters are not known, 2 when the
// title or a chapter does not exist (err then says what exists).
int AddTitleCells(const TitleSetFacts& facts, const std::string& titleSet,
                  const TitleChoice& choice, CellPairs& pairs, std::ostream& err);
