#include "catalogue/ifo_bytes.h"

#include "catalogue/big_endian.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint64_t kSectorSize = 2048;

} // namespace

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
    if (readAt(0, got) != got.size() || std::memcmp(got.data(), mark, got.size()) != 0)
        throw IfoDamage(std::string("no ") + mark + " mark");
}

std::vector<std::byte> LoadIfoTable(const ReadAtFn& readAt, std::uint64_t pointerPos,
                                    const char* what) {
    std::array<std::byte, 8> head{};
    if (readAt(pointerPos, std::span(head).first(4)) != 4)
        throw IfoDamage(std::string("file too short for the ") + what + " pointer");
    const std::uint32_t sector = IfoBytes(head).U32(0);
    if (sector == 0)
        throw IfoDamage(std::string("no ") + what);
    const std::uint64_t pos = std::uint64_t{sector} * kSectorSize;
    if (readAt(pos, head) != head.size())
        throw IfoDamage(std::string(what) + " starts past the end of the file");
    const std::uint32_t endAddress = IfoBytes(head).U32(4);
    if (endAddress < 7)
        throw IfoDamage(std::string(what) + " is shorter than its header");
    if (endAddress >= kMaxIfoTable)
        throw IfoDamage(std::string(what) + " claims " + std::to_string(endAddress) + " bytes");
    std::vector<std::byte> table(std::size_t{endAddress} + 1);
    if (readAt(pos, table) != table.size())
        throw IfoDamage(std::string(what) + " runs past the end of the file");
    return table;
}
