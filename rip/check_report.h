#pragma once
// What a copy's navigation packs say against the cell it should hold, and
// what else its sectors show (scrambled, all zeros), in the words that the
// check during a rip and a later verify both print. Disagreements are kept
// in the order found, a few in full and the rest counted, so a copy that
// is wrong throughout costs no more memory than one wrong VOBU.

#include "platform/sector_run.h"

#include <cstdint>
#include <string>
#include <vector>

struct CheckReport {
    std::uint64_t sectors = 0; // sectors of the copy
    std::uint64_t navPacks = 0;
    std::uint64_t scrambled = 0;
    std::uint64_t zeros = 0; // sectors that are all zeros (counted by verify)
    // Sectors that hold no MPEG pack (zeros, or other bytes such as a
    // rescue tool's marker text), counted by verify, and the first few runs
    // of them (file sectors).
    std::uint64_t noPack = 0;
    std::vector<SectorRun> noPackRuns;
    static constexpr std::size_t kNoPackRunsKept = 8;
    // "12 sectors hold no MPEG pack (file sectors 100-111)"; empty when none.
    std::string NoPackText() const;

    // A navigation pack that names another cell, and the title-set sectors
    // of its VOBU. VOBUs of one cell that follow each other make one run.
    void ForeignVobu(std::uint16_t vobId, std::uint8_t cellId, SectorRun vobu);
    // Any other disagreement, in words.
    void Problem(std::string text);

    bool Agrees() const { return m_items.empty(); }
    // Each disagreement in words, the first few of them, then how many more.
    std::vector<std::string> Problems() const;
    // Problems() joined with "; ".
    std::string Text() const;
    // "N of M sectors are scrambled: ..."; empty when none is.
    std::string ScrambledText() const;
    // What a disagreement means, in plain words, for a copy named fileName
    // that should hold cell vob:cell: "video01_01_02.vob holds cell 1:3 of
    // the disc where cell 1:2 should be: the disc's cell table is damaged".
    // Empty when the copy agrees.
    std::string PlainText(const std::string& fileName, unsigned vob, unsigned cell) const;

private:
    struct Item {
        std::string text; // empty for a run of foreign VOBUs
        std::uint16_t vobId = 0;
        std::uint8_t cellId = 0;
        SectorRun sectors;
    };
    static constexpr std::size_t kShown = 4;

    std::vector<Item> m_items; // at most kShown
    std::uint64_t m_more = 0;
};
