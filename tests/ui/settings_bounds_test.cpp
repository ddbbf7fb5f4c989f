// The settings file when something odd stands at its name: only a regular
// file is read, and that with bounds; only an absent file is created, never
// through a link.

#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kProbeRoot = "/media/sr0/";

// What stands at the settings file's name before the call: a regular file holding the row's bytes,
// a FIFO, a link to /dev/zero, a link to a file that does not exist, or a link to itself.
enum class Place { File, Fifo, DevZero, DanglingLink, LinkLoop };

} // namespace

class SettingsBoundsTest : public QObject {
    Q_OBJECT

private slots:
    void oddPlaces_data();
    void oddPlaces();
};

void SettingsBoundsTest::oddPlaces_data() {
    QTest::addColumn<Place>("place");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("drive");

    const QByteArray entry = "DVD Driver=/mnt/a/\r\n";
    // No row expects the probe's result as the drive: each odd place leaves the drive empty, and
    // each regular-file row holds an entry of its own.
    QTest::newRow("FIFO: not waited on, not replaced") << Place::Fifo << QByteArray() << "";
    QTest::newRow("link to /dev/zero: not read") << Place::DevZero << QByteArray() << "";
    QTest::newRow("dangling link: nothing created through it")
        << Place::DanglingLink << QByteArray() << "";
    QTest::newRow("link loop: exists, unreadable, left alone")
        << Place::LinkLoop << QByteArray() << "";

    // The 70 KiB of 'x' push this line past the 64 KiB line bound, so it is dropped and the entry
    // after it gives /mnt/a/.
    const QByteArray longLine =
        "DVD Driver=/mnt/long/" + QByteArray(qsizetype{70} * 1024, 'x') + "\r\n";
    QTest::newRow("line over 64 KiB skipped, later lines read")
        << Place::File << longLine + entry << "/mnt/a/";
    // "DVD Driver=/mnt/b/" is 18 bytes, so with 65536 - 18 spaces the line before CR LF is exactly
    // 64 KiB; trimming the spaces leaves /mnt/b/.
    const QByteArray fits =
        "DVD Driver=/mnt/b/" + QByteArray(qsizetype{64} * 1024 - 18, ' ') + "\r\n";
    QTest::newRow("line of 64 KiB read") << Place::File << entry + fits << "/mnt/b/";
    // 1100 lines of 1001 bytes make 1,101,100 bytes, beyond 1 MiB (1,048,576), so the late entry
    // after them is never reached.
    const QByteArray filler = QByteArray(1000, 'y') + "\n";
    QTest::newRow("nothing read after 1 MiB")
        << Place::File << entry + filler.repeated(1100) + "DVD Driver=/mnt/late/\n"
        << "/mnt/a/";
    QTest::newRow("last line without a line end")
        << Place::File << QByteArray(entry.chopped(2)) << "/mnt/a/";
}

void SettingsBoundsTest::oddPlaces() {
    QFETCH(Place, place);
    QFETCH(QByteArray, before);
    QFETCH(QString, drive);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    const QString target = dir.filePath(QStringLiteral("elsewhere.ini"));
    const QByteArray p = QFile::encodeName(path);
    switch (place) {
    case Place::File: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        break;
    }
    case Place::Fifo:
        QCOMPARE(::mkfifo(p.constData(), 0600), 0);
        break;
    case Place::DevZero:
        QCOMPARE(::symlink("/dev/zero", p.constData()), 0);
        break;
    case Place::DanglingLink:
        QCOMPARE(::symlink(QFile::encodeName(target).constData(), p.constData()), 0);
        break;
    case Place::LinkLoop:
        // A link naming its own path, so following it fails with a loop while lstat still finds
        // the link.
        QCOMPARE(::symlink(p.constData(), p.constData()), 0);
        break;
    }

    std::string strDrive;
    std::string strLine;
    settings_file::ReadOrCreate(
        path.toStdString(), [] { return kProbeRoot; }, strDrive, strLine);
    QCOMPARE(QString::fromStdString(strDrive), drive);

    // lstat does not follow links, so it sees whether the thing at the name itself was replaced.
    struct stat st {};
    QCOMPARE(::lstat(p.constData(), &st), 0);
    switch (place) {
    case Place::File:
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(QFileInfo(path).size(), qint64(before.size()));
        break;
    case Place::Fifo:
        QVERIFY(S_ISFIFO(st.st_mode));
        break;
    default:
        QVERIFY(S_ISLNK(st.st_mode));
        // The dangling link's target still missing shows that nothing was created through the
        // link.
        QVERIFY(!QFileInfo::exists(target));
        break;
    }
}

QTEST_MAIN(SettingsBoundsTest)
#include "settings_bounds_test.moc"
