#include "support/programme_chain_ifo.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint8_t ToBcd(unsigned v) {
    return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10));
}

std::uint32_t Time(unsigned h, unsigned m, unsigned s, unsigned f, unsigned rate) {
    return std::uint32_t{ToBcd(h)} << 24 | std::uint32_t{ToBcd(m)} << 16 |
           std::uint32_t{ToBcd(s)} << 8 | (rate << 6) | ToBcd(f);
}

void Append16(std::string& b, std::uint32_t v) {
    b += static_cast<char>(v >> 8 & 0xFF);
    b += static_cast<char>(v & 0xFF);
}

void Append32(std::string& b, std::uint32_t v) {
    Append16(b, v >> 16);
    Append16(b, v & 0xFFFF);
}

// Sets the end address (last byte) in an 8-byte table header.
void Finish(std::string& table) {
    Put32(table, 4, static_cast<std::uint32_t>(table.size() - 1));
}

} // namespace

std::uint32_t Time25(unsigned h, unsigned m, unsigned s, unsigned f) {
    return Time(h, m, s, f, 1);
}

std::uint32_t Time30(unsigned h, unsigned m, unsigned s, unsigned f) {
    return Time(h, m, s, f, 3);
}

void Put16(std::string& bytes, std::size_t pos, std::uint16_t value) {
    bytes[pos] = static_cast<char>(value >> 8);
    bytes[pos + 1] = static_cast<char>(value & 0xFF);
}

void Put32(std::string& bytes, std::size_t pos, std::uint32_t value) {
    Put16(bytes, pos, static_cast<std::uint16_t>(value >> 16));
    Put16(bytes, pos + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

std::string BuildPgcit(const std::vector<SynthPgc>& chains) {
    std::string t;
    Append16(t, static_cast<std::uint32_t>(chains.size()));
    Append16(t, 0);
    Append32(t, 0);
    const std::size_t pointers = t.size();
    t.resize(t.size() + 8 * chains.size());
    for (std::size_t i = 0; i < chains.size(); ++i) {
        const SynthPgc& c = chains[i];
        const std::size_t start = t.size();
        t[pointers + 8 * i] = static_cast<char>(0x80 | c.vtsTitle);
        Put32(t, pointers + 8 * i + 4, static_cast<std::uint32_t>(start));
        std::string pgc(0xEC, '\0');
        pgc[2] = static_cast<char>(c.programs.size());
        pgc[3] = static_cast<char>(c.cells.size());
        Put16(pgc, 0xE6, 0xEC);
        const std::size_t playback = 0xEC + ((c.programs.size() + 1) & ~std::size_t{1});
        Put16(pgc, 0xE8, static_cast<std::uint16_t>(playback));
        Put16(pgc, 0xEA, static_cast<std::uint16_t>(playback + 24 * c.cells.size()));
        for (std::uint8_t p : c.programs)
            pgc += static_cast<char>(p);
        pgc.resize(playback);
        for (const SynthCell& cell : c.cells) {
            std::string e(24, '\0');
            e[0] = static_cast<char>(cell.flags);
            Put32(e, 4, cell.time);
            pgc += e;
        }
        for (const SynthCell& cell : c.cells) {
            Append16(pgc, cell.vob);
            pgc += '\0';
            pgc += static_cast<char>(cell.cell);
        }
        t += pgc;
    }
    Finish(t);
    return t;
}

std::string
BuildPttSrpt(const std::vector<std::vector<std::pair<std::uint16_t, std::uint16_t>>>& titles) {
    std::string t;
    Append16(t, static_cast<std::uint32_t>(titles.size()));
    Append16(t, 0);
    Append32(t, 0);
    std::size_t at = 8 + 4 * titles.size();
    for (const auto& parts : titles) {
        Append32(t, static_cast<std::uint32_t>(at));
        at += 4 * parts.size();
    }
    for (const auto& parts : titles)
        for (const auto& [pgcn, pgn] : parts) {
            Append16(t, pgcn);
            Append16(t, pgn);
        }
    Finish(t);
    return t;
}

std::string BuildTtSrpt(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& titles) {
    std::string t;
    Append16(t, static_cast<std::uint32_t>(titles.size()));
    Append16(t, 0);
    Append32(t, 0);
    for (const auto& [vts, ttn] : titles) {
        std::string row(12, '\0');
        row[1] = 1;
        row[6] = static_cast<char>(vts);
        row[7] = static_cast<char>(ttn);
        t += row;
    }
    Finish(t);
    return t;
}

IfoLayout BuildIfoFile(const std::string& mark,
                       const std::vector<std::pair<std::uint32_t, std::string>>& tables) {
    IfoLayout out;
    out.bytes.assign(2048, '\0');
    std::memcpy(out.bytes.data(), mark.data(), std::min<std::size_t>(mark.size(), 12));
    for (const auto& [pointer, table] : tables) {
        const std::size_t sector = out.bytes.size() / 2048;
        Put32(out.bytes, pointer, static_cast<std::uint32_t>(sector));
        out.tableAt.push_back(out.bytes.size());
        out.bytes += table;
        out.bytes.resize((out.bytes.size() + 2047) / 2048 * 2048, '\0');
    }
    return out;
}

ReadAtFn ReaderOver(const std::string& bytes) {
    return [&bytes](std::uint64_t pos, std::span<std::byte> buf) -> std::size_t {
        if (pos >= bytes.size())
            return 0;
        const std::size_t n = std::min<std::uint64_t>(buf.size(), bytes.size() - pos);
        std::memcpy(buf.data(), bytes.data() + pos, n);
        return n;
    };
}
