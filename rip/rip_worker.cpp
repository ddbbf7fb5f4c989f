#include "rip/rip_worker.h"

#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "platform/title_set_key.h"
#include "platform/vob_set.h"
#include "rip/cell_check.h"
#include "rip/checksum_file.h"
#include "rip/earlier_copy.h"
#include "rip/entry_copier.h"
#include "rip/ifo_digest.h"
#include "rip/rescue_map.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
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
                   m_buffer, Options(job)) {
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
        Checkpoint();
        return KeepGoing();
    }
    void Post(std::uint32_t w, std::uint32_t l) {
        if (m_job.m_run.m_hNotifyWnd)
            m_job.m_run.m_hNotifyWnd->post(w, l);
    }
    // The disc's folders, opened on first use.
    DiscTree& Tree();
    VobSet& Source(const CellEntry& entry);
    // The SHA-256 of the entry's title-set information file: what a map
    // says it belongs to (Label::kNoDigest when the file cannot be read).
    const std::string& Digest(const CellEntry& entry);
    // Waits until no other rip writes into the output folder; nothing when
    // stopped meanwhile. name: the output waiting, for the warning.
    std::unique_ptr<FolderLock> LockFolder(const std::string& name);
    // Copies one entry; true when its file is under its final name.
    bool CopyEntry(const CellEntry& entry);
    enum class Committed {
        Copy,        // this run's copy is under the name
        KeptEarlier, // the earlier file is kept: it is the better copy
        NotKept,     // neither: the map could not take its name
    };
    // Says what the earlier copy at path means for this one, where the user should know.
    void WarnOfEarlier(const EarlierCopy& earlier, const std::string& path);
    // Puts the copy and its map in place, data before the map that describes it.
    Committed CommitCopy(OutputFile& out, const RescueMap& map, const EarlierCopy& earlier,
                         const std::string& path);
    // Whether a copy that is not whole may take the name from what stands
    // there: the earlier file it was resumed from, nothing, or another disc's.
    static bool MayReplace(const EarlierCopy& earlier);
    // Puts a damaged copy (synced) and its map under their names: closing it
    // (final) or leaving it open for more (a checkpoint). A copy that holds
    // all the name held goes first, so the old map stays true of it; one
    // that replaces another file goes after its map, so until then the old
    // file sits beside a map whose mark it fails and is checked by its
    // content. Never a moment where the name holds data its map disowns.
    // False: a checkpoint the file layer could not place (the name and its
    // map are then as the order above leaves them before the file moves).
    bool Place(OutputFile& out, const RescueMap& written, bool holdsAll, bool final);
    // The map to write for the copy in out: with its file's mark.
    RescueMap Marked(OutputFile& out, const RescueMap& map);
    // A checkpoint of the cell in hand when one is due and allowed.
    void Checkpoint();
    // The cell in hand when the rip stopped: kept with its map as far as it
    // was read, unless the name holds more of it.
    void CommitStopped(const CellEntry& entry);
    // The whole copy in out, its digest read back before it takes its name
    // (nothing where it cannot be), and its record once it has.
    std::optional<std::string> DigestOf(OutputFile& out, const RescueMap& map);
    void RecordWhole(const std::string& path, const RescueMap& map,
                     const std::optional<std::string>& digest);
    // Takes back the record of a whole copy at path, which a partial copy replaces.
    void DropRecord(const std::string& path);
    // Clears the map's name of whatever is there; false when it cannot (a folder).
    bool ClearMapName(const std::string& mapPath);
    void WriteMap(const std::string& path, const RescueMap& map);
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
                const std::optional<CheckReport>& check, Committed committed,
                const std::string& mapPath, bool resumed, std::uint64_t pastVobs);

    CRipJob& m_job;
    // Not zeroed: a copy inside the kernel leaves most of it untouched, and
    // untouched pages cost nothing.
    std::unique_ptr<std::byte[]> m_storage;
    std::span<std::byte> m_buffer;
    EntryCopier m_copier;
    std::optional<CellCheck> m_check; // of the entry being copied
    // The entry being copied, for checkpoints and a stop.
    struct InHand {
        OutputFile* out = nullptr;
        RescueMap* map = nullptr;
        const EarlierCopy* earlier = nullptr;
        std::chrono::steady_clock::time_point last; // the copy's start or last checkpoint
        bool placed = false;                        // under its name since a checkpoint
        bool sized = false;                         // set to its full length here
    };
    std::optional<InHand> m_hand;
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

DiscTree& Ripper::Tree() {
    if (!m_tree)
        m_tree = OpenDiscTree(*m_job.m_files, m_job.m_strSourceRoot);
    return *m_tree;
}

VobSet& Ripper::Source(const CellEntry& entry) {
    auto& source = m_sources[TitleSetKey(entry.m_strTitleSet)];
    if (!source) {
        source = std::make_unique<VobSet>(Tree(), entry.m_strTitleSet);
        m_job.m_run.m_warnings.insert(m_job.m_run.m_warnings.end(), source->Warnings().begin(),
                                      source->Warnings().end());
    }
    return *source;
}

