#include "rip/rip_worker.h"

#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/title_set_key.h"
#include "platform/vob_set.h"
#include "rip/cell_check.h"
#include "rip/checksum_file.h"
#include "rip/copy_placer.h"
#include "rip/disc_access.h"
#include "rip/earlier_copy.h"
#include "rip/entry_copier.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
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
          m_copier({[this] { return Between(); }, [this] { Post(kEvent, kTick); },
                    [this](std::uint64_t first, std::span<const std::byte> sectors,
                           CellCheck::Runs fill) {
                        if (m_check)
                            m_check->Feed(first, sectors, fill);
                    },
                    [this](std::uint64_t badBlocks) {
                        Post(kBadBlocks, static_cast<std::uint32_t>(
                                             std::min<std::uint64_t>(badBlocks, UINT32_MAX)));
                    }},
                   m_buffer, Options(job)),
          m_placer(*job.m_files, job.m_strDestDir, m_buffer, job.m_run.m_warnings),
          m_disc(job.m_run.m_disc
                     ? job.m_run.m_disc
                     : std::make_shared<DiscAccess>(*job.m_files, job.m_strSourceRoot)) {
        m_copier.HearDrive(
            [this](const std::string& note) { m_job.m_run.m_warnings.push_back(note); },
            [this](ReadSteering::Doing doing) { Post(kDrive, static_cast<std::uint32_t>(doing)); });
    }

    void Run();

private:
    static RescueOptions Options(const CRipJob& job) {
        RescueOptions options;
        options.singleSectors = job.m_run.m_bSingleSectors;
        options.retries = job.m_run.m_nRetries;
        return options;
    }
    bool KeepGoing() const { return m_job.m_run.m_bKeepGoing.load(std::memory_order_relaxed) != 0; }
    // Between two reads of a copy: a checkpoint when one is due, then the flag.
    bool Between() {
        m_placer.Checkpoint(m_job.m_run.m_checkpointEvery);
        return KeepGoing();
    }
    void Post(std::uint32_t w, std::uint32_t l) {
        if (m_job.m_run.m_hNotifyWnd)
            m_job.m_run.m_hNotifyWnd->post(w, l);
    }
    // The entry's title-set VOB parts; the first time, their warnings go
    // to the run's.
    VobSet& Source(const CellEntry& entry);
    // Waits until no other rip writes into the output folder; nothing when
    // stopped meanwhile. name: the output waiting, for the warning.
    std::unique_ptr<FolderLock> LockFolder(const std::string& name);
    // Copies one entry; true when its file is under its final name.
    bool CopyEntry(const CellEntry& entry);
    // Says what the earlier copy at path means for this one, where the user should know.
    void WarnOfEarlier(const EarlierCopy& earlier, const std::string& path);
    // Sectors that never passed the check in memory: those the kernel
    // copied (their navigation packs are read from the disc) and a resumed
    // copy's sectors from the earlier file at path (read back from it).
    void CheckUnseenSectors(VobSet& source, const std::vector<SectorRun>& inKernel,
                            const EarlierCopy* earlier, const std::string& path);
    // The check of the entry just copied, ended: its unseen sectors checked,
    // then what it found; nothing when copies are not checked.
    std::optional<CheckReport> FinishCheck(VobSet& source, const EntryCopier::Result& result,
                                           const EarlierCopy* earlier, const std::string& path);
    void Report(const CellEntry& entry, const EntryCopier::Result& result,
                const std::optional<CheckReport>& check, CopyPlacer::Committed committed,
                const std::string& mapPath, bool resumed, std::uint64_t pastVobs);

    CRipJob& m_job;
    // Not zeroed: a copy inside the kernel leaves most of it untouched, and
    // untouched pages cost nothing.
    std::unique_ptr<std::byte[]> m_storage;
    std::span<std::byte> m_buffer;
    EntryCopier m_copier;
    std::optional<CellCheck> m_check; // of the entry being copied
    CopyPlacer m_placer;
    // The disc the rip's check read, or one of the worker's own.
    std::shared_ptr<DiscAccess> m_disc;
    std::set<std::string> m_warned; // title sets whose VOB warnings are told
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
    VobSet& source = m_disc->Source(entry.m_strTitleSet);
    if (m_warned.insert(TitleSetKey(entry.m_strTitleSet)).second)
        m_job.m_run.m_warnings.insert(m_job.m_run.m_warnings.end(), source.Warnings().begin(),
                                      source.Warnings().end());
    return source;
}

