#pragma once
// The progress message the rip worker posts to its notification target,
// WM_RIP_PROGRESS, and its kinds as (wParam, lParam).
//
// For one rip: nothing at all when the queue is empty; otherwise for each
// entry in queue order: entry started (1, i), entry size (2, n), any number
// of ticks (0, 0) and bad-block counts (4, b), [zero-filled (3, z)], entry finished (0, 1); then
// exactly one final message: all finished (0, 2), stopped (0, 3) or failed (0, 4). Nothing is
// posted after the final message, and the worker touches nothing of the job after posting it.

#include <cstdint>

inline constexpr std::uint32_t WM_RIP_PROGRESS = 1034; // WM_USER + 10

namespace rip_msg {

// wParam values.
inline constexpr std::uint32_t kEvent = 0;        // lParam says which
inline constexpr std::uint32_t kEntryStarted = 1; // lParam: queue position i, from 0
inline constexpr std::uint32_t kEntrySize = 2;    // lParam: end - start of the first range
// Added kind: lParam sectors of the current entry could not be read (after
// the rescue pass) or are not on the disc (past the end of the last VOB
// part), and were written as zeros. Posted right before that entry's entry
// finished; an entry that does not finish leaves no file and no report. The
// run's m_zeroFilled lists each such entry by name with its counts.
inline constexpr std::uint32_t kZeroFilled = 3;
// Added kind: while the current entry's damaged areas are read again,
// lParam error-correction blocks of it have been found unreadable so far.
// Any number, between entry size and entry finished.
inline constexpr std::uint32_t kBadBlocks = 4;

// Added kind: what the drive is doing, when it is read through pass-through:
// lParam 0 reading, 1 waiting for it, 2 the disc is out (insert it again),
// 3 reading slowly (its own retries back, for the last pass). Any number,
// between entry size and entry finished.
inline constexpr std::uint32_t kDrive = 5;

// lParam values for wParam == kEvent.
inline constexpr std::uint32_t kTick = 0; // once per 511 sectors of a copy loop
inline constexpr std::uint32_t kEntryFinished = 1;
inline constexpr std::uint32_t kAllFinished = 2; // final
inline constexpr std::uint32_t kStopped = 3;     // final
// Added final kind: the rip could not go on (the output could not be created
// or written, the title set's first part could not be opened, the disc is
// gone or refuses reads). The run's m_strFailure holds the file and the
// system's reason. Entries not finished stay queued and unmarked, and their
// final names keep what they held.
inline constexpr std::uint32_t kFailed = 4;

// Sectors per tick of a copy loop.
inline constexpr std::uint32_t kTickSectors = 511;

} // namespace rip_msg
