#include "rip/copy_verifier.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/nav_pack.h"

#include <cctype>
#include <charconv>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kSector = NavPack::kSectorSize;
constexpr std::size_t kBlock = 512; // sectors per read

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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

CopyVerifier::CopyVerifier(std::uint16_t vobId, std::uint8_t cellId)
    : m_vobId(vobId), m_cellId(cellId) {}

void CopyVerifier::Feed(std::span<const std::byte> sectors) {
    for (std::size_t i = 0; i + kSector <= sectors.size(); i += kSector)
        Check(sectors.subspan(i, kSector));
}

void CopyVerifier::Check(std::span<const std::byte> sector) {
    const std::uint64_t at = m_at++;
    ++m_report.sectors;
    if (NavPack::IsAllZero(sector)) {
        ++m_report.zeros;
        return;
    }
    const auto nav = NavPack::Read(sector);
    if (!nav) {
        const bool pack = NavPack::IsPack(sector);
        m_packs += pack ? 1 : 0;
        if (at == 0)
            m_report.Problem(pack ? "starts inside a VOBU" : "starts with no MPEG pack");
        if (NavPack::IsScrambled(sector))
            ++m_report.scrambled;
        return;
    }
    ++m_packs;
    ++m_report.navPacks;
    if (nav->vobId != m_vobId || nav->cellId != m_cellId)
        m_report.ForeignVobu(nav->vobId, nav->cellId, nav->lbn, nav->LastSector());
    if (m_lastAt && !m_lastInterleaved) {
        const std::uint64_t due = m_lastLbn + (at - *m_lastAt);
        if (nav->lbn != due && m_jumps++ == 0) {
            m_jumpAt = at;
            m_jumpNamed = nav->lbn;
            m_jumpDue = due;
        }
    }
    m_lastAt = at;
    m_lastLbn = nav->lbn;
    m_lastEnd = at + nav->vobuEnd + 1;
    m_lastInterleaved = nav->Interleaved();
}

CheckReport CopyVerifier::Finish(std::uint64_t oddBytes) const {
    CheckReport report = m_report;
    if (m_packs > 0 && report.navPacks == 0)
        report.Problem("holds no navigation pack");
    if (m_jumps > 0) {
        std::string text = "the navigation pack at file sector " + std::to_string(m_jumpAt) +
                           " names title-set sector " + std::to_string(m_jumpNamed) + ", not " +
                           std::to_string(m_jumpDue);
        if (m_jumps > 1)
            text += " (and " + std::to_string(m_jumps - 1) + " more packs out of sequence)";
        report.Problem(text);
    }
    if (m_lastAt && m_lastEnd > m_at)
        report.Problem("ends inside the VOBU at file sector " + std::to_string(*m_lastAt) + ": " +
                       std::to_string(m_lastEnd - m_at) + " sectors of it are missing at the end");
    if (oddBytes)
        report.Problem("ends with " + std::to_string(oddBytes) + " bytes of a partial sector");
    return report;
}

std::optional<std::pair<std::uint16_t, std::uint8_t>>
CopyVerifier::CellOfName(std::string_view path) {
    // video<title set>_<VOB id>_<cell id>.vob, as the rip names its outputs.
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (name.size() < 5 || !EqualsNoCase(name.substr(0, 5), "video"))
        return std::nullopt;
    name.remove_prefix(5);
    unsigned titleSet = 0, vob = 0, cell = 0;
    if (!TakeNumber(name, '_', titleSet) || !TakeNumber(name, '_', vob) ||
        !TakeNumber(name, '.', cell) || !EqualsNoCase(name, "vob") || vob > 0xFFFF || cell > 0xFF)
        return std::nullopt;
    return std::pair{static_cast<std::uint16_t>(vob), static_cast<std::uint8_t>(cell)};
}

CopyVerifier::Outcome
CopyVerifier::VerifyFile(FileLayer& files, const std::string& path,
                         const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    Outcome outcome;
    std::unique_ptr<InputFile> file;
    try {
        // A file that is not there is named so before its name is judged.
        file = files.OpenRead(path);
    } catch (const FileError& e) {
        outcome.error = e.what();
        return outcome;
    }
    const auto cell = CellOfName(path);
    if (!cell) {
        outcome.error = path + ": the name gives no VOB and cell (videoNN_VOB_CELL.vob)";
        return outcome;
    }
    outcome.vobId = cell->first;
    outcome.cellId = cell->second;
    CopyVerifier verifier(cell->first, cell->second);
    std::uint64_t size = 0;
    try {
        size = file->Size();
        std::vector<std::byte> buf(kBlock * kSector);
        for (std::uint64_t pos = 0; pos + kSector <= size;) {
            const std::size_t got = file->ReadAt(pos, buf);
            if (got < kSector)
                break; // the file shrank under us; what is left is checked
            verifier.Feed(std::span(buf).first(got / kSector * kSector));
            pos += got / kSector * kSector;
            if (progress)
                progress(pos, size);
        }
    } catch (const FileError& e) {
        outcome.error = e.what();
        return outcome;
    }
    if (!verifier.HoldsProgramStream()) {
        outcome.error = path + ": holds no MPEG program stream";
        return outcome;
    }
    outcome.report = verifier.Finish(size % kSector);
    outcome.kind = outcome.report.Agrees() ? Outcome::Kind::Agrees : Outcome::Kind::Disagrees;
    return outcome;
}
