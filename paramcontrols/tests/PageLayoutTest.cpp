/*
 * Checks the arithmetic that places parameter rows, action lines and the frame around them.
 * Weights and spacings are first normalised, then a list of row minimums and a container size go
 * through the layout, which returns a rectangle, column widths and a tab index per row together
 * with the scroll range. Small helpers build these inputs, so the expected numbers can be followed
 * by hand. The last test does the same for title bar, items area and buttons.
 */
#include <gtest/gtest.h>

#include "paramcontrols/PageLayout.h"

namespace {

using namespace kv::brv;

// brutto is the part of the row's width that the three columns cannot use; the layout subtracts it
// before sharing out the rest.
LayoutItem Row(int32_t minLabel, int32_t minValue, int32_t minUnit, int32_t brutto = 48, int32_t height = 21) {
  LayoutItem i;
  i.minLabel = minLabel;
  i.minValue = minValue;
  i.minUnit = minUnit;
  i.brutto = brutto;
  i.minHeight = height;
  return i;
}

LayoutItem Action() {
  LayoutItem i;
  i.action = true;
  return i;
}

// 416 less the scroll bar's 16 leaves 400 for the rows, whether or not the bar is shown. The
// spacings are 4 horizontal, 5 vertical and 26 for the height of an action line.
ItemsInput Page(std::vector<LayoutItem> items, ColumnLayout columns = {}) {
  ItemsInput in;
  in.containerWidth = 416;
  in.containerHeight = 300;
  in.scrollBarWidth = 16;
  in.columns = columns;
  in.spacings = {4, 5, 26};
  in.items = std::move(items);
  return in;
}

TEST(ColumnLayoutTest, WeightsAreNormalisedAndToleranceNeverNegative) {
  ColumnLayout c = MakeColumnLayout(1, 2, 1, 10.25f);
  EXPECT_FLOAT_EQ(c.label, 0.25f);
  EXPECT_FLOAT_EQ(c.value, 0.5f);
  EXPECT_FLOAT_EQ(c.unit, 0.25f);
  EXPECT_FLOAT_EQ(c.tolerance, 10.25f);
  // A negative weight is passed through and left out of the sum: 3 / 3 gives 1, where counting the
  // -1 would give 1.5. A negative tolerance becomes 0.
  c = MakeColumnLayout(0, 3, -1, -2);
  EXPECT_FLOAT_EQ(c.label, 0);
  EXPECT_FLOAT_EQ(c.value, 1);
  EXPECT_FLOAT_EQ(c.unit, -1);
  EXPECT_FLOAT_EQ(c.tolerance, 0);
}

TEST(ColumnLayoutTest, AutomaticSpacingsFollowTheFont) {
  // Negative arguments ask for values derived from the font measures. Zero is a real setting and
  // is kept, as the second call shows.
  const Spacings s = EffectiveSpacings(-1, -1, -1, 7.4, 15.2);
  EXPECT_EQ(s.horizontal, 7);
  EXPECT_EQ(s.vertical, 6);
  EXPECT_EQ(s.menuItemHeight, 31);
  const Spacings fixed = EffectiveSpacings(0, 2, 20, 7.4, 15.2);
  EXPECT_EQ(fixed.horizontal, 0);
  EXPECT_EQ(fixed.vertical, 2);
  EXPECT_EQ(fixed.menuItemHeight, 20);
}

TEST(PageLayoutTest, WeightedColumnsShareTheFreeWidth) {
  const ItemsResult r = LayoutItems(Page({Row(30, 40, 10)}));
  EXPECT_EQ(r.available, 400);
  ASSERT_EQ(r.places.size(), 1u);
  const ItemPlace& p = r.places[0];
  EXPECT_EQ(p.rect, (Rect{4, 0, 392, 21}));
  // The row is 400 - 2 * 4 = 392 wide, and without its 48 there are 344 to share: 86, 172 and 86.
  const int32_t free = 392 - 48;
  EXPECT_EQ(p.labelWidth, free / 4);
  EXPECT_EQ(p.valueWidth, free / 2);
  EXPECT_EQ(p.unitWidth, free / 4);
  EXPECT_EQ(p.tabIndex, 1);
}

TEST(PageLayoutTest, AutomaticColumnsAreAsWideAsTheWidestMinimumOfAllRows) {
  std::vector<LayoutItem> items{Row(30, 40, 10), Row(55, 20, 12), Row(90, 10, 5)};
  items[2].visible = false;  // hidden rows still count
  // A weight of 0 makes a column automatic, so that its width comes from the widest minimum and
  // not from a share of the free space.
  ItemsResult r = LayoutItems(Page(items, MakeColumnLayout(0, 0, 0, 0)));
  EXPECT_EQ(r.autoLabel, 90);
  EXPECT_EQ(r.autoValue, 40);
  EXPECT_EQ(r.autoUnit, 12);
  EXPECT_EQ(r.places[0].labelWidth, 90);
  EXPECT_EQ(r.places[1].labelWidth, 90);
  EXPECT_FALSE(r.places[2].placed);
  // The tolerance packs two numbers: the whole part 10 is added in pixels and the fraction .25
  // enlarges the minimum by a quarter. The weighted value column gets what the two automatic ones
  // leave.
  r = LayoutItems(Page(items, MakeColumnLayout(0, 1, 0, 10.25f)));
  EXPECT_EQ(r.autoLabel, 122);  // 1.25 * 90 + 10 = 122.5, halves to even
  EXPECT_EQ(r.places[0].valueWidth, 392 - 48 - 122 - r.autoUnit);
  r = LayoutItems(Page({}, MakeColumnLayout(0, 0, 0, 2.5f)));
  EXPECT_EQ(r.autoLabel, 4);  // an empty page: round(1.5 * 1 + 2)
  EXPECT_FALSE(r.scroll.shown);
}

TEST(PageLayoutTest, RowsAreSeparatedActionLinesTouch) {
  const ItemsResult r = LayoutItems(Page({Action(), Action(), Row(10, 10, 10), Row(10, 10, 10), Action()}));
  // An action line starts at 0 and is 396 wide, while parameter rows are indented by 4. The
  // vertical spacing of 5 appears wherever a parameter row is involved, but not between two action
  // lines.
  EXPECT_EQ(r.places[0].rect, (Rect{0, 0, 396, 26}));
  EXPECT_EQ(r.places[1].rect.top, 26);
  EXPECT_EQ(r.places[2].rect.top, 52 + 5);
  EXPECT_EQ(r.places[3].rect.top, 57 + 21 + 5);
  EXPECT_EQ(r.places[4].rect.top, 83 + 21 + 5);
  EXPECT_EQ(r.contentHeight, 109 + 26);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.places[std::size_t(i)].tabIndex, i + 1);
}

