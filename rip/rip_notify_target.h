#pragma once
// Where the rip worker's progress messages go. post() is called on the
// worker thread; it must be thread-safe and must not block.

#include <cstdint>

class RipNotifyTarget {
public:
    virtual ~RipNotifyTarget() = default;
    virtual void post(std::uint32_t wParam, std::uint32_t lParam) = 0;
};
