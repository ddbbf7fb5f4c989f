#pragma once
// One picture area of the main window's skin that acts as a button: its
// rectangle and the two images shown in it, at rest and under the pointer.

#include <QImage>
#include <QPoint>
#include <QRect>

struct SkinButton {
    // The images themselves (QImage values), loaded from the skin bitmaps.
    QImage m_bmpNormal;
    QImage m_bmpHover;
    // Built from left, top, right, bottom with right and bottom outside the
    // area, so contains() is left <= x < right and top <= y < bottom.
    QRect m_rect;
    bool m_bHover = false;

    // Loads both images and sets the rectangle; a missing image stays null.
    void Load(int normalId, int hoverId, int left, int top, int right, int bottom);
    bool Contains(const QPoint& point) const { return m_rect.contains(point); }
};

// A skin bitmap by resource number (":/res/bmp/154"); null when absent. Where
// the screen has two or more device pixels per logical one, the 2x drawing
// (":/res/bmp/154@2x", device pixel ratio 2). Sizes are device pixels; the
// logical size is deviceIndependentSize().
QImage LoadSkinBitmap(int id);
