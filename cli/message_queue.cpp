#include "cli/message_queue.h"

void MessageQueue::post(std::uint32_t wParam, std::uint32_t lParam) {
    {
        std::lock_guard lock(m_mutex);
        m_messages.emplace_back(wParam, lParam);
    }
    m_ready.notify_one();
}

std::pair<std::uint32_t, std::uint32_t> MessageQueue::Take() {
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_messages.empty(); });
    auto message = m_messages.front();
    m_messages.pop_front();
    return message;
}
