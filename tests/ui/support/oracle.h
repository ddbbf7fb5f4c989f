#pragma once
// What libdvdread makes of a fixture disc, through the test-only
// velmora-oracle tool: a title set's cell address table, and sectors read.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct OracleCell {
    unsigned vob = 0;
    unsigned cell = 0;
    std::uint32_t start = 0;
    std::uint32_t last = 0; // inclusive
};

// The rows of title set n's cell address table, in table order.
QList<OracleCell> OracleCells(const QString& root, int titleSet);

// Sectors first..last (inclusive) of title set n.
QByteArray OracleRead(const QString& root, int titleSet, std::uint32_t first, std::uint32_t last);
