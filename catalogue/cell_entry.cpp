#include "catalogue/cell_entry.h"

#include "platform/path_resolver.h"
#include "platform/path_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Takes the decimal number at the front of text, up to the next '_' or '.'.
template <typename T> bool TakeNumber(std::string_view& text, char until, T& value) {
    const auto end = text.find(until);
    if (end == 0 || end == std::string_view::npos)
        return false;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + end, value);
    if (ec != std::errc() || p != text.data() + end)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

SectorRun RunOf(TableRange row) {
    return {row.start, row.last >= row.start ? std::uint64_t{row.last} - row.start + 1 : 0};
}

std::string TitleSetNumber(std::string_view titleSetName) {
    return titleSetName.size() > 4 ? std::string(titleSetName.substr(4, 2)) : std::string();
}

std::unique_ptr<CellEntry> CellEntry::Make(const std::string& titleSet, std::uint16_t vobId,
                                           std::uint8_t cellId, TableRange first) {
    auto entry = std::make_unique<CellEntry>();
    entry->m_strTitleSet = titleSet;
    entry->m_nVobId = vobId;
    entry->m_nCellId = cellId;
    entry->m_dwStart = first.start;
    entry->m_dwEnd = first.last;
    entry->m_dwSectors = first.last - first.start;
    return entry;
}

void CellEntry::AddRange(TableRange r) {
    m_extra.push_back(r.start);
    m_extra.push_back(r.last);
    m_dwExtraSectors += r.last - r.start;
}

std::string CellEntry::TitleSetNumber() const {
    return ::TitleSetNumber(m_strTitleSet);
}

std::string EntryName(const std::string& titleSet, unsigned vobId, unsigned cellId) {
    const std::string number = TitleSetNumber(titleSet);
    char tail[32];
    std::snprintf(tail, sizeof tail, "_%02u_%02u", vobId, cellId);
    return "video" + number + tail;
}

std::string MegabyteText(std::uint32_t sectors) {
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

std::vector<TableRange> CellEntry::TableRanges() const {
    std::vector<TableRange> out;
    out.reserve(1 + m_extra.size() / 2);
    out.push_back({m_dwStart, m_dwEnd});
    for (std::size_t i = 0; i + 1 < m_extra.size(); i += 2)
        out.push_back({m_extra[i], m_extra[i + 1]});
    return out;
}

std::vector<SectorRun> CellEntry::Runs() const {
    std::vector<SectorRun> out;
    out.reserve(1 + m_extra.size() / 2);
    for (const TableRange& row : TableRanges())
        out.push_back(RunOf(row));
    return out;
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
    std::vector<SectorRun> runs = Runs();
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
    if (!TakeNumber(name, '_', titleSet) || !TakeNumber(name, '_', vob) ||
        !TakeNumber(name, '.', cell) || !path_resolver::EqualsNoCase(name, "vob") || vob > 0xFFFF ||
        cell > 0xFF)
        return std::nullopt;
    return std::pair{static_cast<std::uint16_t>(vob), static_cast<std::uint8_t>(cell)};
}
