/*
 * Computes the rectangles, column widths, tab order and scroll range of a parameter page from
 * sizes measured beforehand. Each function works from its arguments alone and keeps no state, so a
 * result such as the item area from LayoutFrame reaches LayoutItems only through the caller. Wider
 * sums run in double or int64_t and come back through Fit, which raises the overflow error rather
 * than wrap.
 */
#include "paramcontrols/PageLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/MenuItemGeometry.h"

namespace kv::brv {

namespace {

// Whole numbers that must fit 32 bits.
int32_t Fit(double v) {
  // Written as a negated range test so that NaN, for which both comparisons are false, raises the
  // error too.
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())) RaiseError(kErrOverflow);
  return int32_t(v);
}
int32_t Round(double v) { return Fit(std::nearbyint(v)); }
int32_t Div(double a, double b) {
  const int32_t d = Round(b);
  return d == 0 ? 0 : Round(a) / d;
}

}  // namespace

ColumnLayout MakeColumnLayout(int32_t labelWeight, int32_t valueWeight, int32_t unitWeight, float tolerance) {
  float total = 0;
  for (const int32_t w : {labelWeight, valueWeight, unitWeight})
    if (w > 0) total += float(w);
  // Weights of 0 or less pass through as the automatic mark and stay out of the total: 0, 3, 1
  // becomes 0, 0.75, 0.25. Only positive weights are divided, so total is never 0 there.
  auto norm = [total](int32_t w) { return w > 0 ? float(w) / total : float(w); };
  return {norm(labelWeight), norm(valueWeight), norm(unitWeight), tolerance > 0 ? tolerance : 0.0f};
}

Spacings EffectiveSpacings(int32_t horizontal, int32_t vertical, int32_t menuItemHeight, double zeroWidth,
                           double barHeight) {
  return {horizontal >= 0 ? horizontal : Round(zeroWidth), vertical >= 0 ? vertical : Fit(std::ceil(barHeight / 3)),
          menuItemHeight >= 0 ? menuItemHeight : Fit(std::ceil(2 * barHeight))};
}

FrameResult LayoutFrame(const FrameInput& in) {
  FrameResult r;
  const double sw = in.width, sh = in.height;
  if (in.titleBar) {
    const double th = in.textHeight;
    const int32_t indent = Round(th / 3 + 5);
    const int32_t h = Round(th + 10 - 1);
    r.titleHeight = h;
    r.close = {in.width - 5 - in.closeWidth, (h - in.closeHeight + 1) / 2, in.closeWidth, in.closeHeight};
    // Measured from the close button's left edge even when that button is hidden; only the title's
    // width reacts to the hidden flags.
    r.maxRst = {r.close.left - in.maxRstWidth - 4, (h - in.maxRstHeight + 1) / 2, in.maxRstWidth, in.maxRstHeight};
    int32_t t = Round(sw - indent - 2);
    if (!in.closeHidden) t = Round(double(t) - in.closeWidth - 4);
    if (!in.maxRstHidden) t = Round(double(t) - in.maxRstWidth - 4);
    r.title = {indent, Div(h - th + 1, 2), std::max(t, 1), Round(th) + 1};
  }
  const double h = r.titleHeight;
  int32_t width = Round(sw - in.leftMargin - in.rightMargin);
  int32_t height = Round(sh - h - in.topMargin - in.bottomMargin);
  int32_t bottomGap = in.bottomMargin, leftGap = in.leftMargin, rightGap = in.rightMargin, b = 0;
  // Half a button's height is the least gap around the row and is also kept above it. With page
  // height 400, title 22, margins 5 and buttons 23 high, the items span 27 to 355 and the buttons
  // 366 to 389.
  if (in.buttonHeight) {
    b = *in.buttonHeight;
    const int32_t half = b / 2;
    bottomGap = std::max(bottomGap, half);
    leftGap = std::max(leftGap, half);
    rightGap = std::max(rightGap, half);
    height = Round(sh - h - in.topMargin - (double(bottomGap) + b + half));
    r.buttonsShown = true;
  }
  r.items = {in.leftMargin, Round(h + in.topMargin), std::max(width, 1), std::max(height, 1)};
  if (r.buttonsShown)
    r.buttons = {leftGap, Round(sh - (double(bottomGap) + b)), std::max(Round(sw - leftGap - rightGap), 1), b};
  return r;
}

