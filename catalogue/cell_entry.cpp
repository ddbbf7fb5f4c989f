#include "catalogue/cell_entry.h"

#include <cstdio>

std::string CellEntry::TitleSetNumber() const {
    return m_strTitleSet.size() > 4 ? m_strTitleSet.substr(4, 2) : std::string();
}

std::string EntryName(const std::string& titleSet, unsigned vobId, unsigned cellId) {
    const std::string number = titleSet.size() > 4 ? titleSet.substr(4, 2) : std::string();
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

std::uint32_t CellEntry::DisplaySectors() const {
    return m_dwSectors + m_dwExtraSectors;
}

std::string CellEntry::SizeText() const {
    return MegabyteText(DisplaySectors());
}

std::vector<SectorRange> CellEntry::Ranges() const {
    std::vector<SectorRange> out;
    out.reserve(1 + m_extra.size() / 2);
    out.push_back({m_dwStart, m_dwEnd});
    for (std::size_t i = 0; i + 1 < m_extra.size(); i += 2)
        out.push_back({m_extra[i], m_extra[i + 1]});
    return out;
}

std::unique_ptr<CellEntry> CellEntry::CopyForQueue() const {
    auto copy = std::make_unique<CellEntry>(*this);
    copy->m_bDone = 0;
    return copy;
}
