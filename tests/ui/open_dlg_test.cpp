// The title selection dialog over discs the mount table points at: the real
// fixture discs, made-up ones in a temp folder, and none at all.

#include "catalogue/title_set_facts_reader.h"
#include "cli/title_choice.h"
#include "platform/file_error.h"
#include "rip/rip_job.h"
#include "support/layout_checks.h"
#include "support/modal_answerer.h"
#include "support/mount_source.h"
#include "support/oracle.h"
#include "support/test_entries.h"
#include "support/widget_lookup.h"
#include "ui/dialog_units.h"
#include "ui/elided_path.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <cerrno>
#include <sstream>

namespace {

const QString kFixtures = QStringLiteral(VELMORA_FIXTURE_DIR);
const QString kDisc = kFixtures + QStringLiteral("/disc/");
const QString kLower = kFixtures + QStringLiteral("/lower/");

QListWidget* TitleSets(const COpenDlg& dlg) {
    return Control<QListWidget>(dlg, IDC_TITLESET_LIST);
}
QTreeWidget* Catalogue(const COpenDlg& dlg) {
    return Control<QTreeWidget>(dlg, IDC_CATALOGUE_LIST);
}
QTreeWidget* Queue(const COpenDlg& dlg) {
    return Control<QTreeWidget>(dlg, IDC_QUEUE_LIST);
}
QString CellLabel(const COpenDlg& dlg) {
    return Control<QLabel>(dlg, IDC_CELL_LABEL)->text();
}
void Click(const COpenDlg& dlg, int id) {
    Control<QPushButton>(dlg, id)->click();
}

QStringList Texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Selects a row as a user's click would, marking it.
void Mark(QTreeWidget* view, int row) {
    view->setCurrentItem(view->topLevelItem(row));
}

QPoint RowCentre(QTreeWidget* view, int row) {
    return view->visualItemRect(view->topLevelItem(row)).center();
}

// Through the window, as the platform delivers it: press, release, press
// (which the application turns into a double-click), release.
void DoubleClickRow(QTreeWidget* view, int row) {
    QWindow* window = view->window()->windowHandle();
    const QPoint pos = view->viewport()->mapTo(view->window(), RowCentre(view, row));
    QTest::mouseDClick(window, Qt::LeftButton, {}, pos);
    QTest::mouseRelease(window, Qt::LeftButton, {}, pos);
}

int RowOf(const QTreeWidget* view, const QString& program, int column) {
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        if (view->topLevelItem(r)->text(column) == program)
            return r;
    return -1;
}

// Every cell's text fits its column, nothing elided.
void CheckTextsFit(const QTreeWidget* view) {
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    for (int r = 0; r < view->topLevelItemCount(); ++r)
        for (int c = 0; c < view->columnCount(); ++c) {
            const QString text = view->topLevelItem(r)->text(c);
            QVERIFY2(view->fontMetrics().horizontalAdvance(text) + margin <= view->columnWidth(c),
                     qPrintable(text));
        }
}

void WriteFile(const QString& path, qsizetype size) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, '\0'));
}

quint32 Be32(const QByteArray& b, qsizetype pos) {
    return (quint32(quint8(b[pos])) << 24) | (quint32(quint8(b[pos + 1])) << 16) |
           (quint32(quint8(b[pos + 2])) << 8) | quint32(quint8(b[pos + 3]));
}

// Moves the last sector of the cell table row that ends last to one past
// the title VOBs the header sizes; returns that row's number (from 1).
int ReachPastTheVobs(QByteArray& ifo) {
    const quint32 vobSectors = (Be32(ifo, 0x0C) + 1) - (Be32(ifo, 0x1C) + 1) - Be32(ifo, 0xC4);
    const qsizetype table = qsizetype(Be32(ifo, 0xE0)) * 2048;
    const qsizetype rows = (qsizetype(Be32(ifo, table + 4)) - 7) / 12;
    qsizetype last = 0;
    for (qsizetype i = 1; i < rows; ++i)
        if (Be32(ifo, table + 8 + i * 12 + 8) > Be32(ifo, table + 8 + last * 12 + 8))
            last = i;
    for (int k = 0; k < 4; ++k)
        ifo[table + 8 + last * 12 + 8 + k] = char((vobSectors >> (24 - 8 * k)) & 0xFF);
    return int(last) + 1;
}

} // namespace

class OpenDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void layout();
    void tabOrder();
    void columns();
    void drivesAndTitleSets();
    void titleSetsSortedIgnoringCase();
    void noOpticalMedia();
    void readingATitleSet();
    void switchingDrive();
    void addAndDel();
    void delAll_data();
    void delAll();
    void doubleClicks();
    void cellLabel();
    void failedReadRefillsTheCatalogueView();
    void rowPastTheTitleVobsIsListed();
    void damagedInformationFileInPlainWords_data();
    void damagedInformationFileInPlainWords();
    void queueManyInOneStep_data();
    void queueManyInOneStep();
    void narrowSourceBox();

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

// The template's rectangles are checked once, on the rip dialog; here the
// properties that matter to the user whatever the font.
void OpenDlgTest::layout() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Open Dialog"));
    const DialogUnits du(dlg.font());
    QCOMPARE(dlg.size(), QSize(du.X(300), du.Y(217)));
    CheckDialogLayout(dlg);
    QVERIFY(Control<QPushButton>(dlg, IDC_HIDDEN_L)->isHidden());
    // A drop-down list's layout height counts its open list; the closed box
    // keeps its style's height.
    const auto* drives = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QCOMPARE(drives->height(), drives->sizeHint().height());
}

void OpenDlgTest::tabOrder() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* ok = Control<QWidget>(dlg, IDOK);
    QStringList order;
    QWidget* w = ok;
    do {
        if (w->isVisible() && w->focusPolicy() & Qt::TabFocus && w->window() == &dlg &&
            !w->objectName().isEmpty() && w->parentWidget() == &dlg)
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ok);
    QCOMPARE(order,
             QStringList({"1", "2", "1001", "1000", "1002", "1003", "1013", "1005", "1006"}));
    QVERIFY(Control<QPushButton>(dlg, IDOK)->isDefault());
}

void OpenDlgTest::columns() {
    const ScopedMountSource mounts({});
    COpenDlg dlg(*m_job);
    struct Col {
        QTreeWidget* view;
        int column;
        int number; // for GetColumnName
        const char* heading;
        int width;
        Qt::Alignment align;
    };
    const Qt::Alignment L = Qt::AlignLeft, R = Qt::AlignRight;
    const Col cols[] = {
        {Catalogue(dlg), 0, 0, "Chapter", 55, L}, {Catalogue(dlg), 1, 1, "VOB", 30, L},
        {Catalogue(dlg), 2, 2, "Cell", 36, L},    {Catalogue(dlg), 3, 3, "Program", 90, R},
        {Catalogue(dlg), 4, 4, "Size", 40, R},    {Catalogue(dlg), 5, 5, "ID", 50, L},
        {Queue(dlg), 0, 10, "No", 40, L},         {Queue(dlg), 1, 11, "Program", 90, L},
        {Queue(dlg), 2, 12, "Size", 60, L},       {Queue(dlg), 3, 13, "Save as", 60, L},
    };
    QCOMPARE(Catalogue(dlg)->columnCount(), 6);
    QCOMPARE(Queue(dlg)->columnCount(), 4);
    for (const Col& c : cols) {
        QCOMPARE(COpenDlg::GetColumnName(c.number), QString::fromLatin1(c.heading));
        QCOMPARE(c.view->headerItem()->text(c.column), QString::fromLatin1(c.heading));
        // Pixels at a font 6 pixels wide on average, grown with the real one.
        const int baseX = DialogUnits(c.view->font()).X(4);
        QCOMPARE(c.view->columnWidth(c.column), (c.width * baseX + 3) / 6);
        QCOMPARE(Qt::Alignment(c.view->headerItem()->textAlignment(c.column)) &
                     Qt::AlignHorizontal_Mask,
                 c.align);
    }
    for (int n : {-1, 6, 9, 14})
        QVERIFY(COpenDlg::GetColumnName(n).isEmpty());
    for (QTreeWidget* view : {Catalogue(dlg), Queue(dlg)}) {
        QCOMPARE(view->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(view->selectionMode(), QAbstractItemView::SingleSelection);
    }
}

void OpenDlgTest::drivesAndTitleSets() {
    // Mount order is not list order: the roots come sorted.
    const ScopedMountSource mounts({kLower.toStdString(), kDisc.toStdString()});
    CRipJob& job = *m_job;
    job.m_catalogue.push_back(TestEntry("VTS_09_0", 1, 1, 10)); // left from an earlier opening
    job.m_queue.push_back(TestEntry("VTS_02_0", 1, 3, 1023));
    job.m_queue.push_back(TestEntry("VTS_01_0", 2, 1, 511));

    COpenDlg dlg(*m_job);
    const auto* drives = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QCOMPARE(drives->count(), 3);
    QCOMPARE(drives->itemText(0), kDisc);
    QCOMPARE(drives->itemText(1), kLower);
    QCOMPARE(drives->itemText(2), COpenDlg::ChooserEntryText());
    QCOMPARE(drives->currentIndex(), 0);
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("noSourceHint"))->isVisibleTo(&dlg));
    QCOMPARE(QString::fromStdString(dlg.DriveRoot()), kDisc);

    QCOMPARE(Texts(TitleSets(dlg)), QStringList({"VTS_01_0.IFO    12KB", "VTS_02_0.IFO    12KB"}));
    QVERIFY(TitleSets(dlg)->selectedItems().isEmpty());
    for (const QString& row : Texts(TitleSets(dlg)))
        QVERIFY(TitleSets(dlg)->fontMetrics().horizontalAdvance(row) <
                TitleSets(dlg)->width() - 2 * TitleSets(dlg)->frameWidth());

    QVERIFY(job.m_catalogue.empty());
    QCOMPARE(Catalogue(dlg)->topLevelItemCount(), 0);
    QCOMPARE(CellLabel(dlg), QString());
    QCOMPARE(Rows(Queue(dlg)), QList<QStringList>({{"  1", "video02_01_03", "1M", ""},
                                                   {"  2", "video01_02_01", "0M", ""}}));
    CheckTextsFit(Queue(dlg));
}

