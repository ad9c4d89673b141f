/*
 * Computes where the compare grid, its rows and the tip go, in twips, and holds the small text and
 * type rules of the compare page. Each function depends on its arguments alone and keeps no state,
 * so callers may call them in any order and turn the results into pixels themselves.
 */
#include "fdtcontainer/CompareLayout.h"

#include <algorithm>

#include "ddmodel/automation/AutomationEnums.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/MenuItemGeometry.h"

namespace kv::fdtcontainer {

using kv::brv::RoundHalfEven;

RowGeometry LayoutCompareRow(int32_t width) {
  RowGeometry g;
  g.width = std::max(width, kRowDesignWidth);
  // The extra width, halved: each editor grows by half of it.
  const int32_t a = RoundHalfEven(RoundHalfEven(static_cast<double>(g.width - kRowDesignWidth)) / 2.0);
  // For a width of 6415 the extra is 1000 and a is 500: the first editor gets 3395, the copy
  // buttons start at 3470 and 3800, the second editor starts at 4250, and the value width is 500 /
  // 15 + 78 = 111 pixels.
  g.editFirst = {0, 30, a + 2895, 375};
  g.firstToSecond = {a + 2970, 28, 345, 320};
  g.secondToFirst = {a + 3300, 30, 345, 320};
  g.editSecond = {a + 3750, 30, a + 1695, 375};
  g.valueWidth = a / kTwipsPerPixel + 78;
  return g;
}

GridGeometry LayoutCompareGrid(int32_t width, int32_t height, int32_t rows, const GridHeaders& headers) {
  GridGeometry g;
  g.headers = headers;
  const int32_t rowsHeight = rows * kRowHeight;
  g.contentHeight = rowsHeight + 50;
  // An exact fit already shows the bar. At height 4620, ten rows need 4495 and show none; eleven
  // need 4895, and scrollMax becomes 4400 - 4620 + 495 + 50 = 325.
  if (kCaptionHeight + rowsHeight >= height) {
    g.scrollVisible = true;
    g.scroll = {width - kScrollBarWidth - 50, kCaptionHeight, kScrollBarWidth, height - kCaptionHeight - 50};
    g.scrollMax = rowsHeight - height + kCaptionHeight + 50;
  }
  // At width 6415, b is 1000: the second header gets 2200, the third starts at 1440 + 2200 + 50 =
  // 3690 and gets 2250. The first keeps its size.
  if (width > kRowDesignWidth) {
    const int32_t b = RoundHalfEven(static_cast<double>(width - kRowDesignWidth));
    g.headers.second.width = RoundHalfEven(b / 2.0) + 1700;
    g.headers.third.left = g.headers.second.left + g.headers.second.width + 50;
    g.headers.third.width = RoundHalfEven(b / 2.0) + 1750;
  }
  g.rowWidth = width - 50 - kScrollBarWidth;
  return g;
}

TwipRect TipPlace(int32_t cursorX, int32_t cursorY, int32_t side) {
  TwipRect r{cursorX * kTwipsPerPixel, cursorY * kTwipsPerPixel, kTipWidth, kTipHeight};
  if (side == 2) r.left -= kTipWidth;
  return r;
}

std::vector<std::string> SplitTerminated(const std::string& str, const std::string& separator) {
  std::vector<std::string> parts;
  // An empty separator is found at every position without moving start, so the loop below would
  // not end.
  if (separator.empty()) return parts;
  std::size_t start = 0;
  for (std::size_t at = str.find(separator); at != std::string::npos; at = str.find(separator, start)) {
    parts.push_back(str.substr(start, at - start));
    start = at + separator.size();
  }
  return parts;
}

std::vector<std::string> GridCaptions(const std::string& formatString) {
  // The added tab ends the last caption, which would otherwise be dropped. "A\tB" gives A, B and
  // an empty third; a fourth caption is cut off.
  std::vector<std::string> captions = SplitTerminated(formatString + "\t", "\t");
  captions.resize(3);
  return captions;
}

bool IsCompareParameter(int32_t objectKind, const std::string& name) { return objectKind == 0 && name != "tag"; }

int32_t CompareValueType(int32_t typeKind) {
  switch (typeKind) {
    case i_ddvTFloat:
    case i_ddvTDouble: return brvTypeDouble;
    case i_ddvTInt:
    case i_ddvTUnsigned:
    case i_ddvTIndex: return brvTypeLong;
    case i_ddvTEnumerator: return brvTypeList;
    case i_ddvTBitEnumerator: return brvTypeBitfield;
    case i_ddvTDate:
    case i_ddvTTime:
    case i_ddvTDateAndTime:
    case i_ddvTDuration: return brvTypeDate;
    default: return brvTypeString;
  }
}

int32_t CompareStateImage(bool available, bool toBeWritten) {
  // Availability is tested first: a variable that is not available shows as needed even when it is
  // marked to be written.
  if (!available) return brvImageNeeded;
  return toBeWritten ? brvImageChanged : brvImageInfo;
}

}  // namespace kv::fdtcontainer
