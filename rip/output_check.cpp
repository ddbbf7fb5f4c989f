#include "rip/output_check.h"

#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/sha256.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_worker.h"

#include <map>
#include <vector>

namespace {

// The SHA-256 of a title set's information file, as a map records it.
std::string Digest(DiscTree* tree, const std::string& titleSet) {
    if (!tree)
        return RescueMap::Label::kNoDigest;
    try {
        const auto ifo = tree->OpenInVideoTs(titleSet.substr(0, 6) + "_0.IFO");
        Sha256 sha;
        std::vector<std::byte> buf(std::size_t{64} * kSectorSize);
        for (std::uint64_t pos = 0;;) {
            const std::size_t got = ifo->ReadAt(pos, buf);
            sha.Add(std::span(buf).first(got));
            pos += got;
            if (got < buf.size())
                break;
        }
        return sha.HexDigest();
    } catch (const FileError&) {
        return RescueMap::Label::kNoDigest;
    }
}

// The map beside path, when there is one this program wrote.
std::optional<RescueMap> MapBeside(FileLayer& files, const std::string& path) {
    try {
        const auto file = files.OpenRead(RescueMap::PathOf(path));
        // A map of a whole film's cell is a few kilobytes; more is not ours.
        std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), 1 << 20)),
                         '\0');
        text.resize(file->ReadAt(0, std::as_writable_bytes(std::span(text))));
        return RescueMap::Parse(text);
    } catch (const FileError&) {
        return std::nullopt;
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

std::vector<std::string> ToReplace(CRipJob& job, const std::string& destDir,
                                   const std::set<std::string>& madeThisRun) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::unique_ptr<DiscTree> tree;
    bool treeTried = false;
    std::map<std::string, std::string> digests;
    for (const auto& queued : job.m_queue) {
        const CellEntry entry = queued->WithinVobs();
        const std::string path = OutputPath(destDir, entry);
        if (!seen.insert(path).second || madeThisRun.count(path) || !Exists(*job.m_files, path))
            continue;
        if (const auto map = MapBeside(*job.m_files, path)) {
            if (!treeTried) {
                treeTried = true;
                try {
                    tree = OpenDiscTree(*job.m_files, job.m_strSourceRoot);
                } catch (const FileError&) {
                }
            }
            const std::string key = entry.m_strTitleSet.substr(0, 6);
            auto digest = digests.find(key);
            if (digest == digests.end())
                digest = digests.emplace(key, Digest(tree.get(), key)).first;
            const RescueMap::Label label{digest->second, entry.m_nVobId, entry.m_nCellId,
                                         entry.Ranges()};
            if (digest->second != RescueMap::Label::kNoDigest && map->GetLabel() == label)
                continue;
        }
        names.push_back(entry.Name() + ".vob");
    }
    return names;
}

std::uint64_t BytesNeeded(const CRipJob& job) {
    std::uint64_t sectors = 0;
    for (const auto& entry : job.m_queue)
        sectors += entry->WithinVobs().CopySectors();
    return sectors * kSectorSize;
}

std::optional<std::uint64_t> BytesFree(const std::string& destDir, FileLayer& files) {
    return files.FreeSpace(destDir);
}

} // namespace output_check