const std::string& Ripper::Digest(const CellEntry& entry) {
    const std::string titleSet = TitleSetKey(entry.m_strTitleSet);
    auto [it, added] = m_digests.try_emplace(titleSet);
    if (added) {
        DiscTree* tree = nullptr;
        try {
            tree = &Tree();
        } catch (const FileError&) {
            // No disc to read it from: no digest, as for an unreadable file.
        }
        it->second = IfoDigest(tree, titleSet);
    }
    return it->second;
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
    const RescueMap::Label label{Digest(entry), entry.m_nVobId, entry.m_nCellId, runs};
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
    m_hand = InHand{out.get(), &map, &earlier, std::chrono::steady_clock::now()};
    EntryCopier::Result result;
    try {
        result = m_copier.Copy(runs, source, *out, map, reserve,
                               resumed ? earlier.KeptRuns() : std::vector<SectorRun>{});
    } catch (...) {
        m_hand.reset();
        throw;
    }
    const std::optional<CheckReport> check =
        result.stopped || !KeepGoing()
            ? std::nullopt
            : FinishCheck(source, result, resumed ? &earlier : nullptr, path);
    // The flag is read once more after the check: a stop seen by then keeps
    // the copy as far as it went, with its map, the entry still queued.
    if (result.stopped || !KeepGoing()) {
        CommitStopped(entry);
        m_hand.reset();
        // A drive that could not go on ends the rip, the cell kept as for a Stop.
        if (result.halt)
            throw *result.halt;
        return false;
    }
    const Committed committed = CommitCopy(*out, map, earlier, path);
    m_hand.reset();
    if (result.differed > 0 && committed == Committed::Copy)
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

Ripper::Committed Ripper::CommitCopy(OutputFile& out, const RescueMap& map,
                                     const EarlierCopy& earlier, const std::string& path) {
    const std::string mapPath = RescueMap::PathOf(path);
    const bool placed = m_hand && m_hand->placed;
    const FileLayer::Entry mapThere = m_job.m_files->At(mapPath);
    if (map.Whole()) {
        // An old map beside a whole file only says less than the file holds;
        // the file's data reaches the disk before it goes. A whole copy with
        // no map beside it is not synced, as cp does not sync.
        if (mapThere != FileLayer::Entry::None)
            out.Sync();
        const auto digest = DigestOf(out, map);
        out.Commit();
        RecordWhole(path, map, digest);
        ClearMapName(mapPath);
        return Committed::Copy;
    }
    // Never a worse copy in place of a better one: a copy recorded whole,
    // or a resumed copy's earlier file with more finished sectors (it
    // cannot have: the resume only adds).
    if (!placed && (earlier.GetKind() == EarlierCopy::Kind::Whole ||
                    earlier.Finished() > map.Count(RescueMap::Status::Finished)))
        return Committed::KeptEarlier;
    // A map must be able to stand beside a damaged copy: a final name
    // without a map holds a whole copy.
    if (mapThere == FileLayer::Entry::Other && !ClearMapName(mapPath)) {
        m_job.m_run.m_warnings.push_back(
            path + ": this run's copy is not kept, as its map cannot take the name " + mapPath);
        return Committed::NotKept;
    }
    DropRecord(path);
    Place(out, Marked(out, map), placed || earlier.Resumed(), true);
    return Committed::Copy;
}

bool Ripper::MayReplace(const EarlierCopy& earlier) {
    // A file with no map that is not this disc's (a user's own file under
    // the name) gives way only to a copy that ends, never to a stopped one.
    return earlier.Resumed() || !earlier.HasFile() ||
           (earlier.GetKind() == EarlierCopy::Kind::OtherDisc && earlier.HasMap());
}

RescueMap Ripper::Marked(OutputFile& out, const RescueMap& map) {
    RescueMap written = map;
    const auto digest = EarlierCopy::FinishedDigest(
        map, [&](std::uint64_t pos, std::span<std::byte> buf) { return out.ReadBack(pos, buf); },
        m_buffer);
    if (digest)
        written.SetFileMark({map.Sectors() * kSectorSize, *digest});
    return written;
}

bool Ripper::Place(OutputFile& out, const RescueMap& written, bool holdsAll, bool final) {
    const std::string mapPath = RescueMap::PathOf(out.Path());
    // The file's data reaches the disk before a map that describes it, so
    // no power cut leaves a map that says more than its file holds.
    out.Sync();
    auto put = [&] {
        if (!final)
            return out.PlaceNow();
        out.Commit();
        return true;
    };
    if (holdsAll) {
        if (!put())
            return false;
        WriteMap(mapPath, written);
        return true;
    }
    WriteMap(mapPath, written);
    return put();
}

void Ripper::Checkpoint() {
    if (!m_hand || m_job.m_run.m_checkpointEvery.count() <= 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_hand->last < m_job.m_run.m_checkpointEvery)
        return;
    m_hand->last = now;
    const RescueMap& map = *m_hand->map;
    if (!MayReplace(*m_hand->earlier) || map.Whole() ||
        map.Count(RescueMap::Status::Finished) <= m_hand->earlier->Finished())
        return;
    OutputFile& out = *m_hand->out;
    if (!m_hand->sized) {
        out.Reserve(map.Sectors() * kSectorSize);
        m_hand->sized = true;
    }
    if (m_hand->placed) {
        // In place already: the data, then the map that now says more.
        out.Sync();
        WriteMap(RescueMap::PathOf(out.Path()), Marked(out, map));
        return;
    }
    if (m_job.m_files->At(RescueMap::PathOf(out.Path())) == FileLayer::Entry::Other)
        return; // the map's name is taken by something else; the commit says so
    // The first checkpoint's map carries its file's mark: until the file
    // takes the name, whatever stood there fails it.
    // Every map carries its file's mark: only a map bound to its file
    // proves what it calls finished.
    const bool holdsAll = m_hand->earlier->Resumed();
    m_hand->placed = Place(out, Marked(out, map), holdsAll, false);
}

void Ripper::CommitStopped(const CellEntry& entry) {
    const InHand& hand = *m_hand;
    OutputFile& out = *hand.out;
    const RescueMap& map = *hand.map;
    const EarlierCopy& earlier = *hand.earlier;
    const std::uint64_t held = map.Count(RescueMap::Status::Finished);
    // Kept only where it adds to what the name holds.
    if (!MayReplace(earlier) || (!hand.placed && held <= earlier.Finished()))
        return;
    const std::string mapPath = RescueMap::PathOf(out.Path());
    if (!hand.placed && m_job.m_files->At(mapPath) == FileLayer::Entry::Other &&
        !ClearMapName(mapPath))
        return;
    if (!hand.sized)
        out.Reserve(map.Sectors() * kSectorSize);
    if (map.Whole()) {
        out.Sync();
        const auto digest = DigestOf(out, map);
        out.Commit();
        RecordWhole(out.Path(), map, digest);
        ClearMapName(mapPath);
    } else {
        DropRecord(out.Path());
        Place(out, Marked(out, map), hand.placed || earlier.Resumed(), true);
    }
    m_job.m_run.m_partial.push_back({entry.Name(), held - earlier.Finished(), held, map.Sectors(),
                                     map.Whole() ? std::string() : mapPath});
}

std::optional<std::string> Ripper::DigestOf(OutputFile& out, const RescueMap& map) {
    return ChecksumFile::DigestOf(
        [&](std::uint64_t pos, std::span<std::byte> buf) { return out.ReadBack(pos, buf); },
        map.Sectors() * kSectorSize, m_buffer);
}

void Ripper::RecordWhole(const std::string& path, const RescueMap& map,
                         const std::optional<std::string>& digest) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    try {
        ChecksumFile sums = ChecksumFile::Read(*m_job.m_files, m_job.m_strDestDir);
        // A record that names no disc could never prove anything.
        if (digest && map.GetLabel().digest != RescueMap::Label::kNoDigest)
            sums.Put(name, {*digest, map.GetLabel()});
        else if (!sums.Drop(name))
            return;
        sums.Write(*m_job.m_files, m_job.m_strDestDir);
    } catch (const FileError& e) {
        // The copy is whole all the same; a later run reads it again to prove it.
        m_job.m_run.m_warnings.push_back(path + ": whole, but not recorded in " +
                                         ChecksumFile::kName + " (" + e.what() + ")");
    }
}

