#pragma once
// Reads a title set's cell address table (VTS_C_ADT of VTS_nn_0.IFO) into
// the job's catalogue: one entry per distinct (VOB id, cell id), further rows
// of a pair merged into it as extra ranges.
//
// Damaged files never crash, hang or allocate without bound: a table that
// runs past the end of the file keeps the rows read in full, an end address
// below 7 gives no rows, and a row whose last sector is below its start is
// skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

class CRipJob;

struct CellTableRow {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    std::uint32_t start = 0;
    std::uint32_t last = 0;
};

// Reads up to buf.size() bytes at a position; fewer at the end of the file.
using ReadAtFn = std::function<std::size_t(std::uint64_t pos, std::span<std::byte> buf)>;

// Decodes the table through readAt and hands each sound row to onRow in
// table order. Failures of readAt propagate.
void DecodeCellTable(const ReadAtFn& readAt, const std::function<void(const CellTableRow&)>& onRow);

// Sets the job's title-set name (the row's first 8 characters) and source
// root, empties the catalogue, then opens ROOT/VIDEO_TS/<name>.ifo (names
// resolved case-insensitively) and rebuilds the catalogue from its table.
// Throws FileError; the catalogue then holds the entries made so far.
void ReadCellTable(CRipJob& job, const std::string& root, const std::string& titleSetRow);
