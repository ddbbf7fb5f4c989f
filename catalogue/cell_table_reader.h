#pragma once
// Reads a title set's cell address table (VTS_C_ADT of VTS_nn_0.IFO) into
// a catalogue list it is handed: one entry per distinct (VOB id, cell id), further rows
// of a pair merged into it as extra ranges.
//
// A table is checked whole before any row is used: the information file's
// mark, the table inside the file and clear of the tables after it, and every
// row naming real ids and a first sector not above its last. A table that
// fails is read again from the backup VTS_nn_0.BUP; when that fails too,
// nothing is used and the error names both files. Damaged files never crash,
// hang or allocate beyond their size. A row reaching past the title VOBs
// that the file's own header sizes is kept and named in a note: its copy
// stops where the VOBs end.

#include "catalogue/cell_entry.h"
#include "catalogue/ifo_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DiscTree;
class FileLayer;

// A checked row: its pair and its sectors, first to last, last included.
struct CellTableRow {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    SectorRun run;
};

struct CellTable {
    std::vector<CellTableRow> rows; // in table order
    std::uint64_t titleVobSectors = 0;
    std::vector<std::size_t> pastVobs; // rows (from 0) reaching past the title VOBs
};

// Checks and decodes the table of an information file of fileSize bytes read
// through readAt. Throws IfoDamage saying what is wrong; failures of readAt
// propagate.
CellTable DecodeCellTable(const ReadAtFn& readAt, std::uint64_t fileSize);

// Reads and checks the table of VIDEO_TS/<titleSet>.IFO, falling back to
// <titleSet>.BUP. Throws FileError: the system's error for an information
// file that is not there, or a text naming both files and what is wrong with
// each. On success, note says when the backup was used and why (else empty).
CellTable LoadCellTable(DiscTree& tree, const std::string& titleSet, std::string& note);

// Empties catalogue, then reads the table of title set titleSet (VTS_01_0)
// below root through files and fills catalogue from it. Throws FileError
// with the catalogue left empty. Returns what the user should know, a line
// each: LoadCellTable's note, and the rows reaching past the title VOBs;
// empty when there is nothing.
std::string ReadCellTable(FileLayer& files, const std::string& root, const std::string& titleSet,
                          CellList& catalogue);
