/*
 * Runs a cell's copy through Check one sector at a time. Check hashes every sector and sorts it as
 * all zeros, a pack that is not navigation, a non-pack, or a navigation pack, which it compares
 * with the expected cell and with the sector the previous pack predicts. The state carried between
 * sectors becomes problem text only in Finish. VerifyFile opens the file, takes the cell from its
 * name, reads kBlock sectors at a time, and fails a file that holds no MPEG pack.
 */
#include "rip/copy_verifier.h"

#include "catalogue/cell_entry.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "rip/nav_pack.h"

#include <memory>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512; // sectors per read

} // namespace

CopyVerifier::CopyVerifier(std::uint16_t vobId, std::uint8_t cellId)
    : m_vobId(vobId), m_cellId(cellId) {}

void CopyVerifier::Feed(std::span<const std::byte> sectors) {
    // Trailing bytes short of a sector are not checked here; Finish hears of them through
    // oddBytes.
    for (std::size_t i = 0; i + kSectorSize <= sectors.size(); i += kSectorSize)
        Check(sectors.subspan(i, kSectorSize));
}

void CopyVerifier::Check(std::span<const std::byte> sector) {
    // m_at carries across Feed calls, so file sector numbers continue from one block to the next.
    const std::uint64_t at = m_at++;
    ++m_report.sectors;
    m_sha.Add(sector);
    auto noPack = [&] {
        ++m_report.noPack;
        auto& runs = m_report.noPackRuns;
        // A sector right after the last run extends it; for example, no-pack sectors 100 to 111
        // make one run {100, 12}. Once kNoPackRunsKept runs exist, new runs are still counted but
        // not kept.
        if (!runs.empty() && runs.back().End() == at)
            ++runs.back().count;
        else if (runs.size() < CheckReport::kNoPackRunsKept)
            runs.push_back({at, 1});
    };
    // An all-zero sector counts as both zeros and no pack, and is never tested for scrambling.
    if (NavPack::IsAllZero(sector)) {
        ++m_report.zeros;
        noPack();
        return;
    }
    const auto nav = NavPack::Read(sector);
    if (!nav) {
        const bool pack = NavPack::IsPack(sector);
        if (!pack)
            noPack();
        m_packs += pack ? 1 : 0;
        // Only file sector 0 is judged for where the copy starts.
        if (at == 0)
            m_report.Problem(pack ? "starts inside a VOBU" : "starts with no MPEG pack");
        if (NavPack::IsScrambled(sector))
            ++m_report.scrambled;
        return;
    }
    ++m_packs;
    ++m_report.navPacks;
    if (nav->vobId != m_vobId || nav->cellId != m_cellId)
        m_report.ForeignVobu(nav->vobId, nav->cellId, nav->Vobu());
    if (m_lastAt && !m_lastInterleaved) {
        // Example: a pack at file sector 10 that names 5000 makes a pack at file sector 25 due at
        // 5015. The test is skipped after an interleaved VOBU, where the copy jumps.
        const std::uint64_t due = m_lastLbn + (at - *m_lastAt);
        // Every jump is counted, but only the first one's place is kept.
        if (nav->lbn != due && m_jumps++ == 0) {
            m_jumpAt = at;
            m_jumpNamed = nav->lbn;
            m_jumpDue = due;
        }
    }
    m_lastAt = at;
    m_lastLbn = nav->lbn;
    // Example: a pack at 25 with vobuEnd 9 gives 35, the first file sector after its VOBU.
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
    // Example: a file of 30 sectors whose last VOBU ends at 35 is missing 5 sectors.
    if (m_lastAt && m_lastEnd > m_at)
        report.Problem("ends inside the VOBU at file sector " + std::to_string(*m_lastAt) + ": " +
                       std::to_string(m_lastEnd - m_at) + " sectors of it are missing at the end");
    if (oddBytes)
        report.Problem("ends with " + std::to_string(oddBytes) + " bytes of a partial sector");
    return report;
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
    const auto cell = CellOfFileName(path);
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
        std::vector<std::byte> buf(kBlock * kSectorSize);
        // The loop stops when less than a whole sector remains; those bytes are passed to Finish
        // as size % kSectorSize.
        for (std::uint64_t pos = 0; pos + kSectorSize <= size;) {
            const std::size_t got = file->ReadAt(pos, buf);
            if (got < kSectorSize)
                break; // the file shrank under us; what is left is checked
            // Only whole sectors are fed, and pos advances by those, so a read that ends
            // mid-sector resumes at that sector's start.
            verifier.Feed(std::span(buf).first(got / kSectorSize * kSectorSize));
            pos += got / kSectorSize * kSectorSize;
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
    outcome.report = verifier.Finish(size % kSectorSize);
    // The hash covers fed sectors only, so it is given only when the file ends on a sector
    // boundary.
    if (size % kSectorSize == 0)
        outcome.digest = verifier.m_sha.HexDigest();
    outcome.kind = outcome.report.Agrees() ? Outcome::Kind::Agrees : Outcome::Kind::Disagrees;
    return outcome;
}
