#include "ui/skin_key_button.h"

#include "ui/skin_button.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// The labels' colour under the pointer.
const QColor kFocusRing(255, 214, 64);

} // namespace

SkinKeyButton::SkinKeyButton(const SkinButton& button, const QString& name, QWidget* parent)
    : QAbstractButton(parent), m_button(button) {
    setGeometry(button.m_rect);
    setText(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SkinKeyButton::paintEvent(QPaintEvent*) {
    // At rest the window's own picture shows through.
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    if (!m_button.m_bmpHover.isNull())
        painter.drawImage(area, m_button.m_bmpHover);
    painter.setPen(QPen(kFocusRing, 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(area.adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
}

void SkinKeyButton::keyPressEvent(QKeyEvent* event) {
    // Enter is the window's, whose pointer rule holds whatever has the
    // focus; Space presses the button and Escape goes on to the window, as
    // on any push button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
