/*
 * Keeps tooltips readable. Apply checks the application's tooltip palette once, then installs an
 * application-wide filter that repeats the check on each tooltip label as it shows. Contrast
 * compares the relative luminances of tooltip base and text. MakeReadable replaces both colours
 * when the ratio falls below 4.5.
 */
#include "ui/tooltip_colours.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tooltip_colours {
namespace {

double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        // Turns an sRGB channel into linear light; for example 0.5 becomes (0.555 / 1.055)^2.4 ≈
        // 0.214.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

// Qt's tooltip label, as each one shows.
class TipLabelColours final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The label class is matched by its class name.
        if (event->type() == QEvent::Show && watched->inherits("QTipLabel")) {
            auto* label = static_cast<QWidget*>(watched);
            QPalette palette = label->palette();
            if (tooltip_colours::MakeReadable(palette))
                label->setPalette(palette);
        }
        // The base result is returned, so the Show event still reaches the label.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

double Contrast(const QPalette& palette) {
    const double a = Luminance(palette.color(QPalette::ToolTipBase));
    const double b = Luminance(palette.color(QPalette::ToolTipText));
    // The 0.05 terms keep pure black finite: white on black gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool MakeReadable(QPalette& palette) {
    if (Contrast(palette) >= 4.5)
        return false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe1));
        palette.setColor(group, QPalette::ToolTipText, Qt::black);
    }
    return true;
}

void Apply() {
    QPalette palette = QToolTip::palette();
    if (MakeReadable(palette))
        QToolTip::setPalette(palette);
    // The filter is parented to qApp, so it lives as long as the application.
    qApp->installEventFilter(new TipLabelColours(qApp));
}

} // namespace tooltip_colours
