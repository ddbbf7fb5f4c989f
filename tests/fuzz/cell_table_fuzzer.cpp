// Feeds arbitrary bytes to the cell address table decoder as an information
// file: it must never crash, read out of bounds or run away, and a table it
// accepts holds only rows that pass its own checks, those reaching past the
// title VOBs named.

#include "catalogue/cell_table_reader.h"
#include "catalogue/ifo_bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReadAtFn readAt = [&](std::uint64_t pos, std::span<std::byte> buf) -> std::size_t {
        if (pos >= size)
            return 0;
        const std::size_t n = std::min<std::uint64_t>(buf.size(), size - pos);
        std::memcpy(buf.data(), data + pos, n);
        return n;
    };
    CellTable table;
    try {
        table = DecodeCellTable(readAt, size);
    } catch (const IfoDamage&) {
        return 0;
    }
    // Rows reaching past the title VOBs are kept, and named, every one of them.
    std::size_t past = 0;
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const CellTableRow& row = table.rows[i];
        if (row.run.Empty() || row.run.End() > (std::uint64_t{1} << 32) || row.vobId == 0 ||
            row.cellId == 0)
            __builtin_trap();
        if (row.run.End() > table.titleVobSectors &&
            (past >= table.pastVobs.size() || table.pastVobs[past++] != i))
            __builtin_trap();
    }
    if (past != table.pastVobs.size())
        __builtin_trap();
    // Whole rows come only out of bytes that exist.
    if (table.rows.size() > size / 12 + 1)
        __builtin_trap();
    return 0;
}
