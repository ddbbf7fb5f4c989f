#pragma once
// Finding and reading controls in UI tests: a control by its id (its
// objectName), the texts of a report view's rows, a file's bytes.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTreeWidget;

// The child control with this id; a missing control ends the test run.
template <class W> W* Control(const QWidget& dlg, int id) {
    W* w = dlg.findChild<W*>(QString::number(id));
    if (!w)
        qFatal("no control %d", id);
    return w;
}
template <class W> W* Control(const QWidget* dlg, int id) {
    return Control<W>(*dlg, id);
}

// Every cell's text, row by row.
QList<QStringList> Rows(const QTreeWidget* view);

// A file's bytes, or "<missing>" when it cannot be read.
QByteArray ReadAll(const QString& path);