std::unique_ptr<FolderLock> Ripper::LockFolder(const std::string& name) {
    // Another rip writing into this folder (a second window, a script run
    // twice) is waited for, cell by cell: it may be resuming the very cell
    // this one is about to, and the cell is resumed from its result.
    const auto start = std::chrono::steady_clock::now();
    for (bool waited = false;; waited = true) {
        if (auto lock = m_job.m_files->TryLock(m_job.m_strDestDir)) {
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            if (waited)
                m_job.m_run.m_warnings.push_back(name + ": waited " +
                                                 std::to_string((took.count() + 500) / 1000) +
                                                 " s for another rip writing into the same folder");
            return lock;
        }
        if (!KeepGoing())
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool Ripper::CopyEntry(const CellEntry& entry) {
    // What the table names past the title VOBs is neither read nor written:
    // the copy stops where the VOBs end, and the rest is reported.
    const std::vector<SectorRun> runs = entry.RunsWithinVobs();
    // The source is opened before the output is created, so a missing disc
    // leaves nothing behind in the output folder.
    VobSet& source = Source(entry);
    const std::string path = OutputPath(m_job.m_strDestDir, entry);
    const std::string mapPath = RescueMap::PathOf(path);
    const std::uint64_t sectors = SectorTotal(runs);
    const RescueMap::Label label{m_disc->Digest(entry.m_strTitleSet), entry.m_nVobId,
                                 entry.m_nCellId, runs};
    // From here to the commit no other rip writes into the folder.
    const auto lock = LockFolder(entry.FileName());
    if (!lock)
        return false;
    m_job.m_files->RemoveLeftovers(path, lock->TakenAt());
    m_job.m_files->RemoveLeftovers(mapPath, lock->TakenAt());
    // The earlier copy's check reads the disc: a stop while the lock was
    // awaited is seen first.
    if (!KeepGoing())
        return false;
    const EarlierCopy earlier(*m_job.m_files, path, label, sectors, source, m_buffer);
    const bool resumed = earlier.Resumed();
    WarnOfEarlier(earlier, path);

    const auto out = m_job.m_files->Create(path);
    RescueMap map(sectors, RescueMap::Status::NonTried, label);
    if (resumed) {
        earlier.CopyInto(*out, m_buffer);
        map = earlier.ResumeMap();
    }
    const std::uint64_t reserve =
        !resumed && sectors * kSectorSize >= kReserveFrom ? sectors * kSectorSize : 0;
    m_check.reset();
    if (m_job.m_run.m_bCheckCopies) {
        m_check.emplace(entry.m_nVobId, entry.m_nCellId, runs);
        if (entry.m_titleVobSectors > 0)
            m_check->SetTitleVobEnd(entry.m_titleVobSectors);
    }
    m_placer.Take(*out, map, earlier);
    EntryCopier::Result result;
    std::optional<CheckReport> check;
    try {
        result = m_copier.Copy(runs, source, *out, map, reserve,
                               resumed ? earlier.KeptRuns() : std::vector<SectorRun>{});
        if (!result.stopped && KeepGoing())
            check = FinishCheck(source, result, resumed ? &earlier : nullptr, path);
    } catch (...) {
        m_placer.Drop();
        throw;
    }
    // The flag is read once more after the check: a stop seen by then keeps
    // the copy as far as it went, with its map, the entry still queued.
    if (result.stopped || !KeepGoing()) {
        if (const auto kept = m_placer.Stop())
            m_job.m_run.m_partial.push_back(
                {entry.Name(), kept->added, kept->held, map.Sectors(), kept->map});
        return false;
    }
    const CopyPlacer::Committed committed = m_placer.Commit();
    if (result.differed > 0 && committed == CopyPlacer::Committed::Copy)
        m_job.m_run.m_warnings.push_back(path + ": " + std::to_string(result.differed) +
                                         " sectors the file held differed from the disc's and "
                                         "were replaced by what the disc gave");
    Report(entry, result, check, committed, map.Whole() ? std::string() : mapPath, resumed,
           entry.SectorsPastVobs());
    return true;
}

void Ripper::WarnOfEarlier(const EarlierCopy& earlier, const std::string& path) {
    const std::string mapPath = RescueMap::PathOf(path);
    if (earlier.OddMap())
        m_job.m_run.m_warnings.push_back(mapPath +
                                         ": is not a regular file, so it is a map that cannot be "
                                         "believed; the next map written for this cell takes its "
                                         "place");
    const std::string finished = std::to_string(earlier.Finished());
    const std::string compared = earlier.Compared() == 0
                                     ? "no sector of it could be compared with the disc"
                                     : std::to_string(earlier.Compared() - earlier.Differed()) +
                                           " of the " + std::to_string(earlier.Compared()) +
                                           " sectors compared agree with the disc";
    switch (earlier.GetKind()) {
    case EarlierCopy::Kind::OtherDisc:
        // A file with no map is replaced as cp replaces it, unsaid.
        if (!earlier.HasMap())
            break;
        m_job.m_run.m_warnings.push_back(
            path + ": what the folder held under this name is not this disc's copy of the cell (" +
            earlier.Why() + "); this disc's copy replaces it and its map");
        break;
    case EarlierCopy::Kind::Kept:
        m_job.m_run.m_warnings.push_back(
            path + ": nothing proves what the file holds (" + earlier.Why() + "; " + compared +
            "), so its bytes are kept and every sector is read again: each that reads is the "
            "disc's, each that does not keeps the file's bytes and stays in its map as not read");
        break;
    case EarlierCopy::Kind::Ddrescue:
        m_job.m_run.m_warnings.push_back(path + ": resumed from GNU ddrescue's map beside it (" +
                                         finished + " sectors finished; " + compared + ")");
        break;
    case EarlierCopy::Kind::SameDisc:
        if (!earlier.Why().empty())
            m_job.m_run.m_warnings.push_back(
                path + ": its map is this disc's, but " + earlier.Why() +
                ", so the sectors it called finished are read again; where they do not read, "
                "the file's bytes stay and its map says so");
        break;
    case EarlierCopy::Kind::Whole:
    case EarlierCopy::Kind::NoFile:
        break;
    }
}

void Ripper::CheckUnseenSectors(VobSet& source, const std::vector<SectorRun>& inKernel,
                                const EarlierCopy* earlier, const std::string& path) {
    if (inKernel.empty() && !earlier)
        return;
    std::unique_ptr<InputFile> file;
    std::optional<RescueMap> kept;
    if (earlier) {
        file = m_job.m_files->OpenRead(path);
        kept = earlier->ResumeMap();
    }
    m_check->CheckNavigationOnly([&](std::uint64_t s, std::uint64_t o,
                                     std::span<std::byte> buf) -> std::size_t {
        const std::size_t n = buf.size() / kSectorSize;
        if (const auto k =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, RunLeftFrom(inKernel, o)))) {
            const SectorSource::ReadResult r = source.Read(s, k, buf.first(k * kSectorSize));
            if (r.unreadable)
                return 0;
            return r.missingAt.empty() ? k : static_cast<std::size_t>(r.missingAt.front().first);
        }
        std::size_t k = 0;
        while (kept && k < n && o + k < kept->Sectors() &&
               kept->At(o + k) == RescueMap::Status::Finished)
            ++k;
        return k == 0 ? 0 : file->ReadAt(o * kSectorSize, buf.first(k * kSectorSize)) / kSectorSize;
    });
}

