#include "support/job_reset.h"

#include "catalogue/rip_job.h"
#include "platform/file_layer.h"

void ResetRipJob() {
    CRipJob& job = TheRipJob();
    job.m_bKeepGoing = 0;
    job.JoinWorker();
    job.ClearList(job.m_queue);
    job.ClearList(job.m_catalogue);
    job.m_strSourceRoot.clear();
    job.m_strDestDir.clear();
    job.m_strTitleSet.clear();
    job.m_strFailure.clear();
    job.m_zeroFilled.clear();
    job.m_hNotifyWnd = nullptr;
    job.m_files = &FileLayer::System();
}