void OpenDlgTest::titleSetsSortedIgnoringCase() {
    QTemporaryDir disc;
    QVERIFY(QDir(disc.path()).mkdir("VIDEO_TS"));
    const QString videoTs = disc.path() + "/VIDEO_TS/";
    WriteFile(videoTs + "Vts_03_0.Ifo", 100);
    WriteFile(videoTs + "VTS_02_0.IFO", 2047);
    WriteFile(videoTs + "vts_01_0.ifo", 12288);
    WriteFile(videoTs + "VIDEO_TS.IFO", 2048);
    WriteFile(videoTs + "VTS_01_0.BUP", 2048);
    WriteFile(videoTs + "VTS_01_1.VOB", 2048);
    const ScopedMountSource mounts({disc.path().toStdString()});

    COpenDlg dlg(*m_job);
    QCOMPARE(Texts(TitleSets(dlg)),
             QStringList({"vts_01_0.ifo    12KB", "VTS_02_0.IFO    1KB", "Vts_03_0.Ifo    0KB"}));
}

void OpenDlgTest::noOpticalMedia() {
    // Title sets in the current folder must not show up as a disc.
    QTemporaryDir here;
    QVERIFY(QDir(here.path()).mkdir("VIDEO_TS"));
    QVERIFY(QFile::copy(kDisc + "VIDEO_TS/VTS_01_0.IFO", here.path() + "/VIDEO_TS/VTS_01_0.IFO"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(here.path()));
    const ScopedMountSource mounts({});

    COpenDlg dlg(*m_job);
    QDir::setCurrent(before);
    // Only the chooser entry, not chosen; the hint says how to get a source.
    const auto* drives = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QCOMPARE(drives->count(), 1);
    QCOMPARE(drives->currentIndex(), -1);
    // The closed box is not blank: it names its one entry.
    QCOMPARE(drives->placeholderText(), COpenDlg::ChooserEntryText());
    const auto* hint = dlg.findChild<QLabel*>(QStringLiteral("noSourceHint"));
    QVERIFY(hint->isVisibleTo(&dlg));
    QCOMPARE(hint->text(), COpenDlg::NoSourceHint());
    QCOMPARE(TitleSets(dlg)->count(), 0);
    QVERIFY(dlg.DriveRoot().empty());
    Click(dlg, IDC_ADD);
    QVERIFY(m_job->m_queue.empty());
}

void OpenDlgTest::readingATitleSet() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    CRipJob& job = *m_job;

    for (int titleSet : {1, 2}) {
        Control<QLabel>(dlg, IDC_CELL_LABEL)->setText("stale");
        TitleSets(dlg)->setCurrentRow(titleSet - 1);

        QCOMPARE(job.m_strTitleSet, titleSet == 1 ? "VTS_01_0" : "VTS_02_0");
        QCOMPARE(QString::fromStdString(job.m_strSourceRoot), kDisc);
        // One row per distinct (VOB, cell) in the order libdvdread gives the table.
        QList<QStringList> want;
        for (const OracleCell& c : OracleCells(kDisc, titleSet)) {
            const QString program =
                QString::asprintf("video%02d_%02u_%02u", titleSet, c.vob, c.cell);
            const int r = RowOf(Catalogue(dlg), program, 3);
            QVERIFY(r >= 0);
            if (r >= want.size())
                want << QStringList{QString::asprintf("VTS_%02d", titleSet),
                                    QString::asprintf("%2u", c.vob),
                                    QString::asprintf("%2u", c.cell),
                                    program,
                                    QString("%1M").arg((c.last - c.start) >> 9),
                                    QString::number(r + 1)};
        }
        QCOMPARE(Rows(Catalogue(dlg)), want);
        CheckTextsFit(Catalogue(dlg));
        QCOMPARE(int(job.m_catalogue.size()), want.size());
        QCOMPARE(CellLabel(dlg), QString());
    }
    // The alignment reaches the rows' cells too.
    const QTreeWidgetItem* row = Catalogue(dlg)->topLevelItem(0);
    QCOMPARE(Qt::Alignment(row->textAlignment(4)) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(Qt::Alignment(row->textAlignment(1)) & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

void OpenDlgTest::switchingDrive() {
    const ScopedMountSource mounts({kDisc.toStdString(), kLower.toStdString()});
    COpenDlg dlg(*m_job);
    CRipJob& job = *m_job;
    TitleSets(dlg)->setCurrentRow(0);
    Mark(Catalogue(dlg), 1);
    QVERIFY(!CellLabel(dlg).isEmpty());
    const std::size_t cells = job.m_catalogue.size();
    QVERIFY(cells > 0);

    auto* drives = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QTest::keyClick(drives, Qt::Key_Down); // picks the next drive as a user would
    QCOMPARE(drives->currentIndex(), 1);
    QCOMPARE(QString::fromStdString(dlg.DriveRoot()), kLower);
    QCOMPARE(Texts(TitleSets(dlg)), QStringList({"vts_01_0.ifo    12KB", "vts_02_0.ifo    12KB"}));
    QVERIFY(TitleSets(dlg)->selectedItems().isEmpty());
    QCOMPARE(Catalogue(dlg)->topLevelItemCount(), 0);
    // Only the view was emptied and the label, which named a cell of the
    // other source; the catalogue stays.
    QCOMPARE(job.m_catalogue.size(), cells);
    QCOMPARE(CellLabel(dlg), QString());
    Click(dlg, IDC_ADD);
    QVERIFY(job.m_queue.empty());

    TitleSets(dlg)->setCurrentRow(0);
    QCOMPARE(job.m_strTitleSet, "vts_01_0");
    QCOMPARE(QString::fromStdString(job.m_strSourceRoot), kLower);
    QCOMPARE(Catalogue(dlg)->topLevelItemCount(), int(cells));
    QCOMPARE(Catalogue(dlg)->topLevelItem(0)->text(0), QStringLiteral("vts_01"));
    QCOMPARE(Catalogue(dlg)->topLevelItem(0)->text(3), QStringLiteral("video01_01_01"));
}

void OpenDlgTest::addAndDel() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    CRipJob& job = *m_job;
    TitleSets(dlg)->setCurrentRow(0);

    Click(dlg, IDC_ADD); // no marked row yet
    QVERIFY(job.m_queue.empty());

    Mark(Catalogue(dlg), 2);
    Click(dlg, IDC_ADD);
    Click(dlg, IDC_ADD);
    QCOMPARE(Rows(Queue(dlg)), QList<QStringList>({{"  1", "video01_01_03", "1M", ""},
                                                   {"  2", "video01_01_03", "1M", ""}}));
    QCOMPARE(job.m_queue.size(), 2u);
    const CellEntry& source = **std::next(job.m_catalogue.begin(), 2);
    for (const auto& queued : job.m_queue) {
        QVERIFY(queued.get() != &source);
        QCOMPARE(queued->m_bDone, 0);
        QCOMPARE(RowRanges(*queued).front().start, source.m_dwStart);
        QCOMPARE(RowRanges(*queued).front().last, source.m_dwEnd);
    }

    Click(dlg, IDC_DEL); // the rebuilt queue view has no marked row
    QCOMPARE(job.m_queue.size(), 2u);
    Mark(Catalogue(dlg), 0);
    Click(dlg, IDC_ADD);
    Mark(Queue(dlg), 1);
    Click(dlg, IDC_DEL);
    QCOMPARE(Rows(Queue(dlg)), QList<QStringList>({{"  1", "video01_01_03", "1M", ""},
                                                   {"  2", "video01_01_01", "0M", ""}}));
    Click(dlg, IDC_DEL); // nothing marked after the rebuild
    QCOMPARE(job.m_queue.size(), 2u);

    // Closing either way undoes nothing.
    dlg.reject();
    QCOMPARE(job.m_queue.size(), 2u);
}

void OpenDlgTest::delAll_data() {
    QTest::addColumn<int>("queued");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<int>("left");
    QTest::newRow("empty queue asks nothing") << 0 << QMessageBox::NoButton << 0;
    QTest::newRow("answered No") << 2 << QMessageBox::No << 2;
    QTest::newRow("answered Yes") << 2 << QMessageBox::Yes << 0;
}

void OpenDlgTest::delAll() {
    QFETCH(int, queued);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, left);
    CRipJob& job = *m_job;
    for (int i = 0; i < queued; ++i)
        job.m_queue.push_back(TestEntry("VTS_01_0", 1, static_cast<unsigned>(i + 1), 100));
    const ScopedMountSource mounts({});
    COpenDlg dlg(*m_job);
    dlg.show();

    ModalAnswerer answerer;
    if (answer != QMessageBox::NoButton)
        answerer.Answer(answer);
    Click(dlg, IDC_DEL_ALL);

    QCOMPARE(answerer.Boxes().size(), queued ? 1 : 0);
    if (queued) {
        const SeenBox& box = answerer.Boxes().front();
        QCOMPARE(box.text, QStringLiteral("Are you sure?"));
        QCOMPARE(box.caption, QStringLiteral("velmora"));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    }
    QCOMPARE(int(job.m_queue.size()), left);
    QCOMPARE(Queue(dlg)->topLevelItemCount(), left);
}

void OpenDlgTest::doubleClicks() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    TitleSets(dlg)->setCurrentRow(0);
    CRipJob& job = *m_job;

    QTreeWidget* catalogue = Catalogue(dlg);
    DoubleClickRow(catalogue, 3);
    QCOMPARE(Rows(Queue(dlg)), QList<QStringList>({{"  1", "video01_02_01", "0M", ""}}));
    // The double-click's first click shows the label too.
    QCOMPARE(CellLabel(dlg), kDisc + "video_ts/VTS_01_2_1.vob");

    QTreeWidget* queue = Queue(dlg);
    DoubleClickRow(queue, 0);
    QVERIFY(job.m_queue.empty());
    QCOMPARE(queue->topLevelItemCount(), 0);
}

