// What the main window's buttons do, pressed on the skin as a user would:
// New, Minus, Open and Plus, Rip with nothing to copy, Help and the web link.
// The queue view must show exactly the queue after each of them.

#include "rip/rip_job.h"
#include "support/fake_opener.h"
#include "support/modal_answerer.h"
#include "support/mount_source.h"
#include "support/test_entries.h"
#include "support/widget_lookup.h"
#include "ui/open_dlg.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"
#include "ui/tarnel_dlg.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

namespace {

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR "/disc/");

// A point inside each button's rectangle.
const QPoint kNew(40, 50);
const QPoint kOpen(33, 162);
const QPoint kRip(45, 266);
const QPoint kHelp(445, 37);
const QPoint kWeb(356, 20);
const QPoint kPlus(118, 287);
const QPoint kMinus(170, 287);

void Press(CTarnelDlg& dlg, QPoint p) {
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, p);
}

bool Show(QWidget& w) {
    w.show();
    return QTest::qWaitForWindowExposed(&w);
}

// Five distinct cells of title set 1; Queue(n) queues the first n of them.
const char* const kNames[] = {"video01_01_01", "video01_01_02", "video01_01_03", "video01_02_01",
                              "video01_02_02"};

void Queue(CRipJob& job, int count) {
    const struct {
        std::uint16_t vob;
        std::uint8_t cell;
    } cells[] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
    for (int i = 0; i < count; ++i) {
        job.m_queue.push_back(TestEntry("VTS_01_0", cells[i].vob, cells[i].cell, 600));
    }
}

QStringList QueueNames(const CRipJob& job) {
    QStringList names;
    for (const auto& entry : job.m_queue)
        names << QString::fromStdString(entry->Name());
    return names;
}

// The ID and Program columns of every row.
QStringList IdsAndNames(const QTreeWidget* view) {
    QStringList rows;
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        rows << view->topLevelItem(r)->text(0) + ' ' + view->topLevelItem(r)->text(1);
    return rows;
}

// The rows a view showing exactly the queue has.
QStringList RowsOfQueue(const CRipJob& job) {
    QStringList rows;
    int id = 0;
    for (const QString& name : QueueNames(job))
        rows << QString::number(++id) + ' ' + name;
    return rows;
}

void ClickRow(QTreeWidget* view, int row) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualItemRect(view->topLevelItem(row)).center());
}

} // namespace

class MainWindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void newCommand_data();
    void newCommand();
    void minus_data();
    void minus();
    void openAndPlus_data();
    void openAndPlus();
    void rip_data();
    void rip();
    void helpAndWebLink_data();
    void helpAndWebLink();

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

void MainWindowCommandsTest::newCommand_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("rows shown") << 3 << true << true;
    QTest::newRow("one row shown") << 1 << true << true;
    // New looks at the view alone: entries it does not show stay queued.
    QTest::newRow("empty view, entries queued") << 2 << false << false;
    QTest::newRow("nothing at all") << 0 << false << false;
}

void MainWindowCommandsTest::newCommand() {
    QFETCH(int, queued);
    QFETCH(bool, shown);
    QFETCH(bool, emptied);
    Queue(*m_job, queued);
    QList<const CellEntry*> before;
    for (const auto& entry : m_job->m_queue)
        before << entry.get();
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    if (shown)
        dlg.FillQueueView();

    Press(dlg, kNew);
    QCOMPARE(dlg.m_list->topLevelItemCount(), 0);
    QList<const CellEntry*> after;
    for (const auto& entry : m_job->m_queue)
        after << entry.get();
    QCOMPARE(after, emptied ? QList<const CellEntry*>() : before);
}

void MainWindowCommandsTest::minus_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("clicked");       // row the user clicks; -1: none
    QTest::addColumn<bool>("clickedOff");   // then Ctrl+clicks it again, unselecting it
    QTest::addColumn<bool>("rebuilt");      // the view is rebuilt after the click
    QTest::addColumn<int>("droppedBehind"); // entries taken off the queue's tail unseen
    QTest::addColumn<int>("presses");
    QTest::addColumn<QStringList>("left");

    const QStringList all(std::begin(kNames), std::end(kNames));
    const QStringList withoutThird{kNames[0], kNames[1], kNames[3], kNames[4]};
    QTest::newRow("no row selected") << 3 << -1 << false << false << 0 << 1 << all.mid(0, 3);
    QTest::newRow("stale mark after a rebuild")
        << 3 << 1 << false << true << 0 << 1 << all.mid(0, 3);
    QTest::newRow("row clicked off again") << 3 << 1 << true << false << 0 << 1 << all.mid(0, 3);
    QTest::newRow("third row") << 5 << 2 << false << false << 0 << 1 << withoutThird;
    QTest::newRow("first row") << 3 << 0 << false << false << 0 << 1 << all.mid(1, 2);
    QTest::newRow("last row") << 3 << 2 << false << false << 0 << 1 << all.mid(0, 2);
    QTest::newRow("only row") << 1 << 0 << false << false << 0 << 1 << QStringList();
    // The first press rebuilds the view, which leaves nothing marked.
    QTest::newRow("second press right after") << 5 << 2 << false << false << 0 << 2 << withoutThird;
    QTest::newRow("mark names no entry") << 3 << 2 << false << false << 1 << 1 << all.mid(0, 2);
}

