/*
 * Adds keyboard focus cues to an item view by filtering the events of the view and its viewport:
 * focus from Tab, Backtab or a shortcut makes row 0 current when no row is, and an empty focused
 * view gets a style focus ring over its own painting.
 */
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
    explicit ListFocus(QAbstractItemView* view)
        : QObject(view), m_view(view), m_viewport(view->viewport()) {
        view->installEventFilter(this);
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_view && event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            QAbstractItemModel* model = m_view->model();
            // Mouse focus is not among these reasons: a click sets its own current row.
            if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                 reason == Qt::ShortcutFocusReason) &&
                model && model->rowCount() > 0 && !m_view->currentIndex().isValid())
                m_view->setCurrentIndex(model->index(0, 0));
            // Repainting on focus in and out is what adds or removes the ring on an empty view.
            m_viewport->update();
        } else if (watched == m_view && event->type() == QEvent::FocusOut) {
            m_viewport->update();
        } else if (watched == m_viewport && event->type() == QEvent::Paint && m_view->hasFocus() &&
                   m_view->model() && m_view->model()->rowCount() == 0) {
            // The view paints itself first; the ring goes on top.
            m_viewport->removeEventFilter(this);
            // With the filter removed, this send reaches the view's own painting rather than this
            // filter again; returning true afterwards keeps the event from being painted twice.
            QCoreApplication::sendEvent(m_viewport, event);
            m_viewport->installEventFilter(this);
            QPainter painter(m_viewport);
            QStyleOptionFocusRect option;
            option.initFrom(m_viewport);
            // The ring is inset 2 pixels on each side, so a 200 by 100 viewport gets a 196 by 96
            // ring at (2, 2).
            option.rect = m_viewport->rect().adjusted(2, 2, -2, -2);
            m_view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter,
                                           m_viewport);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractItemView* m_view;
    // Kept from the start: the view's last events (a focus-out as it
    // closes) arrive while it is half destroyed and no longer a scroll area.
    QWidget* m_viewport;
};

} // namespace

namespace list_focus {

void Watch(QAbstractItemView* view) {
    new ListFocus(view);
}

} // namespace list_focus
