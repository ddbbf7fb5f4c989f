// Feeds arbitrary bytes to the cell address table decoder as an information
// file: it must never crash, read out of bounds or run away.

#include "catalogue/cell_table_reader.h"

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t reads = 0;
    const ReadAtFn readAt = [&](std::uint64_t pos, std::span<std::byte> buf) -> std::size_t {
        ++reads;
        if (pos >= size)
            return 0;
        const std::size_t n = std::min<std::uint64_t>(buf.size(), size - pos);
        std::memcpy(buf.data(), data + pos, n);
        return n;
    };
    std::size_t rows = 0;
    DecodeCellTable(readAt, [&](const CellTableRow& row) {
        if (row.last < row.start)
            __builtin_trap();
        ++rows;
    });
    // Whole rows come only out of bytes that exist.
    if (rows > size / 12 + 1)
        __builtin_trap();
    return 0;
}
