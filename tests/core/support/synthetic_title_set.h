#pragma once
// Builds small title sets in a folder: an information file with a cell
// address table, and VOB parts whose sectors are MPEG-2 packs as a disc holds
// them. Each VOBU starts with a navigation pack naming its VOB id, cell id
// and sector; every other sector is a video pack stamped with its own
// title-set sector number, so a test can tell which sector landed where.

#include "platform/dvd_sector.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct TableRow {
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint32_t start;
    std::uint32_t last;
};

// A VOBU of the title set: a navigation pack at first, video packs up to last.
struct SyntheticVobu {
    std::uint64_t first;
    std::uint64_t last;
    std::uint16_t vob;
    std::uint8_t cell;
    std::uint16_t seamless = 0;       // seamless playback category (0x4000: interleaved)
    std::optional<std::uint32_t> lbn; // the sector its pack names, when not first
};

class SyntheticTitleSet {
public:
    static constexpr std::size_t kSector = kSectorSize;

    // A navigation pack for vobu, and a video pack stamped with sector s.
    static std::string NavPackBytes(const SyntheticVobu& vobu);
    static std::string VideoPackBytes(std::uint64_t s, bool scrambled = false);

    // root/VIDEO_TS is created; the title set is VTS_<nn>_*.
    SyntheticTitleSet(std::string root, int number = 1);

    // Writes VTS_nn_0.IFO with the table at sector tableSector. Unless
    // SetVobus chose otherwise, each row becomes one VOBU of its cell.
    void WriteIfo(const std::vector<TableRow>& rows, std::uint32_t tableSector = 1);
    // The VOBUs that WriteParts lays out, whatever the table says.
    void SetVobus(const std::vector<SyntheticVobu>& vobus);
    // Video packs in [first, last] get their scrambling bits set.
    void Scramble(std::uint64_t first, std::uint64_t last);
    // Writes raw IFO bytes.
    void WriteIfoBytes(const std::string& bytes);
    // Writes the VOB parts with these sizes in sectors, each sector as
    // SectorBytes gives it. A part may be sparse: only sectors listed in
    // stamped (title-set numbers) get data, the rest are holes.
    void WriteParts(const std::vector<std::uint64_t>& partSectors);
    void WriteSparseParts(const std::vector<std::uint64_t>& partSectors,
                          const std::vector<std::uint64_t>& stamped);

    const std::string& root() const { return m_root; }
    std::string TitleSetName() const; // VTS_01_0
    std::string Row() const;          // "VTS_01_0.IFO    0KB"

    // The bytes a correct copy of title-set sector s holds.
    std::string SectorBytes(std::uint64_t s) const;
    // The expected contents for sectors [first, last], with sectors at or
    // past total as zeros.
    std::string Expected(std::uint64_t first, std::uint64_t last,
                         std::uint64_t total = UINT64_MAX) const;

    // An information file whose header sizes the title VOBs at vobSectors
    // (0: just enough for the rows).
    static std::string BuildIfo(const std::vector<TableRow>& rows, std::uint32_t tableSector,
                                std::uint32_t endAddressOverride = 0, std::uint32_t vobSectors = 0);
    // Writes raw bytes as the backup VTS_nn_0.BUP.
    void WriteBupBytes(const std::string& bytes);

private:
    std::string m_root;
    int m_number;
    std::map<std::uint64_t, SyntheticVobu> m_vobus; // by first sector
    bool m_vobusSet = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_scrambled;
};
