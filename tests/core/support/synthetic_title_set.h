#pragma once
// Builds small title sets in a folder: an information file with a cell
// address table, and VOB parts whose every sector is stamped with its own
// title-set sector number, so a test can tell which sector landed where.

#include "platform/dvd_sector.h"

#include <cstdint>
#include <string>
#include <vector>

struct TableRow {
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint32_t start;
    std::uint32_t last;
};

class SyntheticTitleSet {
public:
    static constexpr std::size_t kSector = kSectorSize;

    // root/VIDEO_TS is created; the title set is VTS_<nn>_*.
    SyntheticTitleSet(std::string root, int number = 1);

    // Writes VTS_nn_0.IFO with the table at sector tableSector.
    void WriteIfo(const std::vector<TableRow>& rows, std::uint32_t tableSector = 1);
    // Writes raw IFO bytes.
    void WriteIfoBytes(const std::string& bytes);
    // Writes the VOB parts with these sizes in sectors; sectors are stamped
    // with their title-set sector number. A part may be sparse: only sectors
    // listed in stamped (title-set numbers) get data, the rest are holes.
    void WriteParts(const std::vector<std::uint64_t>& partSectors);
    void WriteSparseParts(const std::vector<std::uint64_t>& partSectors,
                          const std::vector<std::uint64_t>& stamped);

    const std::string& root() const { return m_root; }
    std::string TitleSetName() const; // VTS_01_0
    std::string Row() const;          // "VTS_01_0.IFO    0KB"

    // The bytes a correct copy of title-set sector s holds.
    static std::string SectorBytes(std::uint64_t s);
    // The expected contents for sectors [first, last], with sectors at or
    // past total as zeros.
    static std::string Expected(std::uint64_t first, std::uint64_t last,
                                std::uint64_t total = UINT64_MAX);

    // An information file whose header sizes the title VOBs at vobSectors
    // (0: just enough for the rows).
    static std::string BuildIfo(const std::vector<TableRow>& rows, std::uint32_t tableSector,
                                std::uint32_t endAddressOverride = 0, std::uint32_t vobSectors = 0);
    // Writes raw bytes as the backup VTS_nn_0.BUP.
    void WriteBupBytes(const std::string& bytes);

private:
    std::string m_root;
    int m_number;
};
