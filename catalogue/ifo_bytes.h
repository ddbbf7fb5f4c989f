#pragma once
// Bounds-checked reading of an information file's tables. A table is loaded
// whole (its header's end address sizes it, checked against the file and a
// cap before anything is allocated) and its fields are read with explicit
// big-endian helpers that throw IfoDamage instead of reading outside the
// bytes that exist.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// Reads up to buf.size() bytes at a position; fewer at the end of the file.
using ReadAtFn = std::function<std::size_t(std::uint64_t pos, std::span<std::byte> buf)>;

// A table that cannot be what it claims: its text says what is wrong.
class IfoDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IfoBytes {
public:
    explicit IfoBytes(std::span<const std::byte> bytes) : m_bytes(bytes) {}

    std::size_t Size() const { return m_bytes.size(); }
    std::uint8_t U8(std::size_t pos) const;
    std::uint16_t U16(std::size_t pos) const;
    std::uint32_t U32(std::size_t pos) const;
    // The bytes [pos, pos + count), or IfoDamage naming what.
    IfoBytes Sub(std::size_t pos, std::size_t count, const char* what) const;
    std::span<const std::byte> Span() const { return m_bytes; }

private:
    void Need(std::size_t pos, std::size_t count) const;
    std::span<const std::byte> m_bytes;
};

// Tables larger than this come only from damaged files: a real title set's
// programme chain table is well under a megabyte, and a cell table of this
// size would hold some 700,000 rows.
inline constexpr std::uint32_t kMaxIfoTable = 8u << 20;

// Checks the 12-byte mark at the start of an information file
// ("DVDVIDEO-VTS" or "DVDVIDEO-VMG"); throws IfoDamage when it is not there.
void CheckIfoMark(const ReadAtFn& readAt, const char* mark);

// A table as loaded: its place in the file and its bytes, header included.
struct IfoTable {
    std::uint64_t pos = 0; // byte position in the file
    std::vector<std::byte> bytes;
};

// Loads the table whose sector number is stored at pointerPos: the 8-byte
// header (count, reserved, end address) and everything up to the end
// address. Throws IfoDamage when there is no table (pointer 0), or it
// reaches past the end of the file or past kMaxIfoTable.
IfoTable LoadIfoTable(const ReadAtFn& readAt, std::uint64_t pointerPos, const char* what);
