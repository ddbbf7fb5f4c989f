#pragma once
// Dialog layouts are given in dialog units: a quarter of the dialog font's
// average character width across, an eighth of its height down. This turns
// them into pixels for the font the dialog really uses.

#include <QFont>
#include <QRect>

class QWidget;

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int dlu) const;
    int Y(int dlu) const;
    QRect ToPixels(int x, int y, int w, int h) const;
    // Moves and sizes a child widget from its layout position.
    void Place(QWidget* widget, int x, int y, int w, int h) const;
    // The same for a control with an id (0 for none), which becomes its
    // objectName so tests find it by number.
    void PlaceControl(QWidget* widget, int id, int x, int y, int w, int h) const;

private:
    int m_baseX;
    int m_baseY;
};
