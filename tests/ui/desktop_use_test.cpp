// The desktop program as people use it beyond the mouse on a mounted disc:
// sources named on the command line, dropped or chosen, remembered between
// runs; the main window by keyboard and screen reader.

#include "catalogue/desktop_memory.h"
#include "platform/file_layer.h"
#include "rip/rip_job.h"
#include "support/modal_answerer.h"
#include "support/mount_source.h"
#include "support/watched_dlg.h"
#include "support/widget_lookup.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"
#include "ui/source_chooser.h"
#include "ui/tarnel_dlg.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <filesystem>
#include <memory>

namespace {

const QString kFixtures = QStringLiteral(VELMORA_FIXTURE_DIR);
const QString kIso = kFixtures + QStringLiteral("/disc.iso");

QStringList Sources(const COpenDlg& dlg) {
    const auto* combo = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QStringList out;
    for (int i = 0; i + 1 < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

QStringList TitleSets(const COpenDlg& dlg) {
    const auto* list = Control<QListWidget>(dlg, IDC_TITLESET_LIST);
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text().left(8);
    return out;
}

// Drops a local path on a widget as a file manager would.
void Drop(QWidget* target, const QString& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class DesktopUseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }

    void sourceKinds_data();
    void sourceKinds();
    void dropOnTheOpenDialog();
    void dropOnTheMainWindow();
    void chooserEntry_data();
    void chooserEntry();
    void rememberedBetweenRuns();
    void keysOnFocusedButtons_data();
    void keysOnFocusedButtons();
    void shortcuts_data();
    void shortcuts();
    void screenReaderNames();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CRipJob> m_job;
};

void DesktopUseTest::initTestCase() {
    namespace fs = std::filesystem;
    const std::string dir = m_dir.path().toStdString();
    fs::create_directories(dir + "/film");
    fs::copy((kFixtures + "/disc/VIDEO_TS").toStdString(), dir + "/film/VIDEO_TS",
             fs::copy_options::recursive);
    QFile notes(m_dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("not a disc\n");
    notes.close();
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("empty")));
}

void DesktopUseTest::sourceKinds_data() {
    QTest::addColumn<QString>("given");  // below the temp folder unless absolute
    QTest::addColumn<QString>("listed"); // empty: refused
    QTest::addColumn<QString>("why");    // part of the refusal
    const QString film = m_dir.filePath(QStringLiteral("film/"));
    QTest::newRow("image") << kIso << kIso << "";
    QTest::newRow("folder") << "film" << film << "";
    QTest::newRow("VIDEO_TS") << "film/VIDEO_TS" << film << "";
    QTest::newRow("file in VIDEO_TS") << "film/VIDEO_TS/VTS_01_0.IFO" << film << "";
    // /dev/null stands in for a device that is no drive.
    QTest::newRow("device, not a drive") << "/dev/null"
                                         << ""
                                         << "not a disc image, a drive or a folder";
    QTest::newRow("text file") << "notes.txt"
                               << ""
                               << "UDF";
    QTest::newRow("empty folder") << "empty"
                                  << ""
                                  << "no VIDEO_TS folder";
}

// `velmora SOURCE`: listed first and chosen, its title sets shown; a source
// that is no DVD-Video gives a box naming it and why, and nothing opens.
void DesktopUseTest::sourceKinds() {
    QFETCH(QString, given);
    QFETCH(QString, listed);
    QFETCH(QString, why);
    const QString path = given.startsWith('/') ? given : m_dir.filePath(given);
    const ScopedMountSource mounts({(kFixtures + "/lower/").toStdString()});
    DesktopMemory memory(FileLayer::System(), {}, {});
    CTarnelDlg main(*m_job, nullptr, &memory);

    QStringList sources, titleSets;
    QString chosen;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        const auto* open = qobject_cast<COpenDlg*>(d);
        sources = Sources(*open);
        titleSets = TitleSets(*open);
        chosen = QString::fromStdString(open->DriveRoot());
        d->reject();
    });
    main.OpenSource(path);
    if (listed.isEmpty()) {
        QCOMPARE(answerer.Boxes().size(), 1);
        const QString text = answerer.Boxes().front().text;
        QVERIFY2(text.startsWith(path + " is not a DVD-Video") && text.contains(why),
                 qPrintable(text));
        QVERIFY(sources.isEmpty()); // the Open dialog did not open
        QVERIFY(memory.State().recent.empty());
        return;
    }
    QCOMPARE(answerer.Boxes().size(), 0);
    QCOMPARE(sources, (QStringList{listed, kFixtures + "/lower/"}));
    QCOMPARE(chosen, listed);
    QCOMPARE(titleSets, (QStringList{"VTS_01_0", "VTS_02_0"}));
    QCOMPARE(QString::fromStdString(memory.State().recent.front()), listed);
}

