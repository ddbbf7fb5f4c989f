// Velmora used the whole way from its main window, as a user would: the
// fixture ISO mounted with fuseiso and found in the live mount table, two
// cells picked in the Open dialog, copied in the Rip dialog, and the files
// compared with what libdvdread reads from the same image.

#include "app/tarnel_app.h"
#include "platform/mount_table.h"
#include "rip/rip_job.h"
#include "support/chosen_folder.h"
#include "support/gated_files.h"
#include "support/modal_answerer.h"
#include "support/oracle.h"
#include "support/widget_lookup.h"
#include "ui/res/resource.h"
#include "ui/tarnel_dlg.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString kIso = QStringLiteral(VELMORA_FIXTURE_DIR "/disc.iso");
// Points inside the main window's Open and Rip rectangles.
const QPoint kOpen(33, 162);
const QPoint kRip(45, 266);
// The catalogue rows the user adds, counted from 0.
const int kPicked[] = {1, 3};

bool Run(const QString& program, const QStringList& args, QString* error = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok =
        p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error)
        *error = QStringLiteral("%1 %2: %3")
                     .arg(program, args.join(' '), QString::fromLocal8Bit(p.readAll()).trimmed());
    return ok;
}

bool InMountTable(const QString& dir) {
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) &&
           table.readAll().contains(QStringLiteral(" %1 ").arg(dir).toLocal8Bit());
}

// An ISO image mounted with fuseiso on a folder of its own while it lives.
class IsoMount {
public:
    explicit IsoMount(const QString& iso) {
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
            m_error = QStringLiteral("/dev/fuse is missing");
            return;
        }
        const QString fuseiso = QStandardPaths::findExecutable(QStringLiteral("fuseiso"));
        if (fuseiso.isEmpty()) {
            m_error = QStringLiteral("fuseiso is not installed (scripts/deps installs it)");
            return;
        }
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no folder to mount on");
            return;
        }
        if (!Run(fuseiso, {iso, m_dir.path()}, &m_error))
            return;
        m_mounted = true;
        if (!QTest::qWaitFor([this] { return InMountTable(m_dir.path()); }, 5000))
            m_error = QStringLiteral("fuseiso ran, but %1 is not mounted").arg(m_dir.path());
    }

    ~IsoMount() {
        if (!m_mounted)
            return;
        // Lazily when something still holds the mount, so none is left behind.
        for (const QString& tool : {QStringLiteral("fusermount"), QStringLiteral("fusermount3")})
            if (Run(tool, {"-u", m_dir.path()}) || Run(tool, {"-u", "-z", m_dir.path()}))
                return;
        qWarning("could not unmount %s", qPrintable(m_dir.path()));
    }

    QString Error() const { return m_error; }
    // The mount point as the drive list shows it, with a trailing slash.
    QString Root() const { return m_dir.path() + '/'; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};

void Click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void ClickButton(const QWidget* dlg, int id) {
    Click(Control<QPushButton>(dlg, id));
}

// The pairs of title set 1 as libdvdread gives them, in table order, each
// with all its rows.
struct Cell {
    QString name;
    QList<OracleCell> rows;
    QByteArray Bytes() const {
        QByteArray bytes;
        for (const OracleCell& r : rows)
            bytes += OracleRead(kIso, 1, r.start, r.last);
        return bytes;
    }
    QString Size() const {
        std::uint32_t sectors = 0;
        for (const OracleCell& r : rows)
            sectors += r.last - r.start;
        return QStringLiteral("%1M").arg(sectors >> 9);
    }
};

QList<Cell> OracleCatalogue() {
    QList<Cell> cells;
    for (const OracleCell& row : OracleCells(kIso, 1)) {
        const QString name = QString::asprintf("video01_%02u_%02u", row.vob, row.cell);
        auto it =
            std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.name == name; });
        if (it == cells.end())
            cells.append({name, {row}});
        else
            it->rows.append(row);
    }
    return cells;
}

// Runs action once condition holds, polled from whatever event loop runs
// (a dialog's own, while it is open).
void WhenTrue(QObject* context, std::function<bool()> condition, std::function<void()> action) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context,
                     [timer, condition = std::move(condition), action = std::move(action)] {
                         if (!condition())
                             return;
                         timer->stop();
                         timer->deleteLater();
                         action();
                     });
    timer->start(5);
}

