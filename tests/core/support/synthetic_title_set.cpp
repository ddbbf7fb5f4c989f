#include "support/synthetic_title_set.h"

#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

void PutBe(std::string& s, std::size_t pos, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s[pos + static_cast<std::size_t>(i)] =
            static_cast<char>((v >> (8 * (bytes - 1 - i))) & 0xFF);
}

} // namespace

SyntheticTitleSet::SyntheticTitleSet(std::string root, int number)
    : m_root(std::move(root)), m_number(number) {
    std::filesystem::create_directories(m_root + "/VIDEO_TS");
}

std::string SyntheticTitleSet::TitleSetName() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "VTS_%02d_0", m_number);
    return buf;
}

std::string SyntheticTitleSet::Row() const {
    return TitleSetName() + ".IFO    0KB";
}

std::string SyntheticTitleSet::BuildIfo(const std::vector<TableRow>& rows,
                                        std::uint32_t tableSector, std::uint32_t endAddressOverride,
                                        std::uint32_t vobSectors) {
    const std::size_t table = std::size_t{tableSector} * kSector;
    std::string ifo(table + 8 + rows.size() * 12, '\0');
    ifo.replace(0, 12, "DVDVIDEO-VTS");
    if (vobSectors == 0) {
        vobSectors = 1;
        for (const TableRow& r : rows)
            vobSectors = std::max(vobSectors, r.last + 1);
    }
    // Information file, title VOBs, backup: the header sizes each.
    const auto ifoSectors = static_cast<std::uint32_t>((ifo.size() + kSector - 1) / kSector);
    PutBe(ifo, 0x0C, std::uint64_t{ifoSectors} * 2 + vobSectors - 1, 4);
    PutBe(ifo, 0x1C, ifoSectors - 1, 4);
    PutBe(ifo, 0xC4, ifoSectors, 4);
    PutBe(ifo, 0xE0, tableSector, 4);
    PutBe(ifo, table, 1, 2);
    const std::uint32_t end =
        endAddressOverride ? endAddressOverride : static_cast<std::uint32_t>(7 + rows.size() * 12);
    PutBe(ifo, table + 4, end, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t p = table + 8 + i * 12;
        PutBe(ifo, p, rows[i].vob, 2);
        PutBe(ifo, p + 2, rows[i].cell, 1);
        PutBe(ifo, p + 4, rows[i].start, 4);
        PutBe(ifo, p + 8, rows[i].last, 4);
    }
    return ifo;
}

void SyntheticTitleSet::WriteIfo(const std::vector<TableRow>& rows, std::uint32_t tableSector) {
    WriteIfoBytes(BuildIfo(rows, tableSector));
    if (m_vobusSet)
        return;
    m_vobus.clear();
    for (const TableRow& r : rows)
        m_vobus[r.start] = {r.start, r.last, r.vob, r.cell, 0, std::nullopt};
}

void SyntheticTitleSet::SetVobus(const std::vector<SyntheticVobu>& vobus) {
    m_vobus.clear();
    for (const SyntheticVobu& v : vobus)
        m_vobus[v.first] = v;
    m_vobusSet = true;
}

void SyntheticTitleSet::Scramble(std::uint64_t first, std::uint64_t last) {
    m_scrambled.emplace_back(first, last);
}

void SyntheticTitleSet::WriteIfoBytes(const std::string& bytes) {
    WriteWholeFile(m_root + "/VIDEO_TS/" + TitleSetName() + ".IFO", bytes);
}

void SyntheticTitleSet::WriteBupBytes(const std::string& bytes) {
    WriteWholeFile(m_root + "/VIDEO_TS/" + TitleSetName() + ".BUP", bytes);
}

namespace {

// An MPEG-2 pack header: start code, a system clock reference with its
// marker bits, the mux rate, no stuffing.
void PutPackHeader(std::string& sector) {
    const unsigned char header[14] = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04,
                                      0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    sector.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
}

// A PES packet header: start code, stream id, length of what follows.
void PutPacketStart(std::string& sector, std::size_t at, unsigned id, std::size_t length) {
    PutBe(sector, at, 0x000001, 3);
    PutBe(sector, at + 3, id, 1);
    PutBe(sector, at + 4, length, 2);
}

} // namespace

