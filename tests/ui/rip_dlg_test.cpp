// The rip dialog: its controls, the folder seam, its handling of every kind
// of progress message, the hold while a worker is still finishing, and real
// rips of fixture cells checked against what libdvdread reads.

#include "catalogue/cell_table_reader.h"
#include "catalogue/desktop_memory.h"
#include "catalogue/vob_shortfall.h"
#include "cli/rip_command.h"
#include "platform/file_error.h"
#include "platform/file_layer.h"
#include "platform/udf_volume.h"
#include "rip/rip_job.h"
#include "rip/rip_overall.h"
#include "support/chosen_folder.h"
#include "support/fake_opener.h"
#include "support/gated_files.h"
#include "support/layout_checks.h"
#include "support/modal_answerer.h"
#include "support/oracle.h"
#include "support/test_entries.h"
#include "support/title_read_hook.h"
#include "support/widget_lookup.h"
#include "ui/desktop_notifier.h"
#include "ui/dialog_units.h"
#include "ui/report_view.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <functional>
#include <sstream>
#include <utility>

namespace {

// The Save folder a copy in a build tree starts with: the user's Videos
// folder, or his home without one.
QString UsersOutputFolder() {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return !videos.isEmpty() && QDir(videos).exists() ? videos : QDir::homePath();
}

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR "/disc/");

QString Status(const CRipDlg& dlg) {
    return Control<QLabel>(dlg, IDC_STATUS)->text();
}
QString Megabytes(const CRipDlg& dlg) {
    return Control<QLabel>(dlg, IDC_MEGABYTES)->text();
}
int Bar(const CRipDlg& dlg) {
    return Control<QProgressBar>(dlg, IDC_PROGRESS)->value();
}
QPushButton* Button(const CRipDlg& dlg, int id) {
    return Control<QPushButton>(dlg, id);
}
QTreeWidget* List(const CRipDlg& dlg) {
    return Control<QTreeWidget>(dlg, IDC_RIP_LIST);
}
QString Overall(const CRipDlg& dlg) {
    return dlg.findChild<QLabel*>(QStringLiteral("overall"))->text();
}
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString OutDir(const CRipDlg& dlg) {
    return Control<QLineEdit>(dlg, IDC_OUT_DIR)->text();
}

// Reads a fixture title set and queues copies of the named cells.
void QueueCells(CRipJob& job, const char* titleSetRow, const QList<QPair<int, int>>& cells) {
    ReadCellTable(job, kDisc.toStdString(), titleSetRow);
    for (const auto& [vob, cell] : cells) {
        const CellEntry* entry = job.FindCatalogueEntry(static_cast<std::uint16_t>(vob),
                                                        static_cast<std::uint8_t>(cell));
        QVERIFY(entry);
        job.m_queue.push_back(entry->CopyForQueue());
    }
}

// What libdvdread reads for every range of an entry, last sectors included.
QByteArray Expected(const CellEntry& entry, int titleSet) {
    QByteArray bytes;
    for (const RowRange& r : RowRanges(entry))
        bytes += OracleRead(kDisc, titleSet, r.start, r.last);
    return bytes;
}

void Post(CRipDlg& dlg, const QString& messages) {
    for (const QString& m : messages.split(' ', Qt::SkipEmptyParts)) {
        const QStringList wl = m.split(',');
        dlg.post(wl[0].toUInt(), wl[1].toUInt());
    }
    QCoreApplication::processEvents();
}

// A disc with a scratch: reads of a title VOB that touch title-set sectors
// [first, last] fail while it is scratched; cleaning it makes them read.
struct ScratchedFiles {
    ScratchedFiles(std::uint64_t first, std::uint64_t last)
        : files([this, first, last](const std::string& path, std::uint64_t from, std::uint64_t to) {
              if (scratched && from <= last && to >= first)
                  throw FileError(path, EIO);
          }) {}
    std::atomic<bool> scratched{true};
    TitleReadHook files;
};

// Clicks the summary's button that reads text once the summary is up.
void ClickInSummary(const QString& text) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QStringLiteral("ripSummary"))
            return;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text) {
                timer->deleteLater();
                button->click();
                return;
            }
    });
    timer->start(5);
}

// The fixture disc's image cut short: title-set sectors 0-999 are on it,
// cell 1:3 (607-1189) in part, cell 2:1 (1190-1431) not at all. Its path,
// empty when it could not be made.
QString CutImage(const QTemporaryDir& source) {
    const std::string whole = VELMORA_FIXTURE_DIR "/disc.iso";
    std::uint64_t vob = 0;
    {
        const auto image = FileLayer::System().OpenImage(whole);
        const auto file = UdfVolume(*image).Find("VTS_01_1.VOB");
        if (!file)
            return {};
        vob = file->offset;
    }
    QFile in(Q(whole));
    QString cut = source.filePath(QStringLiteral("cut.iso"));
    QFile image(cut);
    if (!in.open(QIODevice::ReadOnly) || !image.open(QIODevice::WriteOnly))
        return {};
    image.write(in.read(qint64(vob) + qint64(1000) * 2048));
    return cut;
}

} // namespace

class RipDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void layoutKeepsEveryTextWhole_data();
    void layoutKeepsEveryTextWhole();
    void opening();
    void browse_data();
    void browse();
    void goWithEmptyQueue();
    void progress_data();
    void progress();
    void stoppingHoldsGoAndClosing();
    void closingOffersStop();
    void realRipMatchesLibdvdread();
    void stopInTheMiddle();
    void failureIsReported();
    void missingSectorsRippedAgain();
    void replaceQuestion_data();
    void replaceQuestion();
    void zeroFilledSectorsAreReported_data();
    void zeroFilledSectorsAreReported();
    void mismatchedCopiesAreListed();
    void imageCutShortNeedsAWholeImage();
    void bothProgramsLeaveTheSameReport();
    void summaryOpensTheFolder_data();
    void summaryOpensTheFolder();
    void notifiesWhenNotActive_data();
    void notifiesWhenNotActive();
    void outputFolderIsRemembered();

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

void RipDlgTest::layoutKeepsEveryTextWhole_data() {
    QTest::addColumn<int>("pointSize"); // 0: the application's font
    QTest::newRow("application font") << 0;
    QTest::newRow("small font") << 7;
    QTest::newRow("large font") << 16;
}

// What the layout must guarantee at the dialog's font, whatever it is:
// every control inside the dialog, none over another (the group box frames
// whole ones), and no text cut, the longest ones the dialog shows included:
// thousands of megabytes on the counter, each status line.
void RipDlgTest::layoutKeepsEveryTextWhole() {
    QFETCH(int, pointSize);
    const QFont before = QApplication::font();
    QFont font = before;
    if (pointSize)
        font.setPointSize(pointSize);
    QApplication::setFont(font);
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    {
        CRipDlg dlg(*m_job);
        CheckDialogLayout(dlg);
        for (int id : {IDOK, IDCANCEL, IDC_RIP_LIST, IDC_OUT_DIR, IDC_BROWSE, IDC_PROGRESS,
                       IDC_MEGABYTES, IDC_GO, IDC_STOP, IDC_STATUS})
            QVERIFY2(Control<QWidget>(dlg, id), qPrintable(QString::number(id)));
        Control<QLabel>(dlg, IDC_MEGABYTES)->setText(QStringLiteral("4000M"));
        for (const char* status :
             {"waiting.....", "The 1000 file has been processing...", "The all files had been done",
              "The processing has been cancel", "The processing has failed"}) {
            Control<QLabel>(dlg, IDC_STATUS)->setText(QString::fromLatin1(status));
            CheckDialogLayout(dlg);
        }
    }
}

void RipDlgTest::opening() {
    CRipJob& job = *m_job;
    job.m_queue.push_back(TestEntry("VTS_01_0", 1, 2, 1023));
    job.m_queue.push_back(TestEntry("VTS_02_0", 2, 11, 511));
    job.m_queue.push_back(TestEntry("VTS_13_0", 1, 1, 5000));
    CRipDlg dlg(*m_job);

    QCOMPARE(dlg.windowTitle(), QStringLiteral("Rip DVD Program"));
    CheckDialogLayout(dlg);
    QCOMPARE(Rows(List(dlg)), QList<QStringList>({{"1", "video01_01_02", "1M", "", ""},
                                                  {"2", "video02_02_11", "0M", "", ""},
                                                  {"3", "video13_01_01", "9M", "", ""}}));
    const char* headings[] = {"ID", "Program", "Size", "Other", "Time"};
    const int widths[] = {30, 100, 40, 50, 50};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(CRipDlg::GetColumnName(i), QString::fromLatin1(headings[i]));
        QCOMPARE(List(dlg)->headerItem()->text(i), QString::fromLatin1(headings[i]));
        QCOMPARE(List(dlg)->columnWidth(i), report_view::ColumnWidth(widths[i], List(dlg)->font()));
        QCOMPARE(Qt::Alignment(List(dlg)->headerItem()->textAlignment(i)) &
                     Qt::AlignHorizontal_Mask,
                 i < 3 ? Qt::AlignLeft : Qt::AlignRight);
    }
    QVERIFY(CRipDlg::GetColumnName(5).isEmpty());

    // The test program lies in a build tree, which is no portable copy: the
    // user's own folder, without a trailing slash.
    QCOMPARE(OutDir(dlg), UsersOutputFolder());
    // The folder may be typed; one not there yet is made at Go!.
    QVERIFY(!Control<QLineEdit>(dlg, IDC_OUT_DIR)->isReadOnly());
    QCOMPARE(Status(dlg), QStringLiteral("waiting....."));
    QCOMPARE(Megabytes(dlg), QStringLiteral("0M"));
    const auto* bar = Control<QProgressBar>(dlg, IDC_PROGRESS);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QVERIFY(Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
}

void RipDlgTest::browse_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("shown"); // empty: the default stays
    QTest::newRow("folder gets a slash") << "/data/out"
                                         << "/data/out/";
    QTest::newRow("slash kept") << "/data/out/"
                                << "/data/out/";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("cancelled") << ""
                               << "";
}

void RipDlgTest::browse() {
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    ChosenFolder folder(chosen);
    CRipDlg dlg(*m_job);
    const QString before = OutDir(dlg);
    Button(dlg, IDC_BROWSE)->click();
    QCOMPARE(folder.title, QStringLiteral("Select Directory:"));
    // The chooser opens where the output goes now.
    QCOMPARE(folder.startDir, before);
    QCOMPARE(OutDir(dlg), shown.isEmpty() ? before : shown);
}