std::optional<CheckReport> Ripper::FinishCheck(VobSet& source, const EntryCopier::Result& result,
                                               const EarlierCopy* earlier,
                                               const std::string& path) {
    if (!m_check)
        return std::nullopt;
    CheckUnseenSectors(source, result.inKernel, earlier, path);
    CheckReport check = m_check->Finish();
    m_check.reset();
    return check;
}

void Ripper::Report(const CellEntry& entry, const EntryCopier::Result& result,
                    const std::optional<CheckReport>& found, CopyPlacer::Committed committed,
                    const std::string& mapPath, bool resumed, std::uint64_t pastVobs) {
    if (found) {
        // The copy is kept either way: it holds what the table named.
        const CheckReport& check = *found;
        if (!check.Agrees())
            m_job.m_run.m_mismatched.push_back(
                {entry.Name(), check.Text(),
                 check.PlainText(entry.Name() + ".vob", entry.m_nVobId, entry.m_nCellId)});
        if (check.scrambled)
            m_job.m_run.m_warnings.push_back(entry.Name() + ".vob: " + check.ScrambledText());
    }
    const std::uint64_t zeros = result.unreadable + result.missing;
    if (committed == CopyPlacer::Committed::NotKept)
        return;
    if (committed == CopyPlacer::Committed::KeptEarlier) {
        m_job.m_run.m_warnings.push_back(
            entry.Name() + ".vob: the copy already there is whole (" + ChecksumFile::kName +
            " records it for this disc's cell and its digest matches); it is kept, and this "
            "run's copy (" +
            std::to_string(zeros) + " sectors written as zeros) is dropped");
        return;
    }
    if (resumed)
        m_job.m_run.m_resumed.push_back({entry.Name(), result.recovered, zeros, mapPath});
    if (zeros == 0 && pastVobs == 0)
        return;
    const bool notOnImage = !Source(entry).CutParts().empty();
    m_job.m_run.m_zeroFilled.push_back({entry.Name(), zeros, result.unreadable, result.missing,
                                        result.badRuns, mapPath, pastVobs, notOnImage});
    if (zeros > 0)
        Post(kZeroFilled, static_cast<std::uint32_t>(std::min<std::uint64_t>(zeros, UINT32_MAX)));
}

} // namespace

std::string OutputPath(const std::string& destDir, const CellEntry& entry) {
    return path_resolver::Join(destDir, entry.FileName());
}

void RipThreadProc(CRipJob& job) {
    Ripper(job).Run();
}

void StartRip(CRipJob& job) {
    job.m_run.JoinWorker();
    job.m_run.m_strFailure.clear();
    job.m_run.m_zeroFilled.clear();
    job.m_run.m_resumed.clear();
    job.m_run.m_partial.clear();
    job.m_run.m_warnings.clear();
    job.m_run.m_mismatched.clear();
    job.m_run.m_bKeepGoing = 1;
    job.m_run.StartWorker([&job] { RipThreadProc(job); });
}
