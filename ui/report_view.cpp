#include "ui/report_view.h"

#include "rip/rip_job.h"
#include "ui/dialog_units.h"

#include <QHeaderView>
#include <QTreeWidget>

namespace report_view {

void SetUpColumns(QTreeWidget* view, const QList<Column>& columns) {
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAllColumnsShowFocus(true);
    view->setColumnCount(static_cast<int>(columns.size()));
    // Columns keep the widths they were given; the last one does not grow
    // to fill the view.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    QTreeWidgetItem* header = view->headerItem();
    for (int i = 0; i < columns.size(); ++i) {
        header->setText(i, columns[i].heading);
        header->setTextAlignment(i, columns[i].align | Qt::AlignVCenter);
        view->setColumnWidth(i, ColumnWidth(columns[i].width, view->font()));
    }
}

QString HeadingOf(std::span<const Heading> headings, int number) {
    for (const Heading& heading : headings)
        if (heading.number == number)
            return QString::fromLatin1(heading.text);
    return {};
}

void SetUpColumns(QTreeWidget* view, std::span<const Heading> headings, std::span<const int> widths,
                  std::span<const Qt::Alignment> alignments) {
    QList<Column> columns;
    for (std::size_t i = 0; i < headings.size(); ++i)
        columns.push_back({QString::fromLatin1(headings[i].text), widths[i], alignments[i]});
    SetUpColumns(view, columns);
}

void AddRow(QTreeWidget* view, const QStringList& texts) {
    auto* item = new QTreeWidgetItem;
    const QTreeWidgetItem* header = view->headerItem();
    for (int i = 0; i < view->columnCount(); ++i) {
        item->setTextAlignment(i, Qt::Alignment(header->textAlignment(i)));
        if (i < texts.size())
            item->setText(i, texts[i]);
    }
    view->addTopLevelItem(item);
    // Rows as tall as the font and a pixel, as the system list view the
    // layouts were made for draws them: a style that pads rows more (Windows'
    // own) would show fewer rows than the layout holds, behind scroll bars.
    // The first row's height, the tallest of its cells, is every row's.
    const int fitted = view->fontMetrics().height() + 1;
    if (view->topLevelItemCount() == 1 && view->sizeHintForRow(0) > fitted)
        for (int i = 0; i < view->columnCount(); ++i)
            item->setSizeHint(i, QSize(0, fitted));
}

int ColumnWidth(int layoutPixels, const QFont& font) {
    constexpr int kLayoutBaseX = 6;
    const int baseX = DialogUnits(font).X(4);
    return (layoutPixels * baseX + kLayoutBaseX / 2) / kLayoutBaseX;
}

void FillQueueRows(QTreeWidget* view, const char* numberFormat, const CellList& queue) {
    view->setUpdatesEnabled(false);
    view->clear();
    int number = 0;
    for (const auto& entry : queue)
        AddRow(view,
               {QString::asprintf(numberFormat, ++number), QString::fromStdString(entry->Name()),
                QString::fromStdString(entry->SizeText())});
    // No row is current until the user picks one, not even once the view
    // takes the focus.
    view->setCurrentItem(nullptr);
    view->setUpdatesEnabled(true);
}

int MarkedRow(const QTreeWidget* view) {
    QTreeWidgetItem* item = view->currentItem();
    if (!item || !item->isSelected())
        return -1;
    return view->indexOfTopLevelItem(item);
}

} // namespace report_view
