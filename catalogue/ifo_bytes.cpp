#include "catalogue/ifo_bytes.h"

#include "catalogue/big_endian.h"
#include "platform/dvd_sector.h"

#include <array>
#include <cstring>

void IfoBytes::Need(std::size_t pos, std::size_t count) const {
    if (pos > m_bytes.size() || count > m_bytes.size() - pos)
        throw IfoDamage("field at byte " + std::to_string(pos) + " lies past the table's end");
}

std::uint8_t IfoBytes::U8(std::size_t pos) const {
    Need(pos, 1);
    return std::to_integer<std::uint8_t>(m_bytes[pos]);
}

std::uint16_t IfoBytes::U16(std::size_t pos) const {
    Need(pos, 2);
    return big_endian::Read16(m_bytes.data() + pos);
}

std::uint32_t IfoBytes::U32(std::size_t pos) const {
    Need(pos, 4);
    return big_endian::Read32(m_bytes.data() + pos);
}

IfoBytes IfoBytes::Sub(std::size_t pos, std::size_t count, const char* what) const {
    if (pos > m_bytes.size() || count > m_bytes.size() - pos)
        throw IfoDamage(std::string(what) + " runs past the end of its table");
    return IfoBytes(m_bytes.subspan(pos, count));
}

void CheckIfoMark(const ReadAtFn& readAt, const char* mark) {
    std::array<std::byte, 12> got{};
    if (readAt(0, got) != got.size() || std::memcmp(got.data(), mark, got.size()) != 0) {
        const bool titleSet = std::strcmp(mark, "DVDVIDEO-VTS") == 0;
        throw IfoDamage(std::string(titleSet ? "not a title-set" : "not a disc") +
                        " information file (no " + mark + " mark)");
    }
}

// Each check below says what it guards: memory (nothing is read or allocated
// outside what the file holds) or plausibility (a real disc's tables look so;
// a leniency for odd discs may relax these, never the memory ones).
IfoTable LoadIfoTable(const ReadAtFn& readAt, std::uint64_t pointerPos, const char* what) {
    const std::string name(what);
    std::array<std::byte, 8> head{};
    // Memory: the pointer is inside the file.
    if (readAt(pointerPos, std::span(head).first(4)) != 4)
        throw IfoDamage("file too short for the " + name + " pointer");
    const std::uint32_t sector = IfoBytes(head).U32(0);
    // Plausibility: a title set has this table.
    if (sector == 0)
        throw IfoDamage("has no " + name);
    // 64-bit, so a damaged pointer never wraps onto some other part of the file.
    const std::uint64_t pos = std::uint64_t{sector} * kSectorSize;
    // Memory: the header is inside the file.
    if (readAt(pos, head) != head.size())
        throw IfoDamage(name + " starts past the end of the file");
    const std::uint32_t endAddress = IfoBytes(head).U32(4);
    // Memory: the table holds at least its header.
    if (endAddress < 7)
        throw IfoDamage(name + " end address " + std::to_string(endAddress) +
                        " is below 7, shorter than its header");
    // Memory: the claim is checked against the file (its last byte exists)
    // and a cap before anything is allocated for it; a sparse file passes
    // the first check, not the second.
    std::array<std::byte, 1> last{};
    if (readAt(pos + endAddress, last) != last.size())
        throw IfoDamage(name + " runs past the end of the file");
    if (endAddress >= kMaxIfoTable)
        throw IfoDamage(name + " claims " + std::to_string(endAddress) + " bytes");
    IfoTable table{pos, std::vector<std::byte>(std::size_t{endAddress} + 1)};
    if (readAt(pos, table.bytes) != table.bytes.size())
        throw IfoDamage(name + " runs past the end of the file");
    return table;
}
