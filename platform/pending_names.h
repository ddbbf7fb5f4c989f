#pragma once
// The hidden temporaries' names that a signal or console handler may have
// to delete: a fixed table of slots, so the handler reads it without a lock
// or an allocation. Char is the system's letter (char here, wchar_t on
// Windows), so the handler needs no conversion either.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <string>

template <typename Char> class PendingNames {
public:
    static constexpr std::size_t kSlots = 16;

    // The slot that holds path, or -1 when it is too long or none is free
    // (the temporary is then only left to the next run's sweep).
    int Add(const std::basic_string<Char>& path) {
        if (path.size() >= kPathMax)
            return -1;
        for (std::size_t i = 0; i < kSlots; ++i) {
            int expected = kFree;
            if (m_slots[i].state.compare_exchange_strong(expected, kWriting)) {
                std::copy_n(path.c_str(), path.size() + 1, m_slots[i].path.data());
                m_slots[i].state.store(kReady);
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void Remove(int slot) {
        if (slot >= 0)
            m_slots[static_cast<std::size_t>(slot)].state.store(kFree);
    }

    // Calls remove(path) for each name held; safe in a signal handler when
    // remove is.
    template <typename Remove> void RemoveAll(Remove remove) noexcept {
        for (auto& s : m_slots)
            if (s.state.load() == kReady)
                remove(s.path.data());
    }

private:
    static constexpr std::size_t kPathMax = 4096;
    static constexpr int kFree = 0, kWriting = 1, kReady = 2;
    struct Slot {
        std::atomic<int> state{kFree};
        std::array<Char, kPathMax> path{};
    };
    std::array<Slot, kSlots> m_slots;
};
