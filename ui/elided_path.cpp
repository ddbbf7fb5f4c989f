#include "ui/elided_path.h"

#include <QComboBox>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

bool IsSeparator(QChar c) {
    return c == '/' || c == '\\';
}

// The path without trailing separators ("/" and "D:\" kept whole).
QString Trimmed(const QString& path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && IsSeparator(trimmed.back()) &&
           !(trimmed.size() == 3 && trimmed[1] == ':'))
        trimmed.chop(1);
    return trimmed;
}

// Where the last component of path starts (its separator included).
qsizetype NameStart(const QString& path) {
    const QString trimmed = Trimmed(path);
    qsizetype i = trimmed.size();
    while (i > 0 && !IsSeparator(trimmed[i - 1]))
        --i;
    return std::max<qsizetype>(i - 1, 0);
}

QString Name(const QString& path) {
    const QString trimmed = Trimmed(path);
    const qsizetype start = NameStart(path);
    return trimmed.mid(start + (start < trimmed.size() && IsSeparator(trimmed[start]) ? 1 : 0));
}

// The root a reader knows the path by: "D:\", "/", or nothing.
QString Root(const QString& path) {
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]))
        return path.left(3);
    if (!path.isEmpty() && IsSeparator(path[0]))
        return path.left(1);
    return {};
}

// Where path first differs from the others of the same name, moved back to
// the start of that folder's name; 0 when it has no such twin.
qsizetype Parting(const QString& path, const QStringList& others) {
    const QString name = Name(path);
    qsizetype parting = 0;
    for (const QString& other : others) {
        if (other == path || Name(other) != name)
            continue;
        qsizetype same = 0;
        while (same < path.size() && same < other.size() && path[same] == other[same])
            ++same;
        parting = std::max(parting, same);
    }
    while (parting > 0 && !IsSeparator(path[parting - 1]))
        --parting;
    return parting;
}

class ElidedPath final : public QObject {
public:
    ElidedPath(QComboBox* box, QString name) : QObject(box), m_box(box), m_name(std::move(name)) {
        box->installEventFilter(this);
        connect(box, &QComboBox::currentTextChanged, this, &ElidedPath::Tell);
        Tell(box->currentText());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_box || event->type() != QEvent::Paint)
            return QObject::eventFilter(watched, event);
        // QComboBox's own painting, with the text shortened in the middle:
        // a path's end (the image's or folder's name) says which one it is.
        QStylePainter painter(m_box);
        painter.setPen(m_box->palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        option.initFrom(m_box);
        option.editable = m_box->isEditable();
        option.frame = m_box->hasFrame();
        option.currentText = m_box->currentText();
        option.currentIcon = m_box->itemIcon(m_box->currentIndex());
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = m_box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxEditField, m_box);
        if (m_box->currentIndex() < 0) {
            // What QComboBox paints itself when nothing is chosen.
            option.currentText = m_box->fontMetrics().elidedText(m_box->placeholderText(),
                                                                 Qt::ElideRight, text.width() - 4);
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
            painter.drawControl(QStyle::CE_ComboBoxLabel, option);
            return true;
        }
        QStringList others;
        for (int i = 0; i < m_box->count(); ++i)
            others << m_box->itemText(i);
        option.currentText = elided_path::Shortened(option.currentText, others,
                                                    m_box->fontMetrics(), text.width() - 4);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }

private:
    void Tell(const QString& path) {
        m_box->setToolTip(path);
        m_box->setAccessibleName(path.isEmpty() ? m_name : m_name + QStringLiteral(": ") + path);
    }

    QComboBox* m_box;
    QString m_name;
};

} // namespace

namespace elided_path {

void Watch(QComboBox* box, const QString& name) {
    new ElidedPath(box, name);
}

QString Shortened(const QString& path, const QStringList& others, const QFontMetrics& metrics,
                  int width) {
    const auto fits = [&](const QString& text) { return metrics.horizontalAdvance(text) <= width; };
    if (fits(path) || path.size() < 2)
        return path;
    const QString trimmed = Trimmed(path);
    const QString name = trimmed.mid(NameStart(path)); // with its separator
    // Twins: from the folder where they part, the name kept whole as long
    // as it fits ("…b/my.iso", "…holi…/my.iso").
    if (const qsizetype parting = Parting(path, others); parting > 0) {
        const QString between = trimmed.mid(parting, NameStart(path) - parting);
        if (fits(kEllipsis + between + name))
            return kEllipsis + between + name;
        const int room = width - metrics.horizontalAdvance(kEllipsis + name);
        if (room > metrics.horizontalAdvance(QStringLiteral("W\u2026")))
            return kEllipsis + metrics.elidedText(between, Qt::ElideRight, room) + name;
        // Too narrow for the name as well: where they part comes first.
        return metrics.elidedText(kEllipsis + between + name, Qt::ElideRight, width);
    }
    // A drive's name ("D: MY_FILM") is cut at its end.
    if (!IsSeparator(name.front()))
        return metrics.elidedText(trimmed, Qt::ElideRight, width);
    // The root, then the name: "Z:\…\été.iso", "/…/film.iso".
    const QString root = Root(trimmed);
    if (!root.isEmpty() && NameStart(path) >= root.size() && fits(root + kEllipsis + name))
        return root + kEllipsis + name;
    if (fits(kEllipsis + name))
        return kEllipsis + name;
    return metrics.elidedText(name.mid(1), Qt::ElideLeft, width);
}

} // namespace elided_path
