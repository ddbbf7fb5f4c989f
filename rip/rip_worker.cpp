#include "rip/rip_worker.h"

#include "catalogue/rip_job.h"
#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/sha256.h"
#include "rip/cell_check.h"
#include "rip/earlier_copy.h"
#include "rip/entry_copier.h"
#include "rip/rescue_map.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"
#include "rip/vob_set.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace rip_msg;

// Outputs of this size or more that are copied through memory reserve their
// space first, so a full disk shows before the copy rather than halfway
// through it. Copies inside the kernel reserve nothing: a reservation would
// keep the file system from sharing extents, and a full disk fails the copy
// at once there anyway.
constexpr std::uint64_t kReserveFrom = 1 << 20;

// One rip's working state: the job, the title sets' VOB parts (opened once
// per rip, not per entry) and the single copy buffer.
class Ripper {
public:
    explicit Ripper(CRipJob& job)
        : m_job(job), m_storage(new std::byte[VobSet::kMaxBlock * kSectorSize]),
          m_buffer(m_storage.get(), VobSet::kMaxBlock * kSectorSize),
          m_copier({[this] { return KeepGoing(); }, [this] { Post(kEvent, kTick); },
                    [this](std::uint64_t first, std::span<const std::byte> sectors,
                           CellCheck::Runs fill) {
                        if (m_check)
                            m_check->Feed(first, sectors, fill);
                    }},
                   m_buffer) {}

    void Run();

private:
    bool KeepGoing() const { return m_job.m_run.m_bKeepGoing.load(std::memory_order_relaxed) != 0; }
    void Post(std::uint32_t w, std::uint32_t l) {
        if (m_job.m_run.m_hNotifyWnd)
            m_job.m_run.m_hNotifyWnd->post(w, l);
    }
    VobSet& Source(const CellEntry& entry);
    // The SHA-256 of the entry's title-set information file: what a map
    // says it belongs to (Label::kNoDigest when the file cannot be read).
    const std::string& Digest(const CellEntry& entry);
    // Copies one entry; true when its file is under its final name.
    bool CopyEntry(const CellEntry& entry);
    // Puts the copy and its map in place, data before the map that describes it.
    void CommitCopy(OutputFile& out, const RescueMap& map, bool resumed, const std::string& path);
    void WriteMap(const std::string& path, const RescueMap& map);
    // Sectors that never passed the check in memory: those the kernel
    // copied (their navigation packs are read from the disc) and a resumed
    // copy's sectors from the earlier file at path (read back from it).
    void CheckUnseenSectors(VobSet& source,
                            const std::vector<std::pair<std::uint64_t, std::uint64_t>>& inKernel,
                            const EarlierCopy* earlier, const std::string& path);
    void Report(const CellEntry& entry, const EntryCopier::Result& result,
                const std::string& mapPath, bool resumed, std::uint64_t pastVobs);

    CRipJob& m_job;
    // Not zeroed: a copy inside the kernel leaves most of it untouched, and
    // untouched pages cost nothing.
    std::unique_ptr<std::byte[]> m_storage;
    std::span<std::byte> m_buffer;
    EntryCopier m_copier;
    std::optional<CellCheck> m_check; // of the entry being copied
    std::unique_ptr<DiscTree> m_tree;
    std::map<std::string, std::unique_ptr<VobSet>> m_sources; // by "VTS_nn"
    std::map<std::string, std::string> m_digests;             // by "VTS_nn"
};

void Ripper::Run() {
    const std::size_t count = m_job.m_queue.size();
    if (count == 0)
        return;
    std::size_t done = 0;
    auto it = m_job.m_queue.begin();
    while (done < count) {
        if (!KeepGoing()) {
            Post(kEvent, kStopped);
            return;
        }
        CellEntry& entry = **it;
        Post(kEntryStarted, static_cast<std::uint32_t>(done));
        Post(kEntrySize, entry.m_dwEnd - entry.m_dwStart);
        try {
            if (!CopyEntry(entry))
                break;
        } catch (const FileError& e) {
            m_job.m_run.m_strFailure = e.what();
            Post(kEvent, kFailed);
            return;
        }
        Post(kEvent, kEntryFinished);
        entry.m_bDone = 1;
        ++done;
        ++it;
    }
    Post(kEvent, KeepGoing() && done == count ? kAllFinished : kStopped);
}

