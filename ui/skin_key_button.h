#pragma once
// A skin button as the keyboard and screen readers meet it: a named push
// button lying over the picture area. It takes focus with Tab and shows it
// in the skin's own style (the highlighted picture with a ring in the
// labels' yellow); Space presses it. Enter and Escape go on to the window,
// whose pointer rule decides. The mouse passes through to the window
// beneath, which keeps its hover and press rules.

#include <QAbstractButton>

struct SkinButton;

class SkinKeyButton : public QAbstractButton {
    Q_OBJECT

public:
    // button must outlive this widget; name is what a screen reader says.
    SkinKeyButton(const SkinButton& button, const QString& name, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const SkinButton& m_button;
};
