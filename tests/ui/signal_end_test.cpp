// The desktop program when the session ends or it is killed: the first
// SIGTERM stops a rip under way as Stop does, the cell in hand is kept under
// its name with its map, and only then does the program end, with SIGTERM's
// status; with no rip under way it ends at once. The real handler ends the
// process, so each case runs in a child of this program, which the test
// looks at from outside.

#include "app/tarnel_app.h"
#include "platform/exit_signals.h"
#include "platform/file_error.h"
#include "rip/rip_job.h"
#include "support/chosen_folder.h"
#include "support/title_read_hook.h"
#include "support/widget_lookup.h"
#include "ui/res/resource.h"
#include "ui/rip_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR "/disc/");
// video01_01_03: title-set sectors 607-1189, more than one read of the copy.
constexpr std::uint16_t kVob = 1;
constexpr std::uint8_t kCell = 3;
constexpr std::uint64_t kCellStart = 607;
constexpr std::uint64_t kCellSectors = 583;

// The child: the desktop program's handler, then SIGTERM with or without a
// rip of the cell into out under way. Returns only when the signal did not
// end it.
int Child(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    CRipJob& job = TheRipJob();
    exit_signals::Install(StopRipOnSignal);
    if (mode == QStringLiteral("idle")) {
        std::raise(SIGTERM);
        return 0;
    }
    try {
        ReadCellTable(job, kDisc.toStdString(), "VTS_01_0");
    } catch (const FileError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const CellEntry* entry = job.FindCatalogueEntry(kVob, kCell);
    if (entry == nullptr || entry->m_dwStart != kCellStart)
        return 2;
    job.m_queue.push_back(entry->CopyForQueue());
    // The session ends while the drive reads the cell's sector 100; the read
    // itself succeeds.
    std::atomic<bool> sent{false};
    TitleReadHook disc([&sent](const std::string&, std::uint64_t first, std::uint64_t last) {
        const std::uint64_t at = kCellStart + 100;
        if (first <= at && at <= last && !sent.exchange(true))
            std::raise(SIGTERM);
    });
    job.m_files = &disc;
    ChosenFolder folder(out);
    CRipDlg dlg(job);
    dlg.show();
    Control<QPushButton>(dlg, IDC_BROWSE)->click();
    Control<QPushButton>(dlg, IDC_GO)->click();
    QApplication::exec();
    return 0;
}

} // namespace

class SignalEndTest : public QObject {
    Q_OBJECT

private slots:
    void firstSignal_data();
    void firstSignal();
};

void SignalEndTest::firstSignal_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("a rip under way") << QStringLiteral("rip");
    QTest::newRow("no rip") << QStringLiteral("idle");
}

void SignalEndTest::firstSignal() {
    QFETCH(QString, mode);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, out.path()});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 128 + SIGTERM);

    const QStringList left =
        QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (mode == QStringLiteral("idle")) {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
        return;
    }
    // The copy under its name with its map; no temporaries.
    QCOMPARE(left, QStringList({QStringLiteral("video01_01_03.vob"),
                                QStringLiteral("video01_01_03.vob.map")}));
    const QByteArray copy = ReadAll(out.filePath(QStringLiteral("video01_01_03.vob")));
    QCOMPARE(copy.size(), qsizetype(kCellSectors * 2048));
    QFile vob(kDisc + QStringLiteral("VIDEO_TS/VTS_01_1.VOB"));
    QVERIFY(vob.open(QIODevice::ReadOnly));
    QVERIFY(vob.seek(qint64(kCellStart) * 2048));
    const QByteArray disc = vob.read(qint64(kCellSectors) * 2048);
    // What was read before the stop is the disc's; the rest is zeros, and
    // the map says which is which.
    qsizetype read = 0;
    while (read < copy.size() && copy.at(read) == disc.at(read))
        ++read;
    read -= read % 2048;
    QVERIFY2(read > qsizetype(100) * 2048 && read < copy.size(),
             qPrintable(QString::number(read / 2048)));
    QVERIFY(copy.mid(read).count('\0') == copy.size() - read);
    const QByteArray map = ReadAll(out.filePath(QStringLiteral("video01_01_03.vob.map")));
    QVERIFY2(map.contains(QByteArray("0x00000000  0x") +
                          QByteArray::number(read, 16).toUpper().rightJustified(8, '0') + "  +"),
             map.constData());
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    QApplication app(argc, argv);
    SignalEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "signal_end_test.moc"
