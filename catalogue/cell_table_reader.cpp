#include "catalogue/cell_table_reader.h"

#include "catalogue/big_endian.h"
#include "catalogue/rip_job.h"
#include "platform/disc_tree.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::uint64_t kSectorSize = 2048;
constexpr std::size_t kRowSize = 12;
constexpr std::size_t kRowsPerRead = 4096;

// Header fields of the title-set information file.
constexpr std::size_t kHeaderSize = 0xE8;
constexpr std::size_t kTitleSetLastSector = 0x0C;
constexpr std::size_t kIfoLastSector = 0x1C;
constexpr std::size_t kTitleVobStart = 0xC4;
constexpr std::size_t kCellTablePointer = 0xE0;
// Sector pointers of the other tables a cell table must not run into.
constexpr std::size_t kTablePointers[] = {0xC8, 0xCC, 0xD0, 0xD4, 0xD8, 0xDC, 0xE4};
constexpr char kMark[] = "DVDVIDEO-VTS";

using big_endian::Read16;
using big_endian::Read32;

CellTable Fail(std::string problem) {
    CellTable t;
    t.problem = std::move(problem);
    return t;
}

std::string RowProblem(std::uint64_t index, const CellTableRow& row, std::uint64_t vobSectors) {
    const std::string at = "cell table row " + std::to_string(index + 1) + ": ";
    if (row.vobId == 0)
        return at + "VOB id 0";
    if (row.cellId == 0)
        return at + "cell id 0";
    if (row.last < row.start)
        return at + "last sector " + std::to_string(row.last) + " below first sector " +
               std::to_string(row.start);
    if (row.last >= vobSectors)
        return at + "sectors " + std::to_string(row.start) + "-" + std::to_string(row.last) +
               " lie outside the title VOBs (" + std::to_string(vobSectors) + " sectors)";
    return {};
}

bool IsMissing(const FileError& e) {
    return e.error() == ENOENT;
}

// Reads the table of one file; a file that cannot be read is a problem of
// that file, not an end of the whole read, unless it is missing and the
// caller wants to hear of that.
CellTable LoadFrom(DiscTree& tree, const std::string& fileName, bool throwIfMissing) {
    try {
        const auto file = tree.OpenInVideoTs(fileName);
        return DecodeCellTable(
            [&](std::uint64_t pos, std::span<std::byte> buf) { return file->ReadAt(pos, buf); },
            file->Size());
    } catch (const FileError& e) {
        if (IsMissing(e) && throwIfMissing)
            throw;
        if (IsMissing(e))
            return Fail("not found");
        std::string what = e.what();
        const std::string prefix = e.path() + ": ";
        return Fail(what.starts_with(prefix) ? what.substr(prefix.size()) : what);
    }
}

} // namespace