void RipDlgTest::goWithEmptyQueue() {
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_GO)->click();
    QVERIFY(Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
    QCOMPARE(Status(dlg), QStringLiteral("waiting....."));
    QCOMPARE(m_job->m_run.m_bKeepGoing.load(), 0);
    QVERIFY(m_job->m_run.m_hNotifyWnd == nullptr);
    dlg.reject();
    QVERIFY(!dlg.isVisible());
}

void RipDlgTest::progress_data() {
    QTest::addColumn<QString>("messages"); // "wParam,lParam" each
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("megabytes");
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("queueLeft"); // of two entries, the first one finished

    const QString waiting = "waiting.....";
    QTest::newRow("entry 0 started") << "1,0"
                                     << "The 1 file has been processing..."
                                     << "0M" << 0 << 2;
    QTest::newRow("entry 4 started") << "1,4"
                                     << "The 5 file has been processing..."
                                     << "0M" << 0 << 2;
    QTest::newRow("1000 sectors, a tick") << "2,1000 0,0" << waiting << "1M" << 51 << 2;
    QTest::newRow("1000 sectors, two ticks") << "2,1000 0,0 0,0" << waiting << "2M" << 100 << 2;
    QTest::newRow("far beyond the range") << "2,1 0,0" << waiting << "1M" << 100 << 2;
    QTest::newRow("total 0") << "0,0" << waiting << "1M" << 0 << 2;
    QTest::newRow("entry finished keeps the counter")
        << "2,5000 0,0 0,0 0,0 0,0 0,0 0,1" << waiting << "5M" << 0 << 2;
    QTest::newRow("next entry counts afresh")
        << "2,1000 0,0 0,0 0,1 2,2000 0,0" << waiting << "1M" << 25 << 2;
    QTest::newRow("all finished") << "1,1 2,1000 0,0 0,2"
                                  << "The all files had been done"
                                  << "1M" << 51 << 0;
    QTest::newRow("stopped") << "1,1 2,1000 0,0 0,3"
                             << "The processing has been cancel"
                             << "0M" << 0 << 1;
    QTest::newRow("zero-filled count alone") << "2,1000 3,7" << waiting << "0M" << 0 << 2;
    // What the drive is doing, when it is read through pass-through.
    QTest::newRow("the disc out") << "1,0 2,1000 5,2"
                                  << "the disc is out of the drive: insert the disc again"
                                  << "0M" << 0 << 2;
    QTest::newRow("waiting for the drive") << "1,0 5,1"
                                           << "waiting for the drive"
                                           << "0M" << 0 << 2;
    QTest::newRow("reading slowly") << "1,0 2,1000 0,0 5,3"
                                    << "reading slowly, with the drive's own retries"
                                    << "1M" << 51 << 2;
    QTest::newRow("unknown kinds") << "2,1000 0,0 0,9 7,0 9,9" << waiting << "1M" << 51 << 2;
}

