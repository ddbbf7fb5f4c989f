/*
 * Maps the worker's (wParam, lParam) pairs onto RipProgress kinds and turns drive-state values
 * into status-line text.
 */
#include "rip/rip_progress.h"

#include "rip/rip_messages.h"

RipProgress DecodeRipProgress(std::uint32_t wParam, std::uint32_t lParam) {
    using K = RipProgress::Kind;
    // Kinds that carry a count keep lParam as their value. Events under kEvent carry none. Any
    // pair that is not recognised comes back as Unknown, keeping its lParam.
    switch (wParam) {
    case rip_msg::kEntryStarted:
        return {K::EntryStarted, lParam};
    case rip_msg::kEntrySize:
        return {K::EntrySize, lParam};
    case rip_msg::kZeroFilled:
        return {K::ZeroFilled, lParam};
    case rip_msg::kBadBlocks:
        return {K::BadBlocks, lParam};
    case rip_msg::kDrive:
        return {K::Drive, lParam};
    case rip_msg::kEvent:
        switch (lParam) {
        case rip_msg::kTick:
            return {K::Tick, 0};
        case rip_msg::kEntryFinished:
            return {K::EntryFinished, 0};
        case rip_msg::kAllFinished:
            return {K::AllFinished, 0};
        case rip_msg::kStopped:
            return {K::Stopped, 0};
        case rip_msg::kFailed:
            return {K::Failed, 0};
        default:
            break;
        }
        break;
    default:
        break;
    }
    return {K::Unknown, lParam};
}

const char* DriveDoingText(std::uint32_t value) {
    switch (value) {
    case 0:
        return "reading";
    case 1:
        return "waiting for the drive";
    case 2:
        return "the disc is out of the drive: insert the disc again";
    case 3:
        return "reading slowly, with the drive's own retries";
    default:
        // An unknown drive state yields an empty string rather than null.
        return "";
    }
}
