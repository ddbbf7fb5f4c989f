#pragma once
// What one progress message of the rip worker says, decoded once for every
// receiver (the rip dialog, velmora-rip, the benchmark).

#include <cstdint>

struct RipProgress {
    enum class Kind {
        EntryStarted,  // value: queue position, from 0
        EntrySize,     // value: end - start of the entry's first range
        Tick,          // 511 sectors of a copy loop written
        ZeroFilled,    // value: sectors of the current entry written as zeros
        BadBlocks,     // value: unreadable blocks of the current entry found so far
        Drive,         // value: what the drive is doing (ReadSteering::Doing)
        EntryFinished, // the entry's file is whole under its final name
        AllFinished,   // final
        Stopped,       // final
        Failed,        // final; the run's m_strFailure says why
        Unknown,
    };

    Kind kind = Kind::Unknown;
    std::uint32_t value = 0;

    bool IsFinal() const {
        return kind == Kind::AllFinished || kind == Kind::Stopped || kind == Kind::Failed;
    }
};

RipProgress DecodeRipProgress(std::uint32_t wParam, std::uint32_t lParam);

// What a rip_msg::kDrive message's lParam says, in a status line's words.
const char* DriveDoingText(std::uint32_t value);
