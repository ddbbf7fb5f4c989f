#pragma once
// Modal message boxes run their own event loop, so a test cannot answer them
// after the call that opens them. A ModalAnswerer watches from a timer while
// it lives: each QMessageBox that becomes the active modal widget is
// recorded and answered with the next queued button (with none queued, its
// escape button, else its default one). Other modal dialogs are handed to
// the queued dialog actions in turn, if any.

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <utility>

class QDialog;

struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    QStringList buttonTexts; // every button's text, those of its own roles included
};

class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QList<QMessageBox::StandardButton> answers = {});

    // Answers for the boxes still to come, in order.
    void Answer(QMessageBox::StandardButton answer) { m_answers.append(answer); }
    // Runs once with the next modal dialog that is not a message box.
    void OnDialog(std::function<void(QDialog*)> action) {
        m_dialogActions.append(std::move(action));
    }

    const QList<SeenBox>& Boxes() const { return m_boxes; }

private:
    void Poll();

    QTimer m_timer;
    QList<QMessageBox::StandardButton> m_answers;
    QList<std::function<void(QDialog*)>> m_dialogActions;
    QList<SeenBox> m_boxes;
    QPointer<QWidget> m_handled; // the modal widget already acted on
};
