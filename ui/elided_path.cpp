#include "ui/elided_path.h"

#include <QComboBox>
#include <QEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace {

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
        option.currentText = Shortened(option.currentText, text.width() - 4);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }

private:
    // The path's first character (its root) and as much of its end as fits,
    // the middle left out: "/…holiday-film.iso". The end names the image.
    // Where another entry ends in the same name (two my.iso), the box shows
    // from where their paths part ("…at-the-sea…"), so they are told
    // apart.
    QString Shortened(const QString& path, int width) const {
        const QFontMetrics metrics = m_box->fontMetrics();
        if (metrics.horizontalAdvance(path) <= width || path.size() < 2)
            return path;
        if (const qsizetype parting = Parting(path); parting > 0)
            return metrics.elidedText(QStringLiteral("\u2026") + path.mid(parting), Qt::ElideRight,
                                      width);
        const QString head = path.left(1);
        return head + metrics.elidedText(path.mid(1), Qt::ElideLeft,
                                         width - metrics.horizontalAdvance(head));
    }

    static QString Name(const QString& path) {
        QString trimmed = path;
        while (trimmed.size() > 1 && (trimmed.endsWith('/') || trimmed.endsWith('\\')))
            trimmed.chop(1);
        return trimmed.mid(std::max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\')) + 1);
    }

    // Where path first differs from the other entries of the same name; 0
    // when it has no such twin.
    qsizetype Parting(const QString& path) const {
        const QString name = Name(path);
        qsizetype parting = 0;
        for (int i = 0; i < m_box->count(); ++i) {
            const QString other = m_box->itemText(i);
            if (other == path || Name(other) != name)
                continue;
            qsizetype same = 0;
            while (same < path.size() && same < other.size() && path[same] == other[same])
                ++same;
            parting = std::max(parting, same);
        }
        return parting;
    }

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

} // namespace elided_path