std::string SyntheticTitleSet::NavPackBytes(const SyntheticVobu& vobu) {
    std::string sector(kSector, '\0');
    PutPackHeader(sector);
    PutPacketStart(sector, 0x0E, 0xBB, 0x12);  // system header
    PutPacketStart(sector, 0x26, 0xBF, 0x3D4); // presentation control information
    const std::uint64_t lbn = vobu.lbn ? *vobu.lbn : vobu.first;
    PutBe(sector, 0x2D, lbn, 4);
    PutPacketStart(sector, 0x400, 0xBF, 0x3FA); // data search information
    PutBe(sector, 0x406, 0x01, 1);
    PutBe(sector, 0x407 + 0x04, lbn, 4);
    PutBe(sector, 0x407 + 0x08, vobu.last - vobu.first, 4);
    PutBe(sector, 0x407 + 0x18, vobu.vob, 2);
    PutBe(sector, 0x407 + 0x1B, vobu.cell, 1);
    PutBe(sector, 0x407 + 0x20, vobu.seamless, 2);
    return sector;
}

std::string SyntheticTitleSet::VideoPackBytes(std::uint64_t s, bool scrambled) {
    std::string sector(kSector, '\0');
    PutPackHeader(sector);
    PutPacketStart(sector, 0x0E, 0xE0, kSector - 0x14);
    PutBe(sector, 0x14, scrambled ? 0x91 : 0x81, 1); // '10', scrambling bits, original
    char head[32];
    const int n =
        std::snprintf(head, sizeof head, "sector %llu|", static_cast<unsigned long long>(s));
    for (std::size_t i = 0x17; i < kSector; ++i) {
        const std::size_t k = i - 0x17;
        sector[i] =
            k < static_cast<std::size_t>(n) ? head[k] : static_cast<char>('a' + (s + i) % 26);
    }
    return sector;
}

std::string SyntheticTitleSet::SectorBytes(std::uint64_t s) const {
    if (const auto v = m_vobus.find(s); v != m_vobus.end())
        return NavPackBytes(v->second);
    const bool scrambled = std::any_of(m_scrambled.begin(), m_scrambled.end(), [s](const auto& r) {
        return r.first <= s && s <= r.second;
    });
    return VideoPackBytes(s, scrambled);
}

std::string SyntheticTitleSet::Expected(std::uint64_t first, std::uint64_t last,
                                        std::uint64_t total) const {
    std::string out;
    for (std::uint64_t s = first; s <= last; ++s)
        out += s < total ? SectorBytes(s) : std::string(kSector, '\0');
    return out;
}

void SyntheticTitleSet::WriteParts(const std::vector<std::uint64_t>& partSectors) {
    std::vector<std::uint64_t> all;
    std::uint64_t total = 0;
    for (auto n : partSectors)
        total += n;
    for (std::uint64_t s = 0; s < total; ++s)
        all.push_back(s);
    WriteSparseParts(partSectors, all);
}

void SyntheticTitleSet::WriteSparseParts(const std::vector<std::uint64_t>& partSectors,
                                         const std::vector<std::uint64_t>& stamped) {
    std::uint64_t begin = 0;
    const std::string prefix = TitleSetName().substr(0, 6);
    for (std::size_t k = 0; k < partSectors.size(); ++k) {
        const std::string path =
            m_root + "/VIDEO_TS/" + prefix + "_" + std::to_string(k + 1) + ".VOB";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot create " + path);
        const std::uint64_t end = begin + partSectors[k];
        for (std::uint64_t s : stamped) {
            if (s < begin || s >= end)
                continue;
            const std::string bytes = SectorBytes(s);
            out.seekp(static_cast<std::streamoff>((s - begin) * kSector));
            if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
                throw std::runtime_error("cannot write " + path);
        }
        out.close();
        std::error_code ec;
        std::filesystem::resize_file(path, partSectors[k] * kSector, ec);
        if (!out || ec)
            throw std::runtime_error("cannot size " + path);
        begin = end;
    }
}