TEST(PageLayoutTest, NarrowPagesKeepEightyPixelsAndAtLeastOneFreePixel) {
  ItemsInput in = Page({Row(10, 10, 10, 120), Action()});
  // Only 90 - 16 = 74 pixels are available, so the minimum width of 80 applies. The 120 taken by
  // the row would leave less than nothing, so one free pixel is assumed, and its weighted shares
  // are cut to 0.
  in.containerWidth = 90;
  const ItemsResult r = LayoutItems(in);
  EXPECT_EQ(r.places[0].rect.width, 80);
  EXPECT_EQ(r.places[1].rect.width, 80);
  EXPECT_EQ(r.places[0].labelWidth, 0);  // Int(weight * 1)
  EXPECT_EQ(r.places[0].valueWidth, 0);
}

TEST(PageLayoutTest, ARowWithoutUnitGivesItsValueTheUnitsWidth) {
  std::vector<LayoutItem> items{Row(10, 10, 10), Row(10, 10, 10)};
  items[1].unitVisible = false;
  const ItemsResult r = LayoutItems(Page(items));
  EXPECT_EQ(r.places[1].valueWidth, r.places[0].valueWidth + r.places[0].unitWidth);
  // The unit width is still returned for the row that hides its unit; only the value column grows.
  EXPECT_EQ(r.places[1].unitWidth, r.places[0].unitWidth);
}

TEST(PageLayoutTest, TheScrollBarAppearsOnlyWhenTheContentIsTaller) {
  ItemsInput in = Page({Row(1, 1, 1, 0, 150), Row(1, 1, 1, 0, 145)});
  in.containerHeight = 300;  // 150 + 5 + 145 = 300: fits
  EXPECT_FALSE(LayoutItems(in).scroll.shown);
  in.containerHeight = 299;
  // One pixel too much gives a maximum of 1. A large step is the container height and a small step
  // the height of an action line.
  const ScrollRange s = LayoutItems(in).scroll;
  EXPECT_TRUE(s.shown);
  EXPECT_EQ(s.max, 1);
  EXPECT_EQ(s.largeChange, 299);
  EXPECT_EQ(s.smallChange, 26);
}

