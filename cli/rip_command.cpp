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
#include "rip/rip_flow.h"
#include "rip/rip_job.h"
#include "rip/rip_messages.h"
#include "rip/rip_overall.h"
#include "rip/rip_progress.h"
#include "rip/rip_report.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <set>

namespace {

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
            // A cell that is not there is a wrong argument, as a title is.
            err << "velmora-rip: " << job.m_strTitleSet << " has no cell " << vob << ":"
                << unsigned{cell} << "; 'velmora-rip list' shows its cells\n";
            return exit_code::kUsage;
        }
        job.m_queue.push_back(entry->CopyForQueue());
    }
    if (job.m_queue.empty()) {
        err << "velmora-rip: " << job.m_strTitleSet << " has no cells to copy\n";
        return exit_code::kFailure;
    }
    return std::nullopt;
}

// --no-clobber: the files at the queue's names that are not this disc's
// copies to resume are kept, their cells skipped with a line each.
void SkipKept(RipFlow& flow, std::ostream& err) {
    std::set<std::string> kept;
    for (const output_check::Existing& e : flow.Judge({})) {
        if (e.standing == output_check::Standing::Resumable)
            continue;
        kept.insert(e.path);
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
    if (!kept.empty())
        flow.Skip(kept);
}

// Runs the worker over the queue and follows its messages, drawing the bar
// on a terminal, until the final one; returns that.
RipProgress FollowWorker(CRipJob& job, RipFlow& flow, MessageQueue& messages,
                         const RipRequest& request, std::ostream& err) {
    std::vector<std::string> names;
    for (const auto& entry : job.m_queue)
        names.push_back(entry->Name());
    flow.Start(messages, {request.singleSectors, request.retries});
    RipProgress message;
    while (!message.IsFinal()) {
        const auto [w, l] = messages.Take();
        message = flow.Apply(w, l);
        // The drive's state changes are few: each has a line of its own.
        if (w == rip_msg::kDrive && l != 0)
            err << (request.progress ? "\n" : "") << "velmora-rip: " << DriveDoingText(l) << "\n";
        const RipOverall& overall = flow.Overall();
        if (request.progress && !message.IsFinal())
            DrawBar(err, overall.Current() + 1, names.size(), names[overall.Current()],
                    overall.SectorsDone(), overall.Sectors(), overall.BadBlocks());
    }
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

// What stands before the copy: the folder made and writable, the files kept
// under --no-clobber, the room. An exit status when the rip cannot start.
std::optional<int> Prepare(CRipJob& job, RipFlow& flow, const RipRequest& request,
                           std::ostream& err) {
    // A wrong cell is told before anything is made.
    if (const auto status = QueueRequested(job, request, err))
        return status;
    try {
        if (flow.Prepare(request.destDir))
            err << "velmora-rip: made the output folder " << path_text::Shown(request.destDir)
                << "\n";
    } catch (const FileError& error) {
        err << "velmora-rip: " << output_folder::Describe(error) << "\n";
        return exit_code::kFailure;
    }
    if (request.noClobber) {
        SkipKept(flow, err);
        // Skipping what is there is no failure, also when nothing is left.
        if (job.m_queue.empty())
            return exit_code::kOk;
    }
    if (const RipFlow::Room room = flow.CheckRoom(); room.Short() && !request.anyRoom) {
        err << "velmora-rip: the copies need " << RipOverall::Megabytes(room.needed / 2048)
            << ", but " << path_text::Shown(request.destDir) << " has only "
            << RipOverall::Megabytes(*room.free / 2048)
            << " free; nothing was copied (--any-room starts all the same)\n";
        return exit_code::kFailure;
    }
    return std::nullopt;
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
    // The worker posts here until Finish (or the flow's end) joins it: the
    // queue is made first, so it is gone last.
    MessageQueue messages;
    RipFlow flow(job);
    // A signal while the folder is readied stops the rip before its first read.
    flow.CatchSignals();
    if (const auto status = Prepare(job, flow, request, err))
        return *status;
    // Cells past the end of an image cut short are said before they are
    // copied, and what that means.
    if (const std::string cut = vob_shortfall::Note(*job.m_files, job.m_strSourceRoot, job.m_queue);
        !cut.empty())
        err << "velmora-rip: " << cut << "\n";
    const RipProgress final = FollowWorker(job, flow, messages, request, err);
    const RipFlow::Outcome outcome = flow.Finish(final.kind);
    // A person at a terminal sees what the bar came to, in one line.
    if (request.progress && final.kind == RipProgress::Kind::AllFinished)
        err << "velmora-rip: copied " << flow.Overall().Line(0) << " in "
            << Took(static_cast<std::uint64_t>(flow.Elapsed())) << "\n";
    for (const std::string& line : flow.Report().Lines(request.verbose))
        err << "velmora-rip: " << line << "\n";
    const int status = ExitStatus(job, flow.Overall(), final, err);
    if (!outcome.reportPath.empty())
        err << "velmora-rip: the report of this rip is in " << outcome.reportPath << "\n";
    else if (!outcome.reportError.empty())
        err << "velmora-rip: no report written: " << outcome.reportError << "\n";
    return status;
}
