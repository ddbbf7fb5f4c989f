#include "support/widget_lookup.h"

#include <QFile>
#include <QTreeWidget>

QList<QStringList> Rows(const QTreeWidget* view) {
    QList<QStringList> rows;
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < view->columnCount(); ++c)
            row << view->topLevelItem(r)->text(c);
        rows << row;
    }
    return rows;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
