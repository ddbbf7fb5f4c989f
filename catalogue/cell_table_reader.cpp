#include "catalogue/cell_table_reader.h"

#include "catalogue/cell_entry.h"
#include "catalogue/ifo_file.h"
#include "catalogue/vtsi_layout.h"
#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_layer.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

constexpr std::size_t kRowSize = 12;

// Sector pointers of the other tables a cell table must not run into.
constexpr std::size_t kTablePointers[] = {
    vtsi_layout::kPttPointer,           vtsi_layout::kPgcitPointer,
    vtsi_layout::kMenuPgciPointer,      vtsi_layout::kTimeMapPointer,
    vtsi_layout::kMenuCellTablePointer, vtsi_layout::kMenuVobuMapPointer,
    vtsi_layout::kVobuMapPointer};

// Plausibility, all of it: the rows are inside the loaded table already. A
// row reaching past the title VOBs is no invention, only partly unreadable:
// it stays, and its copy stops where the VOBs end.
// The row at index of the table's bytes, checked, its range made a run.
CellTableRow CheckedRow(std::uint64_t index, std::uint16_t vobId, std::uint8_t cellId,
                        std::uint32_t start, std::uint32_t last) {
    const std::string at = "cell table row " + std::to_string(index + 1) + ": ";
    if (vobId == 0)
        throw IfoDamage(at + "VOB id 0");
    if (cellId == 0)
        throw IfoDamage(at + "cell id 0");
    if (last < start)
        throw IfoDamage(at + "last sector " + std::to_string(last) + " below first sector " +
                        std::to_string(start));
    return {vobId, cellId, {start, std::uint64_t{last} - start + 1}};
}

// "VTS_01_0: cell table rows 2 (VOB 1, cell 2, sectors 90-120) and 3 (...)
// reach past the end of the title VOBs (100 sectors); ...". A hostile table
// may hold thousands: the first few are named.
std::string PastVobsNote(const std::string& titleSet, const CellTable& table) {
    constexpr std::size_t kNamed = 5;
    const std::size_t count = table.pastVobs.size();
    std::string text = titleSet + ": cell table row" + (count == 1 ? " " : "s ");
    for (std::size_t i = 0; i < std::min(count, kNamed); ++i) {
        const std::size_t index = table.pastVobs[i];
        const CellTableRow& row = table.rows[index];
        if (i > 0)
            text += i + 1 == count ? " and " : ", ";
        text += std::to_string(index + 1) + " (VOB " + std::to_string(row.vobId) + ", cell " +
                std::to_string(row.cellId) + ", sectors " + std::to_string(row.run.first) + "-" +
                std::to_string(row.run.End() - 1) + ")";
    }
    if (count > kNamed)
        text += " and " + std::to_string(count - kNamed) + " more";
    text += count == 1 ? " reaches" : " reach";
    text += " past the end of the title VOBs (" + std::to_string(table.titleVobSectors) +
            " sectors); a copy stops where the VOBs end";
    return text;
}

} // namespace

CellTable DecodeCellTable(const ReadAtFn& readAt, std::uint64_t fileSize) {
    std::array<std::byte, vtsi_layout::kHeaderSize> bytes{};
    // Memory: the header's fields exist.
    if (fileSize < vtsi_layout::kHeaderSize || readAt(0, bytes) != bytes.size())
        throw IfoDamage("too short to be an information file (" + std::to_string(fileSize) +
                        " bytes)");
    CheckIfoMark(readAt, "DVDVIDEO-VTS");
    const IfoBytes header(bytes);

    // The title VOBs: what lies between the information file with its menus
    // and the backup at the end of the title set. Plausibility: the sizes
    // agree with each other.
    const std::uint64_t setSectors =
        std::uint64_t{header.U32(vtsi_layout::kTitleSetLastSector)} + 1;
    const std::uint64_t ifoSectors = std::uint64_t{header.U32(vtsi_layout::kIfoLastSector)} + 1;
    const std::uint64_t vobStart = header.U32(vtsi_layout::kTitleVobStart);
    if (setSectors < ifoSectors + vobStart)
        throw IfoDamage("the header's sizes leave no room for the title VOBs");
    CellTable table;
    table.titleVobSectors = setSectors - ifoSectors - vobStart;

    const IfoTable loaded = LoadIfoTable(readAt, vtsi_layout::kCellTablePointer, "cell table");
    const std::uint64_t end = loaded.pos + loaded.bytes.size() - 1; // the table's last byte
    // Plausibility: tables do not overlap on a real disc.
    for (std::size_t field : kTablePointers) {
        const std::uint64_t other = std::uint64_t{header.U32(field)} * kSectorSize;
        if (other > loaded.pos && end >= other)
            throw IfoDamage("cell table runs into the next table");
    }

    const IfoBytes cells(loaded.bytes);
    const std::size_t rows = (cells.Size() - 8) / kRowSize;
    table.rows.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t p = 8 + i * kRowSize;
        const CellTableRow row =
            CheckedRow(i, cells.U16(p), cells.U8(p + 2), cells.U32(p + 4), cells.U32(p + 8));
        if (row.run.End() > table.titleVobSectors)
            table.pastVobs.push_back(i);
        table.rows.push_back(row);
    }
    return table;
}

CellTable LoadCellTable(DiscTree& tree, const std::string& titleSet, std::string& note) {
    IfoFile ifo([&tree](std::string_view name) { return tree.OpenInVideoTs(name); },
                titleSet + ".ifo", titleSet + ".BUP", false);
    CellTable table;
    note = ifo.Read([&table](const ReadAtFn& readAt, std::uint64_t fileSize) {
        table = DecodeCellTable(readAt, fileSize);
    });
    return table;
}

std::string ReadCellTable(FileLayer& files, const std::string& root, const std::string& titleSet,
                          CellList& catalogue) {
    catalogue.clear();
    const auto tree = OpenDiscTree(files, root);
    std::string note;
    const CellTable table = LoadCellTable(*tree, titleSet, note);

    // Pairs are found through an index, so a table of any size builds in
    // linear time; the catalogue keeps the order of first appearance.
    std::unordered_map<std::uint32_t, CellEntry*> byPair;
    byPair.reserve(table.rows.size());
    for (const CellTableRow& row : table.rows) {
        const std::uint32_t key = (std::uint32_t{row.vobId} << 8) | row.cellId;
        if (const auto it = byPair.find(key); it != byPair.end()) {
            it->second->AddRange(row.run);
            continue;
        }
        catalogue.push_back(CellEntry::Make(titleSet, row.vobId, row.cellId, row.run));
        catalogue.back()->m_titleVobSectors = table.titleVobSectors;
        byPair.emplace(key, catalogue.back().get());
    }
    if (!table.pastVobs.empty()) {
        if (!note.empty())
            note += '\n';
        note += PastVobsNote(titleSet, table);
    }
    return note;
}
