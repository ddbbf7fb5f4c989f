#include "support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

ModalAnswerer::ModalAnswerer(QList<QMessageBox::StandardButton> answers)
    : m_answers(std::move(answers)) {
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::Poll);
    m_timer.start(5);
}

void ModalAnswerer::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // A box that was answered stays the active modal widget until its loop
    // has returned; act on each one once.
    if (!modal || modal == m_handled)
        return;

    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        m_handled = box;
        SeenBox seen{box->windowTitle(),     box->text(),           box->icon(),
                     box->standardButtons(), QMessageBox::NoButton, {}};
        for (const QAbstractButton* b : box->buttons())
            seen.buttonTexts.append(b->text());
        QAbstractButton* button = nullptr;
        if (!m_answers.isEmpty()) {
            seen.answer = m_answers.takeFirst();
            button = box->button(seen.answer);
        } else {
            button = box->escapeButton() ? box->escapeButton() : box->defaultButton();
            seen.answer = box->standardButton(button);
        }
        m_boxes.append(seen);
        if (button)
            button->click();
        else
            box->reject();
        return;
    }

    auto* dialog = qobject_cast<QDialog*>(modal);
    if (dialog && !m_dialogActions.isEmpty()) {
        m_handled = dialog;
        m_dialogActions.takeFirst()(dialog);
    }
}