VobSet& Ripper::Source(const CellEntry& entry) {
    if (!m_tree)
        m_tree = OpenDiscTree(*m_job.m_files, m_job.m_strSourceRoot);
    auto& source = m_sources[entry.m_strTitleSet.substr(0, 6)];
    if (!source) {
        source = std::make_unique<VobSet>(*m_tree, entry.m_strTitleSet);
        m_job.m_run.m_warnings.insert(m_job.m_run.m_warnings.end(), source->Warnings().begin(),
                                      source->Warnings().end());
    }
    return *source;
}

const std::string& Ripper::Digest(const CellEntry& entry) {
    const std::string titleSet = entry.m_strTitleSet.substr(0, 6);
    auto [it, added] = m_digests.try_emplace(titleSet, RescueMap::Label::kNoDigest);
    if (!added)
        return it->second;
    try {
        const auto ifo = m_tree->OpenInVideoTs(titleSet + "_0.IFO");
        Sha256 sha;
        for (std::uint64_t pos = 0;;) {
            const std::size_t got = ifo->ReadAt(pos, m_buffer);
            sha.Add(m_buffer.first(got));
            pos += got;
            if (got < m_buffer.size())
                break;
        }
        it->second = sha.HexDigest();
    } catch (const FileError&) {
        // Without the information file no map can be trusted to match.
    }
    return it->second;
}

bool Ripper::CopyEntry(const CellEntry& queued) {
    // What the table names past the title VOBs is neither read nor written:
    // the copy stops where the VOBs end, and the rest is reported.
    const CellEntry entry = queued.WithinVobs();
    // The source is opened before the output is created, so a missing disc
    // leaves nothing behind in the output folder.
    VobSet& source = Source(entry);
    const std::string path = OutputPath(m_job.m_strDestDir, entry);
    const std::uint64_t sectors = entry.CopySectors();
    const RescueMap::Label label{Digest(entry), entry.m_nVobId, entry.m_nCellId, entry.Ranges()};
    const EarlierCopy earlier(*m_job.m_files, path, label, sectors, source, m_buffer);
    const bool resumed = earlier.GetKind() == EarlierCopy::Kind::SameDisc;
    if (earlier.GetKind() == EarlierCopy::Kind::OtherDisc)
        m_job.m_run.m_warnings.push_back(
            path + ": the folder held a copy of another disc under this name, with its map; "
                   "it is kept until this disc's copy is complete, which then replaces both");
    else if (earlier.GetKind() == EarlierCopy::Kind::Unchecked)
        m_job.m_run.m_warnings.push_back(
            path + ": the earlier copy could not be checked against this disc (the sectors "
                   "that would tell did not read), so it is copied afresh");

    const auto out = m_job.m_files->Create(path);
    RescueMap map(sectors, RescueMap::Status::NonTried, label);
    if (resumed) {
        earlier.CopyInto(*out, m_buffer);
        map = earlier.ResumeMap();
    }
    const std::uint64_t reserve =
        !resumed && sectors * kSectorSize >= kReserveFrom ? sectors * kSectorSize : 0;
    m_check.reset();
    if (m_job.m_run.m_bCheckCopies)
        m_check.emplace(entry.m_nVobId, entry.m_nCellId, entry.Ranges());
    const EntryCopier::Result result = m_copier.Copy(entry, source, *out, map, reserve);
    if (m_check)
        CheckUnseenSectors(source, result.inKernel, resumed ? &earlier : nullptr, path);
    // The flag is read once more after the copy: a stop seen here still
    // leaves the final name (and its map) as it was.
    if (result.stopped || !KeepGoing())
        return false;
    CommitCopy(*out, map, resumed, path);
    Report(entry, result, map.Whole() ? std::string() : path + ".map", resumed,
           queued.SectorsPastVobs());
    return true;
}

void Ripper::CommitCopy(OutputFile& out, const RescueMap& map, bool resumed,
                        const std::string& path) {
    const std::string mapPath = path + ".map";
    struct stat st {};
    const bool mapThere = ::lstat(mapPath.c_str(), &st) == 0;
    // Where a map is or will be beside the file, the file's data reaches the
    // disk before the map changes, so no power cut leaves a map that says
    // more than its file holds. A whole copy with no map beside it is not
    // synced, as cp does not sync.
    if (mapThere || !map.Whole())
        out.Sync();
    if (map.Whole()) {
        // An old map beside a whole file only says less than the file holds.
        out.Commit();
        if (mapThere)
            m_job.m_files->Remove(mapPath);
        return;
    }
    if (!resumed) {
        // Whatever stands at the name (another disc's copy, or none) gets
        // a map that calls nothing finished before the new file arrives.
        WriteMap(mapPath, RescueMap(map.Sectors(), RescueMap::Status::NonTried, map.GetLabel()));
    }
    // A resumed file holds all that the old map calls finished, and more.
    out.Commit();
    WriteMap(mapPath, map);
}

