// The header band's arithmetic without widgets: column widths, the widths each field is told,
// placing, hiding as the band narrows, and the needed height.

#include <gtest/gtest.h>

#include "framecontrols/header/HeaderLayout.h"

namespace kv::fparts {
namespace {

// Six fields (rows 0 and 1 of every column), each 60 label + 80 value, 20 high: 145 wide as a
// field, columns 155 wide with the room before the next one.
HeaderLayoutInput SixFields(int32_t right) {
  HeaderLayoutInput input;
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) input.cells[HeaderCell(r, c)] = {true, false, false, 60, 80, 0, 20};
  input.right = right;
  input.vendor = {true, false, 100};
  input.device = {true, false, 50};
  return input;
}

int32_t VisibleColumns(const HeaderLayoutResult& result) {
  int32_t visible = 0;
  for (int32_t c = 0; c < 3; ++c) visible += result.cells[HeaderCell(0, c)].visible ? 1 : 0;
  return visible;
}

TEST(HeaderLayout, NarrowingHidesTheLogosNotOnTopFirstThenColumnsFromTheRight) {
  struct Case {
    int32_t right;
    bool device, vendor;
    int32_t columns;
  } const cases[] = {
      {700, true, true, 3},    // device 50 + 465 < 700; vendor 100 + 520 < 700
      {600, true, false, 3},   // the vendor logo goes first
      {520, true, false, 3},   // the last column ends at 55 + 310 + 145 = 510
      {480, false, false, 3},  // the device logo needs 50 + 465
      {400, false, false, 2},  // the last column would end at 455
      {250, false, false, 1}, {100, false, false, 0},
  };
  for (const Case& c : cases) {
    const HeaderLayoutResult result = Layout(SixFields(c.right));
    EXPECT_EQ(result.deviceLogoShown, c.device) << c.right;
    EXPECT_EQ(result.vendorLogoShown, c.vendor) << c.right;
    EXPECT_EQ(VisibleColumns(result), c.columns) << c.right;
    EXPECT_EQ(result.fieldsLeft, c.device ? 55 : 0) << c.right;
    EXPECT_EQ(result.vendorLeft, c.right - 100);
  }
}

TEST(HeaderLayout, FieldsArePlacedColumnByColumnRowByRow) {
  const HeaderLayoutResult result = Layout(SixFields(480));
  const HeaderCellPlacement& field = result.cells[HeaderCell(1, 2)];
  EXPECT_EQ(field.x, 310);
  EXPECT_EQ(field.y, 20);
  EXPECT_EQ(field.width, 145);
  EXPECT_EQ(field.height, 20);
  EXPECT_FALSE(result.cells[HeaderCell(2, 2)].visible);  // no field there
  EXPECT_EQ(result.neededHeight, 60);
}

// Between a field's right edge and the next column's fields there is the whole column gap: a
// value running to the end of its room never touches the next label ("Pressure Meter" / "TAG:").
TEST(HeaderLayout, AColumnsValuesKeepTheirDistanceFromTheNextColumnsLabels) {
  HeaderLayoutInput input = SixFields(2000);
  input.cells[HeaderCell(0, 0)].value = 94;  // the widest value of its column
  input.cells[HeaderCell(1, 1)].unit = 30;
  const HeaderLayoutResult result = Layout(input);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c + 1 < kHeaderColumns; ++c) {
      const HeaderCellPlacement& field = result.cells[HeaderCell(r, c)];
      const HeaderCellPlacement& next = result.cells[HeaderCell(r, c + 1)];
      EXPECT_EQ(next.x - (field.x + field.width), 10) << r << c;
      EXPECT_EQ(field.width, result.labelWidths[c] + 5 + result.valueWidths[c]) << r << c;
    }
}

TEST(HeaderLayout, AVendorLogoOnTopKeepsItsWidthFromTheFields) {
  HeaderLayoutInput input = SixFields(500);
  input.vendor.onTop = true;
  const HeaderLayoutResult result = Layout(input);
  EXPECT_EQ(result.available, 400);
  EXPECT_TRUE(result.vendorLogoShown);
  EXPECT_FALSE(result.deviceLogoShown);
  EXPECT_EQ(VisibleColumns(result), 2);  // 455 would fit in 500, not in 400
}

TEST(HeaderLayout, ADeviceLogoOnTopIsShownUnlessBothAreOnTopAndTheWidthIsGone) {
  struct Case {
    bool vendorOnTop;
    int32_t right;
    bool device;
  } const cases[] = {
      {false, 60, true},   // on top alone: always, at any width
      {true, 200, true},   // both on top: 100 left beside the vendor logo > 50
      {true, 150, false},  // 50 left: not more than the logo
  };
  for (const Case& c : cases) {
    HeaderLayoutInput input = SixFields(c.right);
    input.device.onTop = true;
    input.vendor.onTop = c.vendorOnTop;
    const HeaderLayoutResult result = Layout(input);
    EXPECT_EQ(result.deviceLogoShown, c.device) << c.right;
    EXPECT_EQ(result.fieldsLeft, c.device ? 55 : 0);
  }
}

