// The desktop program as people use it beyond the mouse on a mounted disc:
// sources named on the command line, dropped or chosen, remembered between
// runs; the main window by keyboard and screen reader.

#include "catalogue/desktop_memory.h"
#include "catalogue/disc_source.h"
#include "platform/file_layer.h"
#include "rip/rip_job.h"
#include "support/modal_answerer.h"
#include "support/mount_source.h"
#include "support/watched_dlg.h"
#include "support/widget_lookup.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"
#include "ui/source_chooser.h"
#include "ui/tarnel_dlg.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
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
    void openedTwice_data();
    void openedTwice();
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
    QTest::addColumn<int>("picked");     // the title set picked; -1: none
    const QString film = m_dir.filePath(QStringLiteral("film/"));
    QTest::newRow("image") << kIso << kIso << "" << -1;
    QTest::newRow("folder") << "film" << film << "" << -1;
    QTest::newRow("VIDEO_TS") << "film/VIDEO_TS" << film << "" << -1;
    QTest::newRow("information file in VIDEO_TS")
        << "film/VIDEO_TS/VTS_01_0.IFO" << film << "" << 0;
    QTest::newRow("VOB in VIDEO_TS") << "film/VIDEO_TS/VTS_02_1.VOB" << film << "" << 1;
    QTest::newRow("menu file in VIDEO_TS") << "film/VIDEO_TS/VIDEO_TS.IFO" << film << "" << -1;
    // /dev/null stands in for a device that is no drive.
    QTest::newRow("device, not a drive") << "/dev/null"
                                         << ""
                                         << "not a disc image, a drive or a folder" << -1;
    QTest::newRow("text file") << "notes.txt"
                               << ""
                               << "UDF" << -1;
    QTest::newRow("empty folder") << "empty"
                                  << ""
                                  << "no VIDEO_TS folder" << -1;
}

// `velmora SOURCE`: listed after the drives and chosen, its title sets
// shown, none picked unless the user came with a title set's file; a source
// that is no DVD-Video gives a box naming it and why, and nothing opens.
void DesktopUseTest::sourceKinds() {
    QFETCH(QString, given);
    QFETCH(QString, listed);
    QFETCH(QString, why);
    QFETCH(int, picked);
    const QString path = given.startsWith('/') ? given : m_dir.filePath(given);
    const ScopedMountSource mounts({(kFixtures + "/lower/").toStdString()});
    DesktopMemory memory(FileLayer::System(), {});
    CTarnelDlg main(*m_job, nullptr, &memory);

    QStringList sources, titleSets;
    QString chosen;
    int pickedRow = -2;
    int catalogueRows = -1;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        const auto* open = qobject_cast<COpenDlg*>(d);
        sources = Sources(*open);
        titleSets = TitleSets(*open);
        chosen = QString::fromStdString(open->DriveRoot());
        pickedRow = Control<QListWidget>(*open, IDC_TITLESET_LIST)->currentRow();
        catalogueRows = Control<QTreeWidget>(*open, IDC_CATALOGUE_LIST)->topLevelItemCount();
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
    QCOMPARE(sources, (QStringList{kFixtures + "/lower/", listed}));
    QCOMPARE(chosen, listed);
    QCOMPARE(titleSets, (QStringList{"VTS_01_0", "VTS_02_0"}));
    QCOMPARE(pickedRow, picked);
    QCOMPARE(catalogueRows > 0, picked >= 0);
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
        QCOMPARE(Sources(dlg), (QStringList{lower, path}));
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(QString::fromStdString(dlg.DriveRoot()), path);
    } else {
        QCOMPARE(Sources(dlg), QStringList{lower});
        QCOMPARE(combo->currentText(), lower);
        QCOMPARE(QString::fromStdString(dlg.DriveRoot()), lower);
        QCOMPARE(answerer.Boxes().size(), answer.isEmpty() ? 0 : 1);
    }
}