void RipDlgTest::progress() {
    QFETCH(QString, messages);
    QFETCH(QString, status);
    QFETCH(QString, megabytes);
    QFETCH(int, bar);
    QFETCH(int, queueLeft);
    CRipJob& job = *m_job;
    job.m_queue.push_back(TestEntry("VTS_01_0", 1, 1, 100));
    job.m_queue.push_back(TestEntry("VTS_01_0", 1, 2, 100));
    job.m_queue.front()->m_bDone = 1;
    CRipDlg dlg(*m_job);

    ModalAnswerer answerer;
    Post(dlg, messages);
    QCOMPARE(Status(dlg), status);
    QCOMPARE(Megabytes(dlg), megabytes);
    QCOMPARE(Bar(dlg), bar);
    QCOMPARE(int(job.m_queue.size()), queueLeft);
    QCOMPARE(List(dlg)->topLevelItemCount(), queueLeft);
    if (queueLeft == 1)
        QCOMPARE(List(dlg)->topLevelItem(0)->text(1), QStringLiteral("video01_01_02"));
    QVERIFY(Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
    QCOMPARE(job.m_run.m_bKeepGoing.load(), 0);
    QCOMPARE(answerer.Boxes().size(), 0);
}

void RipDlgTest::stoppingHoldsGoAndClosing() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    GatedFiles files("video01_01_03.vob");
    CRipJob& job = *m_job;
    job.m_files = &files;
    CRipDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Button(dlg, IDC_BROWSE)->click();

    const QList<QPair<const char*, std::function<void()>>> closings = {
        {"OK", [&] { Button(dlg, IDOK)->click(); }},
        {"Cancel", [&] { Button(dlg, IDCANCEL)->click(); }},
        {"Escape", [&] { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"Enter", [&] { QTest::keyClick(&dlg, Qt::Key_Return); }},
        {"close box", [&] { dlg.close(); }},
    };
    // Each way of closing is told at once why the dialog stays; going on
    // leaves the rip running.
    ModalAnswerer answerer;
    auto refusesToClose = [&](QMessageBox::Icon icon, const QString& start) {
        for (const auto& [way, close] : closings) {
            const qsizetype before = answerer.Boxes().size();
            close();
            if (!dlg.isVisible())
                qWarning("closed by %s", way);
            QVERIFY(dlg.isVisible());
            QCOMPARE(answerer.Boxes().size(), before + 1);
            QCOMPARE(answerer.Boxes().back().icon, icon);
            QVERIFY2(answerer.Boxes().back().text.startsWith(start),
                     qPrintable(answerer.Boxes().back().text));
        }
    };

    Button(dlg, IDC_GO)->click();
    QTRY_VERIFY(files.Reached());
    QVERIFY(!Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(Button(dlg, IDC_STOP)->isEnabled());
    QCOMPARE(job.m_run.m_bKeepGoing.load(), 1);
    refusesToClose(QMessageBox::Warning, QStringLiteral("A rip is under way"));
    QCOMPARE(job.m_run.m_bKeepGoing.load(), 1);
    QVERIFY(!dlg.ClosesWhenStopped());

    // Stopping: the flag is clear, but the worker has not said its last word.
    Button(dlg, IDC_STOP)->click();
    QCOMPARE(job.m_run.m_bKeepGoing.load(), 0);
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
    QVERIFY(!Button(dlg, IDC_GO)->isEnabled());
    refusesToClose(QMessageBox::Information, QStringLiteral("The rip is stopping"));
    QVERIFY(dlg.ClosesWhenStopped());

    // The stop's end is shown, then the dialog closes as asked.
    files.Open();
    QTRY_COMPARE(Status(dlg), QStringLiteral("The processing has been cancel"));
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(job.m_queue.size(), 2u);
    QCOMPARE(List(dlg)->topLevelItemCount(), 2);
}

// A close asked for during a rip and answered with Stop: the rip stops,
// keeps the cell in hand, and the dialog closes once the worker has ended.
void RipDlgTest::closingOffersStop() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    GatedFiles files("video01_01_03.vob");
    CRipJob& job = *m_job;
    job.m_files = &files;
    CRipDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    Button(dlg, IDC_BROWSE)->click();
    Button(dlg, IDC_GO)->click();
    QTRY_VERIFY(files.Reached());

    ModalAnswerer answerer({QMessageBox::Yes});
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCOMPARE(answerer.Boxes().size(), 1);
    QCOMPARE(answerer.Boxes().front().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(job.m_run.m_bKeepGoing.load(), 0);
    QVERIFY(dlg.isVisible());
    QVERIFY(!Button(dlg, IDC_GO)->isEnabled());
    files.Open();
    QTRY_VERIFY(!dlg.isVisible());
    QCOMPARE(Status(dlg), QStringLiteral("The processing has been cancel"));
    QVERIFY(!dlg.RipUnderWay());
}

void RipDlgTest::realRipMatchesLibdvdread() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    CRipJob& job = *m_job;
    QList<CellEntry> queued;
    for (const auto& e : job.m_queue)
        queued << *e;
    CRipDlg dlg(*m_job);
    dlg.show();
    ModalAnswerer answerer;

    Button(dlg, IDC_BROWSE)->click();
    QCOMPARE(OutDir(dlg), out.path() + "/");
    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(Status(dlg), QStringLiteral("The all files had been done"), 60000);

    QVERIFY(job.m_queue.empty());
    QCOMPARE(List(dlg)->topLevelItemCount(), 0);
    // One summary box: what was written and where.
    QCOMPARE(answerer.Boxes().size(), 1);
    QCOMPARE(answerer.Boxes().front().icon, QMessageBox::Information);
    QVERIFY2(answerer.Boxes().front().text.startsWith(QStringLiteral("2 cells written, ")) &&
                 answerer.Boxes().front().text.endsWith(" to " + out.path() + "."),
             qPrintable(answerer.Boxes().front().text));
    // The line ends with what was done, nothing about time left.
    std::uint64_t total = 0;
    for (const CellEntry& entry : queued)
        total += entry.CopySectors();
    QCOMPARE(Overall(dlg),
             QStringLiteral("2 of 2 cells, %1 of %2")
                 .arg(Q(RipOverall::Megabytes(total)).chopped(3), Q(RipOverall::Megabytes(total))));
    // So do the bar and the counter: full, and the whole rip's megabytes.
    QCOMPARE(Bar(dlg), 100);
    QCOMPARE(Megabytes(dlg), QStringLiteral("%1M").arg(total >> 9));
    QVERIFY(Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
    for (const CellEntry& entry : queued) {
        const QByteArray got = ReadAll(out.filePath(QString::fromStdString(entry.Name()) + ".vob"));
        const QByteArray want = Expected(entry, 1);
        QVERIFY(!want.isEmpty());
        QCOMPARE(got.size(), want.size());
        QVERIFY2(got == want, entry.Name().c_str());
    }
    dlg.accept();
    QVERIFY(!dlg.isVisible());
}

void RipDlgTest::stopInTheMiddle() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    CRipJob& job = *m_job;
    const CellEntry first = *job.m_queue.front();
    GatedFiles files("video01_02_01.vob"); // the second entry's output
    job.m_files = &files;
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;

    Button(dlg, IDC_GO)->click();
    QTRY_VERIFY(files.Reached());
    QTRY_COMPARE(Status(dlg), QStringLiteral("The 2 file has been processing..."));
    QVERIFY2(Overall(dlg).startsWith(QStringLiteral("1 of 2 cells, ")), qPrintable(Overall(dlg)));
    Button(dlg, IDC_STOP)->click();
    files.Open();
    QTRY_COMPARE(Status(dlg), QStringLiteral("The processing has been cancel"));

    // The finished entry left the queue; the unfinished one stays, first.
    QCOMPARE(job.m_queue.size(), 1u);
    QCOMPARE(job.m_queue.front()->Name(), "video01_02_01");
    QCOMPARE(job.m_queue.front()->m_bDone, 0);
    QCOMPARE(Rows(List(dlg)), QList<QStringList>({{"1", "video01_02_01", "0M", "", ""}}));
    QCOMPARE(Megabytes(dlg), QStringLiteral("0M"));
    QCOMPARE(Bar(dlg), 0);
    QVERIFY(ReadAll(out.filePath("video01_01_03.vob")) == Expected(first, 1));
    QCOMPARE(QFileInfo(out.filePath("video01_02_01.vob")).size(), 0);
    QCOMPARE(answerer.Boxes().size(), 1);
    // The box and the line below say the same: the cell cut short counts nowhere.
    const QString written = Q(RipOverall::Megabytes(first.CopySectors()));
    QVERIFY2(answerer.Boxes().front().text.startsWith(
                 QStringLiteral("Stopped after 1 of 2 cells: 1 cell written, %1, ").arg(written)),
             qPrintable(answerer.Boxes().front().text));
    const std::uint64_t total = first.CopySectors() + job.m_queue.front()->CopySectors();
    QCOMPARE(Overall(dlg), QStringLiteral("1 of 2 cells, %1 of %2")
                               .arg(written.chopped(3), Q(RipOverall::Megabytes(total))));
}

// An output folder that cannot be made (a file stands where its parent
// would be) is named in a stop box before anything starts; the worker's
// own failures are velmora-rip's tests' (the same final message).
void RipDlgTest::failureIsReported() {
    QTemporaryDir out;
    QFile file(out.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    ChosenFolder folder(out.filePath("file/gone"));
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    CRipJob& job = *m_job;
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;

    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE(answerer.Boxes().size(), 1);
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.caption, QStringLiteral("velmora"));
    QVERIFY2(box.text.startsWith(
                 QStringLiteral("The output folder %1/: ").arg(out.filePath("file/gone"))),
             qPrintable(box.text));
    QCOMPARE(Status(dlg), QStringLiteral("waiting....."));

    // Nothing finished, so everything stays queued; the dialog is Idle.
    QCOMPARE(job.m_queue.size(), 2u);
    QCOMPARE(List(dlg)->topLevelItemCount(), 2);
    QVERIFY(Button(dlg, IDC_GO)->isEnabled());
    QVERIFY(!Button(dlg, IDC_STOP)->isEnabled());
    QCOMPARE(Megabytes(dlg), QStringLiteral("0M"));
    dlg.reject();
    QVERIFY(!dlg.isVisible());
}

// A scratched rip's summary queues the cells left with a map again, into the
// same folder; with the disc cleaned, the next Go! reads what the maps lack
// and makes the copies whole.
void RipDlgTest::missingSectorsRippedAgain() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 2}, {1, 3}});
    const CellEntry scratched = *m_job->m_queue.back();
    ScratchedFiles disc(scratched.m_dwStart + 40, scratched.m_dwStart + 60);
    m_job->m_files = &disc.files;
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();

    ClickInSummary(QStringLiteral("Rip the &Missing Sectors Again"));
    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(Rows(List(dlg)).size(), 1, 60000);
    QCOMPARE(m_job->m_queue.size(), 1u);
    QCOMPARE(m_job->m_queue.front()->Name(), "video01_01_03");
    QCOMPARE(OutDir(dlg), out.path() + "/");
    QVERIFY(QFile::exists(out.filePath("video01_01_03.vob.map")));

    disc.scratched = false;
    ModalAnswerer answerer;
    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 60000);
    // No question: the file is this disc's copy to resume.
    QVERIFY2(answerer.Boxes().front().text.contains(QStringLiteral("resumed from its map")),
             qPrintable(answerer.Boxes().front().text));
    QVERIFY(ReadAll(out.filePath("video01_01_03.vob")) == Expected(scratched, 1));
    QVERIFY(!QFile::exists(out.filePath("video01_01_03.vob.map")));
    m_job->m_files = &FileLayer::System();
}

