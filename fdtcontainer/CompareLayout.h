#pragma once
// The compare page's pure rules: the twip arithmetic of the grid, its rows and the tip form
// (15 twips per pixel), the captions, and how a variable is shown in a row's editor.
// No widgets, no model.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::fdtcontainer {

inline constexpr int32_t kTwipsPerPixel = 15;
inline constexpr int32_t kRowHeight = 400;        // twips per grid row
inline constexpr int32_t kRowDesignWidth = 5415;  // the narrowest row
inline constexpr int32_t kCaptionHeight = 495;    // the grid's caption bar
inline constexpr int32_t kScrollBarWidth = 280;
inline constexpr int32_t kTipWidth = 3330, kTipHeight = 1620;

// Twips to pixels (truncating, as the window system places controls).
inline int32_t Pixels(int32_t twips) { return twips / kTwipsPerPixel; }

struct TwipRect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TwipRect&) const = default;
};

// A row laid out for its width.
struct RowGeometry {
  int32_t width = 0;  // at least kRowDesignWidth
  int32_t height = kRowHeight;
  TwipRect editFirst, firstToSecond, secondToFirst, editSecond;
  int32_t valueWidth = 0;  // pixels, both editors
  bool operator==(const RowGeometry&) const = default;
};
RowGeometry LayoutCompareRow(int32_t width);

// The caption boxes (picHeader 1 to 3) as designed.
struct GridHeaders {
  TwipRect first{60, 60, 1335, 315}, second{1440, 60, 1395, 315}, third{2880, 60, 1635, 315};
  bool operator==(const GridHeaders&) const = default;
};
struct GridGeometry {
  bool scrollVisible = false;
  TwipRect scroll;        // the scroll bar, while visible
  int32_t scrollMax = 0;  // its range in twips, while visible
  GridHeaders headers;
  int32_t rowWidth = 0;       // every row container
  int32_t contentHeight = 0;  // the rows' area below the caption bar
  bool operator==(const GridGeometry&) const = default;
};
// The grid of that size with rows rows; the headers keep their widths while the grid is not
// wider than a row's design width. Positions are 32-bit: any number of rows fits.
GridGeometry LayoutCompareGrid(int32_t width, int32_t height, int32_t rows, const GridHeaders& headers);
// The top of a row container in the grid, for a scroll value (twips).
inline int32_t CompareRowTop(int32_t index, int32_t scrollValue) {
  return index * kRowHeight + kCaptionHeight - scrollValue;
}

// The tip form's place in twips for a cursor at (x, y) screen pixels: the first editor's tip
// opens to the right of the cursor, the second editor's (side 2) to its left.
TwipRect TipPlace(int32_t cursorX, int32_t cursorY, int32_t side);

// The parts of str each ended by separator (the part after the last separator is dropped).
std::vector<std::string> SplitTerminated(const std::string& str, const std::string& separator);
// The three captions of a tab-separated text; missing ones empty.
std::vector<std::string> GridCaptions(const std::string& formatString);

// A menu item the compare page shows: a variable (object kind 0) not named "tag".
bool IsCompareParameter(int32_t objectKind, const std::string& name);

// The editor's value type (brvValueType) for a variable type kind.
int32_t CompareValueType(int32_t typeKind);
// The state icon (brvImageId) of a variable: needed when not available, changed when to be
// written, else information.
int32_t CompareStateImage(bool available, bool toBeWritten);

}  // namespace kv::fdtcontainer