void Ripper::DropRecord(const std::string& path) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    try {
        ChecksumFile sums = ChecksumFile::Read(*m_job.m_files, m_job.m_strDestDir);
        if (sums.Drop(name))
            sums.Write(*m_job.m_files, m_job.m_strDestDir);
    } catch (const FileError&) {
        // A record left of a file since replaced no longer matches its digest.
    }
}

bool Ripper::ClearMapName(const std::string& mapPath) {
    // A map name holding a link, a FIFO or a device node is cleared (the
    // link, never what it points to); a folder is never removed.
    if (m_job.m_files->At(mapPath) == FileLayer::Entry::None)
        return true;
    try {
        m_job.m_files->Remove(mapPath);
    } catch (const FileError&) {
        return false; // a folder
    }
    return m_job.m_files->At(mapPath) == FileLayer::Entry::None;
}

void Ripper::WriteMap(const std::string& path, const RescueMap& map) {
    const std::string text = map.Text();
    const auto file = m_job.m_files->Create(path);
    file->WriteAt(0, std::as_bytes(std::span(text.data(), text.size())));
    file->Sync();
    file->Commit();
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
                    const std::optional<CheckReport>& found, Committed committed,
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
    if (committed == Committed::NotKept)
        return;
    if (committed == Committed::KeptEarlier) {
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
