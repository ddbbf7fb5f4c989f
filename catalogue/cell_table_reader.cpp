#include "catalogue/cell_table_reader.h"

#include "catalogue/rip_job.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"

#include <array>

namespace {

constexpr std::uint64_t kSectorSize = 2048;
constexpr std::uint64_t kTablePointerPos = 0xE0;
constexpr std::size_t kRowSize = 12;
constexpr std::size_t kRowsPerRead = 256;

std::uint16_t Be16(const std::byte* p) {
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(p[0]) << 8) |
                                      std::to_integer<unsigned>(p[1]));
}

std::uint32_t Be32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) |
           (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

bool ReadExactly(const ReadAtFn& readAt, std::uint64_t pos, std::span<std::byte> buf) {
    return readAt(pos, buf) == buf.size();
}

} // namespace

void DecodeCellTable(const ReadAtFn& readAt,
                     const std::function<void(const CellTableRow&)>& onRow) {
    std::array<std::byte, 4> word{};
    if (!ReadExactly(readAt, kTablePointerPos, word))
        return;
    // 64-bit, so a damaged pointer never wraps onto some other part of the file.
    const std::uint64_t table = std::uint64_t{Be32(word.data())} * kSectorSize;
    if (!ReadExactly(readAt, table + 4, word))
        return;
    const std::uint32_t endAddress = Be32(word.data());
    if (endAddress < 7)
        return;
    const std::uint64_t rows = (endAddress - 7) / kRowSize;

    // Rows are read in blocks; a short block ends the table at the file's end.
    std::array<std::byte, kRowSize * kRowsPerRead> block{};
    for (std::uint64_t first = 0; first < rows; first += kRowsPerRead) {
        const std::uint64_t want = std::min<std::uint64_t>(kRowsPerRead, rows - first);
        const std::size_t got =
            readAt(table + 8 + first * kRowSize, std::span(block).first(want * kRowSize));
        const std::size_t whole = got / kRowSize;
        for (std::size_t i = 0; i < whole; ++i) {
            const std::byte* p = block.data() + i * kRowSize;
            CellTableRow row{Be16(p), std::to_integer<std::uint8_t>(p[2]), Be32(p + 4),
                             Be32(p + 8)};
            if (row.last < row.start)
                continue;
            onRow(row);
        }
        if (whole < want)
            return;
    }
}

void ReadCellTable(CRipJob& job, const std::string& root, const std::string& titleSetRow) {
    const std::string titleSet = titleSetRow.substr(0, 8);
    job.m_strTitleSet = titleSet;
    const std::string path = path_resolver::ResolveBelow(root, "VIDEO_TS/" + titleSet + ".ifo");
    job.ClearList(job.m_catalogue);
    job.m_strSourceRoot = root;

    const auto file = job.m_files->OpenRead(path);
    DecodeCellTable(
        [&](std::uint64_t pos, std::span<std::byte> buf) { return file->ReadAt(pos, buf); },
        [&](const CellTableRow& row) {
            if (CellEntry* known = job.FindCatalogueEntry(row.vobId, row.cellId)) {
                known->m_extra.push_back(row.start);
                known->m_extra.push_back(row.last);
                known->m_dwExtraSectors += row.last - row.start;
                return;
            }
            auto entry = std::make_unique<CellEntry>();
            entry->m_strTitleSet = job.m_strTitleSet;
            entry->m_nVobId = row.vobId;
            entry->m_nCellId = row.cellId;
            entry->m_dwStart = row.start;
            entry->m_dwEnd = row.last;
            entry->m_dwSectors = row.last - row.start;
            job.m_catalogue.push_back(std::move(entry));
        });
}
