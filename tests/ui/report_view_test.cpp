// The report views' rows fit the layouts under every style this Qt has
// (Windows' own under wine): a catalogue's 75 dialog units hold a title set's
// seven cells with no scroll bar, as the list view the layouts were made for
// held them.

#include "ui/dialog_units.h"
#include "ui/report_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTreeWidget>
#include <QtTest>

class ReportViewTest : public QObject {
    Q_OBJECT

private slots:
    void sevenRowsFitTheCatalogue();
};

void ReportViewTest::sevenRowsFitTheCatalogue() {
    const QStringList styles = QStyleFactory::keys();
    QVERIFY(!styles.isEmpty());
    for (const QString& name : styles) {
        QApplication::setStyle(name);
        QWidget dialog;
        const DialogUnits du(dialog.font());
        auto* view = new QTreeWidget(&dialog);
        du.Place(view, 90, 24, 205, 75);
        report_view::SetUpColumns(view, {{QStringLiteral("Program"), 120, Qt::AlignLeft}});
        for (int row = 0; row < 7; ++row)
            report_view::AddRow(view, {QStringLiteral("video01_01_0%1").arg(row + 1)});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect last = view->visualItemRect(view->topLevelItem(6));
        QVERIFY2(last.bottom() < view->viewport()->height(),
                 qPrintable(name + QStringLiteral(": the seventh row ends at %1 of %2")
                                       .arg(last.bottom())
                                       .arg(view->viewport()->height())));
        QVERIFY2(!view->verticalScrollBar()->isVisible(), qPrintable(name));
        // Never shorter than the text.
        QVERIFY(last.height() >= view->fontMetrics().height());
    }
}

QTEST_MAIN(ReportViewTest)
#include "report_view_test.moc"
