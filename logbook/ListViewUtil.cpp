// List-view helpers on a QTableWidget.
#include "logbook/ListViewUtil.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

#include "logbook/LogbookForms.h"

namespace kv::logbook::ListView_Util {

// Styles a QTableWidget and sizes its columns by reading and setting widths on the widget itself,
// with no state kept between calls. Row selection, check boxes and grid come first, then the
// optional column sizing, and the last column is fitted at the end because its width is what the
// other columns leave over. A null list is ignored throughout, and a total of its widths is 0.
void SetListViewStyle(QTableWidget* listView, bool fullRowSelect, bool checkBoxes, bool fillLastColumn,
                      bool autoSizeColumns, bool gridLines) {
  if (!listView) return;
  listView->setSelectionBehavior(fullRowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  listView->setProperty("checkBoxes", checkBoxes);
  for (int row = 0; row < listView->rowCount(); ++row) {
    QTableWidgetItem* item = listView->item(row, 0);
    if (!item) continue;
    if (checkBoxes) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // A state already present is kept, so styling the list again does not clear ticks.
      if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
    } else {
      item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
      // Clearing the flag only stops the user from toggling; the box disappears once the role
      // holds no value.
      item->setData(Qt::CheckStateRole, QVariant());
    }
  }
  listView->setShowGrid(gridLines);
  if (autoSizeColumns) {
    AutoSizeColumnsToContent(listView);
    // Each candidate is measured by applying it, so the winner has to be applied again: 400 by
    // content against 350 by header ends with content.
    const double byContent = TotalColumnWidth(listView);
    AutoSizeColumnsToHeader(listView);
    const double byHeader = TotalColumnWidth(listView);
    if (byContent > byHeader)
      AutoSizeColumnsToContent(listView);
    else
      AutoSizeColumnsToHeader(listView);
  }
  if (fillLastColumn) FitLastColumn(listView);
}

void FitLastColumn(QTableWidget* listView) {
  if (!listView || listView->columnCount() == 0) return;
  const int last = listView->columnCount() - 1;
  int others = 0;
  for (int c = 0; c < last; ++c) others += listView->columnWidth(c);
  // The list's inner width from its own size: the viewport follows a resize only once shown.
  int inner = listView->width() - 2 * listView->frameWidth();
  // The scroll bar takes width only while it is shown.
  if (listView->verticalScrollBar()->isVisible()) inner -= listView->verticalScrollBar()->width();
  listView->setColumnWidth(last,
                           FitLastColumnWidth(inner, others, listView->horizontalHeader()->sectionSizeHint(last)));
}

void AutoSizeColumnsToContent(QTableWidget* listView) {
  if (!listView) return;
  constexpr int kPadding = 12;  // the cell's margins
  const QFontMetrics metrics(listView->font());
  for (int c = 0; c < listView->columnCount(); ++c) {
    // Header texts do not count here, and a column without items asks for width 0.
    int width = 0;
    for (int r = 0; r < listView->rowCount(); ++r)
      if (const QTableWidgetItem* item = listView->item(r, c))
        width = std::max(width, metrics.horizontalAdvance(item->text()) + kPadding);
    listView->setColumnWidth(c, width);
  }
}

void AutoSizeColumnsToHeader(QTableWidget* listView) {
  if (!listView) return;
  for (int c = 0; c < listView->columnCount(); ++c)
    listView->setColumnWidth(c, listView->horizontalHeader()->sectionSizeHint(c));
}

double TotalColumnWidth(QTableWidget* listView) {
  double total = 0;
  if (!listView) return total;
  for (int c = 0; c < listView->columnCount(); ++c) total += listView->columnWidth(c);
  return total;
}

}  // namespace kv::logbook::ListView_Util
