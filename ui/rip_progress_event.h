#pragma once
// A rip worker's progress message on its way to the rip dialog: posted on
// the worker thread, delivered on the GUI thread in the order of posting.

#include "rip/rip_messages.h"

#include <QEvent>
#include <cstdint>

class RipProgressEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(WM_RIP_PROGRESS);

    RipProgressEvent(std::uint32_t wParam, std::uint32_t lParam)
        : QEvent(kType), m_wParam(wParam), m_lParam(lParam) {}

    std::uint32_t m_wParam;
    std::uint32_t m_lParam;
};