void OpenDlgTest::cellLabel() {
    const ScopedMountSource mounts({kDisc.toStdString(), kLower.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTreeWidget* catalogue = Catalogue(dlg);

    TitleSets(dlg)->setCurrentRow(0);
    QTest::mouseClick(catalogue->viewport(), Qt::LeftButton, {}, RowCentre(catalogue, 1));
    QCOMPARE(CellLabel(dlg), kDisc + "video_ts/VTS_01_1_2.vob");
    QTest::mouseClick(catalogue->viewport(), Qt::LeftButton, {}, RowCentre(catalogue, 5));
    QCOMPARE(CellLabel(dlg), kDisc + "video_ts/VTS_01_2_3.vob");
    QVERIFY(m_job->m_queue.empty());

    // The label takes the title set's name as the listing gives it.
    QTest::keyClick(Control<QComboBox>(dlg, IDC_DRIVE_COMBO), Qt::Key_Down);
    TitleSets(dlg)->setCurrentRow(1);
    QTest::mouseClick(catalogue->viewport(), Qt::LeftButton, {}, RowCentre(catalogue, 2));
    QCOMPARE(CellLabel(dlg), kLower + "video_ts/vts_02_1_3.vob");
}

void OpenDlgTest::failedReadRefillsTheCatalogueView() {
    QTemporaryDir disc;
    QVERIFY(QDir(disc.path()).mkdir("VIDEO_TS"));
    for (const char* name : {"VTS_01_0.IFO", "VTS_02_0.IFO"})
        QVERIFY(QFile::copy(kDisc + "VIDEO_TS/" + name, disc.path() + "/VIDEO_TS/" + name));
    const std::string root = disc.path().toStdString() + "/";
    const ScopedMountSource mounts({root});
    COpenDlg dlg(*m_job);
    dlg.show();
    CRipJob& job = *m_job;

    TitleSets(dlg)->setCurrentRow(0);
    QVERIFY(Catalogue(dlg)->topLevelItemCount() > 0);
    Mark(Catalogue(dlg), 0);
    // The disc changes under the listing.
    QVERIFY(QFile::remove(disc.path() + "/VIDEO_TS/VTS_02_0.IFO"));

    ModalAnswerer answerer;
    TitleSets(dlg)->setCurrentRow(1);
    QCOMPARE(answerer.Boxes().size(), 1);
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text,
             QString::fromStdString(FileError::Describe(root + "VIDEO_TS/VTS_02_0.ifo", ENOENT)));
    QVERIFY(dlg.isVisible());

    // The names of the failed read are in the job, the catalogue is empty,
    // and so is its view: nothing left to add.
    QCOMPARE(job.m_strTitleSet, "VTS_02_0");
    QVERIFY(job.m_catalogue.empty());
    QCOMPARE(Catalogue(dlg)->topLevelItemCount(), 0);
    Click(dlg, IDC_ADD);
    QVERIFY(job.m_queue.empty());
}

// A damaged information file is said in plain words, as velmora-rip warns
// of it: read from its backup, the cells are listed and the box says so;
// with the backup damaged too, nothing is listed and the box says why.
void OpenDlgTest::damagedInformationFileInPlainWords_data() {
    QTest::addColumn<bool>("backupDamaged");
    QTest::newRow("the backup serves") << false;
    QTest::newRow("both damaged") << true;
}

void OpenDlgTest::damagedInformationFileInPlainWords() {
    QFETCH(bool, backupDamaged);
    QTemporaryDir disc;
    QVERIFY(QDir(disc.path()).mkdir("VIDEO_TS"));
    QFile source(kDisc + "VIDEO_TS/VTS_01_0.IFO");
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray sound = source.readAll();
    QByteArray damaged = sound;
    damaged.replace(0, 12, "NOT-A-VTS-AT"); // the file's mark
    const QString videoTs = disc.path() + "/VIDEO_TS/";
    for (const auto& [name, bytes] : {std::pair{"VTS_01_0.IFO", damaged},
                                      std::pair{"VTS_01_0.BUP", backupDamaged ? damaged : sound}}) {
        QFile out(videoTs + name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    const ScopedMountSource mounts({disc.path().toStdString() + "/"});
    COpenDlg dlg(*m_job);
    ModalAnswerer answerer;
    TitleSets(dlg)->setCurrentRow(0);
    QCOMPARE(answerer.Boxes().size(), 1);
    const SeenBox& box = answerer.Boxes().front();
    QCOMPARE(box.caption, QStringLiteral("velmora"));
    if (backupDamaged) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral(
                     "The title set's information file VTS_01_0.IFO and its backup copy "
                     "VTS_01_0.BUP are both damaged or unreadable: Velmora cannot list")),
                 qPrintable(box.text));
        QCOMPARE(Catalogue(dlg)->topLevelItemCount(), 0);
    } else {
        QCOMPARE(box.icon, QMessageBox::Warning);
        QVERIFY2(box.text.startsWith(QStringLiteral(
                     "The title set's information file VTS_01_0.IFO is damaged. Velmora listed "
                     "its cells from the backup copy VTS_01_0.BUP instead")),
                 qPrintable(box.text));
        QVERIFY(Catalogue(dlg)->topLevelItemCount() > 0);
    }
    // What is wrong, in the reader's own words, follows; no sector numbers
    // stand alone.
    QVERIFY2(box.text.contains(QStringLiteral("\n\nWhat is wrong:\n")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral("VTS_01_0.IFO: not a title-set")),
             qPrintable(box.text));
}

