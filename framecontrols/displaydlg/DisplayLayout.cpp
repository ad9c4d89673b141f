/*
 * Computes where the items of a display page stand, how far the page scrolls, and how description
 * rows translate into control and variable types. ComputeColumns measures the items and then
 * places them, and DisplayNeededSize turns its content size into a page size. UpdateScrollBars
 * sets the ranges and visibility that HorizontalScrollTo and VerticalScrollTo rely on, so it has
 * to run before them whenever the client or content size changes. The functions keep nothing
 * between calls: scroll state and results belong to the caller.
 */
#include "framecontrols/displaydlg/DisplayLayout.h"

#include <algorithm>
#include <cctype>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/gui/Keys.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fparts {

using namespace kv::guixml;

namespace {

struct Dimension {
  int32_t label = 0, value = 0, unit = 0, height = 0;
};

// Zeroes the result first, so a dimension the item does not write counts as 0. The second pass
// relies on this, since it places an item even when measuring fails.
HRESULT Measure(ILayoutItem& item, Dimension* d) {
  *d = Dimension{};
  return item.LayoutDimension(&d->label, &d->value, &d->unit, &d->height);
}

// The ranges depend on the numeric order of the CONTROL_ constants: a constant inserted between
// their ends would also get the common label and value widths.
bool IsPlaced(int32_t controlType) {
  return (controlType >= CONTROL_EDIT && controlType <= CONTROL_RADIO) || controlType == CONTROL_CHECKBOX ||
         (controlType >= CONTROL_LED && controlType <= CONTROL_MODULE);
}

}  // namespace