TEST(HeaderLayout, UnitsJoinTheValueAndLampsWidenTheLabel) {
  HeaderLayoutInput input = SixFields(2000);
  input.cells[HeaderCell(0, 2)].unit = 15;                             // value 80 + 15 + 5
  input.cells[HeaderCell(2, 0)] = {true, true, true, 40, 200, 0, 30};  // a spanning lamp
  const HeaderLayoutResult result = Layout(input);
  EXPECT_EQ(result.labelWidths[0], 61);  // 40 + 21 over 60
  EXPECT_EQ(result.valueWidths[0], 80);  // the spanning field does not widen its column
  EXPECT_EQ(result.valueWidths[2], 100);

  const HeaderCellPlacement& lamp = result.cells[HeaderCell(2, 0)];
  EXPECT_EQ(lamp.labelWidth, 40);   // the lamp's room is taken off again
  EXPECT_EQ(lamp.valueWidth, 200);  // its own value width, larger than the column's
  EXPECT_EQ(lamp.width, 61 + 5 + 200);
  EXPECT_EQ(lamp.y, 60);

  const HeaderCellPlacement& withUnit = result.cells[HeaderCell(0, 2)];
  EXPECT_EQ(withUnit.valueWidth, 80);
  EXPECT_EQ(withUnit.unitWidth, 15);
  EXPECT_EQ(result.cells[HeaderCell(1, 2)].valueWidth, 100);
  EXPECT_EQ(result.cells[HeaderCell(0, 0)].labelWidth, 61);
  EXPECT_EQ(result.neededHeight, 90);  // three rows of the tallest field

  // A spanning lamp narrower than its column is told the column's value width and is placed
  // that wide: what it is told to fill never runs past its own rectangle.
  input.cells[HeaderCell(2, 0)].value = 30;
  const HeaderCellPlacement narrow = Layout(input).cells[HeaderCell(2, 0)];
  EXPECT_EQ(narrow.valueWidth, 80);
  EXPECT_EQ(narrow.width, 61 + 5 + 80);
}

TEST(HeaderLayout, TheSpanningFieldMustFitBesideTheLogosNotOnTop) {
  HeaderLayoutInput input = SixFields(800);
  input.cells[HeaderCell(2, 0)] = {true, true, false, 60, 700, 0, 20};
  // Device logo: 800 > 50 + 465, but not > 50 + (60 + 5 + 700 + 10).
  HeaderLayoutResult result = Layout(input);
  EXPECT_FALSE(result.deviceLogoShown);
  // Vendor logo: 800 > 100 + 465, but not > 775 + 100 + 5.
  EXPECT_FALSE(result.vendorLogoShown);

  input.right = 700;
  input.cells[HeaderCell(2, 0)].value = 500;
  result = Layout(input);
  EXPECT_TRUE(result.deviceLogoShown);   // 700 > 50 + 575
  EXPECT_FALSE(result.vendorLogoShown);  // 700 > 100 + 520, but not > 50 + 575 + 105
  input.device.present = false;
  EXPECT_TRUE(Layout(input).vendorLogoShown);  // 700 > 100 + 465 and > 575 + 105
}

// At its needed width the band shows every field and both logos, whichever logo is on top and
// with or without a spanning field; the vendor logo keeps a column gap from the fields.
TEST(HeaderLayout, AtItsNeededWidthEveryFieldAndLogoIsShown) {
  struct Case {
    bool deviceOnTop, vendorOnTop;
    int32_t spanningValue;  // 0: no spanning field
    int32_t needed;
  } const cases[] = {
      {false, false, 0, 621},   // 55 + 3 * 155 + 100 + 1
      {true, true, 0, 621},     // the same room with the logos on top
      {false, true, 700, 931},  // 55 + (60 + 5 + 700 + 10) + 100 + 1
      {true, false, 500, 731},  // 55 + 575 + 100 + 1
  };
  for (const Case& c : cases) {
    HeaderLayoutInput input = SixFields(0);
    input.device.onTop = c.deviceOnTop;
    input.vendor.onTop = c.vendorOnTop;
    if (c.spanningValue > 0) input.cells[HeaderCell(2, 0)] = {true, true, false, 60, c.spanningValue, 0, 20};
    input.right = Layout(input).neededWidth;
    EXPECT_EQ(input.right, c.needed) << c.spanningValue;
    const HeaderLayoutResult result = Layout(input);
    EXPECT_TRUE(result.deviceLogoShown) << c.needed;
    EXPECT_TRUE(result.vendorLogoShown) << c.needed;
    for (int32_t i = 0; i < kHeaderCells; ++i) {
      if (!input.cells[i].created) continue;
      const HeaderCellPlacement& field = result.cells[i];
      EXPECT_TRUE(field.visible) << c.needed << " " << i;
      EXPECT_LE(field.x + field.width + 10, result.vendorLeft) << c.needed << " " << i;
    }
  }
  EXPECT_EQ(Layout(HeaderLayoutInput{}).neededWidth, 0);
}

TEST(HeaderLayout, AnEmptyBandNeedsNoHeight) {
  HeaderLayoutInput input;
  input.right = 400;
  input.vendor = {true, false, 193};
  const HeaderLayoutResult result = Layout(input);
  EXPECT_EQ(result.neededHeight, 0);
  EXPECT_TRUE(result.vendorLogoShown);
  EXPECT_EQ(result.vendorLeft, 207);
}

}  // namespace
}  // namespace kv::fparts