// A row one sector past the title VOBs in the information file and its
// backup: the title set is listed whole, and the row's tooltip names the row;
// the listing's texts stay as they are.
void OpenDlgTest::rowPastTheTitleVobsIsListed() {
    QTemporaryDir disc;
    QVERIFY(QDir(disc.path()).mkdir("VIDEO_TS"));
    QFile source(kDisc + "VIDEO_TS/VTS_01_0.IFO");
    QVERIFY(source.open(QIODevice::ReadOnly));
    QByteArray ifo = source.readAll();
    const int row = ReachPastTheVobs(ifo);
    for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) {
        QFile out(disc.path() + "/VIDEO_TS/" + name);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(ifo);
    }
    const ScopedMountSource mounts({disc.path().toStdString() + "/"});
    COpenDlg dlg(*m_job);
    ModalAnswerer answerer;
    TitleSets(dlg)->setCurrentRow(0);
    QCOMPARE(answerer.Boxes().size(), 0);
    // Every pair of the table, as on the sound disc.
    QSet<QPair<unsigned, unsigned>> pairs;
    for (const OracleCell& c : OracleCells(kDisc, 1))
        pairs.insert({unsigned{c.vob}, unsigned{c.cell}});
    QVERIFY(pairs.size() > 1);
    QCOMPARE(Catalogue(dlg)->topLevelItemCount(), int(pairs.size()));
    QCOMPARE(int(m_job->m_catalogue.size()), int(pairs.size()));
    QCOMPARE(TitleSets(dlg)->item(0)->text(),
             QStringLiteral("VTS_01_0.IFO    %1KB").arg(ifo.size() / 1024));
    const QString tip = TitleSets(dlg)->item(0)->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("VTS_01_0: cell table row %1 (").arg(row)) &&
                 tip.contains(QStringLiteral(" reaches past the end of the title VOBs")),
             qPrintable(tip));
    std::uint64_t past = 0;
    for (const auto& entry : m_job->m_catalogue)
        past += entry->SectorsPastVobs();
    QCOMPARE(past, std::uint64_t{1});
}

