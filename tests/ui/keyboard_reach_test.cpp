// What a keyboard user and a screen reader reach: help on a desktop with no
// browser, the window menu by key, a cell's facts without hovering, the
// names assistive technology reads for each control, and an output folder
// typed that is not there yet.

#include "catalogue/cell_table_reader.h"
#include "rip/rip_job.h"
#include "support/chosen_folder.h"
#include "support/fake_opener.h"
#include "support/modal_answerer.h"
#include "support/mount_source.h"
#include "support/test_entries.h"
#include "support/widget_lookup.h"
#include "ui/help_viewer.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"
#include "ui/tarnel_dlg.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR) + QStringLiteral("/disc/");

QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface");
    return iface;
}

QString AccessibleName(QObject* object) {
    return Accessible(object)->text(QAccessible::Name);
}

QString AccessibleDescription(QObject* object) {
    return Accessible(object)->text(QAccessible::Description);
}

// Reads a fixture title set and queues a copy of the named cell.
void QueueCell(CRipJob& job, int vob, int cell) {
    ReadCellTable(job, kDisc.toStdString(), "VTS_01_0.IFO    12KB");
    const CellEntry* entry =
        job.FindCatalogueEntry(static_cast<std::uint16_t>(vob), static_cast<std::uint8_t>(cell));
    QVERIFY(entry);
    job.m_queue.push_back(entry->CopyForQueue());
}

// Every description the accessible children of view give, row cells included.
QStringList CellDescriptions(QWidget* view) {
    QStringList out;
    QAccessibleInterface* iface = Accessible(view);
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* child = iface->child(i))
            out << child->text(QAccessible::Description);
    return out;
}

} // namespace

class KeyboardReachTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_job = std::make_unique<CRipJob>(); }
    void cleanup() { m_job.reset(); }
    void helpWithoutABrowser_data();
    void helpWithoutABrowser();
    void helpViewerFindsAndFollowsLinks();
    void f1OpensTheDialogsSection();
    void windowMenuByKey_data();
    void windowMenuByKey();
    void namesForAssistiveTechnology();
    void cellFactsByKeyboard();
    void typedOutputFolderIsMade_data();
    void typedOutputFolderIsMade();

private:
    std::unique_ptr<CRipJob> m_job;
};

// No opener, or one that found nothing to take the page: Help shows the
// page itself; the web link shows its address to copy.
void KeyboardReachTest::helpWithoutABrowser_data() {
    QTest::addColumn<int>("openerStatus"); // negative: no opener at all
    QTest::newRow("no opener") << -1;
    QTest::newRow("the opener found no browser") << 3;
}

void KeyboardReachTest::helpWithoutABrowser() {
    QFETCH(int, openerStatus);
    const FakeOpener opener(openerStatus);
    CTarnelDlg dlg(*m_job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));

    QString source;
    ModalAnswerer answerer({QMessageBox::Ok});
    answerer.OnDialog([&](QDialog* d) {
        auto* viewer = qobject_cast<HelpViewer*>(d);
        QVERIFY(viewer);
        source =
            viewer->findChild<QTextBrowser*>(QStringLiteral("helpPage"))->source().toLocalFile();
        d->reject();
    });
    QTest::keyClick(&dlg, Qt::Key_F1);
    QTRY_VERIFY(!source.isEmpty());
    QCOMPARE(source, QCoreApplication::applicationDirPath() + QStringLiteral("/help.htm"));
    QCOMPARE(answerer.Boxes().size(), 0);

    dlg.findChild<QAbstractButton*>(QStringLiteral("skinHomePage"))->click();
    QTRY_COMPARE(answerer.Boxes().size(), 1);
    const QString text = answerer.Boxes().front().text;
    QVERIFY2(text.startsWith(QStringLiteral("Could not open the web page")) &&
                 text.endsWith(QStringLiteral("\nhttps://velmora.example.org/")),
             qPrintable(text));
}