ItemsResult LayoutItems(const ItemsInput& in) {
  ItemsResult r;
  // The scroll bar's width is taken off whether or not scrolling is needed, so the columns don't
  // depend on the content height.
  const int32_t W = Fit(std::floor(double(in.containerWidth) - in.scrollBarWidth));
  r.available = W;
  const ColumnLayout& c = in.columns;
  const bool autoLabel = c.label <= 0, autoValue = c.value <= 0, autoUnit = c.unit <= 0;
  const bool anyAuto = autoLabel || autoValue || autoUnit;
  if (!anyAuto && in.adjustParamsOnly) {
    r.unchanged = true;
    return r;
  }
  if (anyAuto) {
    // Tolerance 4.25 gives f = 4, rel = 0.25 and q = 0.6. A widest minimum of 80 makes a column of
    // 104, which is too wide for a row only if its minimum is below (104 - 4) * 0.6 - 4 = 56, so
    // small changes don't move the columns.
    const double f = std::floor(double(c.tolerance)), rel = double(c.tolerance) - f, q = (1 - rel) / (1 + rel);
    int32_t greatest[3] = {1, 1, 1};
    int32_t rows = 0, tooWide[3] = {0, 0, 0};
    bool tooNarrow = false;
    const bool automatic[3] = {autoLabel, autoValue, autoUnit};
    for (const LayoutItem& item : in.items) {
      if (item.action) continue;
      ++rows;
      const int32_t minimum[3] = {item.minLabel, item.minValue, item.minUnit};
      const int32_t current[3] = {item.labelWidth, item.valueWidth, item.unitWidth};
      for (int k = 0; k < 3; ++k) {
        if (!automatic[k]) continue;
        greatest[k] = std::max(greatest[k], minimum[k]);
        if (!in.adjustParamsOnly) continue;
        if (minimum[k] > current[k])
          tooNarrow = true;
        else if ((double(current[k]) - f) * q - f > double(minimum[k]))
          ++tooWide[k];
      }
    }
    if (in.adjustParamsOnly) {
      bool stillFits = !tooNarrow;
      for (int k = 0; k < 3; ++k)
        if (automatic[k] && tooWide[k] >= rows) stillFits = false;
      // Excess width alone forces a new layout only when a column is too wide for every parameter
      // row, hidden ones included. Without parameter rows 0 >= 0 would count as too wide, hence
      // the second test.
      if (stillFits || rows == 0) {
        r.unchanged = true;
        return r;
      }
    }
    int32_t* widths[3] = {&r.autoLabel, &r.autoValue, &r.autoUnit};
    for (int k = 0; k < 3; ++k)
      if (automatic[k]) *widths[k] = Round((1 + rel) * greatest[k] + f);
  }
  const int32_t M = in.spacings.menuItemHeight, h = in.spacings.horizontal, v = in.spacings.vertical;
  int64_t y = 0;
  int32_t gap = 0, tab = 0;
  for (const LayoutItem& item : in.items) {
    ItemPlace place;
    if (!item.visible) {
      // Hidden items still get an empty entry, so places keeps the index of items.
      r.places.push_back(place);
      continue;
    }
    place.placed = true;
    if (item.action) {
      const int32_t w = std::max(W - h, 80);
      // gap is 0 after an action and v after a parameter row. With M = 26, v = 4 and rows 22 high,
      // the sequence action, action, row, action starts at 0, 26, 56 and 82.
      if (y > 0) y += std::max(gap, 0);
      place.tabIndex = ++tab;
      place.rect = {0, Fit(double(y)), w, M};
      y += M;
      gap = 0;
    } else {
      const int32_t w = std::max(W - 2 * h, 80);
      double free = double(w) - item.brutto;
      place.labelWidth = autoLabel ? r.autoLabel : 0;
      place.valueWidth = autoValue ? r.autoValue : 0;
      place.unitWidth = autoUnit ? r.autoUnit : 0;
      free -= double(place.labelWidth) + place.valueWidth + place.unitWidth;
      // Weighted columns share what the automatic ones leave, at least 1 pixel. With w = 276,
      // brutto 16 and an automatic label of 60, free is 200, and weights 0.75 and 0.25 give 150
      // and 50.
      free = std::max(free, 1.0);
      if (!autoLabel) place.labelWidth = Fit(std::floor(double(c.label) * free));
      if (!autoValue) place.valueWidth = Fit(std::floor(double(c.value) * free));
      if (!autoUnit) place.unitWidth = Fit(std::floor(double(c.unit) * free));
      if (!item.unitVisible) place.valueWidth = Fit(double(place.valueWidth) + place.unitWidth);
      if (y > 0) y += std::max(gap, v);
      place.tabIndex = ++tab;
      place.rect = {h, Fit(double(y)), w, item.minHeight};
      y += item.minHeight;
      gap = v;
    }
    r.places.push_back(place);
  }
  r.contentHeight = Fit(double(y));
  // The scroll range is not limited to 16 bits: a long page scrolls to its end.
  if (in.containerHeight < r.contentHeight)
    r.scroll = {true, r.contentHeight - in.containerHeight, in.containerHeight, M};
  return r;
}

