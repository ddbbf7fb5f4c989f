#include "rip/output_check.h"

#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/title_set_key.h"
#include "platform/vob_set.h"
#include "rip/copy_layout.h"
#include "rip/ifo_digest.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_worker.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The map beside path, when there is one this program wrote.
std::optional<RescueMap> MapBeside(FileLayer& files, const std::string& path) {
    try {
        const auto file = files.OpenRead(RescueMap::PathOf(path));
        if (file->Size() > RescueMap::kMaxTextBytes)
            return std::nullopt;
        std::string text(static_cast<std::size_t>(file->Size()), '\0');
        text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
        return RescueMap::Parse(text);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

bool AllZero(std::span<const std::byte> sector) {
    return std::all_of(sector.begin(), sector.end(), [](std::byte b) { return b == std::byte{0}; });
}

// A whole copy of a cell's runs as a finished rip leaves it: their size,
// and a few sectors spread over it (first and last included) equal to the
// disc's, none of them all zeros. Reading every sector again would take as
// long as the rip; a copy of another disc or cell differs in its first pack
// already (its clock and its navigation pack's own address).
bool WholeCopy(FileLayer& files, const std::string& path, std::span<const SectorRun> runs,
               VobSet* disc) {
    const CopyLayout layout(runs);
    const std::uint64_t sectors = layout.Sectors();
    if (!disc || sectors == 0)
        return false;
    try {
        const auto file = files.OpenRead(path);
        if (file->Size() != sectors * kSectorSize)
            return false;
        constexpr std::uint64_t kSamples = 8;
        std::vector<std::byte> mine(kSectorSize);
        std::vector<std::byte> theirs(kSectorSize);
        for (std::uint64_t i = 0; i < kSamples; ++i) {
            const std::uint64_t k = (sectors - 1) * i / (kSamples - 1);
            if (file->ReadAt(k * kSectorSize, mine) != kSectorSize || AllZero(mine))
                return false;
            const SectorSource::ReadResult r = disc->Read(layout.SectorOf(k), 1, theirs);
            if (r.unreadable || !r.missingAt.empty() || mine != theirs)
                return false;
        }
        return true;
    } catch (const FileError&) {
        return false;
    }
}

} // namespace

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

} // namespace

namespace output_check {

std::vector<Existing> InFolder(CRipJob& job, const std::string& destDir,
                               const std::set<std::string>& skip) {
    std::vector<Existing> found;
    std::set<std::string> seen;
    std::unique_ptr<DiscTree> tree;
    bool treeTried = false;
    const auto disc = [&]() -> DiscTree* {
        if (!treeTried) {
            treeTried = true;
            try {
                tree = OpenDiscTree(*job.m_files, job.m_strSourceRoot);
            } catch (const FileError&) {
            }
        }
        return tree.get();
    };
    std::map<std::string, std::string> digests;
    std::map<std::string, std::unique_ptr<VobSet>> vobs;
    for (const auto& queued : job.m_queue) {
        const CellEntry& entry = *queued;
        const std::vector<SectorRun> runs = entry.RunsWithinVobs();
        const std::string path = OutputPath(destDir, entry);
        if (!seen.insert(path).second || skip.count(path) || !Exists(*job.m_files, path))
            continue;
        const std::string key = TitleSetKey(entry.m_strTitleSet);
        Standing standing = Standing::Other;
        if (const auto map = MapBeside(*job.m_files, path)) {
            auto digest = digests.find(key);
            if (digest == digests.end())
                digest = digests.emplace(key, IfoDigest(disc(), key)).first;
            const RescueMap::Label label{digest->second, entry.m_nVobId, entry.m_nCellId, runs};
            // GNU ddrescue's map, or one that no information file's digest
            // ties to a disc, is resumed where its file agrees with the disc.
            const RescueMap::Label& its = map->GetLabel();
            const auto none = RescueMap::Label::kNoDigest;
            if (!map->Labelled() ||
                ((its.digest == none || digest->second == none || its == label) &&
                 its.vob == label.vob && its.cell == label.cell))
                standing = Standing::Resumable;
        } else {
            auto set = vobs.find(key);
            if (set == vobs.end()) {
                std::unique_ptr<VobSet> opened;
                try {
                    if (DiscTree* t = disc())
                        opened = std::make_unique<VobSet>(*t, key);
                } catch (const FileError&) {
                }
                set = vobs.emplace(key, std::move(opened)).first;
            }
            if (WholeCopy(*job.m_files, path, runs, set->second.get()))
                standing = Standing::Whole;
        }
        found.push_back({entry.Name() + ".vob", path, standing});
    }
    return found;
}

std::vector<std::string> ToReplace(CRipJob& job, const std::string& destDir,
                                   const std::set<std::string>& madeThisRun) {
    std::vector<std::string> names;
    for (const Existing& e : InFolder(job, destDir, madeThisRun))
        if (e.standing != Standing::Resumable)
            names.push_back(e.name);
    return names;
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