void MainWindowCommandsTest::minus() {
    QFETCH(int, queued);
    QFETCH(int, clicked);
    QFETCH(bool, clickedOff);
    QFETCH(bool, rebuilt);
    QFETCH(int, droppedBehind);
    QFETCH(int, presses);
    QFETCH(QStringList, left);
    Queue(*m_job, queued);
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    dlg.FillQueueView();
    if (clicked >= 0) {
        ClickRow(dlg.m_list, clicked);
        QCOMPARE(report_view::MarkedRow(dlg.m_list), clicked);
    }
    if (clickedOff)
        QTest::mouseClick(dlg.m_list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          dlg.m_list->visualItemRect(dlg.m_list->topLevelItem(clicked)).center());
    if (rebuilt)
        dlg.FillQueueView();
    CellList& queue = m_job->m_queue;
    for (int i = 0; i < droppedBehind; ++i)
        queue.pop_back();

    for (int i = 0; i < presses; ++i)
        Press(dlg, kMinus);
    QCOMPARE(QueueNames(*m_job), left);
    // Rows numbered from 1 again, in queue order.
    QCOMPARE(IdsAndNames(dlg.m_list), RowsOfQueue(*m_job));
    QCOMPARE(report_view::MarkedRow(dlg.m_list), -1);
}

// Open and Plus run the title selection dialog; whatever the user added or
// removed there shows on the main window afterwards, also after Cancel.
void MainWindowCommandsTest::openAndPlus_data() {
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<int>("closeWith");
    QTest::newRow("Open, OK") << kOpen << IDOK;
    QTest::newRow("Open, Cancel") << kOpen << IDCANCEL;
    QTest::newRow("Plus, OK") << kPlus << IDOK;
    QTest::newRow("Plus, Cancel") << kPlus << IDCANCEL;
}

void MainWindowCommandsTest::openAndPlus() {
    QFETCH(QPoint, button);
    QFETCH(int, closeWith);
    const ScopedMountSource mounts({kDisc.toStdString()});
    Queue(*m_job, 2);
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    dlg.FillQueueView();
    ClickRow(dlg.m_list, 1);

    bool opened = false;
    bool keptAbove = false;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        opened = qobject_cast<COpenDlg*>(d) != nullptr;
        keptAbove = d->windowHandle()->transientParent() == dlg.windowHandle();
        // Take the first queued entry out, add the title set's third cell.
        Control<QListWidget>(d, IDC_TITLESET_LIST)->setCurrentRow(0);
        auto* queueView = Control<QTreeWidget>(d, IDC_QUEUE_LIST);
        queueView->setCurrentItem(queueView->topLevelItem(0));
        Control<QPushButton>(d, IDC_DEL)->click();
        auto* catalogue = Control<QTreeWidget>(d, IDC_CATALOGUE_LIST);
        catalogue->setCurrentItem(catalogue->topLevelItem(2));
        Control<QPushButton>(d, IDC_ADD)->click();
        Control<QPushButton>(d, closeWith)->click();
    });
    Press(dlg, button);

    QVERIFY(opened);
    QVERIFY(keptAbove);
    QCOMPARE(QueueNames(*m_job), (QStringList{kNames[1], kNames[2]}));
    QCOMPARE(IdsAndNames(dlg.m_list), RowsOfQueue(*m_job));
    // The rebuild leaves no mark: Minus right after removes nothing.
    Press(dlg, kMinus);
    QCOMPARE(QueueNames(*m_job).size(), 2);
}