// In the Open dialog: the mounted disc from the drive list, title set 1 from
// the title-set list, then the picked catalogue rows, each added in turn.
void PickCells(QDialog* d, const QString& root) {
    auto* drives = Control<QComboBox>(d, IDC_DRIVE_COMBO);
    const int drive = drives->findText(root);
    QVERIFY2(drive >= 0, qPrintable(root + " is not among the drives"));
    drives->setFocus();
    QTest::keyClick(drives, Qt::Key_Home);
    while (drives->currentIndex() < drive)
        QTest::keyClick(drives, Qt::Key_Down);

    auto* titleSets = Control<QListWidget>(d, IDC_TITLESET_LIST);
    const QList<QListWidgetItem*> found =
        titleSets->findItems(QStringLiteral("vts_01_0.ifo"), Qt::MatchStartsWith);
    QCOMPARE(found.size(), 1);
    QTest::mouseClick(titleSets->viewport(), Qt::LeftButton, {},
                      titleSets->visualItemRect(found.front()).center());

    auto* catalogue = Control<QTreeWidget>(d, IDC_CATALOGUE_LIST);
    QCOMPARE(catalogue->topLevelItemCount(), 6);
    for (const int row : kPicked) {
        QTest::mouseClick(catalogue->viewport(), Qt::LeftButton, {},
                          catalogue->visualItemRect(catalogue->topLevelItem(row)).center());
        ClickButton(d, IDC_ADD);
    }
    QCOMPARE(Control<QTreeWidget>(d, IDC_QUEUE_LIST)->topLevelItemCount(), 2);
}

QString Status(const QWidget* d) {
    return Control<QLabel>(d, IDC_STATUS)->text();
}

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_mount.reset(); }
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void openAddRipAll();
    void ripStoppedInTheMiddle();
    void startedWithAnImage();

private:
    // Open pressed, the two cells picked, the dialog closed with OK.
    void AddCellsThroughOpen(CTarnelDlg& dlg);

    std::unique_ptr<IsoMount> m_mount;
    QList<Cell> m_picked; // the catalogue rows added, as libdvdread reads them

private:
    std::unique_ptr<CRipJob> m_job; // a fresh job for each test
};

void EndToEndTest::initTestCase() {
    m_mount = std::make_unique<IsoMount>(kIso);
    if (!m_mount->Error().isEmpty()) {
        const QByteArray why = "fuseiso mount unavailable: " + m_mount->Error().toLocal8Bit();
        m_mount.reset();
        QSKIP(why.constData());
    }
    // Found the way the program finds it: in the live table.
    const std::vector<std::string> roots = mount_table::OpticalRoots();
    QVERIFY(std::find(roots.begin(), roots.end(), m_mount->Root().toStdString()) != roots.end());

    const QList<Cell> catalogue = OracleCatalogue();
    QCOMPARE(catalogue.size(), 6);
    for (const int row : kPicked)
        m_picked << catalogue[row];
}

void EndToEndTest::AddCellsThroughOpen(CTarnelDlg& dlg) {
    ModalAnswerer answerer;
    bool seen = false;
    answerer.OnDialog([&](QDialog* d) {
        seen = true;
        PickCells(d, m_mount->Root());
        // Closed also after a failed check, so that the test goes on to fail.
        ClickButton(d, IDOK);
    });
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, kOpen);
    QVERIFY(seen);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(Rows(dlg.m_list),
             (QList<QStringList>{{"1", m_picked[0].name, m_picked[0].Size(), ""},
                                 {"2", m_picked[1].name, m_picked[1].Size(), ""}}));
}

void EndToEndTest::openAddRipAll() {
    CTarnelDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    AddCellsThroughOpen(dlg);
    if (QTest::currentTestFailed())
        return;

    QTemporaryDir out;
    ChosenFolder folder(out.path());
    QString shownFolder;
    QString finalStatus;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        ClickButton(d, IDC_BROWSE);
        shownFolder = Control<QLineEdit>(d, IDC_OUT_DIR)->text();
        ClickButton(d, IDC_GO);
        WhenTrue(
            d, [d] { return Status(d) == QStringLiteral("The all files had been done"); },
            [&, d] {
                finalStatus = Status(d);
                ClickButton(d, IDOK);
            });
        // Whatever happens, the dialog does not outlive a minute.
        QTimer::singleShot(60000, d, [d] { d->done(QDialog::Rejected); });
    });
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, kRip);

    QCOMPARE(shownFolder, out.path() + '/');
    QCOMPARE(finalStatus, QStringLiteral("The all files had been done"));
    // The summary: what was written, and where.
    QCOMPARE(answerer.Boxes().size(), 1);
    QVERIFY2(answerer.Boxes().front().text.startsWith(QStringLiteral("2 cells written, ")) &&
                 answerer.Boxes().front().text.endsWith(" to " + out.path() + "."),
             qPrintable(answerer.Boxes().front().text));
    for (const Cell& cell : m_picked) {
        const QByteArray want = cell.Bytes();
        QVERIFY(!want.isEmpty());
        QVERIFY2(ReadAll(out.filePath(cell.name + ".vob")) == want, qPrintable(cell.name));
    }
    QVERIFY(m_job->m_queue.empty());
    QCOMPARE(dlg.m_list->topLevelItemCount(), 0);
}

