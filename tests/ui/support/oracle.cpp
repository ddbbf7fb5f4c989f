#include "support/oracle.h"

#include "oracle_client.h"

#include <QtGlobal>

// The shared client under Qt types. A failure ends the test program: the UI
// tests ask from slots and timers, where an exception has nowhere to go.

QList<OracleCell> OracleCells(const QString& root, int titleSet) {
    QList<OracleCell> cells;
    try {
        for (const oracle::CellRow& r : oracle::Client().Cells(root.toStdString(), titleSet))
            cells.append({r.vob, r.cell, r.sectors.start, r.sectors.last});
    } catch (const oracle::Error& e) {
        qFatal("%s", e.what());
    }
    return cells;
}

QByteArray OracleRead(const QString& root, int titleSet, std::uint32_t first, std::uint32_t last) {
    try {
        const std::string bytes =
            oracle::Client().Read(root.toStdString(), titleSet, {first, last});
        return {bytes.data(), static_cast<qsizetype>(bytes.size())};
    } catch (const oracle::Error& e) {
        qFatal("%s", e.what());
    }
    return {};
}
