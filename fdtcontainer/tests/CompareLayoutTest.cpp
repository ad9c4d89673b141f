/*
 * Checks the compare page's layout arithmetic and its small lookup functions by plain calls,
 * without a window or a data set. Rectangles are in twips, 15 to a pixel, and most expected values
 * are written out as numbers, so a changed constant or rounding shows. The header positions that
 * one grid call returns are fed into the next, which is the state the layout carries from one size
 * to another.
 */
#include <gtest/gtest.h>

#include "ddmodel/automation/AutomationEnums.h"
#include "fdtcontainer/CompareLayout.h"
#include "paramcontrols/BRVTypes.h"

namespace kv::fdtcontainer {
namespace {

// The designed width 5415 is also the least one, so 4000 is laid out as 5415. Of 6415 the extra
// 1000 is halved to 500: both editors grow by it, and everything right of the first editor moves
// by it.
TEST(CompareLayout, RowArithmetic) {
  struct Case {
    int32_t width;
    int32_t a;  // the half of the extra width each editor gets
    int32_t valueWidth;
  } cases[] = {
      {5415, 0, 78},    {4000, 0, 78},  // never narrower than designed
      {6415, 500, 111},                 // 500 / 15 = 33 pixels more
      {5420, 2, 78},                    // 2.5 rounds to the even 2
      {5422, 4, 78},                    // 3.5 rounds to the even 4
      {5445, 15, 79},
  };
  for (const Case& c : cases) {
    const RowGeometry g = LayoutCompareRow(c.width);
    EXPECT_EQ(g.width, std::max(c.width, 5415)) << c.width;
    EXPECT_EQ(g.height, 400);
    EXPECT_EQ(g.editFirst, (TwipRect{0, 30, c.a + 2895, 375})) << c.width;
    EXPECT_EQ(g.firstToSecond, (TwipRect{c.a + 2970, 28, 345, 320})) << c.width;
    EXPECT_EQ(g.secondToFirst, (TwipRect{c.a + 3300, 30, 345, 320})) << c.width;
    EXPECT_EQ(g.editSecond, (TwipRect{c.a + 3750, 30, c.a + 1695, 375})) << c.width;
    EXPECT_EQ(g.valueWidth, c.valueWidth) << c.width;
  }
}

// Rows are 400 high and start at 495, under the headers; 50 are added below the last one. With 11
// rows the end lies 325 below the client height 4620, which becomes the scroll range. The bar's
// height is 4620 - 495 - 50 = 4075.
TEST(CompareLayout, GridScrollBarAndRows) {
  struct Case {
    int32_t rows;
    bool scroll;
    int32_t max;
  } cases[] = {
      {0, false, 0},
      {10, false, 0},      // 495 + 4000 < 4620
      {11, true, 325},     // 4400 - 4620 + 495 + 50
      {100, true, 35925},  // beyond the 16-bit range of the original positions
  };
  for (const Case& c : cases) {
    const GridGeometry g = LayoutCompareGrid(5025, 4620, c.rows, GridHeaders{});
    EXPECT_EQ(g.scrollVisible, c.scroll) << c.rows;
    EXPECT_EQ(g.scrollMax, c.max) << c.rows;
    if (c.scroll) {
      EXPECT_EQ(g.scroll, (TwipRect{4695, 495, 280, 4075})) << c.rows;
    }
    EXPECT_EQ(g.rowWidth, 4695) << c.rows;
    EXPECT_EQ(g.contentHeight, c.rows * 400 + 50) << c.rows;
    EXPECT_EQ(g.headers, GridHeaders{}) << c.rows;  // not wider than a row
  }
  EXPECT_EQ(CompareRowTop(0, 0), 495);
  // At the largest scroll position the last row starts at 39600 + 495 - 35925 = 4170 and ends at
  // 4570, exactly where the scroll bar ends.
  EXPECT_EQ(CompareRowTop(99, 35925), 99 * 400 + 495 - 35925);
}

TEST(CompareLayout, HeadersFollowAWideGridAndStayWhenItNarrows) {
  const GridGeometry wide = LayoutCompareGrid(6415, 3000, 0, GridHeaders{});
  EXPECT_EQ(wide.headers.first, (TwipRect{60, 60, 1335, 315}));
  EXPECT_EQ(wide.headers.second, (TwipRect{1440, 60, 2200, 315}));
  EXPECT_EQ(wide.headers.third, (TwipRect{3690, 60, 2250, 315}));
  // The earlier headers go in as the last argument and come back unchanged, since a narrower grid
  // doesn't shrink them.
  EXPECT_EQ(LayoutCompareGrid(5000, 3000, 0, wide.headers).headers, wide.headers);
  // An odd extra width: its half rounds to the even number.
  EXPECT_EQ(LayoutCompareGrid(5416, 3000, 0, GridHeaders{}).headers.second.width, 1700);
  EXPECT_EQ(LayoutCompareGrid(5418, 3000, 0, GridHeaders{}).headers.second.width, 1702);
}

TEST(CompareLayout, TipOpensRightOfTheCursorForTheFirstEditorAndLeftForTheSecond) {
  EXPECT_EQ(TipPlace(100, 50, 1), (TwipRect{1500, 750, 3330, 1620}));
  // The tip's right edge sits at the cursor, so its left can be negative: 1500 - 3330 = -1830.
  EXPECT_EQ(TipPlace(100, 50, 2), (TwipRect{1500 - 3330, 750, 3330, 1620}));
}

TEST(CompareLayout, CaptionsAndSplitting) {
  EXPECT_EQ(SplitTerminated("a\tb\t", "\t"), (std::vector<std::string>{"a", "b"}));
  // A piece counts if its separator follows, so the trailing b is dropped. GridCaptions below
  // keeps such a last piece, pads with empty text and cuts after three.
  EXPECT_EQ(SplitTerminated("a\tb", "\t"), (std::vector<std::string>{"a"}));
  EXPECT_EQ(SplitTerminated("", "\t"), (std::vector<std::string>{}));
  EXPECT_EQ(SplitTerminated("a::b::", "::"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(GridCaptions("A\tB"), (std::vector<std::string>{"A", "B", ""}));
  EXPECT_EQ(GridCaptions("A\tB\tC\tD"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(GridCaptions(""), (std::vector<std::string>{"", "", ""}));
}

TEST(CompareLayout, ValueTypesAndStateImages) {
  const std::pair<int32_t, int32_t> types[] = {
      {i_ddvTFloat, brvTypeDouble},           {i_ddvTDouble, brvTypeDouble},    {i_ddvTInt, brvTypeLong},
      {i_ddvTUnsigned, brvTypeLong},          {i_ddvTIndex, brvTypeLong},       {i_ddvTEnumerator, brvTypeList},
      {i_ddvTBitEnumerator, brvTypeBitfield}, {i_ddvTDate, brvTypeDate},        {i_ddvTDuration, brvTypeDate},
      {i_ddvTASCII, brvTypeString},           {i_ddvTUndefined, brvTypeString},
  };
  for (const auto& [kind, type] : types) EXPECT_EQ(CompareValueType(kind), type) << kind;
  EXPECT_TRUE(IsCompareParameter(0, "PRESSURE"));
  EXPECT_TRUE(IsCompareParameter(0, "TAG"));  // the name compares exactly
  EXPECT_TRUE(IsCompareParameter(0, "device_status"));
  EXPECT_FALSE(IsCompareParameter(0, "tag"));
  EXPECT_FALSE(IsCompareParameter(6, "PRESSURE_UNIT_RELATION"));
  EXPECT_EQ(CompareStateImage(false, true), brvImageNeeded);
  EXPECT_EQ(CompareStateImage(true, true), brvImageChanged);
  EXPECT_EQ(CompareStateImage(true, false), brvImageInfo);
}

}  // namespace
}  // namespace kv::fdtcontainer
