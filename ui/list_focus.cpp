#include "ui/list_focus.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {

class ListFocus final : public QObject {
public:
    explicit ListFocus(QAbstractItemView* view) : QObject(view), m_view(view) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            QAbstractItemModel* model = m_view->model();
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason) &&
                model && model->rowCount() > 0 && !m_view->currentIndex().isValid())
                m_view->setCurrentIndex(model->index(0, 0));
            m_view->viewport()->update();
        } else if (watched == m_view && event->type() == QEvent::FocusOut) {
            m_view->viewport()->update();
        } else if (watched == m_view->viewport() && event->type() == QEvent::Paint &&
                   m_view->hasFocus() && m_view->model() && m_view->model()->rowCount() == 0) {
            // The view paints itself first; the ring goes on top.
            m_view->viewport()->removeEventFilter(this);
            QCoreApplication::sendEvent(m_view->viewport(), event);
            m_view->viewport()->installEventFilter(this);
            QPainter painter(m_view->viewport());
            QStyleOptionFocusRect option;
            option.initFrom(m_view->viewport());
            option.rect = m_view->viewport()->rect().adjusted(2, 2, -2, -2);
            m_view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter,
                                           m_view->viewport());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_view;
};

} // namespace

namespace list_focus {

void Watch(QAbstractItemView* view) {
    new ListFocus(view);
}

} // namespace list_focus
