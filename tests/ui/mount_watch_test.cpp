// The Open dialog's drive list while the dialog is open: it follows the mount
// table and the drives holding unmounted discs, and keeps the user's drive.

#include "platform/mount_table.h"
#include "platform/optical_drives.h"
#include "rip/rip_job.h"
#include "support/widget_lookup.h"
#include "ui/mount_watcher.h"
#include "ui/open_dlg.h"
#include "ui/res/resource.h"

#include <QComboBox>
#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/mount.h>

namespace {

const std::string kFixtures = VELMORA_FIXTURE_DIR;

std::string g_mountInfo;
std::vector<optical_drives::Drive> g_drives;

// A child in a mount namespace of its own (a user namespace makes it root
// there), which mounts a tmpfs on dir when sent a line and answers
// "mounted". Its table is private: nothing mounted elsewhere reaches it, and
// the kernel marks a change of it as it marks the live one. False where
// namespaces are not allowed (the child is then ended).
bool StartNamespaceChild(QProcess& child, const QString& dir) {
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                 QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                 QStringLiteral("echo ready; read a; mount -t tmpfs none \"$0\" && echo "
                                "mounted; read b"),
                 dir});
    if (child.waitForStarted() && child.waitForReadyRead(5000) &&
        child.readLine().trimmed() == "ready")
        return true;
    child.kill();
    child.waitForFinished();
    return false;
}

QByteArray TableOf(const QProcess& child) {
    return "/proc/" + QByteArray::number(child.processId()) + "/mountinfo";
}

std::string Mount(int id, const std::string& dir) {
    return std::to_string(id) + " 1 11:" + std::to_string(id) + " / " + dir +
           " ro - iso9660 /dev/sr" + std::to_string(id) + " ro\n";
}

// The sources listed, the chooser entry at the end left out.
QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    if (out.value(out.size() - 1) == COpenDlg::ChooserEntryText())
        out.removeLast();
    return out;
}

} // namespace

class MountWatchTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        mount_table::SetSource([] { return g_mountInfo; });
        optical_drives::SetSource([] { return g_drives; });
    }
    void followsTheTableAndKeepsTheSelection();
    void liveTableIsQuietWhileNothingChanges();
    void aRealMountWakesTheWatcher();
};

void MountWatchTest::followsTheTableAndKeepsTheSelection() {
    CRipJob job;
    const std::string disc = kFixtures + "/disc";
    const std::string lower = kFixtures + "/lower";
    const std::string iso = kFixtures + "/disc.iso";
    g_mountInfo = Mount(0, disc);
    g_drives = {};
    COpenDlg dlg(job);
    auto* combo = Control<QComboBox>(dlg, IDC_DRIVE_COMBO);
    auto* titleSets = Control<QListWidget>(dlg, IDC_TITLESET_LIST);
    auto* watcher = dlg.findChild<MountWatcher*>(QStringLiteral("mountWatcher"));
    QVERIFY(watcher);
    QCOMPARE(Items(combo), QStringList{QString::fromStdString(disc + "/")});
    titleSets->setCurrentRow(1);

    // A second disc is mounted and an image stands in for an unmounted drive:
    // both appear, the user's disc and title set stay chosen.
    g_mountInfo = Mount(1, lower) + Mount(0, disc);
    g_drives = {{iso, "99:0"}};
    emit watcher->changed();
    QCOMPARE(Items(combo),
             (QStringList{QString::fromStdString(disc + "/"), QString::fromStdString(lower + "/"),
                          QString::fromStdString(iso)}));
    QCOMPARE(combo->currentText(), QString::fromStdString(disc + "/"));
    QCOMPARE(titleSets->currentRow(), 1);

    // The user's disc is ejected: the first one left is chosen and listed.
    g_mountInfo = Mount(1, lower);
    g_drives = {};
    emit watcher->changed();
    QCOMPARE(combo->currentText(), QString::fromStdString(lower + "/"));
    QCOMPARE(titleSets->count(), 2);

    // The unmounted image, chosen, lists its title sets as a folder would.
    g_mountInfo = "";
    g_drives = {{iso, "99:0"}};
    emit watcher->changed();
    QCOMPARE(combo->currentText(), QString::fromStdString(iso));
    QCOMPARE(titleSets->count(), 2);
    QCOMPARE(titleSets->item(0)->text().left(12), QStringLiteral("VTS_01_0.IFO"));
}

// The kernel wakes the watcher only on a change; nothing mounts here, so it
// must stay silent rather than fire on every turn of the event loop. Watched
// in a mount namespace of its own, no mount elsewhere on the machine (other
// tests beside this one mount discs) reaches the table. Where namespaces are
// not allowed, the live table is watched, and one quiet window of several is
// enough, while a watcher that fires without a change fails them all.
void MountWatchTest::liveTableIsQuietWhileNothingChanges() {
    QTemporaryDir dir;
    QProcess child;
    if (StartNamespaceChild(child, dir.path())) {
        MountWatcher watcher(nullptr, TableOf(child).constData());
        QSignalSpy spy(&watcher, &MountWatcher::changed);
        QTest::qWait(600);
        QCOMPARE(spy.count(), 0);
        child.kill();
        child.waitForFinished();
        return;
    }
    MountWatcher watcher;
    QSignalSpy spy(&watcher, &MountWatcher::changed);
    bool quiet = false;
    for (int window = 0; window < 5 && !quiet; ++window) {
        spy.clear();
        QTest::qWait(300);
        quiet = spy.count() == 0;
    }
    QVERIFY(quiet);
}

// A real mount must be noticed, by any user: a child in a mount namespace
// of its own (a user namespace makes it root there) mounts, and the watcher
// watches that namespace's table, which the kernel marks as it marks the
// live one. Where namespaces are not allowed, root mounts here instead.
void MountWatchTest::aRealMountWakesTheWatcher() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess child;
    if (StartNamespaceChild(child, dir.path())) {
        MountWatcher watcher(nullptr, TableOf(child).constData());
        QSignalSpy spy(&watcher, &MountWatcher::changed);
        QTest::qWait(100);
        QCOMPARE(spy.count(), 0);
        child.write("\n");
        QVERIFY(child.waitForReadyRead(5000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("mounted"));
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 5000);
        child.write("\n");
        QVERIFY(child.waitForFinished(5000));
        return;
    }
    MountWatcher watcher;
    QSignalSpy spy(&watcher, &MountWatcher::changed);
    const QByteArray target = QFile::encodeName(dir.path());
    if (::mount("none", target.constData(), "tmpfs", 0, nullptr) != 0)
        QSKIP("neither a user namespace nor mounting is permitted here");
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() > 0, 5000);
    ::umount(target.constData());
}

QTEST_MAIN(MountWatchTest)
#include "mount_watch_test.moc"
