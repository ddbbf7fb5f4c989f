#include "support/oracle.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QByteArray Run(const QStringList& args) {
    QProcess oracle;
    oracle.start(QStringLiteral(VELMORA_ORACLE), args);
    if (!oracle.waitForFinished(60000) || oracle.exitStatus() != QProcess::NormalExit ||
        oracle.exitCode() != 0)
        qFatal("velmora-oracle %s failed: %s", qPrintable(args.join(' ')),
               oracle.readAllStandardError().constData());
    return oracle.readAllStandardOutput();
}

} // namespace

QList<OracleCell> OracleCells(const QString& root, int titleSet) {
    QList<OracleCell> cells;
    const QByteArray out = Run({QStringLiteral("cells"), root, QString::number(titleSet)});
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() == 4)
            cells.append({f[0].toUInt(), f[1].toUInt(), f[2].toUInt(), f[3].toUInt()});
    }
    return cells;
}

QByteArray OracleRead(const QString& root, int titleSet, std::uint32_t first, std::uint32_t last) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sectors"));
    Run({QStringLiteral("read"), root, QString::number(titleSet), QString::number(first),
         QString::number(last), file});
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return in.readAll();
}
