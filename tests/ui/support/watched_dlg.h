#pragma once
// The main window with its actions recorded instead of run: what a press,
// a key or a menu dispatched, in order.

#include "ui/tarnel_dlg.h"

#include <QStringList>

class WatchedDlg : public CTarnelDlg {
public:
    using CTarnelDlg::CTarnelDlg;
    QStringList m_calls;
    void OnNew() override { m_calls << QStringLiteral("New"); }
    void OnOpen() override { m_calls << QStringLiteral("Open"); }
    void OnRip() override { m_calls << QStringLiteral("Rip"); }
    void OnHelp() override { m_calls << QStringLiteral("Help"); }
    void OnPlus() override { m_calls << QStringLiteral("Plus"); }
    void OnMinus() override { m_calls << QStringLiteral("Minus"); }
    void OnWeb() override { m_calls << QStringLiteral("Web"); }
};