// The catalogue's menu and keys queue what velmora-rip's --title and
// --chapter (or no choice at all) would copy, in the same order, each once:
// cells queued already are not queued again.
void OpenDlgTest::queueManyInOneStep_data() {
    QTest::addColumn<QString>("how"); // a key sequence, or "menu:" and the item's start
    QTest::addColumn<int>("title");   // 0: every cell of the title set
    QTest::addColumn<int>("chapter"); // 0: the whole title
    QTest::addColumn<bool>("queued"); // the marked cell is queued already
    QTest::newRow("Ctrl+T: the marked cell's title") << "Ctrl+T" << 1 << 0 << false;
    QTest::newRow("Ctrl+Shift+T: its chapter") << "Ctrl+Shift+T" << 1 << 4 << false;
    QTest::newRow("Ctrl+Shift+A: every cell") << "Ctrl+Shift+A" << 0 << 0 << false;
    QTest::newRow("menu: its second title") << "menu:Add Title 2" << 2 << 0 << false;
    QTest::newRow("menu: its chapter of title 2")
        << "menu:Add Chapter 1 of Title 2" << 2 << 1 << false;
    QTest::newRow("menu: every cell, one queued") << "menu:Add Every Cell" << 0 << 0 << true;
}

void OpenDlgTest::queueManyInOneStep() {
    QFETCH(QString, how);
    QFETCH(int, title);
    QFETCH(int, chapter);
    QFETCH(bool, queued);
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CRipJob& job = *m_job;
    TitleSets(dlg)->setCurrentRow(0);
    // Cell 2:1 is played by chapter 4 of title 1 and chapter 1 of title 2.
    const int row = RowOf(Catalogue(dlg), QStringLiteral("video01_02_01"), 3);
    QVERIFY(row >= 0);
    Mark(Catalogue(dlg), row);
    if (queued)
        Click(dlg, IDC_ADD);

    // What velmora-rip would copy.
    CellPairs want;
    if (title == 0) {
        for (const auto& e : job.m_catalogue)
            want.emplace_back(e->m_nVobId, e->m_nCellId);
    } else {
        const TitleSetFacts facts =
            ReadTitleSetFacts(VideoTsOpener(*job.m_files, kDisc.toStdString()), "VTS_01_0");
        const std::string chapters = std::to_string(chapter);
        const auto choice = ParseTitleChoice(std::to_string(title), chapter ? &chapters : nullptr);
        QVERIFY(choice);
        std::ostringstream err;
        QCOMPARE(AddTitleCells(facts, "VTS_01_0", *choice, want, err), 0);
    }
    QVERIFY(want.size() > 1);

    if (how.startsWith(QStringLiteral("menu:"))) {
        const QString item = how.mid(5);
        QString seen;
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                seen += action->text() + QLatin1Char('|');
                if (action->text().startsWith(item)) {
                    action->trigger();
                    break;
                }
            }
            menu->close();
        });
        const QPoint at =
            Catalogue(dlg)->visualItemRect(Catalogue(dlg)->topLevelItem(row)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                                Catalogue(dlg)->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(Catalogue(dlg)->viewport(), &event);
        QVERIFY2(seen.contains(item), qPrintable(seen));
    } else {
        Catalogue(dlg)->setFocus();
        QTest::keySequence(&dlg, QKeySequence(how));
    }

    CellPairs got;
    for (const auto& e : job.m_queue)
        got.emplace_back(e->m_nVobId, e->m_nCellId);
    if (queued)
        std::erase(want, std::pair<std::uint16_t, std::uint8_t>{2, 1});
    if (queued)
        got.erase(got.begin());
    QCOMPARE(got, want);
    QCOMPARE(Queue(dlg)->topLevelItemCount(), int(job.m_queue.size()));
}

