#pragma once
// A notification target that records every message the worker posts and can
// clear the job's keep-going flag when a chosen message arrives, which stops
// a rip at an exact point of its message order.

#include "rip/rip_notify_target.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class CRipJob;

using Message = std::pair<std::uint32_t, std::uint32_t>;

class RecordingTarget final : public RipNotifyTarget {
public:
    explicit RecordingTarget(CRipJob& job) : m_job(job) {}

    void post(std::uint32_t wParam, std::uint32_t lParam) override;

    // Clear the flag right after the n-th message (from 1) is recorded.
    void StopAfter(std::size_t n) { m_stopAfter = n; }
    std::vector<Message> Messages();
    // Runs the job's worker to its end and returns what it posted.
    std::vector<Message> RunToEnd();

private:
    CRipJob& m_job;
    std::mutex m_mutex;
    std::vector<Message> m_messages;
    std::size_t m_stopAfter = 0;
};
