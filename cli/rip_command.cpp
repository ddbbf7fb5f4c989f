#include "cli/rip_command.h"

#include "catalogue/rip_job.h"
#include "cli/message_queue.h"
#include "rip/rip_messages.h"

#include <atomic>
#include <cstdio>
#include <ostream>

namespace {

std::atomic<CRipJob*> g_running{nullptr};
std::atomic<int> g_interrupted{0};

std::uint64_t RangeSectors(const CellEntry& e) {
    std::uint64_t n = 0;
    for (const SectorRange& r : e.Ranges())
        if (r.last >= r.start)
            n += std::uint64_t{r.last} - r.start + 1;
    return n;
}

void DrawBar(std::ostream& err, std::size_t entry, std::size_t entries, const std::string& name,
             std::uint64_t done, std::uint64_t total) {
    constexpr int kWidth = 30;
    const double f = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    const int filled = static_cast<int>(f * kWidth);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    char line[160];
    std::snprintf(line, sizeof line, "\r[%s] %3d%%  %zu/%zu %s  %lluM/%lluM ", bar.c_str(),
                  static_cast<int>(f * 100), entry, entries, name.c_str(),
                  static_cast<unsigned long long>(done >> 9),
                  static_cast<unsigned long long>(total >> 9));
    err << line << std::flush;
}

} // namespace

void InterruptRip() {
    g_interrupted = 1;
    if (CRipJob* job = g_running.load())
        job->m_bKeepGoing = 0;
}

int RunRip(CRipJob& job, const RipRequest& request, std::ostream& err) {
    job.ClearList(job.m_queue);
    if (request.pairs.empty()) {
        for (const auto& entry : job.m_catalogue)
            job.m_queue.push_back(entry->CopyForQueue());
    } else {
        for (const auto& [vob, cell] : request.pairs) {
            const CellEntry* entry = job.FindCatalogueEntry(vob, cell);
            if (!entry) {
                err << "velmora-rip: " << job.m_strTitleSet << " has no cell " << vob << ":"
                    << unsigned{cell} << "\n";
                return exit_code::kFailure;
            }
            job.m_queue.push_back(entry->CopyForQueue());
        }
    }
    if (job.m_queue.empty()) {
        err << "velmora-rip: " << job.m_strTitleSet << " has no cells to copy\n";
        return exit_code::kOk;
    }

    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const auto& entry : job.m_queue) {
        names.push_back(entry->Name());
        sizes.push_back(RangeSectors(*entry));
        total += sizes.back();
    }

    MessageQueue messages;
    job.m_strDestDir = request.destDir;
    job.m_hNotifyWnd = &messages;
    g_running = &job;
    job.StartRip();
    if (g_interrupted)
        job.m_bKeepGoing = 0;

    std::size_t current = 0;
    std::uint64_t before = 0, inEntry = 0;
    std::uint32_t final = 0;
    while (!final) {
        const auto [w, l] = messages.Take();
        if (w == rip_msg::kEntryStarted) {
            current = l;
            inEntry = 0;
        } else if (w == rip_msg::kEvent && l == rip_msg::kTick) {
            inEntry += rip_msg::kTickSectors;
        } else if (w == rip_msg::kEvent && l == rip_msg::kEntryFinished) {
            before += sizes[current];
            inEntry = 0;
        } else if (w == rip_msg::kEvent && l >= rip_msg::kAllFinished && l <= rip_msg::kFailed) {
            final = l;
        }
        if (request.progress && !final)
            DrawBar(err, current + 1, names.size(), names[current], before + inEntry, total);
    }
    g_running = nullptr;
    job.m_bKeepGoing = 0;
    job.JoinWorker();
    job.m_hNotifyWnd = nullptr;
    if (request.progress)
        err << "\n";

    for (const ZeroFilledEntry& z : job.m_zeroFilled)
        err << "velmora-rip: " << z.name << ".vob: " << z.sectors
            << " unreadable sectors written as zeros\n";
    if (final == rip_msg::kFailed) {
        err << "velmora-rip: " << job.m_strFailure << "\n";
        return exit_code::kFailure;
    }
    if (final == rip_msg::kStopped) {
        std::size_t finished = 0;
        for (const auto& entry : job.m_queue)
            finished += entry->m_bDone ? 1 : 0;
        err << "velmora-rip: interrupted after " << finished << " of " << names.size()
            << " cells\n";
        return exit_code::kInterrupted;
    }
    return job.m_zeroFilled.empty() ? exit_code::kOk : exit_code::kZeroFilled;
}
