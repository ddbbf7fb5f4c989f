// An installed copy (its program folder not writable) keeps its settings in
// the user's configuration folder and offers his Videos folder for the
// copies; a portable copy keeps both in its own folder. Help and the web link
// say so when nothing can open them.

#include "app/tarnel_app.h"
#include "rip/rip_job.h"
#include "support/fake_opener.h"
#include "support/modal_answerer.h"
#include "ui/tarnel_dlg.h"
#include "ui/user_folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const std::string kNotWritable = "/nonexistent-velmora/lib/velmora";
const QByteArray kCreated = "[General]\r\nDVD Driver=/media/sr0/\r\n";

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class InstalledCopyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("velmora"));
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    }
    void settingsInTheUsersConfigFolder();
    void outputFolder();
    void portableOnlyOutsideThePrefix_data();
    void portableOnlyOutsideThePrefix();
    void helpAndWebFailuresAreTold();

private:
    QTemporaryDir m_home;
};

void InstalledCopyTest::settingsInTheUsersConfigFolder() {
    const QString before = QDir::currentPath();
    ModalAnswerer answerer;
    answerer.OnDialog([](QDialog* dlg) {
        QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, QPoint(446, 283));
    });
    CTarnelApp app([] { return kNotWritable; }, [] { return std::string("/media/sr0/"); });
    app.InitInstance();
    QDir::setCurrent(before);
    const QString ini = m_home.filePath(QStringLiteral(".config/velmora/velmora.ini"));
    QCOMPARE(QString::fromStdString(app.m_strSettingsPath), ini);
    QCOMPARE(Contents(ini), kCreated);
}

void InstalledCopyTest::outputFolder() {
    // No Videos folder yet: home; then the Videos folder; a portable copy:
    // its own folder.
    QCOMPARE(QString::fromStdString(user_folders::DefaultOutputDir(kNotWritable)), m_home.path());
    QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Videos")));
    QCOMPARE(QString::fromStdString(user_folders::DefaultOutputDir(kNotWritable)),
             m_home.filePath(QStringLiteral("Videos")));
    QTemporaryDir portable;
    QCOMPARE(QString::fromStdString(user_folders::DefaultOutputDir(portable.path().toStdString())),
             portable.path());
}

// Under the install prefix, or /usr, a copy is installed even where it may
// write its own folder (root may write /usr/lib/velmora): its settings,
// state and output go to the user's folders.
void InstalledCopyTest::portableOnlyOutsideThePrefix_data() {
    QTest::addColumn<QString>("below");  // the program folder below a writable temp folder
    QTest::addColumn<QString>("prefix"); // %T: the temp folder
    QTest::addColumn<QString>("cache");  // where a CMakeCache.txt lies below the temp folder
    QTest::addColumn<bool>("portable");
    QTest::newRow("writable, outside the prefix") << "app"
                                                  << "/usr/local" << QString() << true;
    QTest::newRow("writable, under the prefix") << "lib/velmora"
                                                << "%T" << QString() << false;
    QTest::newRow("writable, the prefix itself") << ""
                                                 << "%T" << QString() << false;
    QTest::newRow("a prefix with a trailing slash") << "lib/velmora"
                                                    << "%T/" << QString() << false;
    QTest::newRow("under /usr whatever the prefix") << "/usr/lib/velmora"
                                                    << "/opt/x" << QString() << false;
    QTest::newRow("beside the prefix, not under it") << "lib/velmora"
                                                     << "%T/li" << QString() << true;
    // scripts/run's build: a clean rebuild must not take the user's copies.
    QTest::newRow("a build tree") << "build/release/app"
                                  << "/usr/local"
                                  << "build/release" << false;
    QTest::newRow("the build tree's own folder") << "build/release"
                                                 << "/usr/local"
                                                 << "build/release" << false;
    QTest::newRow("a build tree beside it") << "tools/velmora"
                                            << "/usr/local"
                                            << "tools/build" << true;
}

void InstalledCopyTest::portableOnlyOutsideThePrefix() {
    QFETCH(QString, below);
    QFETCH(QString, prefix);
    QFETCH(QString, cache);
    QFETCH(bool, portable);
    QTemporaryDir temp;
    QString dir = below;
    if (!below.startsWith('/')) {
        dir = below.isEmpty() ? temp.path() : temp.filePath(below);
        QVERIFY(QDir().mkpath(dir));
    }
    if (!cache.isEmpty()) {
        QVERIFY(QDir().mkpath(temp.filePath(cache)));
        QFile file(temp.filePath(cache + QStringLiteral("/CMakeCache.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    prefix.replace(QStringLiteral("%T"), temp.path());
    QCOMPARE(user_folders::IsPortable(dir.toStdString(), prefix.toStdString()), portable);
}

// With no opener at all, as on a bare desktop: Help shows the page itself,
// the web link its address to copy.
void InstalledCopyTest::helpAndWebFailuresAreTold() {
    const FakeOpener noOpener(-1);
    CRipJob job;
    CTarnelDlg dlg(job);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    {
        ModalAnswerer answerer;
        bool viewed = false;
        answerer.OnDialog([&viewed](QDialog* d) {
            viewed = d->objectName() == QStringLiteral("helpViewer");
            d->reject();
        });
        QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, QPoint(445, 37));
        QTRY_VERIFY(viewed);
    }
    ModalAnswerer answerer({QMessageBox::Ok});
    QTest::mouseClick(dlg.windowHandle(), Qt::LeftButton, {}, QPoint(356, 20));
    QTRY_COMPARE(answerer.Boxes().size(), 1);
    const QString text = answerer.Boxes().front().text;
    QVERIFY2(text.startsWith(QStringLiteral("Could not open the web page")) &&
                 text.contains(QStringLiteral("https://")),
             qPrintable(text));
}

QTEST_MAIN(InstalledCopyTest)
#include "installed_copy_test.moc"
