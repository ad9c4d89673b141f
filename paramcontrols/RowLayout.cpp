/*
 * Places the parts of one parameter row from left to right and computes the minimum sizes such a
 * row reports. ArrangeRow carries a running x through PlaceIcons, label, value and unit; for
 * right-aligned or centred rows it first makes the same walk without storing places, to learn the
 * total width. Both walks must visit the parts in the same order and with the same spacing.
 */
#include "paramcontrols/RowLayout.h"

#include <cmath>
#include <limits>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/MenuItemGeometry.h"

namespace kv::brv {

namespace {

int32_t Checked(double v) {
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) RaiseError(kErrOverflow);
  return int32_t(v);
}

// Places (or only measures) the icons of one column and moves x past them.
void PlaceIcons(const RowLayoutInput& in, double& x, int32_t column, bool measureOnly, RowLayoutResult* out) {
  for (int i = 0; i < 2; ++i) {
    const RowIcon& icon = in.icons[i];
    if (icon.column != column || !icon.visible) continue;
    const double b = icon.buttonMode != 0 ? 1 : 0;
    if (!measureOnly && out) out->icons[i] = {true, x + b, (in.lineHeight - icon.height) / 2};
    // An icon 20 wide in a button mode, met at x = 0 with spacing 4, is placed at 1 and moves x to
    // 26.
    x = RoundHalfEven(x + icon.width + in.spacing + 2 * b);
  }
}

}  // namespace

RowLayoutResult ArrangeRow(const RowLayoutInput& in) {
  RowLayoutResult out;
  const bool value = in.valueVisible && in.hasEditor;
  double x = 0;
  if (in.alignment != 0) {
    double w = 0;
    PlaceIcons(in, w, 1, true, nullptr);
    if (in.labelVisible) w += in.labelWidth + in.spacing;
    PlaceIcons(in, w, 2, true, nullptr);
    if (value) w += in.valueWidth + in.spacing;
    PlaceIcons(in, w, 3, true, nullptr);
    if (in.unitVisible) w += in.unitWidth + in.spacing;
    PlaceIcons(in, w, 4, true, nullptr);
    // Takes off the spacing after the last part. With label 60, value 80, spacing 4 and inner
    // width 200, w is 144, so x starts at 56 for right and 28 for centred. A row wider than
    // innerWidth can start below 0.
    w -= in.spacing;
    x = RoundHalfEven(in.alignment == 1 ? in.innerWidth - w : (in.innerWidth - w) / 2);
  }
  out.start = int32_t(x);
  PlaceIcons(in, x, 1, false, &out);
  if (in.labelVisible) {
    out.label = {true, x, (in.lineHeight - double(in.textHeight)) / 2};
    x += in.labelWidth + in.spacing;
  }
  PlaceIcons(in, x, 2, false, &out);
  if (value) {
    out.value = {true, x, 0};
    x += in.valueWidth + in.spacing;
  }
  PlaceIcons(in, x, 3, false, &out);
  if (in.unitVisible) {
    out.unit = {true, x, (in.lineHeight - double(in.textHeight)) / 2};
    x += in.unitWidth + in.spacing;
  }
  PlaceIcons(in, x, 4, false, &out);
  return out;
}

int32_t MinRowHeight(int32_t textHeight, bool bitList, int32_t entries) {
  const double h = double(textHeight) + 8;
  if (!bitList) return Checked(h);
  // Text height 13 and 4 entries give 65; an empty list falls back to the single-line height of
  // 21.
  const double list = double(entries) * (double(textHeight) + 2) + 5;
  return Checked(list > h ? list : h);
}

int32_t MinIconWidth(double iconWidth, int32_t buttonMode) {
  return Checked(std::ceil(iconWidth) + (buttonMode != 0 ? 2 : 0));
}

int32_t MinValueWidth(EditorShape shape, double contentWidth, double textHeight) {
  switch (shape) {
    case EditorShape::TextBox: return Checked(std::nearbyint(contentWidth + textHeight));
    case EditorShape::List: return Checked(std::ceil(2 * textHeight + contentWidth));
    case EditorShape::Other: break;
  }
  return Checked(std::nearbyint(2 * textHeight));
}

namespace {
int32_t Sum(const RowMinimum& m, bool brutto) {
  const double hs = m.spacing;
  double sum = 0;
  if (m.icon1) sum += m.icon1Width + hs;
  if (m.icon2) sum += m.icon2Width + hs;
  if (m.label) sum += (brutto ? 0 : m.labelWidth) + hs;
  if (m.value) sum += (brutto ? 0 : m.valueWidth) + hs;
  if (m.unit) sum += (brutto ? 0 : m.unitWidth) + hs;
  // With nothing visible this is minus one spacing. Icon 20, label 60, value 80 and spacing 4 give
  // 168, or 28 as brutto.
  return Checked(sum - hs);
}
}  // namespace

int32_t MinRowWidth(const RowMinimum& m) { return Sum(m, false); }
int32_t MinRowBruttoWidth(const RowMinimum& m) { return Sum(m, true); }

}  // namespace kv::brv