// F1 in a dialog opens the help at the dialog's own section: handed to the
// opener, or, with none, shown by the program there.
void KeyboardReachTest::f1OpensTheDialogsSection() {
    const QString page =
        QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QStringLiteral("/help.htm"))
            .toString(QUrl::FullyEncoded);
    {
        const FakeOpener opener(0);
        COpenDlg open(*m_job);
        open.show();
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        QTest::keyClick(&open, Qt::Key_F1);
        CRipDlg rip(*m_job);
        rip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rip));
        QTest::keyClick(&rip, Qt::Key_F1);
        QTRY_COMPARE(opener.Opened(), (QStringList{page + QStringLiteral("#open-dialog"),
                                                   page + QStringLiteral("#rip-dialog")}));
    }
    const FakeOpener noOpener(-1);
    QUrl shown;
    ModalAnswerer answerer;
    answerer.OnDialog([&](QDialog* d) {
        if (auto* viewer = qobject_cast<HelpViewer*>(d))
            shown = viewer->findChild<QTextBrowser*>(QStringLiteral("helpPage"))->source();
        d->reject();
    });
    CRipDlg rip(*m_job);
    rip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rip));
    QTest::keyClick(&rip, Qt::Key_F1);
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown.fragment(), QStringLiteral("rip-dialog"));
}

void KeyboardReachTest::helpViewerFindsAndFollowsLinks() {
    QTemporaryDir dir;
    QFile page(dir.filePath("help.htm"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Help</h1><p>Copy a <a href=\"more.htm\">cell</a>; "
               "the queue.</p><p>The queue again.</p></body></html>");
    page.close();
    QFile more(dir.filePath("more.htm"));
    QVERIFY(more.open(QIODevice::WriteOnly));
    more.write("<html><body><p>More help.</p></body></html>");
    more.close();

    HelpViewer viewer(dir.filePath("help.htm"));
    viewer.show();
    QVERIFY(viewer.Find(QStringLiteral("queue")));
    QVERIFY(viewer.Find(QStringLiteral("queue")));
    // Wrapped round to the first place again.
    QVERIFY(viewer.Find(QStringLiteral("queue")));
    QVERIFY(!viewer.Find(QStringLiteral("nowhere")));
    QCOMPARE(viewer.findChild<QLabel*>(QStringLiteral("helpFindStatus"))->text(),
             QStringLiteral("Not found"));
    // Enter in the find line finds and leaves the page open.
    auto* find = viewer.findChild<QLineEdit*>(QStringLiteral("helpFind"));
    find->setText(QStringLiteral("again"));
    QTest::keyClick(find, Qt::Key_Return);
    QVERIFY(viewer.isVisible());
    auto* browser = viewer.findChild<QTextBrowser*>(QStringLiteral("helpPage"));
    QCOMPARE(browser->textCursor().selectedText(), QStringLiteral("again"));
    emit browser->anchorClicked(QUrl(QStringLiteral("more.htm")));
    QCOMPARE(browser->source().toLocalFile(), dir.filePath("more.htm"));
    QVERIFY(browser->toPlainText().contains(QStringLiteral("More help.")));
}

// The window menu (the system menu's entries and About) opens from keys no
// window manager takes, wherever the focus is in the window.
void KeyboardReachTest::windowMenuByKey_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("onQueueView"); // else on the New key button
    QTest::newRow("Shift+F10 on the queue view")
        << int(Qt::Key_F10) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Menu key on the queue view") << int(Qt::Key_Menu) << 0 << true;
    QTest::newRow("Shift+F10 on a button") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Menu key on a button") << int(Qt::Key_Menu) << 0 << false;
}

