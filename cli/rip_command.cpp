#include "cli/rip_command.h"

#include "catalogue/vob_shortfall.h"
#include "cli/exit_status.h"
#include "cli/message_queue.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/output_folder.h"
#include "platform/path_resolver.h"
#include "platform/path_text.h"
#include "platform/signal_ending.h"
#include "rip/output_check.h"
#include "rip/report_file.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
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

bool InterruptRip() {
    g_interrupted = 1;
    if (CRipJob* job = g_running.load())
        job->m_run.m_bKeepGoing = 0;
    return true;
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
    std::vector<std::string> kept;
    for (const output_check::Existing& e : output_check::InFolder(job, request.destDir, {})) {
        if (e.standing == output_check::Standing::Resumable)
            continue;
        kept.push_back(e.name);
        err << "velmora-rip: " << e.path;
        switch (e.standing) {
        case output_check::Standing::Whole:
            err << " is already a whole copy of this disc's cell; skipped (--no-clobber)\n";
            break;
        case output_check::Standing::NotProved:
            err << (e.cellSize ? " is a file of this cell's size, not proved whole"
                               : " is a file at this cell's name, not proved whole")
                << "; skipped (--no-clobber)\n";
            break;
        default:
            err << " is not this disc's copy of the cell, whole or to resume; not replaced "
                   "(--no-clobber)\n";
            break;
        }
    }
    if (kept.empty())
        return std::nullopt;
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
    job.m_run.m_nRetries = request.retries;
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
        // The drive's state changes are few: each has a line of its own.
        if (w == rip_msg::kDrive && l != 0)
            err << (request.progress ? "\n" : "") << "velmora-rip: " << DriveDoingText(l) << "\n";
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
        // A stop by SIGTERM or SIGHUP ends with that signal's status, as
        // ending at once would have, and says which it was.
        const int signal = signal_ending::StopSignal();
        const int status = signal ? 128 + signal : exit_code::kInterrupted;
        err << "velmora-rip: ";
        if (status == exit_code::kInterrupted)
            err << "interrupted";
        else
            for (const exit_status::Meaning& m : exit_status::kTable)
                if (m.code == status)
                    err << m.words << " (" << m.more << "), stopped";
        err << " after " << overall.CellsDone() << " of " << overall.Cells() << " cells\n";
        return status;
    }
    if (!job.m_run.m_mismatched.empty())
        return exit_code::kMismatch;
    return job.m_run.m_zeroFilled.empty() ? exit_code::kOk : exit_code::kZeroFilled;
}

// A folder -o names that is not there is made; one that cannot be written
// in is named as the output folder before any copy is tried.
bool ReadyOutputFolder(CRipJob& job, const std::string& dir, std::ostream& err) {
    try {
        if (output_folder::Make(dir))
            err << "velmora-rip: made the output folder " << path_text::Shown(dir) << "\n";
        output_folder::CheckWritable(*job.m_files, dir);
        return true;
    } catch (const FileError& error) {
        err << "velmora-rip: " << output_folder::Describe(error) << "\n";
        return false;
    }
}

// A rip with problems leaves its report in the folder; a later rip there
// replaces it, so no report outlives the copies it speaks of.
void LeaveReport(CRipJob& job, const RipReport& report, const std::string& destDir,
                 std::ostream& err) {
    const std::string path = path_resolver::Join(destDir, ReportFile::kName);
    const bool problems = report.Worrying() || report.End() == RipProgress::Kind::Failed;
    try {
        if (!problems && job.m_files->At(path) != FileLayer::Entry::Regular)
            return;
        std::vector<std::string> copied;
        for (const auto& entry : job.m_queue)
            if (entry->m_bDone)
                copied.push_back(entry->FileName());
        ReportFile(report, std::move(copied), job.m_strSourceRoot + " " + job.m_strTitleSet)
            .Write(*job.m_files, destDir);
        err << "velmora-rip: the report of this rip is in " << path << "\n";
    } catch (const FileError& error) {
        err << "velmora-rip: no report written: " << error.what() << "\n";
    }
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
    if (!ReadyOutputFolder(job, request.destDir, err))
        return exit_code::kFailure;
    if (const auto status = QueueRequested(job, request, err))
        return *status;
    // Cells past the end of an image cut short are said before they are
    // copied, and what that means.
    if (const std::string cut = vob_shortfall::Note(*job.m_files, job.m_strSourceRoot, job.m_queue);
        !cut.empty())
        err << "velmora-rip: " << cut << "\n";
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
    const RipReport report(final.kind, overall, job.m_run);
    for (const std::string& line : report.Lines(request.verbose))
        err << "velmora-rip: " << line << "\n";
    const int status = ExitStatus(job, overall, final, err);
    LeaveReport(job, report, request.destDir, err);
    return status;
}
