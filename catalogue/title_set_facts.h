#pragma once
// What the programme chain tables say about a title set's cells, joined by
// (VOB id, cell id): how long each cell plays, whether it is one angle of an
// angle block, and which (title, chapter) places play it, with titles
// numbered as the disc's title table numbers them. Held beside the catalogue;
// the catalogue itself never depends on it.

#include "catalogue/pgc_table.h"
#include "catalogue/ptt_table.h"
#include "catalogue/title_table.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

struct CellKey {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
    friend bool operator<(const CellKey& a, const CellKey& b) {
        return std::tie(a.vobId, a.cellId) < std::tie(b.vobId, b.cellId);
    }
};

struct ChapterRef {
    unsigned title = 0;   // disc title, as a player numbers it
    unsigned chapter = 0; // from 1
    friend bool operator==(const ChapterRef&, const ChapterRef&) = default;
    friend bool operator<(const ChapterRef& a, const ChapterRef& b) {
        return std::tie(a.title, a.chapter) < std::tie(b.title, b.chapter);
    }
};

struct CellFacts {
    std::optional<PlayTime> time;     // of the first playback cell naming it
    unsigned angle = 0;               // 0: not in an angle block
    std::vector<ChapterRef> chapters; // sorted, each once
};

struct TitlePlay {
    unsigned title = 0;                         // disc title
    std::vector<std::vector<CellKey>> chapters; // cells in playback order per chapter
};

struct TitleSetFacts {
    bool timesKnown = false;            // the programme chain table was read
    bool chaptersKnown = false;         // ... and the part-of-title and disc title tables
    std::map<CellKey, CellFacts> cells; // only cells some chain plays
    std::vector<TitlePlay> titles;      // this title set's titles, in disc title order
    std::vector<std::string> problems;  // why something is not known, one line each

    // Facts of a cell no chain plays, or of any cell when nothing is known, are null.
    const CellFacts* Find(std::uint16_t vobId, std::uint8_t cellId) const;
    const TitlePlay* FindTitle(unsigned discTitle) const;
};

// Joins decoded tables. pttTable and titleTable may be absent, and then no
// chapters are known; titleSetNumber picks this title set's rows of the
// disc's title table. References to chains, programmes or titles that do not
// exist are skipped.
TitleSetFacts JoinTitleSetFacts(const PgcTable& pgcs,
                                const std::vector<std::vector<PartOfTitle>>* pttTable,
                                const std::vector<DiscTitle>* titleTable, unsigned titleSetNumber);