std::vector<ButtonPlace> LayoutButtons(const std::vector<ButtonSize>& buttons, double firstHeight,
                                       int32_t containerWidth, int32_t alignment, int32_t itemCount) {
  std::vector<ButtonPlace> places;
  if (buttons.empty()) return places;
  const int32_t a = Round(firstHeight) / 2;
  const int64_t gaps = int64_t(a) * int64_t(buttons.size() - 1);
  int64_t minimal = gaps, standard = gaps;
  for (const ButtonSize& b : buttons) {
    minimal += b.minWidth;
    standard += std::max(b.minWidth, b.stdWidth);
  }
  const double W = containerWidth;
  // k is the shrinking still to hand out, at most standard - minimal; below that the row
  // overflows. Two buttons of 50 to 80 with a gap of 12 in a width of 130 need 172 - 130 = 42: the
  // first gives 30, the second 12.
  double k = W >= double(standard) ? 0
             : W < double(minimal) ? double(standard - minimal)
                                   : double(Round(double(standard) - W));
  const double used = double(standard) - k;
  // Must precede the loop, which uses up k. A right-aligned or centred row wider than the
  // container can start at a negative x.
  double x = alignment == 1 ? Round(W - used) : alignment == 2 ? Round((W - used) / 2) : 0;
  int32_t tab = itemCount;
  for (const ButtonSize& b : buttons) {
    double u = b.minWidth;
    if (b.stdWidth > b.minWidth) {
      const double spare = double(b.stdWidth) - b.minWidth;
      if (k <= 0)
        u = b.stdWidth;
      else if (k > spare)
        k -= spare;
      else {
        u = double(b.stdWidth) - k;
        k = 0;
      }
    }
    places.push_back({Fit(x), Fit(u), ++tab});
    x += u + a;
  }
  return places;
}

Rect PlaceToolTip(const ToolTipPlaceInput& in) {
  const int64_t top = in.item.top, bottom = top + in.item.height;
  const double below = double(in.pageHeight) - double(bottom), above = double(top);
  const double lines = in.estimatedLines >= 1 ? in.estimatedLines : 1;
  double h = below >= above ? below : above;
  h = std::min({h, in.textHeight * lines + 8, double(in.item.width) / 2});
  h = std::max(h, in.textHeight + 8);
  const int32_t height = Fit(std::floor(h));
  // With page height 300, an item from 250 to 272 and a tip 47 high, 319 exceeds 300, so the tip
  // goes to 203. The clamp at 0 may let it cover the item.
  const int64_t y = double(bottom) + h > double(in.pageHeight) ? std::max<int64_t>(top - height, 0) : bottom;
  return {in.item.left, Fit(double(y)), in.item.width, height};
}

int32_t ScrollIntoView(int32_t position, int32_t top, int32_t height, int32_t visibleHeight) {
  int64_t p = position;
  const int64_t bottom = int64_t(top) - p + height;
  if (bottom > visibleHeight) p += bottom - visibleHeight;
  // Comes second so that it has the last word: position 100, top 180, height 100 and a visible 60
  // first give 220, then 180.
  if (int64_t(top) - p < 0) p = top;
  return Fit(double(p));
}

Rect PlacePage(const PagePlaceInput& in) {
  int64_t left = 0, top = 0;
  if (!in.maximized) {
    left = int64_t(in.pageIndex - 1) * in.leftIndent;
    top = int64_t(in.pageIndex - 1) * in.topIndent;
  }
  int64_t width = Round(double(in.stackWidth) - double(left)), height = Round(double(in.stackHeight) - double(top));
  // s is the extent from offset p to the stack's end, m the minimum. Ample room leaves a gap of p
  // at the far end too. With m = 260 and p = 40, stacks of 600, 320, 280 and 250 give sizes 520,
  // 260, 260 and 250 at offsets 40, 40, 20 and 0.
  auto fit = [](int64_t& s, int64_t& p, int64_t m) {
    if (s - p >= m)
      s -= p;
    else if (s > m)
      s = m;
    else if (s < m) {
      const int64_t d = m - s;
      if (p > d) {
        p -= d;
        s = m;
      } else {
        s += p;
        p = 0;
      }
    }
  };
  if (in.dialog && !in.maximized) {
    fit(width, left, 10 * int64_t(in.menuItemHeight));
    fit(height, top, 7 * int64_t(in.menuItemHeight));
  }
  return {Fit(double(left)), Fit(double(top)), Fit(double(std::max<int64_t>(width, 1))),
          Fit(double(std::max<int64_t>(height, 1)))};
}

}  // namespace kv::brv
