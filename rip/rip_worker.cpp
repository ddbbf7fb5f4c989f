#include "rip/rip_worker.h"

#include "catalogue/rip_job.h"
#include "platform/disc_tree.h"
#include "platform/dvd_sector.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "rip/entry_copier.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"
#include "rip/vob_set.h"

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace rip_msg;

// Outputs of this size or more reserve their space first, so a full disk
// shows before the copy rather than halfway through it.
constexpr std::uint64_t kReserveFrom = 1 << 20;

// One rip's working state: the job, the title sets' VOB parts (opened once
// per rip, not per entry) and the single copy buffer.
class Ripper {
public:
    explicit Ripper(CRipJob& job)
        : m_job(job), m_buffer(VobSet::kMaxBlock * kSectorSize),
          m_copier({[this] { return KeepGoing(); }, [this] { Post(kEvent, kTick); }}, m_buffer) {}

    void Run();

private:
    bool KeepGoing() const { return m_job.m_run.m_bKeepGoing.load(std::memory_order_relaxed) != 0; }
    void Post(std::uint32_t w, std::uint32_t l) {
        if (m_job.m_run.m_hNotifyWnd)
            m_job.m_run.m_hNotifyWnd->post(w, l);
    }
    VobSet& Source(const CellEntry& entry);
    std::unique_ptr<OutputFile> CreateOutput(const CellEntry& entry);
    // Copies one entry; true when its file is whole under its final name.
    bool CopyEntry(const CellEntry& entry);
    void Report(const CellEntry& entry, const EntryCopier::Result& result);

    CRipJob& m_job;
    std::vector<std::byte> m_buffer;
    EntryCopier m_copier;
    std::unique_ptr<DiscTree> m_tree;
    std::map<std::string, std::unique_ptr<VobSet>> m_sources; // by "VTS_nn"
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

std::unique_ptr<OutputFile> Ripper::CreateOutput(const CellEntry& entry) {
    return m_job.m_files->Create(OutputPath(m_job.m_strDestDir, entry));
}

bool Ripper::CopyEntry(const CellEntry& entry) {
    // The source is opened before the output is created, so a missing disc
    // leaves nothing behind in the output folder.
    VobSet& source = Source(entry);
    const auto out = CreateOutput(entry);
    const std::uint64_t bytes = entry.CopySectors() * kSectorSize;
    if (bytes >= kReserveFrom)
        out->Reserve(bytes);
    const EntryCopier::Result result = m_copier.Copy(entry, source, *out);
    // The flag is read once more after the copy: a stop seen here still
    // leaves the final name as it was.
    if (result.stopped || !KeepGoing())
        return false;
    out->Commit();
    Report(entry, result);
    return true;
}

void Ripper::Report(const CellEntry& entry, const EntryCopier::Result& result) {
    const std::uint64_t zeros = result.unreadable + result.missing;
    if (zeros == 0)
        return;
    m_job.m_run.m_zeroFilled.push_back(
        {entry.Name(), zeros, result.unreadable, result.missing, result.badRanges});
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
    job.m_run.m_warnings.clear();
    job.m_run.m_bKeepGoing = 1;
    job.m_run.StartWorker([&job] { RipThreadProc(job); });
}
