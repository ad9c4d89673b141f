#pragma once
// How a parameter page arranges itself, as plain arithmetic over measured sizes (pixels):
// the split into title bar, item area and button row; the stacking of the items with the
// column widths all rows of the page share; the scroll range; the automatic spacings.

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::brv {

// Column weights: above 0 a share of the free row width (the positive ones add up to 1), 0 or
// less automatic (as wide as the widest minimum of all rows). The tolerance's integer part is
// an allowance in pixels, its fraction a relative one.
struct ColumnLayout {
  float label = 0.25f, value = 0.5f, unit = 0.25f;
  float tolerance = 0;
};
// The weights given, normalised; a tolerance of 0 or less is 0.
ColumnLayout MakeColumnLayout(int32_t labelWeight, int32_t valueWeight, int32_t unitWeight, float tolerance);

// The page's spacings: a negative setting is automatic.
struct Spacings {
  int32_t horizontal, vertical, menuItemHeight;
};
// From the settings and the page font's text sizes ("0" wide, "|" high).
Spacings EffectiveSpacings(int32_t horizontal, int32_t vertical, int32_t menuItemHeight, double zeroWidth,
                           double barHeight);

// ---------------------------------------------------------------- the frame

struct FrameInput {
  int32_t width = 0, height = 0;  // the page
  bool titleBar = true;
  double textHeight = 0;  // of "|" in the page font
  int32_t closeWidth = 16, closeHeight = 16, maxRstWidth = 16, maxRstHeight = 16;
  bool closeHidden = false, maxRstHidden = false;
  int32_t leftMargin = 5, topMargin = 5, rightMargin = 5, bottomMargin = 5;
  std::optional<int32_t> buttonHeight;  // the first button's height while the bar holds buttons
};

struct Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct FrameResult {
  int32_t titleHeight = 0;    // 0 without a title bar
  Rect title, close, maxRst;  // only with a title bar
  Rect items;
  bool buttonsShown = false;
  Rect buttons;
};

FrameResult LayoutFrame(const FrameInput& in);

// ---------------------------------------------------------------- the items

struct LayoutItem {
  bool action = false;  // an action line, else a parameter row
  bool visible = true;  // hidden items take no room but count for automatic columns
  // Parameter rows: minimum widths, the width of icons and spacings, minimum height.
  int32_t minLabel = 0, minValue = 0, minUnit = 0, brutto = 0, minHeight = 0;
  bool unitVisible = true;
  int32_t labelWidth = 0, valueWidth = 0, unitWidth = 0;  // current widths (adjust-only check)
};

struct ItemsInput {
  int32_t containerWidth = 0, containerHeight = 0;
  int32_t scrollBarWidth = 16;
  ColumnLayout columns;
  Spacings spacings{4, 4, 26};
  bool adjustParamsOnly = false;
  std::vector<LayoutItem> items;
};

struct ItemPlace {
  bool placed = false;
  Rect rect;
  int32_t tabIndex = 0;
  int32_t labelWidth = 0, valueWidth = 0, unitWidth = 0;  // parameter rows
};

struct ScrollRange {
  bool shown = false;
  int32_t max = 0, largeChange = 0, smallChange = 0;
};

struct ItemsResult {
  bool unchanged = false;                              // adjust-only: the columns still fit, nothing is moved
  int32_t available = 0;                               // the width left of the scroll bar
  int32_t autoLabel = 0, autoValue = 0, autoUnit = 0;  // automatic column widths (0: weighted)
  std::vector<ItemPlace> places;
  int32_t contentHeight = 0;
  ScrollRange scroll;
};

ItemsResult LayoutItems(const ItemsInput& in);

// ---------------------------------------------------------------- the button row

struct ButtonSize {
  int32_t minWidth = 0, stdWidth = 0;
};

struct ButtonPlace {
  int32_t left = 0, width = 0, tabIndex = 0;
  friend bool operator==(const ButtonPlace&, const ButtonPlace&) = default;
};

// The buttons side by side with a gap of half the first button's height, each at its standard
// width while the row fits; the shrinking a narrower container needs is taken from the first
// buttons first, each down to its minimum. Alignment 1 right, 2 centre, else left. Tab
// positions follow the page's items.
std::vector<ButtonPlace> LayoutButtons(const std::vector<ButtonSize>& buttons, double firstHeight,
                                       int32_t containerWidth, int32_t alignment, int32_t itemCount);

// ---------------------------------------------------------------- tool tip and scrolling

struct ToolTipPlaceInput {
  Rect item;                  // the item's control in the page's pixels (scroll position applied)
  int32_t pageHeight = 0;     // the page's inner height
  double textHeight = 0;      // of "|"
  double estimatedLines = 1;  // below 1 counts as 1
};
// Right below its item (above it when there is more room there and it does not fit below),
// as wide as the item, as high as the lines need but at most half its width and at least one
// line.
Rect PlaceToolTip(const ToolTipPlaceInput& in);

// The scroll position that shows an item whose content position is top ... top + height in a
// visible area of visibleHeight, starting from position: its bottom edge first, its top edge
// winning for items taller than the area.
int32_t ScrollIntoView(int32_t position, int32_t top, int32_t height, int32_t visibleHeight);

// ---------------------------------------------------------------- a page in its stack

struct PagePlaceInput {
  int32_t pageIndex = 1;  // 1-based
  bool maximized = false;
  int32_t stackWidth = 0, stackHeight = 0;
  int32_t leftIndent = 0, topIndent = 0;
  bool dialog = false;         // TitleStyle brvTitleDialog
  int32_t menuItemHeight = 0;  // the page's GetMenuItemHeight
};

// Where a page of a stack goes: offset by its indents (maximised: the whole stack); a dialog page
// that is not maximised keeps at least 10 menu items' width and 7 menu items' height, moving back
// when it would end beyond the stack.
Rect PlacePage(const PagePlaceInput& in);

}  // namespace kv::brv