// A file at a queued cell's name that this session did not write: Go! asks
// once, naming it for what it is (a file of this cell's size that no record
// proves whole, or not this disc's copy); Cancel starts nothing, Replace copies over it, Skip
// leaves it and counts the cell done. The answer holds for the dialog's
// life: the same cell queued again is not asked about. A copy to resume is
// never asked about (missingSectorsRippedAgain).
void RipDlgTest::replaceQuestion_data() {
    // The file is a whole copy of this disc's cell, but no checksum record
    // proves it so.
    QTest::addColumn<bool>("whole");
    QTest::addColumn<int>("answer");
    QTest::newRow("another disc's, Cancel") << false << int(QMessageBox::Cancel);
    QTest::newRow("another disc's, Replace") << false << int(QMessageBox::Yes);
    QTest::newRow("another disc's, Skip") << false << int(QMessageBox::No);
    QTest::newRow("this disc's copy, not proved whole, Skip") << true << int(QMessageBox::No);
    QTest::newRow("this disc's copy, not proved whole, Replace") << true << int(QMessageBox::Yes);
}

void RipDlgTest::replaceQuestion() {
    QFETCH(bool, whole);
    QFETCH(int, answer);
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    const CellEntry first = *m_job->m_queue.front();
    const QByteArray before = whole ? Expected(first, 1) : QByteArray("the first disc's cell");
    QFile other(out.filePath("video01_01_03.vob"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(before);
    other.close();
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer({QMessageBox::StandardButton(answer)});

    Button(dlg, IDC_GO)->click();
    QCOMPARE(answerer.Boxes().size(), 1);
    const SeenBox box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QString named = whole ? QStringLiteral("video01_01_03.vob in %1/ is a file of this "
                                                 "cell's size, not proved whole.")
                                : QStringLiteral("video01_01_03.vob in %1/ is not this disc's "
                                                 "copy of the cell, whole or to resume;");
    QVERIFY2(box.text.startsWith(named.arg(out.path())), qPrintable(box.text));
    if (answer == QMessageBox::Cancel) {
        QVERIFY(Button(dlg, IDC_GO)->isEnabled());
        QCOMPARE(m_job->m_queue.size(), 2u);
        QCOMPARE(ReadAll(out.filePath("video01_01_03.vob")), before);
        QVERIFY(!QFile::exists(out.filePath("video01_02_01.vob")));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(Status(dlg), QStringLiteral("The all files had been done"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 2, 10000);
    QVERIFY(QFile::exists(out.filePath("video01_02_01.vob")));
    const bool skipped = answer == QMessageBox::No;
    if (skipped) {
        QCOMPARE(ReadAll(out.filePath("video01_01_03.vob")), before);
        QVERIFY2(answerer.Boxes()[1].text.contains(
                     QStringLiteral("video01_01_03.vob was skipped: its file in %1/ was kept")
                         .arg(out.path())),
                 qPrintable(answerer.Boxes()[1].text));
    } else {
        QVERIFY(ReadAll(out.filePath("video01_01_03.vob")) == Expected(first, 1));
    }
    QCOMPARE(m_job->m_queue.size(), 0u);

    // The same cell again: answered already, not asked again.
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}, {2, 1}});
    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 3, 60000);
    QCOMPARE(answerer.Boxes()[2].icon, QMessageBox::Information);
    QCOMPARE(answerer.Boxes()[2].text.contains(QStringLiteral("was skipped")), skipped);
    QCOMPARE(Status(dlg), QStringLiteral("The all files had been done"));
}

