#include "rip/rip_worker.h"

#include "catalogue/rip_job.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/path_resolver.h"
#include "rip/rip_messages.h"
#include "rip/rip_notify_target.h"
#include "rip/vob_set.h"

#include <cerrno>
#include <vector>

namespace {

using namespace rip_msg;

// One rip's working state: the job, the single copy buffer and the count of
// zero-filled sectors of the entry being copied.
class Ripper {
public:
    explicit Ripper(CRipJob& job) : m_job(job), m_buffer(VobSet::kMaxBlock * VobSet::kSectorSize) {}

    void Run();

private:
    bool KeepGoing() const { return m_job.m_bKeepGoing.load(std::memory_order_relaxed) != 0; }
    void Post(std::uint32_t w, std::uint32_t l) {
        if (m_job.m_hNotifyWnd)
            m_job.m_hNotifyWnd->post(w, l);
    }
    // Copies the entry into its output file; false when a stop cut it short.
    bool CopyEntry(const CellEntry& entry);
    // One copy loop: the sectors of one range, last sector included.
    bool CopyRange(VobSet& source, OutputFile& out, std::uint64_t start, std::uint64_t count);
    void ReportZeros(const CellEntry& entry);

    CRipJob& m_job;
    std::vector<std::byte> m_buffer;
    std::uint64_t m_zeros = 0;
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
        m_zeros = 0;
        try {
            CopyEntry(entry);
        } catch (const FileError& e) {
            ReportZeros(entry);
            m_job.m_strFailure = e.what();
            Post(kEvent, kFailed);
            return;
        }
        ReportZeros(entry);
        if (KeepGoing()) {
            Post(kEvent, kEntryFinished);
            entry.m_bDone = 1;
            ++done;
            ++it;
        }
    }
    Post(kEvent, KeepGoing() ? kAllFinished : kStopped);
}

bool Ripper::CopyEntry(const CellEntry& entry) {
    // The source is opened before the output is created, so a missing disc
    // leaves no empty output behind.
    VobSet source(*m_job.m_files, m_job.m_strSourceRoot, entry.m_strTitleSet);
    std::unique_ptr<OutputFile> out;
    try {
        out = m_job.m_files->Create(OutputPath(m_job.m_strDestDir, entry));
    } catch (const FileError& e) {
        // A missing folder is what the user has to fix, so name the folder.
        if (e.error() == ENOENT && !m_job.m_strDestDir.empty())
            throw FileError(m_job.m_strDestDir, ENOENT);
        throw;
    }
    bool first = true;
    for (const SectorRange& r : entry.Ranges()) {
        if (!first && !KeepGoing())
            break;
        first = false;
        const std::uint64_t n = r.last >= r.start ? std::uint64_t{r.last} - r.start + 1 : 0;
        if (!CopyRange(source, *out, r.start, n))
            break;
    }
    out->Close();
    return KeepGoing();
}

bool Ripper::CopyRange(VobSet& source, OutputFile& out, std::uint64_t start, std::uint64_t count) {
    // The loop counts down the remaining sectors r and owes a tick for each
    // sector written that leaves r a multiple of 511. Sectors move in blocks
    // of up to 1 MiB (smaller or split writes cost a tenth of the speed);
    // the flag is tested for each sector of a block before it is written, and
    // the ticks owed for the written sectors follow the block.
    std::uint64_t i = 0;
    while (i < count) {
        const auto block =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - i, VobSet::kMaxBlock));
        source.Read(start + i, block, m_buffer);
        std::size_t allowed = 0;
        while (allowed < block && KeepGoing())
            ++allowed;
        for (std::size_t s = 0; s < allowed; ++s)
            if (source.Zeroed().test(s))
                ++m_zeros;
        out.Write(std::span<const std::byte>(m_buffer).first(allowed * VobSet::kSectorSize));
        const std::uint64_t ticks =
            (count - i) / kTickSectors - (count - i - allowed) / kTickSectors;
        i += allowed;
        for (std::uint64_t t = 0; t < ticks; ++t)
            Post(kEvent, kTick);
        if (allowed < block)
            return false;
    }
    return true;
}

void Ripper::ReportZeros(const CellEntry& entry) {
    if (m_zeros == 0)
        return;
    m_job.m_zeroFilled.push_back({entry.Name(), m_zeros});
    Post(kZeroFilled, static_cast<std::uint32_t>(std::min<std::uint64_t>(m_zeros, UINT32_MAX)));
    m_zeros = 0;
}

} // namespace

std::string OutputPath(const std::string& destDir, const CellEntry& entry) {
    return path_resolver::Join(destDir, entry.Name() + ".vob");
}

void RipThreadProc(CRipJob& job) {
    Ripper(job).Run();
}

void CRipJob::StartRip() {
    JoinWorker();
    m_strFailure.clear();
    m_zeroFilled.clear();
    m_bKeepGoing = 1;
    m_worker = std::thread([this] { RipThreadProc(*this); });
}