void DesktopUseTest::dropOnTheOpenDialog() {
    const ScopedMountSource mounts({});
    COpenDlg dlg(*m_job);
    QVERIFY(Sources(dlg).isEmpty());
    Drop(&dlg, kIso);
    QTRY_COMPARE(Sources(dlg), QStringList{kIso});
    QCOMPARE(QString::fromStdString(dlg.DriveRoot()), kIso);
    QCOMPARE(TitleSets(dlg).size(), 2);
    QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("noSourceHint"))->isVisibleTo(&dlg));

    // What is no DVD-Video changes nothing.
    ModalAnswerer answerer;
    Drop(&dlg, m_dir.filePath(QStringLiteral("notes.txt")));
    QTRY_COMPARE(answerer.Boxes().size(), 1);
    QCOMPARE(Sources(dlg), QStringList{kIso});
    QCOMPARE(QString::fromStdString(dlg.DriveRoot()), kIso);
}

// A drop on the main window opens the Open dialog on it.
void DesktopUseTest::dropOnTheMainWindow() {
    const ScopedMountSource mounts({});
    CTarnelDlg main(*m_job);
    QString chosen;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        chosen = QString::fromStdString(qobject_cast<COpenDlg*>(d)->DriveRoot());
        d->reject();
    });
    Drop(&main, m_dir.filePath(QStringLiteral("film/VIDEO_TS")));
    QTRY_COMPARE(chosen, m_dir.filePath(QStringLiteral("film/")));
}

void DesktopUseTest::chooserEntry_data() {
    QTest::addColumn<QString>("answer"); // empty: cancelled
    QTest::addColumn<bool>("joins");
    QTest::newRow("image") << kIso << true;
    QTest::newRow("cancelled") << "" << false;
    QTest::newRow("not DVD-Video") << "notes.txt" << false;
}

// The drive list's last entry, picked by keyboard, asks for a source; the
// choice joins the list and is chosen, or the drive chosen before stays.
void DesktopUseTest::chooserEntry() {
    QFETCH(QString, answer);
    QFETCH(bool, joins);
    QString path = answer.isEmpty() || answer.startsWith('/') ? answer : m_dir.filePath(answer);
    const QString lower = kFixtures + "/lower/";
    const ScopedMountSource mounts({lower.toStdString()});
    int asked = 0;
    source_chooser::SetChooser([&](QWidget*, const QString&) -> QString {
        ++asked;
        return path;
    });
    COpenDlg dlg(*m_job);
    dlg.show();
    auto* combo = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    QCOMPARE(combo->itemText(combo->count() - 1), COpenDlg::ChooserEntryText());
    ModalAnswerer answerer;
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_End);
    source_chooser::SetChooser({});
    QCOMPARE(asked, 1);
    if (joins) {
        QCOMPARE(Sources(dlg), (QStringList{path, lower}));
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(QString::fromStdString(dlg.DriveRoot()), path);
    } else {
        QCOMPARE(Sources(dlg), QStringList{lower});
        QCOMPARE(combo->currentText(), lower);
        QCOMPARE(QString::fromStdString(dlg.DriveRoot()), lower);
        QCOMPARE(answerer.Boxes().size(), answer.isEmpty() ? 0 : 1);
    }
}

// Source and title set come back at the next run; a remembered source that
// is gone is not listed.
void DesktopUseTest::rememberedBetweenRuns() {
    QTemporaryDir state;
    const std::string statePath = state.filePath(QStringLiteral("state")).toStdString();
    const ScopedMountSource mounts({});
    QTemporaryDir gone;
    const QString goneImage = gone.filePath(QStringLiteral("copy.iso"));
    QVERIFY(QFile::copy(kIso, goneImage));
    {
        DesktopMemory memory(FileLayer::System(), statePath, {});
        COpenDlg dlg(*m_job, nullptr, &memory);
        QVERIFY(dlg.AddSource(goneImage));
        QVERIFY(dlg.AddSource(kIso));
        auto* titleSets = Control<QListWidget>(dlg, IDC_TITLESET_LIST);
        titleSets->setCurrentRow(1);
        QCOMPARE(m_job->m_strTitleSet, std::string("VTS_02_0"));
    }
    QVERIFY(QFile::remove(goneImage));
    DesktopMemory memory(FileLayer::System(), statePath, {});
    COpenDlg dlg(*m_job, nullptr, &memory);
    QCOMPARE(Sources(dlg), QStringList{kIso});
    QCOMPARE(QString::fromStdString(dlg.DriveRoot()), kIso);
    QCOMPARE(Control<QListWidget>(dlg, IDC_TITLESET_LIST)->currentRow(), 1);
    QVERIFY(!m_job->m_catalogue.empty());
    QCOMPARE(m_job->m_strTitleSet, std::string("VTS_02_0"));
}

