#include "support/recording_target.h"

#include "rip/rip_job.h"
#include "rip/rip_worker.h"

void RecordingTarget::post(std::uint32_t wParam, std::uint32_t lParam) {
    std::lock_guard lock(m_mutex);
    m_messages.emplace_back(wParam, lParam);
    if (m_stopAfter && m_messages.size() == m_stopAfter)
        m_job.m_run.m_bKeepGoing = 0;
}

std::vector<Message> RecordingTarget::Messages() {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<Message> RecordingTarget::RunToEnd() {
    m_job.m_run.m_hNotifyWnd = this;
    StartRip(m_job);
    m_job.m_run.JoinWorker();
    m_job.m_run.m_hNotifyWnd = nullptr;
    return Messages();
}
