// The desktop program when the session ends or it is killed: the first
// SIGTERM stops a rip under way as Stop does, the cell in hand is kept under
// its name with its map, and only then does the program end, with SIGTERM's
// status; a second one during that stop lets it end; a third, or SIGQUIT,
// ends the program at once; with no rip under way the first ends it at
// once. The real handler ends the process, so each case runs in a child of
// this program, which the test looks at from outside.

#include "app/tarnel_app.h"
#include "platform/exit_signals.h"
#include "platform/file_error.h"
#include "rip/rip_flow.h"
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
#include <vector>

namespace {

const QString kDisc = QStringLiteral(VELMORA_FIXTURE_DIR "/disc/");
// video01_01_03: title-set sectors 607-1189, more than one read of the copy.
constexpr std::uint16_t kVob = 1;
constexpr std::uint8_t kCell = 3;
constexpr std::uint64_t kCellStart = 607;
constexpr std::uint64_t kCellSectors = 583;

// The child: the desktop program's handler, then the signals (numbers
// joined by commas) with or without a rip of the cell into out under way.
// Returns only when the signals did not end it.
int Child(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    std::vector<int> kills;
    for (const QString& number : QString::fromLocal8Bit(argv[4]).split(QLatin1Char(',')))
        kills.push_back(number.toInt());
    CRipJob& job = TheRipJob();
    exit_signals::Install(RipFlow::StopOnSignal);
    if (mode == QStringLiteral("idle")) {
        for (const int signal : kills)
            std::raise(signal);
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
    // The session ends while the drive reads the cell's sector 100, the
    // signals one after another before the stop can end; the read itself
    // succeeds.
    std::atomic<bool> sent{false};
    TitleReadHook disc([&](const std::string&, std::uint64_t first, std::uint64_t last) {
        const std::uint64_t at = kCellStart + 100;
        if (first <= at && at <= last && !sent.exchange(true))
            for (const int signal : kills)
                std::raise(signal);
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
    void endings_data();
    void endings();
};

void SignalEndTest::endings_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kills");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("kept");
    const QString term = QString::number(SIGTERM);
    const QString rip = QStringLiteral("rip"), idle = QStringLiteral("idle");
    QTest::newRow("one, a rip under way") << rip << term << 128 + SIGTERM << true;
    QTest::newRow("two: the stop ends") << rip << term + ',' + term << 128 + SIGTERM << true;
    QTest::newRow("three: at once")
        << rip << term + ',' + term + ',' + term << 128 + SIGTERM << false;
    QTest::newRow("SIGQUIT during the stop: at once")
        << rip << term + ',' + QString::number(SIGQUIT) << 128 + SIGQUIT << false;
    QTest::newRow("one, no rip") << idle << term << 128 + SIGTERM << false;
}

void SignalEndTest::endings() {
    QFETCH(QString, mode);
    QFETCH(QString, kills);
    QFETCH(int, status);
    QFETCH(bool, kept);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), mode, out.path(), kills});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), status);

    const QStringList left =
        QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (!kept) {
        // Ended at once: the copy under way goes with its temporary.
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
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return Child(argc, argv);
    QApplication app(argc, argv);
    SignalEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "signal_end_test.moc"
