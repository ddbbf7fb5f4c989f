#pragma once
// Report-style list views (QTreeWidget): columns from a heading, a width in
// pixels and an alignment each; rows added as texts that take their
// column's alignment; and the marked row, the one a row command acts on.

#include "rip/rip_job.h"

#include <QString>
#include <QStringList>
#include <Qt>
#include <span>

class QFont;
class QTreeWidget;

namespace report_view {

struct Column {
    QString heading;
    int width;           // pixels at the layout's own font, see ColumnWidth
    Qt::Alignment align; // Qt::AlignLeft or Qt::AlignRight
};

// A view's column headings by column number, as a dialog's GetColumnName
// gives them.
struct Heading {
    int number;
    const char* text;
};

// The heading numbered `number`; empty when the table has none.
QString HeadingOf(std::span<const Heading> headings, int number);

// Single selection of whole rows, no tree decoration, fixed columns.
void SetUpColumns(QTreeWidget* view, const QList<Column>& columns);

// The same for column i taking headings[i], widths[i] (see ColumnWidth) and
// alignments[i]; the three tables have one entry per column.
void SetUpColumns(QTreeWidget* view, std::span<const Heading> headings, std::span<const int> widths,
                  std::span<const Qt::Alignment> alignments);

// Column widths were chosen in pixels for a font 6 pixels wide on average
// (a dialog base unit of 6). They grow with the font the view really uses,
// so that the texts they were sized for still fit.
int ColumnWidth(int layoutPixels, const QFont& font);

// Appends a row; missing texts leave their cells empty.
void AddRow(QTreeWidget* view, const QStringList& texts);

// Rebuilds the view from a queue, drawing switched off meanwhile:
// per entry its position from 1 (numberFormat, such as "%d"), its entry
// name and its size. No row is current afterwards.
void FillQueueRows(QTreeWidget* view, const char* numberFormat, const CellList& queue);

// The row the user last selected, or -1. A row that only holds the focus
// (as after tabbing into the view) is not marked.
int MarkedRow(const QTreeWidget* view);

} // namespace report_view
