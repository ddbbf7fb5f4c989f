/*
 * Converts dialog-unit layouts to pixels from one font's metrics, measured once in the
 * constructor; PlaceControl names a widget by its id, then positions it through Place and
 * ToPixels.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics fm(font);
    // The average width of the 52 letters, rounded, as the dialog manager counts it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The advance over 26 is twice the average width, and adding 1 before halving rounds it: 364
    // pixels gives (14 + 1) / 2 = 7.
    m_baseX = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    m_baseY = fm.height();
}

int DialogUnits::X(int dlu) const {
    return (dlu * m_baseX + 2) / 4;
}

int DialogUnits::Y(int dlu) const {
    return (dlu * m_baseY + 4) / 8;
}

QRect DialogUnits::ToPixels(int x, int y, int w, int h) const {
    return QRect(X(x), Y(y), X(w), Y(h));
}

void DialogUnits::Place(QWidget* widget, int x, int y, int w, int h) const {
    widget->setGeometry(ToPixels(x, y, w, h));
}

void DialogUnits::PlaceControl(QWidget* widget, int id, int x, int y, int w, int h) const {
    if (id)
        widget->setObjectName(QString::number(id));
    Place(widget, x, y, w, h);
}
