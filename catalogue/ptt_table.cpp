#include "catalogue/ptt_table.h"

#include "catalogue/ifo_bytes.h"

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kPartSize = 4;

} // namespace

std::vector<std::vector<PartOfTitle>> DecodePttTable(std::span<const std::byte> bytes) {
    const IfoBytes table(bytes);
    const unsigned titles = table.U16(0);
    table.Sub(kHeaderSize, std::size_t{titles} * 4, "part-of-title offsets");

    std::vector<std::vector<PartOfTitle>> result(titles);
    for (unsigned t = 0; t < titles; ++t) {
        // A title's list runs to the next title's list, the last one to the
        // table's end.
        const std::size_t begin = table.U32(kHeaderSize + std::size_t{t} * 4);
        const std::size_t end =
            t + 1 < titles ? table.U32(kHeaderSize + (std::size_t{t} + 1) * 4) : table.Size();
        if (begin > table.Size() || end > table.Size())
            throw IfoDamage("part-of-title list runs past the end of its table");
        if (end < begin)
            throw IfoDamage("part-of-title offsets run backwards");
        const IfoBytes parts = table.Sub(begin, end - begin, "part-of-title list");
        const std::size_t count = parts.Size() / kPartSize;
        result[t].reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            result[t].push_back({parts.U16(i * kPartSize), parts.U16(i * kPartSize + 2)});
    }
    return result;
}
