#pragma once
// The title of a title set that plays longest, and for how long: what finds
// a disc's main feature among its title sets. A title's time is the sum of
// its cells' times in playback order, each angle block counted once (its
// first angle).

#include "catalogue/play_time.h"
#include "catalogue/title_set_facts.h"

#include <optional>
#include <string>

struct LongestTitle {
    unsigned title = 0; // disc title, as a player numbers it
    PlayTime time;

    // "title 3, 1:52:07.480"
    std::string Text() const;
};

// Nothing when no title of the set has a known time.
std::optional<LongestTitle> FindLongestTitle(const TitleSetFacts& facts);
