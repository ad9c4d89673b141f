#include "framecontrols/header/HeaderLayout.h"

#include <algorithm>

namespace kv::fparts {

namespace {

// Gap between a field's label and value (and between the device logo and the first column), and
// the free room between a column's fields and the next column's labels.
constexpr int32_t kLabelGap = 5;
constexpr int32_t kColumnGap = 10;
// Room a unit takes beside the value.
constexpr int32_t kUnitGap = 5;

struct Measured {
  bool created = false, spans = false, lamp = false;
  int32_t label = 0, value = 0, unit = 0, height = 0;
};

}  // namespace

HeaderLayoutResult Layout(const HeaderLayoutInput& input) {
  HeaderLayoutResult result;
  const int32_t available = input.right - (input.vendor.present && input.vendor.onTop ? input.vendor.width : 0);
  result.available = available;

  // Measures: the unit joins the value, a lamp widens the label.
  std::array<Measured, kHeaderCells> m{};
  int32_t rowHeight = 0;
  for (int32_t i = 0; i < kHeaderCells; ++i) {
    const HeaderCellMeasure& cell = input.cells[i];
    if (!cell.created) continue;
    Measured& f = m[i];
    f = {true, cell.spans, cell.lamp, cell.label, cell.value, cell.unit, cell.height};
    if (f.unit > 0) f.value += f.unit + kUnitGap;
    if (f.lamp) f.label += kHeaderLampWidth;
    rowHeight = std::max(rowHeight, f.height);
  }

  std::array<int32_t, kHeaderColumns> columnWidths{};
  for (int32_t c = 0; c < kHeaderColumns; ++c) {
    for (int32_t r = 0; r < kHeaderRows; ++r) {
      const Measured& f = m[HeaderCell(r, c)];
      result.labelWidths[c] = std::max(result.labelWidths[c], f.label);
      if (!f.spans) result.valueWidths[c] = std::max(result.valueWidths[c], f.value);
    }
    // A column takes its fields (label, gap, value) and then the room before the next one, so a
    // value never runs up to the next column's label.
    columnWidths[c] = result.labelWidths[c] + kLabelGap + result.valueWidths[c] + kColumnGap;
  }
  int32_t allColumns = 0;
  for (int32_t w : columnWidths) allColumns += w;

  // The widths each field is told.
  for (int32_t i = 0; i < kHeaderCells; ++i) {
    const Measured& f = m[i];
    if (!f.created) continue;
    const int32_t c = i % kHeaderColumns;
    HeaderCellPlacement& p = result.cells[i];
    p.labelWidth = result.labelWidths[c] - (f.lamp ? kHeaderLampWidth : 0);
    p.valueWidth = f.spans ? std::max(result.valueWidths[c], f.value) : result.valueWidths[c];
    if (f.unit > 0) p.valueWidth -= f.unit + kUnitGap;
    p.unitWidth = f.unit;
  }

  // The spanning field, if any, needs its own value width beside its column's label and the
  // columns before it.
  int32_t spanNeed = -1;
  for (int32_t i = 0; i < kHeaderCells && spanNeed < 0; ++i) {
    if (!m[i].created || !m[i].spans) continue;
    const int32_t c = i % kHeaderColumns;
    spanNeed = result.labelWidths[c] + kLabelGap + m[i].value + kColumnGap;
    for (int32_t before = 0; before < c; ++before) spanNeed += columnWidths[before];
  }
  const auto spanFits = [&](int32_t besides) { return spanNeed < 0 || available > besides + spanNeed; };

  const int32_t deviceWidth = input.device.width;
  if (input.device.present) {
    if (input.device.onTop && !input.vendor.onTop)
      result.deviceLogoShown = true;
    else if (input.device.onTop)
      result.deviceLogoShown = available > deviceWidth;
    else
      result.deviceLogoShown = available > deviceWidth + allColumns && spanFits(deviceWidth);
  }
  result.fieldsLeft = result.deviceLogoShown ? deviceWidth + kLabelGap : 0;

  int32_t x = result.fieldsLeft;
  for (int32_t c = 0; c < kHeaderColumns; ++c) {
    int32_t y = 0;
    for (int32_t r = 0; r < kHeaderRows; ++r) {
      const int32_t i = HeaderCell(r, c);
      if (m[i].created) {
        HeaderCellPlacement& p = result.cells[i];
        p.x = x;
        p.y = y;
        // A spanning field gets room for the value it is told: its own, at least its column's.
        const int32_t value = m[i].spans ? std::max(result.valueWidths[c], m[i].value) : result.valueWidths[c];
        p.width = result.labelWidths[c] + kLabelGap + value;
        p.height = rowHeight;
        p.visible = x + p.width < available;
      }
      y += rowHeight;
    }
    x += columnWidths[c];
  }

  const int32_t vendorWidth = input.vendor.width;
  if (input.vendor.present) {
    if (input.vendor.onTop)
      result.vendorLogoShown = true;
    else
      result.vendorLogoShown =
          available > vendorWidth + x && spanFits((result.deviceLogoShown ? deviceWidth : 0) + vendorWidth + kLabelGap);
  }
  result.vendorLeft = input.right - vendorWidth;
  result.neededHeight = kHeaderRows * rowHeight;

  // Every field shown: the columns with the room after the last one (and the spanning field's
  // own width) from where the fields start beside a shown device logo; then the vendor logo.
  bool anyField = false;
  for (const Measured& f : m) anyField = anyField || f.created;
  if (anyField || input.device.present || input.vendor.present) {
    const int32_t fieldsLeft = input.device.present ? deviceWidth + kLabelGap : 0;
    int32_t fieldsRight = fieldsLeft + (anyField ? allColumns : 0);
    if (spanNeed >= 0) fieldsRight = std::max(fieldsRight, fieldsLeft + spanNeed);
    result.neededWidth = fieldsRight + (input.vendor.present ? vendorWidth : 0) + 1;
  }
  return result;
}

}  // namespace kv::fparts