QTEST_MAIN(OpenDlgTest)
// The closed source box is narrow: a path shows its root and its whole name,
// and of two images of one name, the folder where their paths part.
void OpenDlgTest::narrowSourceBox() {
    const QFontMetrics metrics{QFont()};
    const QString ellipsis = QStringLiteral("\u2026");
    const struct {
        QString path;
        QStringList others;
        QString shown;
    } cases[] = {
        {"/tmp/walk/b/my.iso", {"/tmp/walk/a/my.iso", "/tmp/walk/b/my.iso"}, ellipsis + "b/my.iso"},
        {"/media/discs/2019/at-the-sea/my.iso",
         {"/media/discs/2019/at-the-mountains/my.iso"},
         ellipsis + "at-the-sea/my.iso"},
        {R"(Z:\Users\you\Vidéos\été.iso)", {}, R"(Z:\)" + ellipsis + R"(\été.iso)"},
        {"/home/you/Videos/holiday.iso",
         {"/home/you/Videos/other.iso"},
         "/" + ellipsis + "/holiday.iso"},
        {"/home/you/discs/film/", {}, "/" + ellipsis + "/film"},
    };
    for (const auto& c : cases) {
        const int width = metrics.horizontalAdvance(c.shown);
        QCOMPARE(elided_path::Shortened(c.path, c.others, metrics, width), c.shown);
        // With room for all of it, the whole path.
        QCOMPARE(
            elided_path::Shortened(c.path, c.others, metrics, metrics.horizontalAdvance(c.path)),
            c.path);
    }
    // Too narrow for the twins' folder: it is cut, the name stays whole.
    const QString twin = "/media/discs/at-the-seaside-in-2019/my.iso";
    const QString cut = elided_path::Shortened(
        twin, {"/media/discs/at-the-mountains/my.iso"}, metrics,
        metrics.horizontalAdvance(ellipsis + "at-the-sea" + ellipsis + "/my.iso"));
    QVERIFY2(cut.startsWith(ellipsis + "at") && cut.endsWith(ellipsis + "/my.iso"),
             qPrintable(cut));
    // Narrower still: where the twins part comes first, the name is cut.
    const QString first =
        elided_path::Shortened("/tmp/walk/b/my.iso", {"/tmp/walk/a/my.iso"}, metrics,
                               metrics.horizontalAdvance(ellipsis + "b/m" + ellipsis));
    QVERIFY2(first.startsWith(ellipsis + "b"), qPrintable(first));
    // A drive's name is cut at its end.
    const QString drive = "D: A_VERY_LONG_DISC_LABEL";
    const QString shown = elided_path::Shortened(drive, {}, metrics,
                                                 metrics.horizontalAdvance("D: A_VERY" + ellipsis));
    QVERIFY2(shown.startsWith("D: A") && shown.endsWith(ellipsis), qPrintable(shown));
}

#include "open_dlg_test.moc"