void Ripper::WriteMap(const std::string& path, const RescueMap& map) {
    const std::string text = map.Text();
    const auto file = m_job.m_files->Create(path);
    file->WriteAt(0, std::as_bytes(std::span(text.data(), text.size())));
    file->Sync();
    file->Commit();
}

void Ripper::CheckUnseenSectors(
    VobSet& source, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& inKernel,
    const EarlierCopy* earlier, const std::string& path) {
    if (inKernel.empty() && !earlier)
        return;
    std::unique_ptr<InputFile> file;
    std::optional<RescueMap> kept;
    if (earlier) {
        file = m_job.m_files->OpenRead(path);
        kept = earlier->ResumeMap();
    }
    // The sectors from o on in o's run of those the kernel copied; 0 when o
    // is not one of them.
    auto inKernelFrom = [&](std::uint64_t o) -> std::uint64_t {
        const auto it =
            std::upper_bound(inKernel.begin(), inKernel.end(), o,
                             [](std::uint64_t v, const auto& run) { return v < run.first; });
        if (it == inKernel.begin())
            return 0;
        const std::uint64_t end = std::prev(it)->first + std::prev(it)->second;
        return o < end ? end - o : 0;
    };
    m_check->CheckNavigationOnly([&](std::uint64_t s, std::uint64_t o,
                                     std::span<std::byte> buf) -> std::size_t {
        const std::size_t n = buf.size() / kSectorSize;
        if (const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(n, inKernelFrom(o)))) {
            const SectorSource::ReadResult r = source.Read(s, k, buf.first(k * kSectorSize));
            if (r.unreadable)
                return 0;
            return r.missingAt.empty() ? k : r.missingAt.front().first;
        }
        std::size_t k = 0;
        while (kept && k < n && o + k < kept->Sectors() &&
               kept->At(o + k) == RescueMap::Status::Finished)
            ++k;
        return k == 0 ? 0 : file->ReadAt(o * kSectorSize, buf.first(k * kSectorSize)) / kSectorSize;
    });
}

void Ripper::Report(const CellEntry& entry, const EntryCopier::Result& result,
                    const std::string& mapPath, bool resumed, std::uint64_t pastVobs) {
    if (m_check) {
        // The copy is kept either way: it holds what the table named.
        const CheckReport check = m_check->Finish();
        m_check.reset();
        if (!check.Agrees())
            m_job.m_run.m_mismatched.push_back(
                {entry.Name(), check.Text(),
                 check.PlainText(entry.Name() + ".vob", entry.m_nVobId, entry.m_nCellId)});
        if (check.scrambled)
            m_job.m_run.m_warnings.push_back(entry.Name() + ".vob: " + check.ScrambledText());
    }
    const std::uint64_t zeros = result.unreadable + result.missing;
    if (resumed)
        m_job.m_run.m_resumed.push_back({entry.Name(), result.recovered, zeros, mapPath});
    if (zeros == 0 && pastVobs == 0)
        return;
    m_job.m_run.m_zeroFilled.push_back({entry.Name(), zeros, result.unreadable, result.missing,
                                        result.badRanges, mapPath, pastVobs});
    if (zeros > 0)
        Post(kZeroFilled, static_cast<std::uint32_t>(std::min<std::uint64_t>(zeros, UINT32_MAX)));
}

} // namespace

std::string OutputPath(const std::string& destDir, const CellEntry& entry) {
    return path_resolver::Join(destDir, entry.Name() + ".vob");
}

void RipThreadProc(CRipJob& job) {
    Ripper(job).Run();
}

void StartRip(CRipJob& job) {
    job.m_run.JoinWorker();
    job.m_run.m_strFailure.clear();
    job.m_run.m_zeroFilled.clear();
    job.m_run.m_resumed.clear();
    job.m_run.m_warnings.clear();
    job.m_run.m_mismatched.clear();
    job.m_run.m_bKeepGoing = 1;
    job.m_run.StartWorker([&job] { RipThreadProc(job); });
}
