#include "rip/output_check.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/vob_set.h"
#include "rip/disc_access.h"
#include "rip/earlier_copy.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_worker.h"

#include <vector>

namespace {

// Whether anything is at path, a link that leads nowhere included; a name
// that cannot be looked at counts as nothing there, as the copy then says why.
bool Exists(FileLayer& files, const std::string& path) {
    try {
        return files.At(path) != FileLayer::Entry::None;
    } catch (const FileError&) {
        return false;
    }
}

// A disc that could not be opened: nothing on it reads, so nothing is
// compared.
class NoDisc : public SectorSource {
public:
    ReadResult Read(std::uint64_t, std::size_t, std::span<std::byte>, bool) override {
        ReadResult r;
        r.unreadable = true;
        return r;
    }
    std::uint64_t TotalSectors() const override { return 0; }
};

using output_check::Standing;

Standing StandingOf(const EarlierCopy& earlier) {
    switch (earlier.GetKind()) {
    case EarlierCopy::Kind::Whole:
        return Standing::Whole;
    case EarlierCopy::Kind::SameDisc:
    case EarlierCopy::Kind::Ddrescue:
        return Standing::Resumable;
    case EarlierCopy::Kind::Kept:
        return earlier.HasMap() ? Standing::Resumable : Standing::NotProved;
    case EarlierCopy::Kind::OtherDisc:
    case EarlierCopy::Kind::NoFile:
        break;
    }
    return Standing::Other;
}

} // namespace

namespace output_check {

std::vector<Existing> InFolder(CRipJob& job, DiscAccess& disc, const std::string& destDir,
                               const std::set<std::string>& skip) {
    std::vector<Existing> found;
    std::set<std::string> seen;
    NoDisc noDisc;
    std::vector<std::byte> buffer(VobSet::kMaxBlock * kSectorSize);
    for (const auto& queued : job.m_queue) {
        const CellEntry& entry = *queued;
        const std::vector<SectorRun> runs = entry.RunsWithinVobs();
        const std::string path = OutputPath(destDir, entry);
        if (!seen.insert(path).second || skip.count(path) || !Exists(*job.m_files, path))
            continue;
        SectorSource* source = nullptr;
        try {
            source = &disc.Source(entry.m_strTitleSet);
        } catch (const FileError&) {
            source = &noDisc;
        }
        const RescueMap::Label label{disc.Digest(entry.m_strTitleSet), entry.m_nVobId,
                                     entry.m_nCellId, runs};
        Existing e{entry.Name() + ".vob", path, Standing::Other};
        try {
            const EarlierCopy earlier(*job.m_files, path, label, SectorTotal(runs), *source,
                                      buffer);
            e.standing = StandingOf(earlier);
            e.cellSize = earlier.CellSize();
        } catch (const FileError&) {
            // What cannot be read is not this disc's copy as far as anyone can tell.
        }
        found.push_back(std::move(e));
    }
    return found;
}

std::uint64_t BytesNeeded(const CRipJob& job) {
    std::uint64_t sectors = 0;
    for (const auto& entry : job.m_queue)
        sectors += entry->SectorsWithinVobs();
    return sectors * kSectorSize;
}

std::optional<std::uint64_t> BytesFree(const std::string& destDir, FileLayer& files) {
    return files.FreeSpace(destDir);
}

} // namespace output_check