// Each opening starts at the first drive, nothing picked, the catalogue
// empty, whatever the last opening or run chose; a source the user named in
// this run (an argument, a drop) is chosen instead, its title sets listed,
// and its title set picked only at the opening the user came with it.
void DesktopUseTest::openedTwice_data() {
    QTest::addColumn<QString>("named"); // below the temp folder; empty: none
    QTest::addColumn<bool>("drop");     // dropped on the window, not the argument
    QTest::addColumn<int>("picked");    // at the first opening; -1: none
    QTest::newRow("no source named") << "" << false << -1;
    QTest::newRow("argument, a folder") << "film" << false << -1;
    QTest::newRow("argument, a VOB in VIDEO_TS") << "film/VIDEO_TS/VTS_02_1.VOB" << false << 1;
    QTest::newRow("drop, an image") << kIso << true << -1;
    QTest::newRow("drop, an information file") << "film/VIDEO_TS/VTS_01_0.IFO" << true << 0;
}

void DesktopUseTest::openedTwice() {
    QFETCH(QString, named);
    QFETCH(bool, drop);
    QFETCH(int, picked);
    QTemporaryDir state;
    const std::string statePath = state.filePath(QStringLiteral("state")).toStdString();
    // In mount-point order.
    const QString drive = kFixtures + "/disc/";
    const QString second = kFixtures + "/lower/";
    const ScopedMountSource mounts({drive.toStdString(), second.toStdString()});
    // An earlier run chose the second drive and a title set on it.
    {
        DesktopMemory earlier(FileLayer::System(), statePath);
        earlier.Sources().Name(kIso.toStdString());
        earlier.Sources().Chose(second.toStdString(), "VTS_02_0");
        earlier.Save();
    }
    DesktopMemory memory(FileLayer::System(), statePath);
    CTarnelDlg main(*m_job, nullptr, &memory);
    struct Seen {
        QStringList sources;
        QString chosen;
        int picked = -2;
        int catalogueRows = -1;
        int bold = -1; // the title set read last time, shown so
    };
    QList<Seen> seen;
    ModalAnswerer answerer;
    const auto look = [&](QDialog* d) {
        auto* open = qobject_cast<COpenDlg*>(d);
        auto* titleSets = Control<QListWidget>(*open, IDC_TITLESET_LIST);
        int bold = -1;
        for (int row = 0; row < titleSets->count(); ++row)
            if (titleSets->item(row)->font().underline())
                bold = row;
        seen.append({Sources(*open), QString::fromStdString(open->DriveRoot()),
                     titleSets->currentRow(),
                     Control<QTreeWidget>(*open, IDC_CATALOGUE_LIST)->topLevelItemCount(), bold});
        // The user reads a title set before closing: the next opening
        // still starts with none.
        if (titleSets->currentRow() < 0 && titleSets->count() > 1)
            titleSets->setCurrentRow(1);
        d->reject();
    };
    answerer.OnDialog(look);
    answerer.OnDialog(look);
    const QString path = named.isEmpty() || named.startsWith('/') ? named : m_dir.filePath(named);
    if (named.isEmpty())
        main.OnOpen();
    else if (drop)
        Drop(&main, path);
    else
        main.OpenSource(path);
    QTRY_COMPARE(seen.size(), 1);
    QVERIFY(!m_job->m_catalogue.empty());
    main.OnOpen();
    QCOMPARE(seen.size(), 2);

    const QString source =
        named.isEmpty() ? drive
                        : QString::fromStdString(
                              ResolveDiscSource(FileLayer::System(), path.toStdString()).root);
    for (int i = 0; i < 2; ++i) {
        QStringList expected = {drive, second};
        if (!expected.contains(source))
            expected << source;
        if (!expected.contains(kIso))
            expected << kIso; // remembered from the earlier run
        QCOMPARE(seen[i].sources, expected);
        QCOMPARE(seen[i].chosen, source);
        QCOMPARE(seen[i].picked, i == 0 ? picked : -1);
        QCOMPARE(seen[i].catalogueRows > 0, i == 0 && picked >= 0);
    }
    // The title set read in the first opening is shown so in the second.
    QCOMPARE(seen[0].bold, -1);
    QCOMPARE(seen[1].bold, picked >= 0 ? picked : 1);
    QCOMPARE(answerer.Boxes().size(), 0);
}