void KeyboardReachTest::windowMenuByKey() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, onQueueView);
    CTarnelDlg dlg(*m_job);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QWidget* target = onQueueView ? static_cast<QWidget*>(dlg.m_list)
                                  : dlg.findChild<QAbstractButton*>(QStringLiteral("skinNew"));
    target->setFocus();

    QStringList items;
    QString about;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !items.isEmpty())
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << a->text();
        menu->close();
    });
    watch.start(5);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(!items.isEmpty());
    QCOMPARE(items, (QStringList{"Mi&nimize", "&Close", "&About tarnel..."}));
}

// Each control a screen reader meets has a name; what a description
// promises is so.
void KeyboardReachTest::namesForAssistiveTechnology() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    {
        CTarnelDlg dlg(*m_job);
        auto* newButton = dlg.findChild<QAbstractButton*>(QStringLiteral("skinNew"));
        QVERIFY(AccessibleDescription(newButton).contains(QStringLiteral("Empties the queue")));
    }
    {
        COpenDlg dlg(*m_job);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* combo = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
        const struct {
            const char* what;
            QObject* control;
            QString name;
        } named[] = {
            {"the label beside Select:", Control<QLabel>(dlg, IDC_CELL_LABEL),
             QStringLiteral("No cell marked")},
            {"the hidden button", Control<QPushButton>(dlg, IDC_HIDDEN_L),
             QStringLiteral("Unused hidden button")},
            {"the source box's popup list", combo->view(), QStringLiteral("Sources")},
            // On Linux a combo box's name is its text, here the whole path;
            // the label "Select:" tells what it is.
            {"the source box, with its whole path", combo, kDisc},
        };
        for (const auto& c : named)
            QVERIFY2(AccessibleName(c.control) == c.name,
                     qPrintable(QStringLiteral("%1: %2").arg(QString::fromLatin1(c.what),
                                                             AccessibleName(c.control))));
        QCOMPARE(combo->toolTip(), kDisc);
        // Enter is the dialog's OK; the catalogue does not promise it adds.
        const QString catalogue =
            AccessibleDescription(Control<QTreeWidget>(dlg, IDC_CATALOGUE_LIST));
        QVERIFY2(!catalogue.contains(QStringLiteral("Enter")), qPrintable(catalogue));
        QVERIFY(catalogue.contains(QStringLiteral("Ctrl+I")));
    }
    {
        CRipDlg dlg(*m_job);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* overall = dlg.findChild<QLabel*>(QStringLiteral("overall"));
        QVERIFY(AccessibleName(overall).startsWith(QStringLiteral("The whole rip")));
        auto* megabytes = Control<QLabel>(dlg, IDC_MEGABYTES);
        auto* bar = Control<QProgressBar>(dlg, IDC_PROGRESS);
        QCOMPARE(megabytes->buddy(), bar);
        // The bar is labelled by the counter (and by "Done:").
        bool counted = false;
        for (const auto& [label, relation] : Accessible(bar)->relations(QAccessible::Label))
            counted = counted || label->object() == megabytes;
        QVERIFY(counted);
    }
}

