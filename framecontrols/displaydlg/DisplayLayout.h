#pragma once
// The display dialog's arithmetic, free of widgets: the column layout of its items, the scroll
// bars' state and what a bar action, a key or the wheel does to a position, the module features
// the dialog reads, how a description row maps to control and handling types, and how a type
// notification's code maps to a variable type.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"

namespace kv::fparts {

// Layout constants, in pixels.
inline constexpr int32_t kLayoutLeft = 5;       // x of the first column
inline constexpr int32_t kLayoutTop = 10;       // y of every column's first item
inline constexpr int32_t kItemExtraWidth = 46;  // item width = label + value + this
inline constexpr int32_t kColumnGap = 20;
inline constexpr int32_t kEmptyFieldGap = 10;
inline constexpr int32_t kUnitGap = 5;         // between value and unit
inline constexpr int32_t kHeadlineSlack = 26;  // a headline may be this much wider than L + V
inline constexpr int32_t kScrollExtra = 30;    // scroll ranges reach this far past the content
inline constexpr int32_t kMaxValueUnitWidthFloor = 30;

struct ItemRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ItemRect&) const = default;
};

// What the layout asks of one display item (its value control's answers).
class ILayoutItem {
public:
  virtual HRESULT LayoutType(int32_t* controlType) = 0;
  virtual HRESULT LayoutDimension(int32_t* label, int32_t* value, int32_t* unit, int32_t* height) = 0;
  virtual HRESULT LayoutSet(int32_t label, int32_t value, int32_t unit) = 0;
  virtual void SetRect(const ItemRect& rect) = 0;

protected:
  ~ILayoutItem() = default;
};

struct ColumnLayout {
  HRESULT result = S_OK;
  int32_t labelWidth = 0;  // L
  int32_t valueWidth = 0;  // V (value and unit)
  int32_t itemWidth = 0;   // W = L + V + 46
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
};

// Places the items (null slots skipped) in columns: every measured item gets the common label
// and value widths, new columns start 20 pixels right of the widest item, empty fields leave 10
// pixels except at a column's top or after another gap. Rectangles are moved by the scroll
// positions. E_FAIL for an empty list; a failing control's answer is the result.
ColumnLayout ComputeColumns(const std::vector<ILayoutItem*>& items, int32_t maxValueUnitWidth, int32_t horizontalPos,
                            int32_t verticalPos);

// The page's size with its content whole: the content's right and bottom edges with the same
// margins again after them; 0 x 0 for a page without content.
struct PageSize {
  int32_t width = 0, height = 0;
  bool operator==(const PageSize&) const = default;
};
PageSize DisplayNeededSize(const ColumnLayout& layout);

// Scroll codes of a bar action (the low word of a scroll message).
enum ScrollCode : int32_t {
  SB_LINEUP = 0,
  SB_LINELEFT = 0,
  SB_LINEDOWN = 1,
  SB_LINERIGHT = 1,
  SB_PAGEUP = 2,
  SB_PAGELEFT = 2,
  SB_PAGEDOWN = 3,
  SB_PAGERIGHT = 3,
  SB_THUMBPOSITION = 4,
  SB_THUMBTRACK = 5,
  SB_TOP = 6,
  SB_LEFT = 6,
  SB_BOTTOM = 7,
  SB_RIGHT = 7,
  SB_ENDSCROLL = 8,
};

struct ScrollBarState {
  bool shown = false;
  int32_t pos = 0, min = 0, max = 0;
  int32_t page = 0;
};

struct ScrollState {
  int32_t contentWidth = 0, contentHeight = 0;
  ScrollBarState horizontal, vertical;
};

// Shows a bar when the content is larger than the client; a bar that goes away resets its
// position to its minimum. Ranges reach 30 past the content, the page is the client's extent.
// True when a position was reset.
bool UpdateScrollBars(ScrollState& state, int32_t clientWidth, int32_t clientHeight);

// The new position of a bar action; thumb is the dragged position (SB_THUMBTRACK). Lines move a
// whole client width sideways and a quarter of the client height up and down; positions below
// the last page are rounded down to a hundredth of the client; the result lies between 0 and
// the last page, and is 0 while the bar is hidden.
int32_t HorizontalScrollTo(int32_t code, int32_t thumb, const ScrollBarState& bar, int32_t clientWidth);
int32_t VerticalScrollTo(int32_t code, int32_t thumb, const ScrollBarState& bar, int32_t clientHeight);

// A key's scroll action: Ctrl+arrows scroll by lines, Page Up and Page Down by pages, each only
// while its bar is shown. bar: 0 none (the key is not the dialog's), 1 horizontal, 2 vertical.
struct KeyScroll {
  int32_t bar = 0;
  int32_t code = 0;
};
KeyScroll ScrollForKey(int32_t virtualKey, bool ctrl, bool horizontalShown, bool verticalShown);

// The wheel: towards the user (delta < 0) one line down, else one line up.
inline int32_t WheelScrollCode(int32_t delta) { return delta < 0 ? SB_LINEDOWN : SB_LINEUP; }

// "DisplayMaxValueUnitWidth": a value of 1 to 9 characters gives its leading decimal number
// (0 without digits) raised to 30; otherwise the width stays as it was.
int32_t MaxValueUnitWidthFeature(const std::optional<std::string>& value, int32_t current);
// "DisplayConfirmation": on unless the value is exactly "Disabled".
bool DisplayConfirmationFeature(const std::optional<std::string>& value);

// One description row mapped to what the item is created with. result S_FALSE: the style does
// not fit the parameter type (the item is still created, of control type CONTROL_UNKNOWN).
struct RowMapping {
  int32_t varType = 0;
  int32_t controlType = 0;
  int32_t handlingType = 1;
  HRESULT result = S_OK;
};
// modelVarType and modelHandling: what the model gave for variables and methods.
RowMapping MapDisplayRow(int32_t parType, int32_t controlStyle, int32_t modelVarType, int32_t modelHandling);

// The variable type stored for a type notification's code: 1..26 as they are, 27..35 + 7, else 0.
int32_t VarTypeOfTypeCode(int32_t code);

}  // namespace kv::fparts
