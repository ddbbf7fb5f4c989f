#include "ui/tooltip_colours.h"

#include <QColor>
#include <QPalette>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace tooltip_colours {
namespace {

double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

} // namespace

double Contrast(const QPalette& palette) {
    const double a = Luminance(palette.color(QPalette::ToolTipBase));
    const double b = Luminance(palette.color(QPalette::ToolTipText));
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
}

} // namespace tooltip_colours