TEST(PageLayoutTest, ALongPageScrollsBeyondSixteenBits) {
  std::vector<LayoutItem> items(2000, Row(1, 1, 1, 0, 21));
  ItemsInput in = Page(items);
  const ItemsResult r = LayoutItems(in);
  // 42000 for the rows and 9995 for the gaps make 51995, more than a 16-bit scroll value can hold.
  EXPECT_EQ(r.contentHeight, 2000 * 21 + 1999 * 5);
  EXPECT_EQ(r.scroll.max, r.contentHeight - 300);
  EXPECT_GT(r.scroll.max, 32767);
}

// With adjustParamsOnly the layout may answer that the present column widths can stay. One row
// that is too narrow is enough to force a new layout, but widths that are too large count only if
// no row needs them.
TEST(PageLayoutTest, TheAdjustOnlyCheckLeavesFittingColumnsAlone) {
  ItemsInput in = Page({Action(), Action()}, MakeColumnLayout(0, 1, 1, 0));
  in.adjustParamsOnly = true;
  EXPECT_TRUE(LayoutItems(in).unchanged);  // no parameter rows
  in = Page({Row(30, 40, 10)});
  in.adjustParamsOnly = true;
  EXPECT_TRUE(LayoutItems(in).unchanged);  // all columns weighted
  LayoutItem fitting = Row(30, 40, 10);
  fitting.labelWidth = 30;  // with no tolerance, exactly the minimum fits
  in = Page({fitting}, MakeColumnLayout(0, 1, 1, 0));
  in.adjustParamsOnly = true;
  EXPECT_TRUE(LayoutItems(in).unchanged);
  LayoutItem narrow = fitting;
  narrow.labelWidth = 20;  // its minimum no longer fits
  in.items = {fitting, narrow};
  EXPECT_FALSE(LayoutItems(in).unchanged);
  LayoutItem wide = fitting;
  wide.labelWidth = 80;  // wider than needed, but only when every row is too wide
  in.items = {fitting, wide};
  EXPECT_TRUE(LayoutItems(in).unchanged);
  in.items = {wide, wide};
  EXPECT_FALSE(LayoutItems(in).unchanged);
}

TEST(FrameLayoutTest, TitleBarItemsAndButtons) {
  FrameInput in;
  in.width = 400;
  in.height = 300;
  in.textHeight = 15;
  FrameResult r = LayoutFrame(in);
  EXPECT_EQ(r.titleHeight, 24);
  // The 16 pixel button is centred in the title height, (24 - 16) / 2 = 4, and ends 5 pixels
  // before the right edge. The next one sits 20 further left.
  EXPECT_EQ(r.close, (Rect{379, 4, 16, 16}));
  EXPECT_EQ(r.maxRst, (Rect{359, 4, 16, 16}));
  EXPECT_EQ(r.title, (Rect{10, 5, 400 - 10 - 2 - 20 - 20, 16}));
  EXPECT_EQ(r.items, (Rect{5, 29, 390, 300 - 24 - 10}));
  EXPECT_FALSE(r.buttonsShown);
  in.closeHidden = true;
  // A hidden close button gives its 20 pixels to the title text.
  EXPECT_EQ(LayoutFrame(in).title.width, 400 - 12 - 20);
  in.buttonHeight = 24;  // half a button between items and buttons, gaps of at least 12
  r = LayoutFrame(in);
  EXPECT_TRUE(r.buttonsShown);
  // Below the items come a gap of 12, the buttons of 24 and another gap of 12, in place of the
  // plain margin of 5. The buttons thus start 36 above the bottom edge.
  EXPECT_EQ(r.items.height, 300 - 24 - 5 - (12 + 24 + 12));
  EXPECT_EQ(r.buttons, (Rect{12, 300 - 36, 400 - 24, 24}));
  in.titleBar = false;
  in.buttonHeight.reset();
  in.width = in.height = 4;
  r = LayoutFrame(in);
  EXPECT_EQ(r.titleHeight, 0);
  // Margins of 5 on both sides do not fit into 4 pixels, so the size is held at 1 by 1.
  EXPECT_EQ(r.items, (Rect{5, 5, 1, 1}));
}

}  // namespace
