/*
 * Builds and queries catalogue entries for (VOB id, cell id) pairs, and maps between entries and
 * their output file names. Make starts an entry from a pair's first table row, and AddRange
 * appends each later row. Each row is kept twice: as inclusive first and last sectors for the
 * displayed sizes, and as a run for copying. The copy size crops every run at m_titleVobSectors,
 * so that field must be set before SectorsWithinVobs or SectorsPastVobs is used.
 */
#include "catalogue/cell_entry.h"

#include "platform/number_text.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"

#include <algorithm>
#include <cstdio>

namespace {

// Takes the decimal number at the front of text, up to the next '_' or '.'.
template <typename T> bool TakeNumber(std::string_view& text, char until, T& value) {
    // The separator is consumed too, so the next call starts at the following number; a missing
    // separator, or one at the very front (an empty number), fails.
    const auto end = text.find(until);
    if (end == 0 || end == std::string_view::npos)
        return false;
    if (!ParseNumber(text.substr(0, end), value))
        return false;
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

std::string TitleSetNumber(std::string_view titleSetName) {
    // "VTS_01_0" gives "01"; a name of exactly five characters gives only one character.
    return titleSetName.size() > 4 ? std::string(titleSetName.substr(4, 2)) : std::string();
}

std::unique_ptr<CellEntry> CellEntry::Make(const std::string& titleSet, std::uint16_t vobId,
                                           std::uint8_t cellId, SectorRun first) {
    auto entry = std::make_unique<CellEntry>();
    entry->m_strTitleSet = titleSet;
    entry->m_nVobId = vobId;
    entry->m_nCellId = cellId;
    entry->m_dwStart = static_cast<std::uint32_t>(first.first);
    // The stored end is the run's last sector, so m_dwSectors is one less than the run's length: a
    // 10-sector run at 100 stores 100, 109 and 9.
    entry->m_dwEnd = static_cast<std::uint32_t>(first.End() - 1);
    entry->m_dwSectors = entry->m_dwEnd - entry->m_dwStart;
    entry->m_runs.push_back(first);
    return entry;
}

void CellEntry::AddRange(SectorRun run) {
    const auto start = static_cast<std::uint32_t>(run.first);
    const auto last = static_cast<std::uint32_t>(run.End() - 1);
    m_extra.push_back(start);
    m_extra.push_back(last);
    m_dwExtraSectors += last - start;
    m_runs.push_back(run);
}

std::string CellEntry::TitleSetNumber() const {
    return ::TitleSetNumber(m_strTitleSet);
}

std::string EntryName(const std::string& titleSet, unsigned vobId, unsigned cellId) {
    const std::string number = TitleSetNumber(titleSet);
    char tail[32];
    // %02u pads to two digits, so VOB 2, cell 3 of VTS_01_0 gives "video01_02_03"; ids of three or
    // more digits are written in full.
    std::snprintf(tail, sizeof tail, "_%02u_%02u", vobId, cellId);
    return "video" + number + tail;
}

std::string MegabyteText(std::uint32_t sectors) {
    // 512 sectors of 2048 bytes make one MiB; the shift truncates, so 1000 sectors read "1M".
    return std::to_string(sectors >> 9) + "M";
}

std::string CellEntry::Name() const {
    return EntryName(m_strTitleSet, m_nVobId, m_nCellId);
}

std::string CellEntry::FileName() const {
    return Name() + ".vob";
}

std::uint32_t CellEntry::DisplaySectors() const {
    return m_dwSectors + m_dwExtraSectors;
}

std::uint64_t CellEntry::CopySectors() const {
    return SectorTotal(Runs());
}

std::string CellEntry::SizeText() const {
    return MegabyteText(DisplaySectors());
}

std::unique_ptr<CellEntry> CellEntry::CopyForQueue() const {
    auto copy = std::make_unique<CellEntry>(*this);
    copy->m_bDone = 0;
    return copy;
}

std::uint64_t CellEntry::SectorsPastVobs() const {
    return CopySectors() - SectorsWithinVobs();
}

std::vector<SectorRun> CellEntry::RunsWithinVobs() const {
    std::vector<SectorRun> runs = m_runs;
    // With the size unknown (0) the runs stay whole, so SectorsPastVobs is then 0.
    if (m_titleVobSectors > 0)
        for (SectorRun& run : runs)
            run = run.Crop({0, m_titleVobSectors});
    return runs;
}

std::uint64_t CellEntry::SectorsWithinVobs() const {
    return SectorTotal(RunsWithinVobs());
}

CellEntry* FindCellEntry(const CellList& list, std::uint16_t vobId, std::uint8_t cellId) {
    for (const auto& entry : list)
        if (entry->m_nVobId == vobId && entry->m_nCellId == cellId)
            return entry.get();
    return nullptr;
}

std::optional<std::pair<std::uint16_t, std::uint8_t>> CellOfFileName(std::string_view path) {
    std::string_view name = path_text::BaseName(path);
    if (name.size() < 5 || !path_resolver::EqualsNoCase(name.substr(0, 5), "video"))
        return std::nullopt;
    name.remove_prefix(5);
    unsigned titleSet = 0, vob = 0, cell = 0;
    // The title-set number is parsed only to check the name's shape and is then dropped;
    // "VIDEO01_02_03.VOB" gives (2, 3), since the prefix and extension compare without case.
    if (!TakeNumber(name, '_', titleSet) || !TakeNumber(name, '_', vob) ||
        !TakeNumber(name, '.', cell) || !path_resolver::EqualsNoCase(name, "vob") || vob > 0xFFFF ||
        cell > 0xFF)
        return std::nullopt;
    return std::pair{static_cast<std::uint16_t>(vob), static_cast<std::uint8_t>(cell)};
}
