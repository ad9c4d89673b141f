#pragma once
// List-view helpers on a QTableWidget in report form: the style flags, the last column filling
// the list, and column sizing to contents or headers.

class QTableWidget;

namespace kv::logbook::ListView_Util {

// Full-row selection, check boxes (a check box in each row's first cell), grid lines; then, with
// autoSizeColumns, the columns sized to contents or to headers, whichever gives the wider list
// (equal: headers); then, with fillLastColumn, FitLastColumn.
void SetListViewStyle(QTableWidget* listView, bool fullRowSelect, bool checkBoxes, bool fillLastColumn,
                      bool autoSizeColumns, bool gridLines);
// The last column takes the rest of the list's width (at least what its header needs).
void FitLastColumn(QTableWidget* listView);
void AutoSizeColumnsToContent(QTableWidget* listView);
void AutoSizeColumnsToHeader(QTableWidget* listView);
// The sum of the widths of all columns, in pixels.
double TotalColumnWidth(QTableWidget* listView);

}  // namespace kv::logbook::ListView_Util
