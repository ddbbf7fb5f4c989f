#include "cli/rip_command.h"

#include "cli/message_queue.h"
#include "platform/path_resolver.h"
#include "rip/output_check.h"
#include "rip/rip_job.h"
#include "rip/rip_overall.h"
#include "rip/rip_progress.h"
#include "rip/rip_report.h"
#include "rip/rip_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>

namespace {

std::atomic<CRipJob*> g_running{nullptr};
std::atomic<int> g_interrupted{0};

void DrawBar(std::ostream& err, std::size_t entry, std::size_t entries, const std::string& name,
             std::uint64_t done, std::uint64_t total, std::uint64_t badBlocks) {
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
    err << line;
    if (badBlocks > 0)
        err << " " << badBlocks << " bad blocks ";
    err << std::flush;
}

} // namespace

void InterruptRip() {
    g_interrupted = 1;
    if (CRipJob* job = g_running.load())
        job->m_run.m_bKeepGoing = 0;
}

namespace {

// Fills the queue with the requested entries (every one when none is named).
// Returns an exit status when there is nothing to copy, else nothing.
std::optional<int> QueueRequested(CRipJob& job, const RipRequest& request, std::ostream& err) {
    job.ClearList(job.m_queue);
    if (request.pairs.empty()) {
        for (const auto& entry : job.m_catalogue)
            job.m_queue.push_back(entry->CopyForQueue());
    }
    for (const auto& [vob, cell] : request.pairs) {
        const CellEntry* entry = job.FindCatalogueEntry(vob, cell);
        if (!entry) {
            err << "velmora-rip: " << job.m_strTitleSet << " has no cell " << vob << ":"
                << unsigned{cell} << "\n";
            return exit_code::kFailure;
        }
        job.m_queue.push_back(entry->CopyForQueue());
    }
    if (job.m_queue.empty()) {
        err << "velmora-rip: " << job.m_strTitleSet << " has no cells to copy\n";
        return exit_code::kFailure;
    }
    if (!request.noClobber)
        return std::nullopt;
    const std::vector<std::string> kept = output_check::ToReplace(job, request.destDir, {});
    if (kept.empty())
        return std::nullopt;
    for (const std::string& name : kept)
        err << "velmora-rip: " << path_resolver::Join(request.destDir, name)
            << " exists and is no copy of this disc to resume; not replaced (--no-clobber)\n";
    job.m_queue.remove_if([&](const std::unique_ptr<CellEntry>& entry) {
        return std::find(kept.begin(), kept.end(), entry->Name() + ".vob") != kept.end();
    });
    // Skipping what is there is no failure, also when nothing is left.
    return job.m_queue.empty() ? std::optional<int>(exit_code::kOk) : std::nullopt;
}

// Runs the worker over the queue and follows its messages, counting them
// into overall and drawing the bar on a terminal, until the final one;
// returns that.
RipProgress FollowWorker(CRipJob& job, const RipRequest& request, RipOverall& overall,
                         std::ostream& err) {
    std::vector<std::string> names;
    for (const auto& entry : job.m_queue)
        names.push_back(entry->Name());

    MessageQueue messages;
    job.m_strDestDir = request.destDir;
    job.m_run.m_bSingleSectors = request.singleSectors;
    job.m_run.m_hNotifyWnd = &messages;
    g_running = &job;
    StartRip(job);
    if (g_interrupted)
        job.m_run.m_bKeepGoing = 0;

    RipProgress message;
    while (!message.IsFinal()) {
        const auto [w, l] = messages.Take();
        message = DecodeRipProgress(w, l);
        overall.Apply(message);
        if (request.progress && !message.IsFinal())
            DrawBar(err, overall.Current() + 1, names.size(), names[overall.Current()],
                    overall.SectorsDone(), overall.Sectors(), overall.BadBlocks());
    }
    g_running = nullptr;
    job.m_run.m_bKeepGoing = 0;
    job.m_run.JoinWorker();
    job.m_run.m_hNotifyWnd = nullptr;
    if (request.progress)
        err << "\n";
    return message;
}

int ExitStatus(const CRipJob& job, const RipOverall& overall, const RipProgress& final,
               std::ostream& err) {
    using Kind = RipProgress::Kind;
    if (final.kind == Kind::Failed) {
        err << "velmora-rip: " << job.m_run.m_strFailure << "\n";
        return exit_code::kFailure;
    }
    if (final.kind == Kind::Stopped) {
        err << "velmora-rip: interrupted after " << overall.CellsDone() << " of " << overall.Cells()
            << " cells\n";
        return exit_code::kInterrupted;
    }
    if (!job.m_run.m_mismatched.empty())
        return exit_code::kMismatch;
    return job.m_run.m_zeroFilled.empty() ? exit_code::kOk : exit_code::kZeroFilled;
}

// "4 s", "2 min 05 s", "1 h 02 min".
std::string Took(std::uint64_t seconds) {
    char text[40];
    if (seconds < 60)
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%llu min %02llu s",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%llu h %02llu min",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60));
    return text;
}

} // namespace

int RunRip(CRipJob& job, const RipRequest& request, std::ostream& err) {
    if (const auto status = QueueRequested(job, request, err))
        return *status;
    RipOverall overall(RipOverall::EntrySectors(job.m_queue), request.destDir);
    const auto start = std::chrono::steady_clock::now();
    const RipProgress final = FollowWorker(job, request, overall, err);
    // A person at a terminal sees what the bar came to, in one line.
    if (request.progress && final.kind == RipProgress::Kind::AllFinished) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        err << "velmora-rip: copied " << overall.Line(0) << " in "
            << Took(static_cast<std::uint64_t>(seconds)) << "\n";
    }
    for (const std::string& line : RipReport(final.kind, overall, job.m_run).Lines(request.verbose))
        err << "velmora-rip: " << line << "\n";
    return ExitStatus(job, overall, final, err);
}