// The marked row's facts without a mouse: the label beside "Select:"
// follows the keyboard, Ctrl+I and the menu's Details show the tooltip, and
// each row tells its facts to screen readers.
void KeyboardReachTest::cellFactsByKeyboard() {
    const ScopedMountSource mounts({kDisc.toStdString()});
    COpenDlg dlg(*m_job);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    Control<QListWidget>(dlg, IDC_TITLESET_LIST)->setCurrentRow(0);
    auto* catalogue = Control<QTreeWidget>(dlg, IDC_CATALOGUE_LIST);
    catalogue->setFocus(Qt::TabFocusReason);
    QCOMPARE(catalogue->currentIndex().row(), 0);
    QTest::keyClick(catalogue, Qt::Key_Down);
    auto* label = Control<QLabel>(dlg, IDC_CELL_LABEL);
    QCOMPARE(label->text(), kDisc + "video_ts/VTS_01_1_2.vob");
    QCOMPARE(AccessibleName(label), label->text());
    const QString program = catalogue->topLevelItem(1)->text(3);

    const QStringList descriptions = CellDescriptions(catalogue);
    const bool described =
        std::any_of(descriptions.begin(), descriptions.end(), [&](const QString& d) {
            return d.startsWith(program + "; ") &&
                   (d.contains("Plays") || d.contains("Playing time"));
        });
    QVERIFY2(described, qPrintable(descriptions.join('\n')));

    // Ctrl+I: the facts stay shown after the key is let go, until the next key.
    const auto details = [&dlg]() -> QLabel* {
        auto* popup = dlg.findChild<QLabel*>(QStringLiteral("cellDetails"));
        return popup && popup->isVisible() ? popup : nullptr;
    };
    QTest::keyClick(catalogue, Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(details());
    QVERIFY2(details()->text().contains(program), qPrintable(details()->text()));
    QCOMPARE(details()->accessibleDescription(), descriptions.filter(program + "; ").value(0));
    QTest::keyClick(catalogue, Qt::Key_Down);
    QVERIFY(!details());
    QTest::keyClick(catalogue, Qt::Key_Up);
    // Escape closes the details alone, not the dialog.
    QTest::keyClick(catalogue, Qt::Key_I, Qt::ControlModifier);
    QTRY_VERIFY(details());
    QTest::keyClick(catalogue, Qt::Key_Escape);
    QVERIFY(!details());
    QVERIFY(dlg.isVisible());

    QTimer watch;
    bool chosen = false;
    connect(&watch, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || chosen)
            return;
        chosen = true;
        auto* entry = menu->findChild<QAction*>(QStringLiteral("details"));
        QVERIFY(entry);
        menu->setActiveAction(entry);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    watch.start(5);
    QTest::keyClick(catalogue, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(chosen);
    QTRY_VERIFY(details());
    QVERIFY(details()->text().contains(program));
    QVERIFY(m_job->m_queue.empty());
}

// A Save folder typed that is not there is made, with its parents, at Go!;
// one that cannot serve is named as the output folder and nothing starts.
void KeyboardReachTest::typedOutputFolderIsMade_data() {
    QTest::addColumn<QString>("below"); // below a temp folder; absolute: as it is
    QTest::addColumn<bool>("works");
    QTest::newRow("a new folder") << "new" << true;
    QTest::newRow("a new folder below new ones") << "a/b/c" << true;
    QTest::newRow("a file in the way") << "file" << false;
    QTest::newRow("a file system that takes no files") << "/proc" << false;
}

void KeyboardReachTest::typedOutputFolderIsMade() {
    QFETCH(QString, below);
    QFETCH(bool, works);
    const ScopedMountSource mounts({kDisc.toStdString()});
    QTemporaryDir temp;
    QFile file(temp.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString folder = below.startsWith('/') ? below : temp.filePath(below);
    QueueCell(*m_job, 1, 2);
    CRipDlg dlg(*m_job);
    dlg.show();
    auto* edit = Control<QLineEdit>(dlg, IDC_OUT_DIR);
    QVERIFY(!edit->isReadOnly());
    edit->selectAll();
    QTest::keyClicks(edit, folder);
    ModalAnswerer answerer;
    Control<QPushButton>(dlg, IDC_GO)->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.Boxes().size(), 1, 60000);
    const SeenBox box = answerer.Boxes().front();
    if (!works) {
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY2(box.text.startsWith(QStringLiteral("The output folder %1/").arg(folder)),
                 qPrintable(box.text));
        QCOMPARE(m_job->m_queue.size(), 1u);
        return;
    }
    QVERIFY2(box.text.contains(QStringLiteral("1 cell written")), qPrintable(box.text));
    QVERIFY(QFile::exists(folder + QStringLiteral("/video01_01_02.vob")));
    QCOMPARE(edit->text(), folder + QStringLiteral("/"));
}

QTEST_MAIN(KeyboardReachTest)
#include "keyboard_reach_test.moc"
