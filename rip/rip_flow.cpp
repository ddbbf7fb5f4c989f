#include "rip/rip_flow.h"

#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/output_folder.h"
#include "platform/path_resolver.h"
#include "rip/disc_access.h"
#include "rip/report_file.h"
#include "rip/rip_job.h"
#include "rip/rip_worker.h"

#include <atomic>

namespace {

// What a signal's handler reaches: whether a flow takes signals now, the
// run it stops (the job's, which outlives the flow, so a handler that read
// it just before the flow ended still lowers a flag that exists), and
// whether a stop came before the worker started.
std::atomic<bool> g_catching{false};
std::atomic<RipRun*> g_run{nullptr};
std::atomic<bool> g_stopAsked{false};

void StopCatching() {
    g_catching = false;
    g_run = nullptr;
    g_stopAsked = false;
}

} // namespace

RipFlow::RipFlow(CRipJob& job) : m_job(job) {}

RipFlow::~RipFlow() {
    if (m_catching)
        StopCatching();
    if (!UnderWay())
        return;
    m_job.m_run.m_bKeepGoing = 0;
    m_job.m_run.JoinWorker();
    m_job.m_run.m_hNotifyWnd = nullptr;
}

bool RipFlow::Prepare(const std::string& destDir) {
    m_destDir = path_resolver::WithTrailingSlash(destDir);
    // Read afresh for each rip: the disc may have been changed since the last.
    m_disc = std::make_shared<DiscAccess>(*m_job.m_files, m_job.m_strSourceRoot);
    // The folder is named as given in what goes wrong.
    const bool made = output_folder::Make(destDir);
    output_folder::CheckWritable(*m_job.m_files, destDir);
    return made;
}

std::vector<output_check::Existing> RipFlow::Judge(const std::set<std::string>& known) {
    return output_check::InFolder(m_job, *m_disc, m_destDir, known);
}

void RipFlow::Skip(const std::set<std::string>& paths) {
    m_skipped.clear();
    auto& queue = m_job.m_queue;
    for (auto it = queue.begin(); it != queue.end();) {
        if (paths.count(OutputPath(m_destDir, **it))) {
            m_skipped.push_back((*it)->FileName());
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

RipFlow::Room RipFlow::CheckRoom() const {
    return {output_check::BytesNeeded(m_job), output_check::BytesFree(m_destDir, *m_job.m_files)};
}

void RipFlow::Start(RipNotifyTarget& target, const Settings& settings) {
    RipRun& run = m_job.m_run;
    m_report.reset();
    m_overall = std::make_unique<RipOverall>(RipOverall::EntrySectors(m_job.m_queue), m_destDir);
    m_start = std::chrono::steady_clock::now();
    m_overall->Start(0);
    m_job.m_strDestDir = m_destDir;
    run.m_bSingleSectors = settings.singleSectors;
    run.m_nRetries = settings.retries;
    run.m_hNotifyWnd = &target;
    run.m_disc = m_disc;
    m_underWay = true;
    CatchSignals();
    g_run = &run;
    StartRip(m_job);
    // A stop that came before the worker was told to go is kept.
    if (g_stopAsked)
        run.m_bKeepGoing = 0;
}

void RipFlow::CatchSignals() {
    m_catching = true;
    g_catching = true;
}

void RipFlow::Stop() {
    m_job.m_run.m_bKeepGoing = 0;
}

bool RipFlow::StopOnSignal() {
    if (!g_catching)
        return false;
    g_stopAsked = true;
    if (RipRun* run = g_run.load())
        run->m_bKeepGoing = 0;
    return true;
}

bool RipFlow::UnderWay() const {
    return m_underWay;
}

bool RipFlow::Stopping() const {
    return UnderWay() && m_job.m_run.m_bKeepGoing == 0;
}

RipProgress RipFlow::Apply(std::uint32_t wParam, std::uint32_t lParam) {
    const RipProgress message = DecodeRipProgress(wParam, lParam);
    if (m_overall)
        m_overall->Apply(message);
    return message;
}

double RipFlow::Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

RipFlow::Outcome RipFlow::Finish(RipProgress::Kind end) {
    RipRun& run = m_job.m_run;
    if (m_catching)
        StopCatching();
    m_catching = false;
    run.m_bKeepGoing = 0;
    // The worker posts nothing after its final message: this returns at once.
    run.JoinWorker();
    run.m_hNotifyWnd = nullptr;
    run.m_disc.reset();
    m_disc.reset();
    m_underWay = false;

    Outcome outcome;
    if (!m_overall)
        return outcome; // never started: nothing to tell
    for (const auto& entry : m_job.m_queue)
        if (entry->m_bDone)
            outcome.copied.push_back(entry->FileName());
    m_report = std::make_unique<RipReport>(end, *m_overall, run);
    const std::string path = path_resolver::Join(m_destDir, ReportFile::kName);
    const bool problems = m_report->Worrying() || end == RipProgress::Kind::Failed;
    try {
        if (!problems && m_job.m_files->At(path) != FileLayer::Entry::Regular)
            return outcome;
        ReportFile(*m_report, outcome.copied, m_skipped,
                   m_job.m_strSourceRoot + " " + m_job.m_strTitleSet)
            .Write(*m_job.m_files, m_destDir);
        outcome.reportPath = path;
    } catch (const FileError& error) {
        outcome.reportError = error.what();
    }
    return outcome;
}
