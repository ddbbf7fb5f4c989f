/*
 * Builds the warnings that a title set's VOBs lack sectors. Note opens a VobSet for the title set
 * and first looks for parts running past the end of the image. Only when there are none does it
 * compare the files' total length with titleVobSectors. Given cells, it appends those the VOBs do
 * not fully hold, found through VobSet::NotHeld. The FileLayer overload opens the tree for one
 * title set's cell list. ListingNotes walks every title set, loading each cell table only for its
 * sector count. A title set or tree that fails to open gives no note.
 */
#include "catalogue/vob_shortfall.h"

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_finder.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/image_tree.h"
#include "platform/vob_set.h"

#include <algorithm>
#include <optional>

namespace vob_shortfall {
namespace {

// Singular only for exactly 1: Sectors(1) is "1 sector", while Sectors(0) and Sectors(1200) read
// "0 sectors" and "1200 sectors".
std::string Sectors(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " sector" : " sectors");
}

// "the last 1200 sectors of VTS_01_1.VOB, the last 500 sectors of
// VTS_01_2.VOB": a
// hostile image may name many parts, so the first few are named.
std::string PartsText(const std::vector<VobSet::Cut>& cut) {
    // With five cut parts, the text names the first three and ends " and 2 more parts".
    constexpr std::size_t kNamed = 3;
    std::string text;
    for (std::size_t i = 0; i < std::min(cut.size(), kNamed); ++i) {
        if (i > 0)
            text += ", ";
        text += "the last " + Sectors(cut[i].sectors) + " of " + cut[i].name;
    }
    if (cut.size() > kNamed)
        text += " and " + std::to_string(cut.size() - kNamed) + " more parts";
    return text;
}

// "; cells 1:3 and 1:4 lie partly or wholly past that end, and their
// copies hold zeros there"; empty when none of cells does.
std::string CellsText(const CellList& cells, const VobSet& vobs) {
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> named;
    for (const auto& entry : cells) {
        // Sums the sectors of the cell's runs inside the VOBs that the VOB files do not hold; any
        // non-zero sum names the cell as "VOB id:cell id".
        std::uint64_t missing = 0;
        for (const SectorRun& run : entry->RunsWithinVobs())
            missing += vobs.NotHeld(run);
        if (missing > 0)
            named.push_back(std::to_string(entry->m_nVobId) + ":" +
                            std::to_string(entry->m_nCellId));
    }
    if (named.empty())
        return {};
    std::string text = named.size() == 1 ? "; cell " : "; cells ";
    for (std::size_t i = 0; i < std::min(named.size(), kNamed); ++i) {
        if (i > 0)
            text += i + 1 == named.size() ? " and " : ", ";
        text += named[i];
    }
    if (named.size() > kNamed)
        text += " and " + std::to_string(named.size() - kNamed) + " more";
    return text +
           (named.size() == 1 ? " lies partly or wholly past that end, and its copy holds"
                              : " lie partly or wholly past that end, and their copies hold") +
           " zeros there";
}

} // namespace

std::string Note(DiscTree& tree, const std::string& titleSet, std::uint64_t titleVobSectors,
                 const CellList* cells) {
    // An optional, so the VobSet can be built inside the try yet used after it. A FileError while
    // opening the title set's VOBs gives an empty note.
    std::optional<VobSet> vobs;
    try {
        vobs.emplace(tree, titleSet);
    } catch (const FileError&) {
        return {};
    }
    // Keeps the first eight characters, so "VTS_01_0.IFO" and "VTS_01_0" both become "VTS_01_0"; a
    // shorter name is taken whole.
    const std::string name = titleSet.substr(0, std::min<std::size_t>(titleSet.size(), 8));
    std::string text;
    // Parts cut off by the image's end take precedence, and their sectors are summed for the
    // headline. The file-length comparison below is reached only when no part is cut.
    if (const std::vector<VobSet::Cut> cut = vobs->CutParts(); !cut.empty()) {
        std::uint64_t sectors = 0;
        for (const VobSet::Cut& c : cut)
            sectors += c.sectors;
        text = name + ": the image is cut short: " + Sectors(sectors) +
               " of the title VOBs lie past its end (" + PartsText(cut) +
               ") and are not on this image; only a whole image of the disc holds them";
    } else if (titleVobSectors > vobs->TotalSectors()) {
        text = name + ": the VOB files are cut short: they hold " +
               std::to_string(vobs->TotalSectors()) + " of the " + std::to_string(titleVobSectors) +
               " title VOB sectors the information file gives " + "them; the other " +
               std::to_string(titleVobSectors - vobs->TotalSectors()) +
               " are not in these files, and only whole VOB files hold them";
    } else {
        return {};
    }
    if (!cells)
        return text;
    const std::string affected = CellsText(*cells, *vobs);
    // When cells are given, a shortfall that touches none of them drops the whole note, not just
    // the cell list.
    return affected.empty() ? std::string() : text + affected;
}

std::string Note(FileLayer& files, const std::string& root, const CellList& cells) {
    if (cells.empty())
        return {};
    // The title set name and sector count come from the first cell alone, so every cell in the
    // list is taken to belong to that title set.
    const CellEntry& first = *cells.front();
    try {
        const auto tree = OpenDiscTree(files, root);
        return Note(*tree, first.m_strTitleSet, first.m_titleVobSectors, &cells);
    } catch (const FileError&) {
        return {};
    }
}

std::vector<std::string> ListingNotes(FileLayer& files, const std::string& root) {
    std::vector<std::string> notes;
    if (image_tree::IsImageSource(root))
        if (std::string note = image_tree::CutShortNote(files, root); !note.empty())
            notes.push_back(std::move(note));
    // Unlike the per-title-set reads below, a FileError from opening the tree is not caught here
    // and reaches the caller.
    const auto tree = OpenDiscTree(files, root);
    for (const TitleSetFile& set : title_set_finder::ListTitleSets(*tree)) {
        try {
            std::string ignored;
            // Loaded only for its titleVobSectors; the text LoadCellTable writes into its third
            // argument is dropped. A FileError skips this title set alone.
            const CellTable table = LoadCellTable(*tree, set.Name(), ignored);
            if (std::string note = Note(*tree, set.Name(), table.titleVobSectors, nullptr);
                !note.empty())
                notes.push_back(std::move(note));
        } catch (const FileError&) {
            // A title set that cannot be read says so when it is listed or
            // ripped.
        }
    }
    return notes;
}

} // namespace vob_shortfall