// Two passes are needed because the common widths are known only after the whole list is measured.
// Null items are skipped, and an empty list gives E_FAIL.
ColumnLayout ComputeColumns(const std::vector<ILayoutItem*>& items, int32_t maxValueUnitWidth, int32_t horizontalPos,
                            int32_t verticalPos) {
  ColumnLayout out;
  if (items.empty()) {
    out.result = E_FAIL;
    return out;
  }
  int32_t L = 0, V = 0, R = 0;
  // Kept by item index for the second pass, which splits the value column by it; items not
  // measured as rows stay at 0.
  std::vector<int32_t> unitWidth(items.size(), 0);
  HRESULT last = S_OK;
  // First pass: the common label and value widths and the row height.
  for (size_t i = 0; i < items.size(); ++i) {
    ILayoutItem* item = items[i];
    if (!item) continue;
    int32_t type = CONTROL_UNKNOWN;
    last = item->LayoutType(&type);
    if (FAILED(last)) continue;
    const bool rowItem = type == CONTROL_EDIT || type == CONTROL_STATIC || type == CONTROL_BUTTON ||
                         type == CONTROL_COMBO || type == CONTROL_LED || type == CONTROL_LED_HANDLING;
    const bool growing = type == CONTROL_LIST || type == CONTROL_RADIO || type == CONTROL_CHECKBOX;
    if (!rowItem && !growing && type != CONTROL_MODULE && type != CONTROL_HEADLINE) continue;
    Dimension d;
    last = Measure(*item, &d);
    if (FAILED(last)) continue;
    if (type == CONTROL_HEADLINE || (type == CONTROL_MODULE && d.label <= 0)) {
      // A wide headline widens both columns by half its excess, rounded up.
      const int32_t excess = d.value + d.label - V - L - kHeadlineSlack;
      // The excess is taken against the widths gathered so far, so item order matters. An excess
      // of 31 adds 16 to each column; rows after it only raise the widths by maximum.
      if (excess > 0) {
        L += (excess + 1) / 2;
        V += (excess + 1) / 2;
      }
      continue;
    }
    unitWidth[i] = d.unit;
    int32_t v = d.value;
    // V covers value, gap and unit together, so rows with and without a unit share one right edge.
    if (d.unit > 0) v += d.unit + kUnitGap;
    L = std::max(L, d.label);
    V = std::max(V, v);
    // Lists, radio groups and check boxes stay out of R; otherwise one tall list would stretch the
    // step of every row.
    if (!growing) R = std::max(R, d.height);
  }
  // The cap comes after the loop so that it also limits what headlines added. The label width is
  // not capped.
  V = std::min(V, maxValueUnitWidth);
  const int32_t W = L + V + kItemExtraWidth;
  out.labelWidth = L;
  out.valueWidth = V;
  out.itemWidth = W;
  // Returns with the widths filled in but no item moved.
  if (FAILED(last)) {
    out.result = last;
    return out;
  }

  // Second pass: placement.
  int32_t x = kLayoutLeft, y = kLayoutTop, C = 0;
  bool fresh = true;
  // Only the rectangle handed to the item is shifted by the scroll position; x, y and the content
  // size stay in page coordinates.
  const auto place = [&](ILayoutItem& item, ItemRect r) {
    r.left -= horizontalPos;
    r.right -= horizontalPos;
    r.top -= verticalPos;
    r.bottom -= verticalPos;
    item.SetRect(r);
  };
  for (size_t i = 0; i < items.size(); ++i) {
    ILayoutItem* item = items[i];
    if (!item) continue;
    int32_t type = CONTROL_UNKNOWN;
    last = item->LayoutType(&type);
    if (FAILED(last)) continue;
    if (type == CONTROL_NEWCOLUMN) {
      // Moves right by the widest item of the column just ended; a column without items adds only
      // the gap.
      x += C + kColumnGap;
      C = 0;
      y = kLayoutTop;
      out.contentWidth = std::max(out.contentWidth, x);
      out.contentHeight = std::max(out.contentHeight, kLayoutTop);
      fresh = true;
      continue;
    }
    if (type == CONTROL_EMPTYFIELD) {
      // The flag lets a gap appear only below an item, so empty fields at the top of a column or
      // directly after another one add nothing.
      if (!fresh) {
        y += kEmptyFieldGap;
        fresh = true;
      }
      continue;
    }
    Dimension d;
    if (IsPlaced(type)) {
      // With V = 200, a unit of 30 leaves the value 170 less kUnitGap. A unit that would use up
      // the whole maximum gets that maximum, and the value keeps V.
      const int32_t u = unitWidth[i];
      if (u <= 0)
        kv::IgnoreFailed(item->LayoutSet(L, V, 0), "LayoutSet");
      else if (u + kUnitGap < maxValueUnitWidth)
        kv::IgnoreFailed(item->LayoutSet(L, V - u - kUnitGap, u), "LayoutSet");
      else
        kv::IgnoreFailed(item->LayoutSet(L, V, maxValueUnitWidth), "LayoutSet");
      // Measured again because the height may depend on the widths just set.
      kv::IgnoreFailed(Measure(*item, &d), "Measure");
      place(*item, {x, y, x + W, y + d.height});
      // An item with no width or no height gets a rectangle but takes up no room. Otherwise R is
      // the least step: with R = 20, a height of 18 advances y by 20 and a height of 90 by 90.
      if ((d.label + d.value + d.unit) * d.height > 0) {
        C = std::max(C, W);
        y += std::max(d.height, R);
        out.contentWidth = std::max(out.contentWidth, x + W);
        out.contentHeight = std::max(out.contentHeight, y);
        fresh = false;
      }
      continue;
    }
    // Images and other items: placed by their own width.
    kv::IgnoreFailed(Measure(*item, &d), "Measure");
    place(*item, {x, y, x + d.value, y + d.height});
    y += d.height;
    if (d.label + d.value + d.unit > C) C = d.value;
    out.contentWidth = std::max(out.contentWidth, x + d.value);
    out.contentHeight = std::max(out.contentHeight, y);
    fresh = false;
  }
  out.result = last;
  return out;
}

// Repeats the left and top margins on the right and bottom; a layout without content needs no
// room.
PageSize DisplayNeededSize(const ColumnLayout& layout) {
  if (layout.contentWidth <= 0 || layout.contentHeight <= 0) return {};
  return {layout.contentWidth + kLayoutLeft, layout.contentHeight + kLayoutTop};
}

// Returns true when a bar disappears and its position goes back to the minimum. Rectangles
// computed with the old position no longer hold then.
bool UpdateScrollBars(ScrollState& state, int32_t clientWidth, int32_t clientHeight) {
  const bool horizontal = clientWidth < state.contentWidth;
  const bool vertical = clientHeight < state.contentHeight;
  bool reset = false;
  if (state.horizontal.shown && !horizontal) {
    state.horizontal.pos = state.horizontal.min;
    reset = true;
  }
  if (state.vertical.shown && !vertical) {
    state.vertical.pos = state.vertical.min;
    reset = true;
  }
  // Both ranges are set even if one bar shows. With neither shown the old ranges remain, which
  // does no harm to scrolling because Settle answers 0 for a hidden bar.
  if (horizontal || vertical) {
    state.horizontal.min = 0;
    state.horizontal.max = state.contentWidth + kScrollExtra;
    state.horizontal.page = clientWidth;
    state.vertical.min = 0;
    state.vertical.max = state.contentHeight + kScrollExtra;
    state.vertical.page = clientHeight;
  }
  state.horizontal.shown = horizontal;
  state.vertical.shown = vertical;
  return reset;
}

