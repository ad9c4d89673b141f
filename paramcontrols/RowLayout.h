#pragma once
// Where a parameter row's parts go, and the minimum sizes it reports, as plain arithmetic over
// measured sizes (all in the row's units, pixels by default).
//
// Parts in one line: icons in columns 1 (before the label), 2 (between label and value),
// 3 (between value and unit) and 4 (after the unit), icon 1 before icon 2 in a shared column.
// An icon takes part when its Visible setting is on; an icon in a button mode has one unit of
// border on each side. HorizontalSpacing separates neighbours.

#include <cstdint>

namespace kv::brv {

struct RowIcon {
  bool visible = true;  // the Visible setting (Hidden does not count here)
  int32_t column = 1;
  double width = 20, height = 20;
  int32_t buttonMode = 0;
};

struct RowLayoutInput {
  int32_t innerWidth = 0, innerHeight = 0;
  int32_t textHeight = 0;  // TH: height of "|", rounded
  int32_t lineHeight = 0;  // RH: TH + 7 pixels, in the row's units
  int32_t spacing = 4;     // HorizontalSpacing
  int32_t alignment = 0;   // 0 left, 1 right, other centred
  RowIcon icons[2];
  bool labelVisible = true;
  double labelWidth = 0;
  bool valueVisible = true;
  bool hasEditor = true;  // without one (arrays) the value part is skipped
  double valueWidth = 0;
  double valueHeight = 0;  // the editor's height (RH, the bit list's or the combo box's)
  bool unitVisible = true;
  double unitWidth = 0;
};

struct PartPlace {
  bool placed = false;
  double left = 0, top = 0;
};

struct RowLayoutResult {
  PartPlace icons[2];
  PartPlace label, value, unit;
  int32_t start = 0;  // x of the first part
};

RowLayoutResult ArrangeRow(const RowLayoutInput& in);

// Minimum sizes. Overflowing a 32-bit result raises the run time's overflow error.
int32_t MinRowHeight(int32_t textHeight, bool bitList, int32_t entries);
int32_t MinIconWidth(double iconWidth, int32_t buttonMode);
// The value part: text box: text width + unrounded text height, rounded; combo or list:
// 2 x unrounded text height + widest entry, rounded up; anything else 2 x text height, rounded.
enum class EditorShape { TextBox, List, Other };
int32_t MinValueWidth(EditorShape shape, double contentWidth, double textHeight);

struct RowMinimum {
  bool icon1 = false, icon2 = false, label = false, value = false, unit = false;  // visible parts
  int32_t icon1Width = 0, icon2Width = 0, labelWidth = 0, valueWidth = 0, unitWidth = 0;
  int32_t spacing = 4;
};
// Sum over the visible parts of width + spacing, minus one spacing.
int32_t MinRowWidth(const RowMinimum& m);
// The same, label, value and unit counting their spacing only.
int32_t MinRowBruttoWidth(const RowMinimum& m);

}  // namespace kv::brv