void DesktopUseTest::keysOnFocusedButtons_data() {
    QTest::addColumn<int>("tabs"); // from the queue view
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onQuit"); // where the pointer rests
    QTest::addColumn<QString>("action");
    const QStringList order = {"New", "Open", "Rip", "Plus", "Minus", "Web", "Help", "Quit"};
    for (const bool onQuit : {false, true}) {
        const char* pointer = onQuit ? "pointer on Quit" : "pointer away";
        for (int i = 0; i < order.size(); ++i) {
            const QByteArray name = order[i].toLatin1();
            // Space presses the focused button; Enter is the window's, which
            // closes only with the pointer on Quit, whatever has the focus.
            QTest::addRow("%s, Space, %s", name.constData(), pointer)
                << i + 1 << int(Qt::Key_Space) << onQuit << order[i];
            QTest::addRow("%s, Enter, %s", name.constData(), pointer)
                << i + 1 << int(Qt::Key_Return) << onQuit
                << (onQuit ? QStringLiteral("OK") : QString());
            QTest::addRow("%s, Escape, %s", name.constData(), pointer)
                << i + 1 << int(Qt::Key_Escape) << onQuit
                << (onQuit ? QStringLiteral("Cancel") : QString());
        }
        // Round the order once: the queue view again.
        QTest::addRow("queue view, Enter, %s", pointer)
            << 9 << int(Qt::Key_Return) << onQuit << (onQuit ? QStringLiteral("OK") : QString());
    }
}

void DesktopUseTest::keysOnFocusedButtons() {
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(bool, onQuit);
    QFETCH(QString, action);
    WatchedDlg dlg(*m_job);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QCursor::setPos(dlg.mapToGlobal(onQuit ? QPoint(440, 280) : QPoint(5, 5)));
    dlg.setResult(-2);
    QCOMPARE(QApplication::focusWidget(), dlg.m_list);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focused = QApplication::focusWidget();
    if (tabs <= 8)
        QVERIFY(!focused->accessibleName().isEmpty());
    QTest::keyClick(focused, Qt::Key(key));
    const int expected = action == QStringLiteral("Quit")     ? CTarnelDlg::kQuitResult
                         : action == QStringLiteral("OK")     ? int(QDialog::Accepted)
                         : action == QStringLiteral("Cancel") ? int(QDialog::Rejected)
                                                              : -2;
    QCOMPARE(dlg.result(), expected);
    QCOMPARE(dlg.isVisible(), expected == -2);
    if (expected == -2)
        QCOMPARE(dlg.m_calls, action.isEmpty() ? QStringList() : QStringList{action});
    else
        QVERIFY(dlg.m_calls.isEmpty());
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
    // Their shortcuts show in their tooltips.
    const struct {
        const char* button;
        const char* tip;
    } tips[] = {{"skinNew", "New (Ctrl+N)"},
                {"skinOpen", "Open (Ctrl+O)"},
                {"skinRip", "Rip (Ctrl+R)"},
                {"skinHelp", "Help (F1)"},
                {"skinQuit", "Quit (Ctrl+Q)"}};
    for (const auto& t : tips)
        QCOMPARE(dlg.findChild<QWidget*>(QLatin1String(t.button))->toolTip(), QLatin1String(t.tip));

    const ScopedMountSource mounts({});
    COpenDlg open(*m_job);
    for (const int id : {IDC_DRIVE_COMBO, IDC_TITLESET_LIST, IDC_CATALOGUE_LIST, IDC_QUEUE_LIST}) {
        auto* list = open.findChild<QWidget*>(QString::number(id));
        QVERIFY(!QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name).isEmpty());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(Control<QComboBox>(open, IDC_DRIVE_COMBO))
                 ->text(QAccessible::Name),
             QStringLiteral("Source"));

    // The rip dialog's browse button by what it does, and the labels tied
    // to their controls.
    CRipDlg rip(*m_job);
    QCOMPARE(QAccessible::queryAccessibleInterface(Control<QPushButton>(rip, IDC_BROWSE))
                 ->text(QAccessible::Name),
             QStringLiteral("Choose folder"));
    const struct {
        const QWidget* dialog;
        const char* label;
        int control;
    } buddies[] = {{&open, "Select:", IDC_DRIVE_COMBO},
                   {&rip, "Save:", IDC_OUT_DIR},
                   {&rip, "Done:", IDC_PROGRESS}};
    for (const auto& b : buddies) {
        const QLabel* label = nullptr;
        for (const QLabel* l : b.dialog->findChildren<QLabel*>())
            if (l->text() == QLatin1String(b.label))
                label = l;
        QVERIFY2(label &&
                     label->buddy() == b.dialog->findChild<QWidget*>(QString::number(b.control)),
                 b.label);
    }
}

QTEST_MAIN(DesktopUseTest)
#include "desktop_use_test.moc"