void EndToEndTest::ripStoppedInTheMiddle() {
    CTarnelDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    AddCellsThroughOpen(dlg);
    if (QTest::currentTestFailed())
        return;

    QTemporaryDir out;
    ChosenFolder folder(out.path());
    // The second entry's output is held until Stop has been pressed.
    GatedFiles files((m_picked[1].name + ".vob").toStdString());
    m_job->m_files = &files;
    QString finalStatus;
    QList<QStringList> ripRows;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        ClickButton(d, IDC_BROWSE);
        ClickButton(d, IDC_GO);
        WhenTrue(
            d,
            [&files, d] {
                return files.Reached() &&
                       Status(d) == QStringLiteral("The 2 file has been processing...");
            },
            [&files, d] {
                ClickButton(d, IDC_STOP);
                files.Open();
            });
        WhenTrue(
            d, [d] { return Status(d) == QStringLiteral("The processing has been cancel"); },
            [&, d] {
                finalStatus = Status(d);
                ripRows = Rows(Control<QTreeWidget>(d, IDC_RIP_LIST));
                ClickButton(d, IDOK);
            });
        QTimer::singleShot(60000, d, [&files, d] {
            files.Open();
            d->done(QDialog::Rejected);
        });
    });
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, kRip);

    QCOMPARE(finalStatus, QStringLiteral("The processing has been cancel"));
    QCOMPARE(ripRows.size(), 1);
    QCOMPARE(ripRows.front().value(1), m_picked[1].name);
    // The finished entry is gone from the queue and the view; the other stays.
    const CellList& queue = m_job->m_queue;
    QCOMPARE(queue.size(), 1u);
    QCOMPARE(QString::fromStdString(queue.front()->Name()), m_picked[1].name);
    QCOMPARE(Rows(dlg.m_list),
             (QList<QStringList>{{"1", m_picked[1].name, m_picked[1].Size(), ""}}));
    QVERIFY(ReadAll(out.filePath(m_picked[0].name + ".vob")) == m_picked[0].Bytes());
    QCOMPARE(QFileInfo(out.filePath(m_picked[1].name + ".vob")).size(), 0);
}

// `velmora disc.iso`: the Open dialog comes up by itself with the image
// chosen (read as an image, not through the mount), the cells picked there
// are ripped from the main window, and the files are libdvdread's bytes.
void EndToEndTest::startedWithAnImage() {
    QTemporaryDir programDir;
    QTemporaryDir out;
    ChosenFolder folder(out.path());
    const QString before = QDir::currentPath();
    CTarnelApp app([&] { return programDir.path().toStdString(); },
                   [] { return std::string("/media/cdrom/"); });
    app.m_strSource = kIso.toStdString();

    QString chosen;
    QStringList titleSets;
    QString finalStatus;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        chosen = Control<QComboBox>(d, IDC_DRIVE_COMBO)->currentText();
        for (int i = 0; i < Control<QListWidget>(d, IDC_TITLESET_LIST)->count(); ++i)
            titleSets << Control<QListWidget>(d, IDC_TITLESET_LIST)->item(i)->text();
        PickCells(d, kIso);
        ClickButton(d, IDOK);
        // Back in the main window: Rip, as the user would press it.
        QTimer::singleShot(0, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<CTarnelDlg*>(w); main && main->isVisible())
                    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, kRip);
        });
    });
    answerer.OnDialog([&](QDialog* d) {
        ClickButton(d, IDC_BROWSE);
        ClickButton(d, IDC_GO);
        WhenTrue(
            d, [d] { return Status(d) == QStringLiteral("The all files had been done"); },
            [&, d] {
                finalStatus = Status(d);
                ClickButton(d, IDOK);
                // Once the summary is answered, the program ends as a user
                // ends it.
                WhenTrue(
                    qApp,
                    [] { return qobject_cast<CTarnelDlg*>(QApplication::activeModalWidget()); },
                    [] {
                        QWidget* main = QApplication::activeModalWidget();
                        main->activateWindow();
                        QVERIFY(QTest::qWaitForWindowActive(main));
                        QTest::keyClick(main, Qt::Key_Q, Qt::ControlModifier);
                    });
            });
        QTimer::singleShot(60000, d, [d] { d->done(QDialog::Rejected); });
    });
    QCOMPARE(app.InitInstance(), false);
    QDir::setCurrent(before);

    QCOMPARE(chosen, kIso);
    QCOMPARE(titleSets.size(), 2);
    QCOMPARE(finalStatus, QStringLiteral("The all files had been done"));
    for (const Cell& cell : m_picked)
        QVERIFY2(ReadAll(out.filePath(cell.name + ".vob")) == cell.Bytes(), qPrintable(cell.name));
}

QTEST_MAIN(EndToEndTest)
#include "end_to_end_test.moc"
