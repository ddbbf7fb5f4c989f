#include "support/layout_checks.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

namespace {

QString NameOf(const QWidget* w) {
    if (const auto* button = qobject_cast<const QPushButton*>(w))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().isEmpty() ? w->objectName() : label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title();
    return w->objectName();
}

// The width a control's text needs, and the width it has for it.
struct TextRoom {
    int needed = 0;
    int available = 0;
};

TextRoom RoomFor(const QWidget* w) {
    const QFontMetrics fm = w->fontMetrics();
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        const QString text = QString(button->text()).remove(QLatin1Char('&'));
        const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        return {fm.horizontalAdvance(text), w->width() - 2 * frame};
    }
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return {fm.horizontalAdvance(label->text()), label->contentsRect().width()};
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        // The title sits 6 pixels in from the frame's left end.
        return {fm.horizontalAdvance(group->title()) + 8, w->width()};
    return {};
}

} // namespace

void CheckDialogLayout(const QWidget& dialog) {
    QList<const QWidget*> controls;
    for (const QWidget* w : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden())
            controls << w;
    QVERIFY(!controls.isEmpty());

    for (const QWidget* w : controls) {
        QVERIFY2(dialog.rect().contains(w->geometry()),
                 qPrintable(NameOf(w) + " leaves the dialog"));
        const TextRoom room = RoomFor(w);
        QVERIFY2(room.needed <= room.available,
                 qPrintable(QStringLiteral("%1 needs %2 pixels, has %3")
                                .arg(NameOf(w))
                                .arg(room.needed)
                                .arg(room.available)));
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            const bool framed = (qobject_cast<const QGroupBox*>(controls[i]) && a.contains(b)) ||
                                (qobject_cast<const QGroupBox*>(controls[j]) && b.contains(a));
            QVERIFY2(framed || !a.intersects(b),
                     qPrintable(NameOf(controls[i]) + " overlaps " + NameOf(controls[j])));
        }
}