void DesktopUseTest::keysOnFocusedButtons_data() {
    QTest::addColumn<int>("tabs"); // from the queue view
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    const QStringList order = {"New", "Open", "Rip", "Plus", "Minus", "Web", "Help"};
    for (int i = 0; i < order.size(); ++i) {
        QTest::addRow("%s, Space", qPrintable(order[i])) << i + 1 << int(Qt::Key_Space) << order[i];
        QTest::addRow("%s, Enter", qPrintable(order[i]))
            << i + 1 << int(Qt::Key_Return) << order[i];
    }
    QTest::newRow("Quit, Space") << 8 << int(Qt::Key_Space) << "Quit";
    QTest::newRow("Quit, Enter") << 8 << int(Qt::Key_Return) << "Quit";
    // Round the order once: the queue view again, where Enter is the window's.
    QTest::newRow("queue view, Enter") << 9 << int(Qt::Key_Return) << "";
}

void DesktopUseTest::keysOnFocusedButtons() {
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, action);
    WatchedDlg dlg(*m_job);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCursor::setPos(dlg.mapToGlobal(QPoint(5, 5)));
    dlg.setResult(-2);
    QCOMPARE(QApplication::focusWidget(), dlg.m_list);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    if (!action.isEmpty() && action != QStringLiteral("Quit"))
        QCOMPARE(focused->accessibleName().isEmpty(), false);
    QTest::keyClick(focused, Qt::Key(key));
    if (action == QStringLiteral("Quit")) {
        QCOMPARE(dlg.result(), CTarnelDlg::kQuitResult);
        QVERIFY(!dlg.isVisible());
    } else {
        QCOMPARE(dlg.m_calls, action.isEmpty() ? QStringList() : QStringList{action});
        // The pointer is away from Quit: Enter on the view leaves it open.
        QVERIFY(dlg.isVisible());
    }
}

void DesktopUseTest::shortcuts_data() {
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << "New";
    QTest::newRow("Ctrl+O") << QKeySequence(Qt::CTRL | Qt::Key_O) << "Open";
    QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R) << "Rip";
    QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "Help";
    QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "Quit";
}

void DesktopUseTest::shortcuts() {
    QFETCH(QKeySequence, keys);
    QFETCH(QString, action);
    WatchedDlg dlg(*m_job);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.setResult(-2);
    QTest::keySequence(&dlg, keys);
    if (action == QStringLiteral("Quit")) {
        QCOMPARE(dlg.result(), CTarnelDlg::kQuitResult);
        return;
    }
    QCOMPARE(dlg.m_calls, QStringList{action});
}

// What a screen reader is told: every picture area a named push button,
// the lists by name.
void DesktopUseTest::screenReaderNames() {
    CTarnelDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&dlg);
    QVERIFY(window);
    QStringList buttons;
    QString queue;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        if (child->role() == QAccessible::PushButton)
            buttons << child->text(QAccessible::Name);
        if (child->object() == dlg.m_list)
            queue = child->text(QAccessible::Name);
    }
    QCOMPARE(buttons, CTarnelDlg::ButtonNames());
    for (const char* name : {"New", "Open", "Rip", "Help", "Quit"})
        QVERIFY2(buttons.contains(QString::fromLatin1(name)), name);
    QCOMPARE(queue, QStringLiteral("Queue"));

    const ScopedMountSource mounts({});
    COpenDlg open(*m_job);
    for (const int id : {IDC_DRIVE_COMBO, IDC_TITLESET_LIST, IDC_CATALOGUE_LIST, IDC_QUEUE_LIST}) {
        auto* list = open.findChild<QWidget*>(QString::number(id));
        QVERIFY(!QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name).isEmpty());
    }
}

QTEST_MAIN(DesktopUseTest)
#include "desktop_use_test.moc"
