#include "rip/rip_run.h"

RipRun::~RipRun() {
    m_bKeepGoing = 0;
    JoinWorker();
}

void RipRun::StartWorker(std::function<void()> body) {
    JoinWorker();
    m_bUnderWay = true;
    m_worker = std::thread(std::move(body));
}

void RipRun::JoinWorker() {
    if (m_worker.joinable())
        m_worker.join();
    m_bUnderWay = false;
}
