// Start-up: the settings file read or created in a folder of the test's own,
// and a whole start of the program there, ended by Quit.

#include "app/settings_file.h"
#include "app/tarnel_app.h"
#include "support/modal_answerer.h"
#include "ui/tarnel_dlg.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const std::string kProbeRoot = "/media/sr0/";
const QByteArray kCreated = "[General]\r\nDVD Driver=/media/sr0/\r\n";

QByteArray Contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void readOrCreate_data();
    void readOrCreate();
    void startUp();
};

// Where the file stands: absent, written with the given bytes, a folder in
// its place, or in a folder that does not exist (neither readable nor creatable).
enum class Place { Absent, File, Folder, NoFolder };

void SettingsTest::readOrCreate_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QByteArray>("after"); // the file afterwards; empty when there is none

    QTest::newRow("absent: created with two CR LF lines, drive unset")
        << Place::Absent << QByteArray() << "" << kCreated;
    QTest::newRow("later start reads it, file untouched")
        << Place::File << kCreated << "/media/sr0/" << kCreated;

    const QByteArray trimmed = "[General]\r\n \t DVD Driver= \t/media/my dvd/ \v\f \r\n";
    QTest::newRow("white space trimmed at both ends, inner kept")
        << Place::File << trimmed << "/media/my dvd/" << trimmed;
    const QByteArray lower = "[General]\r\ndvd driver=/mnt/e/\r\n";
    QTest::newRow("entry name is case-sensitive") << Place::File << lower << "" << lower;
    const QByteArray firstEquals = "a=DVD Driver=/mnt/e/\r\n";
    QTest::newRow("value after the line's first '='")
        << Place::File << firstEquals << "DVD Driver=/mnt/e/" << firstEquals;
    const QByteArray two = "[General]\r\nDVD Driver=/mnt/a/\r\nDVD Driver=/mnt/b/\r\n";
    QTest::newRow("last matching line wins") << Place::File << two << "/mnt/b/" << two;
    const QByteArray empty = "[General]\r\nDVD Driver=  \t\r\n";
    QTest::newRow("empty value: probe for this run, not rewritten")
        << Place::File << empty << "/media/sr0/" << empty;
    const QByteArray noSection = "DVD Driver=/mnt/a/\n[Other]\nx=1";
    QTest::newRow("LF line ends, entry before any section")
        << Place::File << noSection << "/mnt/a/" << noSection;
    const QByteArray noEntry = "[General]\r\n";
    QTest::newRow("no entry: drive unset") << Place::File << noEntry << "" << noEntry;

    QTest::newRow("folder in the file's place: unreadable, nothing said")
        << Place::Folder << QByteArray() << "" << QByteArray();
    QTest::newRow("folder gone: neither read nor created")
        << Place::NoFolder << QByteArray() << "" << QByteArray();
}

void SettingsTest::readOrCreate() {
    QFETCH(Place, place);
    QFETCH(QByteArray, before);
    QFETCH(QString, drive);
    QFETCH(QByteArray, after);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("velmora.ini"));
    if (place == Place::File)
        Write(path, before);
    else if (place == Place::Folder)
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("velmora.ini")));
    else if (place == Place::NoFolder)
        path = dir.filePath(QStringLiteral("gone/velmora.ini"));

    std::string strDrive;
    std::string strLine;
    settings_file::ReadOrCreate(
        path.toStdString(), [] { return kProbeRoot; }, strDrive, strLine);

    QCOMPARE(QString::fromStdString(strDrive), drive);
    QCOMPARE(Contents(path), after);
}

// The program's folder becomes the current folder, the settings file is made
// there, the main window runs until Quit, and start-up returns false; the
// next start reads the file it made.
void SettingsTest::startUp() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString programDir = QDir(dir.path()).canonicalPath();
    const auto restore = qScopeGuard([before = QDir::currentPath()] { QDir::setCurrent(before); });

    for (int run = 0; run < 2; ++run) {
        bool windowShown = false;
        ModalAnswerer answerer;
        answerer.OnDialog([&](QDialog* dlg) {
            windowShown = qobject_cast<CTarnelDlg*>(dlg) != nullptr;
            QTest::mouseClick(dlg->windowHandle(), Qt::LeftButton, {}, QPoint(446, 283));
        });

        CTarnelApp app([&] { return programDir.toStdString(); }, [] { return kProbeRoot; });
        QCOMPARE(app.InitInstance(), false);
        QVERIFY(windowShown);
        QCOMPARE(QDir::currentPath(), programDir);
        QCOMPARE(Contents(QDir(programDir).filePath(QStringLiteral("velmora.ini"))), kCreated);
        QCOMPARE(app.m_strDrive, run == 0 ? std::string() : kProbeRoot);
    }
}

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