namespace {

// Rounds a position below the last page down to a step, keeps it within 0 and the last page,
// and gives 0 while the bar is hidden.
int32_t Settle(int32_t pos, const ScrollBarState& bar, int32_t client, int32_t step) {
  // With max 1000, client 300 and step 3 the limit is 700: 500 becomes 498 and 1000 becomes 700.
  // The limit itself is not rounded, so the end stays reachable. The step must be at least 1, as
  // it divides.
  const int32_t limit = bar.max - client;
  if (pos < limit) pos = pos / step * step;
  if (pos > limit) pos = limit;
  if (pos < 0 || !bar.shown) pos = 0;
  return pos;
}

}  // namespace

// Returns the new position and leaves the bar unchanged. A line step moves a full client width
// here, unlike the vertical quarter. An unknown code keeps the position, though it is still
// settled.
int32_t HorizontalScrollTo(int32_t code, int32_t thumb, const ScrollBarState& bar, int32_t clientWidth) {
  const int32_t W = clientWidth;
  const int32_t step = std::max(W / 100, 1);
  const int32_t p = bar.pos;
  int32_t pos = p;
  switch (code) {
    case SB_LINELEFT: pos = p > W ? p - W : bar.min; break;
    // Within one step of the last page the move goes to the end, and Settle then pulls max back to
    // the last page.
    case SB_LINERIGHT: pos = p >= bar.max - W - step ? bar.max : std::min(p + W, bar.max); break;
    case SB_PAGELEFT: pos = p <= bar.min ? p : (p < W ? bar.min : p - W); break;
    case SB_PAGERIGHT: pos = p >= bar.max ? p : std::min(p + W, bar.max); break;
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_LEFT: pos = bar.min; break;
    case SB_RIGHT: pos = bar.max; break;
    default: break;
  }
  return Settle(pos, bar, W, step);
}

// With a client height of 400 and max 1000, a line down from 150 aims at 250, which the step of 4
// rounds to 248.
int32_t VerticalScrollTo(int32_t code, int32_t thumb, const ScrollBarState& bar, int32_t clientHeight) {
  const int32_t H = clientHeight;
  const int32_t step = std::max(H / 100, 1);
  const int32_t quarter = H / 4;
  const int32_t p = bar.pos;
  int32_t pos = p;
  switch (code) {
    case SB_LINEUP: pos = (p <= bar.min || p < quarter) ? bar.min : p - quarter; break;
    case SB_LINEDOWN: pos = p >= bar.max - H - step ? bar.max : std::min(p + quarter, bar.max); break;
    case SB_PAGEUP: pos = (p <= bar.min || p < H) ? bar.min : p - H; break;
    case SB_PAGEDOWN: pos = std::min(p + H, bar.max); break;
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = bar.min; break;
    case SB_BOTTOM: pos = bar.max; break;
    default: break;
  }
  return Settle(pos, bar, H, step);
}

// The first number selects the bar, 1 horizontal and 2 vertical. A key whose bar is hidden gives
// the default result, and so do the page keys while Ctrl is held.
KeyScroll ScrollForKey(int32_t virtualKey, bool ctrl, bool horizontalShown, bool verticalShown) {
  using namespace kv::gui;
  if (ctrl) {
    switch (virtualKey) {
      case VK_LEFT: return horizontalShown ? KeyScroll{1, SB_LINELEFT} : KeyScroll{};
      case VK_RIGHT: return horizontalShown ? KeyScroll{1, SB_LINERIGHT} : KeyScroll{};
      case VK_UP: return verticalShown ? KeyScroll{2, SB_LINEUP} : KeyScroll{};
      case VK_DOWN: return verticalShown ? KeyScroll{2, SB_LINEDOWN} : KeyScroll{};
      default: return {};
    }
  }
  if (virtualKey == VK_PRIOR) return verticalShown ? KeyScroll{2, SB_PAGEUP} : KeyScroll{};
  if (virtualKey == VK_NEXT) return verticalShown ? KeyScroll{2, SB_PAGEDOWN} : KeyScroll{};
  return {};
}

