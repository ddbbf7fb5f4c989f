#pragma once
// Properties every dialog laid out from a template must have, whatever the
// font: each shown control lies inside the dialog, no two overlap (a group
// box frames whole controls only), and every button, label and group title
// shows its whole text. Fails the running QtTest test function.

class QWidget;

void CheckDialogLayout(const QWidget& dialog);