void RipDlgTest::zeroFilledSectorsAreReported_data() {
    QTest::addColumn<bool>("sizeKnown"); // the title VOBs' size from the information file
    QTest::newRow("past the title VOBs: not written") << true;
    QTest::newRow("VOB parts end early: zeros") << false;
}

void RipDlgTest::zeroFilledSectorsAreReported() {
    QFETCH(bool, sizeKnown);
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    CRipJob& job = *m_job;
    QueueCells(*m_job, "VTS_02_0.IFO    12KB", {{1, 3}});
    // Ten sectors past the end of the title set's last VOB part, which ends
    // where the title VOBs end.
    const CellEntry& cell = *job.m_queue.front();
    QVERIFY(cell.m_titleVobSectors > 0);
    const std::uint32_t first = cell.m_dwStart, last = cell.m_dwEnd;
    auto longer = CellEntry::Make(cell.m_strTitleSet, cell.m_nVobId, cell.m_nCellId,
                                  {first, std::uint64_t{last} - first + 1 + 10});
    longer->m_titleVobSectors = sizeKnown ? cell.m_titleVobSectors : 0;
    job.m_queue.front() = std::move(longer);
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;

    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 30000);
    QCOMPARE(Status(dlg), QStringLiteral("The all files had been done"));
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QVERIFY2(box.text.contains("video02_01_03.vob: 10 sectors"), qPrintable(box.text));
    QCOMPARE(box.text.contains("past the end of its title VOBs"), sizeKnown);
    // The copy ends where the VOBs end; only where their size is not
    // known are the sectors the parts lack written as zeros.
    QByteArray want = OracleRead(kDisc, 2, first, last);
    if (!sizeKnown)
        want += QByteArray(qsizetype{10} * 2048, '\0');
    QVERIFY(ReadAll(out.filePath("video02_01_03.vob")) == want);
}