// Rip opens the rip dialog only when the queue and the view both have
// entries; otherwise it says so and changes nothing.
void MainWindowCommandsTest::rip_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("clearedBehind"); // queue emptied after the view was filled
    QTest::addColumn<bool>("opens");
    QTest::newRow("nothing queued") << 0 << false << false << false;
    QTest::newRow("queued, view empty") << 2 << false << false << false;
    QTest::newRow("rows shown, queue empty") << 2 << true << true << false;
    QTest::newRow("queued and shown") << 2 << true << false << true;
}

void MainWindowCommandsTest::rip() {
    QFETCH(int, queued);
    QFETCH(bool, shown);
    QFETCH(bool, clearedBehind);
    QFETCH(bool, opens);
    Queue(*m_job, queued);
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    if (shown)
        dlg.FillQueueView();
    if (clearedBehind)
        m_job->ClearList(m_job->m_queue);
    const QStringList queueBefore = QueueNames(*m_job);
    const int rowsBefore = dlg.m_list->topLevelItemCount();

    QStringList dialogs;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        dialogs << QString::fromLatin1(d->metaObject()->className());
        d->reject();
    });
    Press(dlg, kRip);

    QCOMPARE(QueueNames(*m_job), queueBefore);
    if (opens) {
        QCOMPARE(dialogs, QStringList{"CRipDlg"});
        QCOMPARE(answerer.Boxes().size(), 0);
        QCOMPARE(IdsAndNames(dlg.m_list), RowsOfQueue(*m_job));
        return;
    }
    QCOMPARE(dialogs, QStringList());
    QCOMPARE(answerer.Boxes().size(), 1);
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.text, QStringLiteral("You should select video program at first."));
    QCOMPARE(box.caption, QStringLiteral("velmora"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons.toInt(), int(QMessageBox::Ok));
    QCOMPARE(dlg.m_list->topLevelItemCount(), rowsBefore);
}

void MainWindowCommandsTest::helpAndWebLink_data() {
    QTest::addColumn<QPoint>("button");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("openerStatus"); // negative: no opener at all
    // The executable's folder, not the current one.
    const QUrl help = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/help.htm");
    const QUrl home(QStringLiteral("https://velmora.example.org/"));
    QTest::newRow("Help") << kHelp << help << 0;
    QTest::newRow("web link") << kWeb << home << 0;
    // Nothing took the page: the opener says so by its status, after it started.
    QTest::newRow("Help, opener exits 3") << kHelp << help << 3;
    QTest::newRow("web link, opener exits 4") << kWeb << home << 4;
    QTest::newRow("Help, no opener") << kHelp << help << -1;
}

void MainWindowCommandsTest::helpAndWebLink() {
    QFETCH(QPoint, button);
    QFETCH(QUrl, url);
    QFETCH(int, openerStatus);
    FakeOpener opener(openerStatus);
    ModalAnswerer answerer;
    QString viewed;
    answerer.OnDialog([&viewed](QDialog* d) {
        if (auto* page = d->findChild<QTextBrowser*>(QStringLiteral("helpPage")))
            viewed = page->source().toLocalFile();
        d->reject();
    });
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    Queue(*m_job, 2);
    CTarnelDlg dlg(*m_job);
    QVERIFY(Show(dlg));
    dlg.FillQueueView();

    Press(dlg, button);
    QDir::setCurrent(before);
    // The opener runs in the background; its answer is its exit status.
    // Where it took nothing, Help shows the page itself and the web link
    // its address to copy.
    if ((openerStatus < 0 || openerStatus > 0) && url.isLocalFile()) {
        QTRY_VERIFY(!viewed.isEmpty());
        QCOMPARE(viewed, url.toLocalFile());
        QCOMPARE(answerer.Boxes().size(), 0);
    } else if (openerStatus < 0 || openerStatus > 0) {
        QTRY_COMPARE(answerer.Boxes().size(), 1);
        const QString text = answerer.Boxes().front().text;
        QVERIFY2(text.startsWith(QStringLiteral("Could not open the web page")) &&
                     text.contains(url.toString()),
                 qPrintable(text));
    } else {
        QTRY_COMPARE(opener.Opened().size(), 1);
        QTest::qWait(100);
        QCOMPARE(answerer.Boxes().size(), 0);
    }
    if (openerStatus >= 0)
        QTRY_COMPARE(opener.Opened(), QStringList{url.toString(QUrl::FullyEncoded)});
    QCOMPARE(QueueNames(*m_job).size(), 2);
    QCOMPARE(IdsAndNames(dlg.m_list), RowsOfQueue(*m_job));
}

QTEST_MAIN(MainWindowCommandsTest)
#include "main_window_commands_test.moc"
