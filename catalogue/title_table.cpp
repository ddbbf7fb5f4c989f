/*
 * Decodes the disc's title table, a 16-bit title count at offset 0 followed by 12-byte rows from
 * offset 8, each row giving angles at +1, chapters at +2, title set at +6 and title number inside
 * that title set at +7.
 */
#include "catalogue/title_table.h"

#include "catalogue/ifo_bytes.h"

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kRowSize = 12;

} // namespace

std::vector<DiscTitle> DecodeTitleTable(std::span<const std::byte> bytes) {
    const IfoBytes table(bytes);
    const unsigned count = table.U16(0);
    const IfoBytes rows = table.Sub(kHeaderSize, count * kRowSize, "title rows");
    std::vector<DiscTitle> titles;
    titles.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t at = i * kRowSize;
        titles.push_back({rows.U8(at + 1), rows.U16(at + 2), rows.U8(at + 6), rows.U8(at + 7)});
    }
    return titles;
}
