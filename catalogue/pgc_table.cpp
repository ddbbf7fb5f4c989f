#include "catalogue/pgc_table.h"

#include "catalogue/ifo_bytes.h"

#include <map>
#include <string>

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kSearchPointerSize = 8;
constexpr std::size_t kChainHeaderSize = 0xEC;
constexpr std::size_t kPlaybackCellSize = 24;
constexpr std::size_t kPositionSize = 4;

ProgramChain DecodeChain(const IfoBytes& table, std::size_t start) {
    const IfoBytes chain = table.Sub(start, kChainHeaderSize, "programme chain");
    const unsigned programCount = chain.U8(2);
    const unsigned cellCount = chain.U8(3);
    ProgramChain pgc;
    if (cellCount == 0)
        return pgc; // a chain that plays nothing (menus, dummies) has no maps to read
    if (programCount == 0)
        throw IfoDamage("programme chain with cells but no programmes");

    const IfoBytes map = table.Sub(start + chain.U16(0xE6), programCount, "programme map");
    const IfoBytes playback =
        table.Sub(start + chain.U16(0xE8), cellCount * kPlaybackCellSize, "cell playback table");
    const IfoBytes position =
        table.Sub(start + chain.U16(0xEA), cellCount * kPositionSize, "cell position table");

    for (unsigned p = 0; p < programCount; ++p) {
        const std::uint8_t entry = map.U8(p);
        if (entry == 0 || entry > cellCount || (p > 0 && entry <= pgc.programs.back()))
            throw IfoDamage("programme map names cell " + std::to_string(entry) + " of " +
                            std::to_string(cellCount));
        pgc.programs.push_back(entry);
    }
    pgc.cells.reserve(cellCount);
    for (unsigned c = 0; c < cellCount; ++c) {
        const std::size_t at = c * kPlaybackCellSize;
        PlaybackCell cell;
        const std::uint8_t flags = playback.U8(at);
        cell.blockMode = flags >> 6;
        cell.blockType = (flags >> 4) & 0x3;
        cell.time = DecodePlayTime(playback.Span().subspan(at + 4).first<4>());
        cell.vobId = position.U16(c * kPositionSize);
        cell.cellId = position.U8(c * kPositionSize + 3);
        pgc.cells.push_back(cell);
    }
    return pgc;
}

} // namespace

PgcTable DecodePgcTable(std::span<const std::byte> bytes) {
    const IfoBytes table(bytes);
    const unsigned count = table.U16(0);
    table.Sub(kHeaderSize, count * kSearchPointerSize, "programme chain search pointers");

    PgcTable result;
    std::map<std::uint32_t, std::size_t> bodyAt; // start byte -> body index
    std::size_t cells = 0;
    result.chains.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t srp = kHeaderSize + i * kSearchPointerSize;
        const std::uint32_t start = table.U32(srp + 4);
        auto known = bodyAt.find(start);
        if (known == bodyAt.end()) {
            result.bodies.push_back(DecodeChain(table, start));
            // Real chains hold their cells in bytes of their own; chains that
            // overlap to multiply cells come only from damaged tables.
            cells += result.bodies.back().cells.size();
            if (cells * (kPlaybackCellSize + kPositionSize) > table.Size())
                throw IfoDamage("programme chains hold more cells than the table has room for");
            known = bodyAt.emplace(start, result.bodies.size() - 1).first;
        }
        result.chains.push_back({static_cast<std::uint8_t>(table.U8(srp) & 0x7F), known->second});
    }
    return result;
}