int32_t MaxValueUnitWidthFeature(const std::optional<std::string>& value, int32_t current) {
  // Nine digits at most keep the sum within int32_t. A missing, empty or longer value leaves the
  // current width.
  if (!value || value->empty() || value->size() > 9) return current;
  int32_t width = 0;
  for (const char c : *value) {
    // Parsing stops at the first other character: "250px" reads as 250, and text without leading
    // digits as 0, which the floor below raises.
    if (!std::isdigit(static_cast<unsigned char>(c))) break;
    width = width * 10 + (c - '0');
  }
  return std::max(width, kMaxValueUnitWidthFloor);
}

// Only the exact, case-sensitive text "Disabled" turns confirmation off; a missing feature leaves
// it on.
bool DisplayConfirmationFeature(const std::optional<std::string>& value) { return !value || *value != "Disabled"; }

// S_FALSE marks a style that has no control for its row type; the types already taken from the
// model stay in the mapping.
RowMapping MapDisplayRow(int32_t parType, int32_t controlStyle, int32_t modelVarType, int32_t modelHandling) {
  RowMapping m;
  switch (parType) {
    case PAR_VARIABLE:
      m.varType = modelVarType;
      m.handlingType = modelHandling;
      switch (controlStyle) {
        case CTRL_VAR_EDIT:
          // Bit enumerations asked for as edit fields become check boxes; the test needs the
          // TYPE_DD_BIT_ENUM constants to be consecutive.
          m.controlType =
              modelVarType >= TYPE_DD_BIT_ENUM8 && modelVarType <= TYPE_DD_BIT_ENUM32 ? CONTROL_CHECKBOX : CONTROL_EDIT;
          break;
        case CTRL_VAR_STATIC: m.controlType = CONTROL_STATIC; break;
        case CTRL_VAR_RADIO: m.controlType = CONTROL_RADIO; break;
        case CTRL_VAR_CHECKBOX: m.controlType = CONTROL_CHECKBOX; break;
        case CTRL_VAR_LIST: m.controlType = CONTROL_LIST; break;
        case CTRL_VAR_COMBO: m.controlType = CONTROL_COMBO; break;
        case CTRL_VAR_LED: m.controlType = CONTROL_LED; break;
        default: m.result = S_FALSE; break;
      }
      break;
    case PAR_METHODE:
      m.handlingType = modelHandling;
      if (controlStyle == CTRL_MET_BUTTON) {
        m.varType = TYPE_DD_BUTTON;
        m.controlType = CONTROL_BUTTON;
      } else {
        m.varType = modelVarType;
        m.result = S_FALSE;
      }
      break;
    case PAR_MODULE:
      m.varType = TYPE_DD_MODULE;
      m.controlType = CONTROL_MODULE;
      break;
    case PAR_IMAGE: m.varType = TYPE_DD_IMAGE; break;
    case PAR_EMPTYELEMENT:
      if (controlStyle == CTRL_EMPTYFIELD) {
        m.varType = TYPE_DD_EMPTYFIELD;
        m.controlType = CONTROL_EMPTYFIELD;
      } else if (controlStyle == CTRL_NEWCOLUMN) {
        m.varType = TYPE_DD_NEWCOLUMN;
        m.controlType = CONTROL_NEWCOLUMN;
      } else {
        m.result = S_FALSE;
      }
      break;
    case PAR_HEADLINE:
      m.varType = TYPE_DD_VISIBLE_STR;
      m.controlType = CONTROL_HEADLINE;
      // Headlines are read-only whatever handling the model gives.
      m.handlingType = kREADONLY;
      break;
    default: break;
  }
  return m;
}

// Codes 1 to 26 pass unchanged, while 27 to 35 shift by 7 to 34 to 42; anything else is
// TYPE_UNKNOWN.
int32_t VarTypeOfTypeCode(int32_t code) {
  if (code >= 1 && code <= 26) return code;
  if (code >= 27 && code <= 35) return code + 7;
  return TYPE_UNKNOWN;
}

}  // namespace kv::fparts
