#pragma once
// Hands the rip worker's messages to the command's main thread.

#include "rip/rip_notify_target.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

class MessageQueue final : public RipNotifyTarget {
public:
    void post(std::uint32_t wParam, std::uint32_t lParam) override;
    // Waits for the next message.
    std::pair<std::uint32_t, std::uint32_t> Take();

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::pair<std::uint32_t, std::uint32_t>> m_messages;
};
