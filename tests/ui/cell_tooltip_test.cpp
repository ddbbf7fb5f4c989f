// Tooltips on the Open dialog's rows over a real fixture disc: the text at
// once (name, time and chapters as libdvdread reads them, size, sectors),
// the picture when the background decode has it, on catalogue and queue
// rows alike.

#include "rip/rip_job.h"
#include "support/mount_source.h"
#include "support/oracle.h"
#include "support/widget_lookup.h"
#include "ui/cell_tooltips.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"
#include "ui/tooltip_colours.h"

#include <QHelpEvent>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolTip>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR "/disc/");

// The oracle's frames of a cell (25 frames a second on this disc).
QString OracleTime(int titleSet, unsigned vob, unsigned cell) {
    QProcess oracle;
    oracle.start(QStringLiteral(VELMORA_ORACLE),
                 {QStringLiteral("facts"), kDisc, QString::number(titleSet)});
    oracle.waitForFinished();
    for (const QByteArray& line : oracle.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() >= 4 && f[0].toUInt() == vob && f[1].toUInt() == cell) {
            const unsigned ms = f[2].toUInt() * 40;
            return QString::asprintf("%u:%02u:%02u.%03u", ms / 3600000, ms / 60000 % 60,
                                     ms / 1000 % 60, ms % 1000);
        }
    }
    return {};
}

// Hovers a row as the platform does: a tooltip event at the row's centre.
void Hover(QTreeWidget* view, int row) {
    const QPoint pos = view->visualItemRect(view->topLevelItem(row)).center();
    QHelpEvent event(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
}

QString Plain(QString html) {
    html.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    return html.trimmed();
}

} // namespace

class CellTooltipTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }
    void textAtOnceThenThePicture();
    void tooltipColoursReadable_data();
    void tooltipColoursReadable();
    void shownTooltipKeptReadable();

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

void CellTooltipTest::textAtOnceThenThePicture() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* tooltips = dlg.findChild<CellTooltips*>();
    QVERIFY(tooltips);
    QSignalSpy pictures(tooltips, &CellTooltips::PictureReady);
    Control<QListWidget>(dlg, IDC_TITLESET_LIST)->setCurrentRow(0);
    auto* catalogue = Control<QTreeWidget>(dlg, IDC_CATALOGUE_LIST);

    // VOB 2 cell 1 plays in the first title's chapter 4 and in the second
    // title, which replays that VOB.
    int row = -1;
    for (int r = 0; r < catalogue->topLevelItemCount(); ++r)
        if (catalogue->topLevelItem(r)->text(3) == QLatin1String("video01_02_01"))
            row = r;
    QVERIFY(row >= 0);
    std::uint64_t sectors = 0;
    for (const OracleCell& c : OracleCells(kDisc, 1))
        if (c.vob == 2 && c.cell == 1)
            sectors += c.last - c.start + 1;
    const QString text = QStringLiteral("video01_02_01\nPlays %1\nTitle 1, chapter 4; title 2, "
                                        "chapter 1\n%2 MB, %3 sectors")
                             .arg(OracleTime(1, 2, 1))
                             .arg(double(sectors) / 512, 0, 'f', 1)
                             .arg(sectors);

    Hover(catalogue, row);
    QVERIFY(QToolTip::isVisible());
    QCOMPARE(Plain(QToolTip::text()), text);
    QVERIFY(!QToolTip::text().contains(QLatin1String("<img")));

    QVERIFY(pictures.wait(10000));
    QVERIFY(QToolTip::isVisible());
    QVERIFY(QToolTip::text().contains(QLatin1String("<img src=\"data:image/png;base64,")));
    QCOMPARE(Plain(QToolTip::text()), text);
    qInfo("hover to picture: %lld ms", static_cast<long long>(tooltips->LastHoverToPicture()));

    // Another cell: its own picture.
    Hover(catalogue, 0);
    QVERIFY(!QToolTip::text().contains(QLatin1String("<img")));
    QVERIFY(pictures.wait(10000));
    QVERIFY(QToolTip::text().contains(QLatin1String("<img")));
    qInfo("hover to picture, next cell: %lld ms",
          static_cast<long long>(tooltips->LastHoverToPicture()));
    Hover(catalogue, row);

    // The same cell in the queue: its picture comes from the cache at once.
    catalogue->setCurrentItem(catalogue->topLevelItem(row));
    Control<QPushButton>(dlg, IDC_ADD)->click();
    auto* queue = Control<QTreeWidget>(dlg, IDC_QUEUE_LIST);
    QCOMPARE(queue->topLevelItemCount(), 1);
    Hover(queue, 0);
    QVERIFY(QToolTip::text().contains(QLatin1String("<img")));
    QCOMPARE(Plain(QToolTip::text()), text);
    QCOMPARE(pictures.count(), 2);

    // The catalogue's columns are the ones they always were.
    QCOMPARE(catalogue->columnCount(), 6);
}

QTEST_MAIN(CellTooltipTest)
// Tooltip colours too close to read (wine's pale grey on white) become
// black on pale yellow; readable ones, light or dark, stay the system's.
void CellTooltipTest::tooltipColoursReadable_data() {
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("changed");
    QTest::newRow("pale grey on white") << QColor(Qt::white) << QColor(0xa0, 0xa0, 0xa0) << true;
    QTest::newRow("white on white") << QColor(Qt::white) << QColor(Qt::white) << true;
    QTest::newRow("black on yellow") << QColor(0xff, 0xff, 0xdc) << QColor(Qt::black) << false;
    QTest::newRow("light on dark") << QColor(0x30, 0x30, 0x30) << QColor(0xf0, 0xf0, 0xf0) << false;
}

void CellTooltipTest::tooltipColoursReadable() {
    QFETCH(QColor, base);
    QFETCH(QColor, text);
    QFETCH(bool, changed);
    QPalette palette;
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    QCOMPARE(tooltip_colours::MakeReadable(palette), changed);
    QVERIFY(tooltip_colours::Contrast(palette) >= 4.5);
    if (!changed) {
        QCOMPARE(palette.color(QPalette::ToolTipBase), base);
        QCOMPARE(palette.color(QPalette::ToolTipText), text);
    }
}

// A style that gives a shown tooltip its own text colour (Windows' own, from
// the system's theme: pale grey under wine) is overruled where unreadable.
void CellTooltipTest::shownTooltipKeptReadable() {
    tooltip_colours::Apply();
    QWidget owner;
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QToolTip::showText(owner.mapToGlobal(QPoint(5, 5)), QStringLiteral("video01_01_03"), &owner);
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            tip = w;
    if (tip == nullptr)
        QFAIL("no tooltip shown");
    tip->hide();
    QPalette grey;
    grey.setColor(QPalette::ToolTipText, QColor(0xa0, 0xa0, 0xa0));
    tip->setPalette(grey);
    tip->show();
    const QPalette shown = tip->palette();
    QVERIFY(tooltip_colours::Contrast(shown) >= 4.5);
    QToolTip::hideText();
}

#include "cell_tooltip_test.moc"