CellTable DecodeCellTable(const ReadAtFn& readAt, std::uint64_t fileSize) {
    std::array<std::byte, kHeaderSize> header{};
    if (fileSize < kHeaderSize || readAt(0, header) != header.size())
        return Fail("too short to be an information file (" + std::to_string(fileSize) + " bytes)");
    if (std::memcmp(header.data(), kMark, sizeof kMark - 1) != 0)
        return Fail("not a title-set information file (no DVDVIDEO-VTS mark)");

    // The title VOBs: what lies between the information file with its menus
    // and the backup at the end of the title set.
    const std::uint64_t setSectors = std::uint64_t{Read32(header.data() + kTitleSetLastSector)} + 1;
    const std::uint64_t ifoSectors = std::uint64_t{Read32(header.data() + kIfoLastSector)} + 1;
    const std::uint64_t vobStart = Read32(header.data() + kTitleVobStart);
    if (setSectors < ifoSectors + vobStart)
        return Fail("the header's sizes leave no room for the title VOBs");
    CellTable table;
    table.titleVobSectors = setSectors - ifoSectors - vobStart;

    // 64-bit, so a damaged pointer never wraps onto some other part of the file.
    const std::uint64_t pos =
        std::uint64_t{Read32(header.data() + kCellTablePointer)} * kSectorSize;
    if (pos == 0)
        return Fail("has no cell table");
    std::array<std::byte, 8> head{};
    if (pos + head.size() > fileSize || readAt(pos, head) != head.size())
        return Fail("cell table starts past the end of the file");
    const std::uint32_t endAddress = Read32(head.data() + 4);
    if (endAddress < 7)
        return Fail("cell table end address " + std::to_string(endAddress) + " is below 7");
    const std::uint64_t end = pos + endAddress; // the table's last byte
    if (end >= fileSize)
        return Fail("cell table runs past the end of the file");
    for (std::size_t field : kTablePointers) {
        const std::uint64_t other = std::uint64_t{Read32(header.data() + field)} * kSectorSize;
        if (other > pos && end >= other)
            return Fail("cell table runs into the next table");
    }

    // Every row lies inside the file now, so the count is bounded by its size.
    const std::uint64_t rows = (endAddress - 7) / kRowSize;
    table.rows.reserve(static_cast<std::size_t>(rows));
    std::vector<std::byte> block(kRowSize * std::min<std::uint64_t>(rows, kRowsPerRead));
    for (std::uint64_t first = 0; first < rows; first += kRowsPerRead) {
        const std::uint64_t want = std::min<std::uint64_t>(kRowsPerRead, rows - first);
        const auto bytes = std::span(block).first(static_cast<std::size_t>(want * kRowSize));
        if (readAt(pos + 8 + first * kRowSize, bytes) != bytes.size())
            return Fail("cell table runs past the end of the file");
        for (std::size_t i = 0; i < want; ++i) {
            const std::byte* p = bytes.data() + i * kRowSize;
            const CellTableRow row{Read16(p), std::to_integer<std::uint8_t>(p[2]), Read32(p + 4),
                                   Read32(p + 8)};
            if (std::string problem = RowProblem(first + i, row, table.titleVobSectors);
                !problem.empty())
                return Fail(std::move(problem));
            table.rows.push_back(row);
        }
    }
    return table;
}

CellTable LoadCellTable(DiscTree& tree, const std::string& titleSet, std::string& note) {
    note.clear();
    const std::string ifoName = titleSet + ".ifo";
    const std::string bupName = titleSet + ".BUP";
    // A missing information file is reported as the system reports it; the
    // backup stands in for a damaged one, not for a title set that is not there.
    CellTable ifo = LoadFrom(tree, ifoName, true);
    if (ifo.Sound())
        return ifo;

    CellTable bup = LoadFrom(tree, bupName, false);
    const std::string ifoText = tree.PathInVideoTs(ifoName) + ": " + ifo.problem;
    if (!bup.Sound())
        throw FileError(tree.PathInVideoTs(ifoName), EINVAL,
                        ifo.problem + "; " + tree.PathInVideoTs(bupName) + ": " + bup.problem);
    note = ifoText + "; using the backup " + tree.PathInVideoTs(bupName);
    return bup;
}

std::string ReadCellTable(CRipJob& job, const std::string& root, const std::string& titleSet) {
    job.m_strTitleSet = titleSet.substr(0, 8);
    job.ClearList(job.m_catalogue);
    job.m_strSourceRoot = root;

    const auto tree = OpenDiscTree(*job.m_files, root);
    std::string note;
    const CellTable table = LoadCellTable(*tree, job.m_strTitleSet, note);

    // Pairs are found through an index, so a table of any size builds in
    // linear time; the catalogue keeps the order of first appearance.
    std::unordered_map<std::uint32_t, CellEntry*> byPair;
    byPair.reserve(table.rows.size());
    for (const CellTableRow& row : table.rows) {
        const std::uint32_t key = (std::uint32_t{row.vobId} << 8) | row.cellId;
        const SectorRange range{row.start, row.last};
        if (const auto it = byPair.find(key); it != byPair.end()) {
            it->second->AddRange(range);
            continue;
        }
        job.m_catalogue.push_back(CellEntry::Make(job.m_strTitleSet, row.vobId, row.cellId, range));
        byPair.emplace(key, job.m_catalogue.back().get());
    }
    return note;
}