// An image cut short inside VTS_01_1.VOB: the summary gives one line to each
// cell that lies past its end and none to the whole one, says that a whole
// image is needed, and offers no rip again, which could only read the same
// missing sectors again. The report file has the details.
void RipDlgTest::imageCutShortNeedsAWholeImage() {
    QTemporaryDir out, source;
    const QString cut = CutImage(source);
    QVERIFY(!cut.isEmpty());
    ReadCellTable(*m_job, cut.toStdString(), "VTS_01_0.IFO    12KB");
    // What the Open dialog's title-set row says of it.
    const std::string note =
        vob_shortfall::Note(*m_job->m_files, m_job->m_strSourceRoot, m_job->m_catalogue);
    QVERIFY2(note.find("VTS_01_0: the image is cut short: 1061 sectors of the title VOBs lie past "
                       "its end") != std::string::npos,
             note.c_str());
    for (const auto& [v, c] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{2, 1}})
        m_job->m_queue.push_back(
            m_job->FindCatalogueEntry(static_cast<std::uint16_t>(v), static_cast<std::uint8_t>(c))
                ->CopyForQueue());
    ChosenFolder folder(out.path());
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;

    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 30000);
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.text, QStringLiteral("3 cells written, %1, to %2.\n\n"
                                      "Copies to look at, one line each:\n"
                                      "video01_01_03.vob: 190 sectors not on this image; a whole "
                                      "image is needed\n"
                                      "video01_02_01.vob: 242 sectors not on this image; a whole "
                                      "image is needed\n\n"
                                      "This report is kept in %2/velmora-report.txt.")
                           .arg(Q(RipOverall::Megabytes(242 + 583 + 242)), out.path()));
    QVERIFY2(!box.buttonTexts.contains(QStringLiteral("Rip the &Missing Sectors Again")),
             qPrintable(box.buttonTexts.join(',')));
    // What the image holds is the disc's; the maps list the rest.
    QVERIFY(ReadAll(out.filePath("video01_01_03.vob")).left(qsizetype{393} * 2048) ==
            OracleRead(kDisc, 1, 607, 999));
    QVERIFY(QFile::exists(out.filePath("video01_01_03.vob.map")));
    QVERIFY(QFile::exists(out.filePath("video01_02_01.vob.map")));
    const QByteArray report = ReadAll(out.filePath("velmora-report.txt"));
    QVERIFY2(report.contains("- video01_02_01.vob: 242 sectors are not on this image: it is cut "
                             "short, and they lie past its end; the copy holds zeros there.\n"
                             "  What to do: a whole image of the disc is needed") &&
                 !report.contains("video01_01_01.vob:"),
             report.constData());
}

// One rip flow for both programs: the same cells from the same damaged
// image, a file the user keeps at one name (the dialog's Skip, velmora-rip's
// --no-clobber), and the two folders hold the same report.
void RipDlgTest::bothProgramsLeaveTheSameReport() {
    QTemporaryDir source, byDialog, byCommand;
    const QString cut = CutImage(source);
    QVERIFY(!cut.isEmpty());
    const QList<QPair<int, int>> cells = {{1, 1}, {1, 3}, {2, 1}};
    for (const QTemporaryDir* out : {&byDialog, &byCommand}) {
        QFile kept(out->filePath(QStringLiteral("video01_01_01.vob")));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("the user's own file");
    }
    ReadCellTable(*m_job, cut.toStdString(), "VTS_01_0.IFO    12KB");
    for (const auto& [vob, cell] : cells)
        m_job->m_queue.push_back(m_job
                                     ->FindCatalogueEntry(static_cast<std::uint16_t>(vob),
                                                          static_cast<std::uint8_t>(cell))
                                     ->CopyForQueue());
    {
        ChosenFolder folder(byDialog.path());
        CRipDlg dlg(*m_job);
        dlg.show();
        Button(dlg, IDC_BROWSE)->click();
        ModalAnswerer answerer({QMessageBox::No}); // Skip
        Button(dlg, IDC_GO)->click();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 2, 30000);
    }

    CRipJob job;
    ReadCellTable(job, cut.toStdString(), "VTS_01_0.IFO    12KB");
    RipRequest request;
    request.destDir = byCommand.path().toStdString();
    for (const auto& [vob, cell] : cells)
        request.pairs.emplace_back(static_cast<std::uint16_t>(vob),
                                   static_cast<std::uint8_t>(cell));
    request.noClobber = true;
    std::ostringstream err;
    QCOMPARE(RunRip(job, request, err), 3);

    const auto report = [](const QTemporaryDir& out) {
        return QString::fromUtf8(ReadAll(out.filePath(QStringLiteral("velmora-report.txt"))))
            .replace(out.path(), QStringLiteral("OUT"));
    };
    const QString dialogs = report(byDialog);
    QVERIFY2(dialogs.contains(QStringLiteral("\nCopied:\n  video01_01_03.vob\n  "
                                             "video01_02_01.vob\n\nSkipped (the files there were "
                                             "kept as they were):\n  video01_01_01.vob\n")),
             qPrintable(dialogs));
    QCOMPARE(report(byCommand), dialogs);
}

