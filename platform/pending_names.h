#pragma once
// The hidden temporaries' names that a signal or console handler may have
// to delete: a fixed table of slots, so the handler reads it without a lock
// or an allocation. Char is the system's letter (char here, wchar_t on
// Windows), so the handler needs no conversion either.
//
// The handler runs while the other threads go on, so a name is made in
// three steps: Add (registered, nothing on disk), Making (the file is being
// created), Made. The handler first marks the process as ending: a name
// only registered is then never made (Making returns false and the thread
// must not create it), and one being made is waited for, then deleted.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>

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

    // Before the file at slot's name is created: false when the process is
    // ending, and the file must not be made.
    bool Making(int slot) {
        if (slot < 0)
            return !m_ending.load();
        auto& state = m_slots[static_cast<std::size_t>(slot)].state;
        int expected = kReady;
        if (!state.compare_exchange_strong(expected, kMaking))
            return false;
        if (m_ending.load()) {
            // The handler has not waited for this slot yet, or will not.
            state.store(kEnding);
            return false;
        }
        return true;
    }

    // Once the creation has ended, made or not.
    void Made(int slot) {
        if (slot >= 0)
            m_slots[static_cast<std::size_t>(slot)].state.store(kMade);
    }

    void Remove(int slot) {
        if (slot >= 0)
            m_slots[static_cast<std::size_t>(slot)].state.store(kFree);
    }

    // Marks the process as ending and calls remove(path) for each name that
    // may exist, waiting (nap, a bounded number of times) for a file being
    // made; safe in a signal handler when remove and nap are.
    template <typename Remove, typename Nap> void RemoveAll(Remove remove, Nap nap) noexcept {
        m_ending.store(true);
        for (auto& s : m_slots)
            for (int naps = 0;; ++naps) {
                int state = s.state.load();
                if (state == kReady && s.state.compare_exchange_strong(state, kEnding))
                    break;
                if (state == kMade) {
                    remove(s.path.data());
                    break;
                }
                // Writing or making on another thread: it ends in moments.
                // On this one (the handler interrupted it) it never will.
                if ((state == kWriting || state == kMaking) && naps < kNaps) {
                    nap();
                    continue;
                }
                if (state != kReady)
                    break;
            }
    }

    // For a thread that was refused a name: the process ends in moments.
    [[noreturn]] static void AwaitTheEnd() {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

private:
    static constexpr std::size_t kPathMax = 4096;
    static constexpr int kNaps = 1000; // of a millisecond each
    static constexpr int kFree = 0, kWriting = 1, kReady = 2, kMaking = 3, kMade = 4, kEnding = 5;
    struct Slot {
        std::atomic<int> state{kFree};
        std::array<Char, kPathMax> path{};
    };
    std::array<Slot, kSlots> m_slots;
    std::atomic<bool> m_ending{false};
};