void RipDlgTest::mismatchedCopiesAreListed() {
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    CRipJob& job = *m_job;
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 2}, {1, 3}});
    // Cell 1:2's entry names cell 1:3's sectors, as a wrong table would.
    const CellEntry& other = *job.m_queue.back();
    const std::uint32_t start = other.m_dwStart, end = other.m_dwEnd;
    auto wrong = CellEntry::Make(other.m_strTitleSet, 1, 2, other.Runs().front());
    wrong->m_titleVobSectors = other.m_titleVobSectors;
    job.m_queue.front() = std::move(wrong);
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;

    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 30000);
    QCOMPARE(Status(dlg), QStringLiteral("The all files had been done"));
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    // After what was written, the copy that disagrees and only that one, in
    // one line of plain words; the packs' account is the report's.
    const QString listed = QStringLiteral("Copies to look at, one line each:\n"
                                          "video01_01_02.vob: holds cell 1:3 of the disc where "
                                          "cell 1:2 should be: the disc's cell table is damaged");
    QVERIFY2(
        box.text.startsWith(QStringLiteral("2 cells written, ")) &&
            box.text.contains(QStringLiteral(".\n\n") + listed + QStringLiteral("\n\n")) &&
            box.text.endsWith(QStringLiteral("\n\nThis report is kept in %1/velmora-report.txt.")
                                  .arg(out.path())),
        qPrintable(box.text));
    // The copy is written all the same.
    QVERIFY(ReadAll(out.filePath("video01_01_02.vob")) == OracleRead(kDisc, 1, start, end));
    // The report stays in the folder: the problem in plain words, what to do,
    // then the packs' account.
    const QByteArray report = ReadAll(out.filePath("velmora-report.txt"));
    QVERIFY2(report.contains("\n- video01_01_02.vob holds cell 1:3 of the disc where cell 1:2 "
                             "should be: the disc's cell table is damaged\n  What to do: ") &&
                 report.contains("\n  Technical: video01_01_02.vob: navigation packs name VOB 1 "
                                 "cell 3 at title-set sectors"),
             report.constData());
}

void RipDlgTest::summaryOpensTheFolder_data() {
    QTest::addColumn<int>("openerStatus");
    QTest::newRow("the folder opens") << 0;
    QTest::newRow("nothing opens it") << 3;
}

// The summary's Open Folder hands the output folder to the opener; when the
// opener cannot show it, a box says so.
void RipDlgTest::summaryOpensTheFolder() {
    QFETCH(int, openerStatus);
    FakeOpener opener(openerStatus);
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}});
    CRipDlg dlg(*m_job);
    dlg.show();
    Button(dlg, IDC_BROWSE)->click();

    // The summary is answered with Open Folder, any box after it with OK.
    bool clicked = false;
    QStringList later;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (box->objectName() != QStringLiteral("ripSummary")) {
            later << box->text();
            box->button(QMessageBox::Ok)->click();
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("Open &Folder")) {
                clicked = true;
                button->click();
            }
    });
    watch.start(10);
    Button(dlg, IDC_GO)->click();
    QTRY_VERIFY_WITH_TIMEOUT(clicked, 30000);

    QTRY_COMPARE(opener.Opened(), QStringList{QUrl::fromLocalFile(out.path() + "/").toString()});
    if (openerStatus == 0) {
        QTest::qWait(200);
        QCOMPARE(later, QStringList());
    } else {
        QTRY_COMPARE(later,
                     QStringList{QStringLiteral("Could not open the folder %1.").arg(out.path())});
    }
}

void RipDlgTest::notifiesWhenNotActive_data() {
    QTest::addColumn<bool>("active");
    QTest::newRow("in the background") << false;
    QTest::newRow("in front") << true;
}

// A rip that ends while the user looks elsewhere is told on the desktop.
void RipDlgTest::notifiesWhenNotActive() {
    QFETCH(bool, active);
    QStringList told;
    desktop_notifier::SetSink(
        [&](QWidget*, const QString& title, const QString& body) { told << title << body; });
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QueueCells(*m_job, "VTS_01_0.IFO    12KB", {{1, 3}});
    CRipDlg dlg(*m_job);
    if (active) {
        dlg.show();
        dlg.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
    }
    Button(dlg, IDC_BROWSE)->click();
    ModalAnswerer answerer;
    Button(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 30000);
    desktop_notifier::SetSink({});
    if (active) {
        QCOMPARE(told, QStringList());
    } else {
        QCOMPARE(told.size(), 2);
        QCOMPARE(told[0], QStringLiteral("Velmora: the rip is done"));
        QCOMPARE(told[1], answerer.Boxes().front().text);
    }
}

// The rip dialog starts in the folder of the last rip while it is there.
void RipDlgTest::outputFolderIsRemembered() {
    QTemporaryDir state;
    const std::string statePath = state.filePath(QStringLiteral("velmora.state")).toStdString();
    QTemporaryDir out;
    const QString chosen = out.filePath(QStringLiteral("films"));
    QVERIFY(QDir().mkpath(chosen));
    {
        DesktopMemory memory(FileLayer::System(), statePath);
        CRipDlg dlg(*m_job, nullptr, &memory);
        ChosenFolder folder(chosen);
        Button(dlg, IDC_BROWSE)->click();
    }
    {
        DesktopMemory memory(FileLayer::System(), statePath);
        CRipDlg dlg(*m_job, nullptr, &memory);
        QCOMPARE(OutDir(dlg), chosen + "/");
    }
    QVERIFY(QDir(chosen).removeRecursively());
    DesktopMemory memory(FileLayer::System(), statePath);
    CRipDlg dlg(*m_job, nullptr, &memory);
    QCOMPARE(OutDir(dlg), UsersOutputFolder());
}

QTEST_MAIN(RipDlgTest)
#include "rip_dlg_test.moc"
