/*
 * Checks three sets of layout arithmetic: wrapping a caption into lines, planning how a menu item
 * is painted, and placing the parts of a row. The tests pass plain input structs and compare the
 * numbers that come back, so nothing is drawn. Text is measured by a fixed-width function handed
 * to the wrapping and paint code, which keeps the expected positions independent of installed
 * fonts. The two builder functions supply a baseline, and each test changes just the fields it is
 * about.
 */
#include <gtest/gtest.h>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/MenuItemGeometry.h"
#include "paramcontrols/RowLayout.h"

namespace {

using namespace kv::brv;

// Every character is 10 pixels wide.
double Width(const QString& s) { return 10.0 * double(s.size()); }

struct WrapCase {
  const char* text;
  // In pixels, so 50 holds five characters. Zero or a negative value turns wrapping off and the
  // text comes back untouched, outer blanks included.
  double maxWidth;
  const char* expected;
};

// With wrapping on, blanks around each line are trimmed and lines left empty disappear. A word
// wider than the limit is cut, and a line keeps at least one character even if that is too wide:
// "abc" at 5 pixels still gives three lines. "one two" takes 70 of 80 pixels, so "three" moves
// down.
TEST(WrapTextTest, BreaksLinesAtBlanksThatFit) {
  const WrapCase cases[] = {
      {"Menu", 100, "Menu"},
      {"Upload parameters", 100, "Upload\r\nparameters"},
      {"  a  \r\n\r\n  b c ", 100, "a\r\nb c"},
      {"abcdefghijkl", 50, "abcde\r\nfghij\r\nkl"},
      {"abc", 5, "a\r\nb\r\nc"},
      {"one two three", 80, "one two\r\nthree"},
      {"x\r\ny", 0, "x\r\ny"},
      {"  keep  ", -3, "  keep  "},
      {"", 50, ""},
      {"   ", 50, ""},
  };
  for (const WrapCase& c : cases)
    EXPECT_EQ(WrapText(QString::fromUtf8(c.text), c.maxWidth, Width).toStdString(), c.expected) << c.text;
}

// Guards the cost of wrapping. Nine characters fit into 95 pixels, so 2000 characters make 223
// lines; the limit of 1000 allows about four measurements per line, while measuring after every
// character would need some 2000.
TEST(WrapTextTest, MeasuresOnlyAFewTimesForALongLine) {
  int calls = 0;
  const QString line(2000, QChar(u'x'));
  WrapText(line, 95, [&](const QString& s) {
    ++calls;
    return Width(s);
  });
  EXPECT_LT(calls, 1000);
}

MenuItemPaintInput Button(int32_t mode) {
  MenuItemPaintInput in;
  in.width = 90;
  in.height = 24;
  in.margin = 6;
  in.lineHeight = 13;
  in.buttonMode = mode;
  in.caption = QStringLiteral("Menu");
  return in;
}

// The table rows fill this struct by position, so the order of the six adjacent flags matters:
// swapping two of them still compiles but tests another state.
struct FrameCase {
  int32_t mode;
  bool mouseOver, leftDown, spaceDown, hasFocus, focusCue, showFocusRect;
  FrameLook frame;
  bool focusRect;
};

// A flat button shows a frame when hovered or when focused with the focus cue. It is sunken if the
// left button is down over it, or if space is held while that cue is on. The embossed cases add a
// focus rectangle for the cue, whereas flat and brvbuttonNone need showFocusRect for one.
TEST(MenuItemPaintTest, FrameAndFocusRectanglePerModeAndState) {
  const FrameCase cases[] = {
      {brvButtonFlat, false, false, false, false, false, false, FrameLook::None, false},
      {brvButtonFlat, true, false, false, false, false, false, FrameLook::Raised, false},
      {brvButtonFlat, true, true, false, false, false, false, FrameLook::Sunken, false},
      {brvButtonFlat, false, true, false, false, false, false, FrameLook::None, false},   // dragged out
      {brvButtonFlat, false, false, false, true, true, false, FrameLook::Raised, false},  // keyboard focus
      {brvButtonFlat, false, false, true, true, true, false, FrameLook::Sunken, false},   // space held
      {brvButtonFlat, false, false, true, true, false, false, FrameLook::None, false},    // mouse focus, not hovered
      {brvButtonFlat, false, false, false, true, false, true, FrameLook::None, true},
      {brvButtonEmbossed, false, false, false, false, false, false, FrameLook::Raised, false},
      {brvButtonEmbossed, true, true, false, false, false, false, FrameLook::Sunken, false},
      {brvButtonEmbossed, false, false, false, true, true, false, FrameLook::Raised, true},
      {brvbuttonNone, true, true, true, true, true, false, FrameLook::None, false},
      {brvbuttonNone, false, false, false, true, false, true, FrameLook::None, true},
  };
  for (const FrameCase& c : cases) {
    MenuItemPaintInput in = Button(c.mode);
    in.mouseOver = c.mouseOver;
    in.leftDown = c.leftDown;
    in.spaceDown = c.spaceDown;
    in.hasFocus = c.hasFocus;
    in.focusCue = c.focusCue;
    in.showFocusRect = c.showFocusRect;
    const MenuItemPaintPlan plan = PlanMenuItemPaint(in, Width);
    EXPECT_EQ(plan.frame, c.frame) << "mode " << c.mode << " over " << c.mouseOver << " focus " << c.hasFocus;
    EXPECT_EQ(plan.focusRect, c.focusRect) << "mode " << c.mode;
  }
}

TEST(MenuItemPaintTest, FocusRectangleLiesHalfTheMarginInside) {
  MenuItemPaintInput in = Button(brvButtonEmbossed);
  in.hasFocus = in.focusCue = true;
  const MenuItemPaintPlan plan = PlanMenuItemPaint(in, Width);
  // Both corners are inclusive. Half the margin is 3 and one more pixel is left free, so four
  // pixels stay clear on each side: 0 to 3 at the left, 86 to 89 at the right.
  EXPECT_EQ(plan.focus, (InclusiveRect{4, 4, 90 - 3 - 2, 24 - 3 - 2}));
}

TEST(MenuItemPaintTest, IconGapAndCaptionAnchors) {
  MenuItemPaintInput in = Button(brvButtonFlat);
  in.width = 200;
  in.height = 40;
  in.iconWidth = 32;
  in.iconHeight = 32;
  MenuItemPaintPlan plan = PlanMenuItemPaint(in, Width);
  EXPECT_TRUE(plan.drawIcon);
  EXPECT_DOUBLE_EQ(plan.iconLeft, 6);
  EXPECT_DOUBLE_EQ(plan.iconTop, 4);
  EXPECT_DOUBLE_EQ(plan.textStart, 40);  // 32 + 32 / 4, larger than (13 + 2) / 3
  // Stops the test here if the count is wrong, because the next check indexes the vector.
  ASSERT_EQ(plan.lines.size(), 1u);
  EXPECT_DOUBLE_EQ(plan.lines[0].left, 46);  // M + 32 + 8
  in.alignment = 1;                          // right-aligned caption, icon at the left
  plan = PlanMenuItemPaint(in, Width);
  // This 40 is the caption width, four characters of 10 pixels, not the equal textStart above.
  EXPECT_DOUBLE_EQ(plan.lines[0].left, 200 - 6 - 40);
  in.alignment = 2;
  in.iconAlignment = 2;  // both centred
  // Each is centred on the full width of 200 independently, so the caption at 80 overlaps the icon
  // at 84.
  plan = PlanMenuItemPaint(in, Width);
  EXPECT_DOUBLE_EQ(plan.iconLeft, 84);
  EXPECT_DOUBLE_EQ(plan.lines[0].left, 100 - 20);
  in.iconWidth = 0;  // no picture: no icon and no gap
  in.alignment = 0;
  in.iconAlignment = 0;
  plan = PlanMenuItemPaint(in, Width);
  EXPECT_FALSE(plan.drawIcon);
  EXPECT_DOUBLE_EQ(plan.lines[0].left, 6);
}

TEST(MenuItemPaintTest, ShadingGreyTextAndLinesCentredVertically) {
  MenuItemPaintInput in = Button(brvButtonFlat);
  in.width = 100;
  in.height = 50;
  in.iconWidth = 16;
  in.iconHeight = 16;
  in.disabled = true;
  in.autoShadeIcon = true;
  in.caption = QStringLiteral("Read all");
  const MenuItemPaintPlan plan = PlanMenuItemPaint(in, Width);
  EXPECT_TRUE(plan.shadeIcon);
  // A 16 by 16 icon centred in height starts at (50 - 16) / 2 = 17. The corners are inclusive,
  // hence 21 and 32 rather than 22 and 33.
  EXPECT_EQ(plan.shadeRect, (InclusiveRect{6, 17, 21, 32}));
  EXPECT_TRUE(plan.grayText);
  // The gap after the icon is (13 + 2) / 3 = 5 here, as that exceeds 16 / 4, giving a text start
  // of 21. "Read all" needs 80 pixels and breaks at its blank.
  ASSERT_EQ(plan.lines.size(), 2u);  // wrapped into 100 - 21 - 12 = 67 pixels
  EXPECT_DOUBLE_EQ(plan.lines[0].top, (50 - 13 * 2) / 2.0);
  EXPECT_DOUBLE_EQ(plan.lines[1].top, plan.lines[0].top + 13);
  in.caption.clear();
  EXPECT_TRUE(PlanMenuItemPaint(in, Width).lines.empty());
}

RowLayoutInput DefaultRow() {
  RowLayoutInput in;
  in.innerWidth = 400;
  in.innerHeight = 23;
  in.textHeight = 16;
  in.lineHeight = 23;
  in.spacing = 4;
  in.icons[0] = {true, 1, 20, 20, 0};
  in.icons[1] = {true, 4, 20, 20, 0};
  in.labelWidth = 41;
  in.valueWidth = 100;
  in.valueHeight = 23;
  in.unitWidth = 71;
  return in;
}

// Each left edge is the previous one plus that part's width and the spacing of 4, for example 24 +
// 41 + 4 = 69 for the value. Tops centre the part in the height: (23 - 20) / 2 = 1.5.
TEST(RowLayoutTest, DefaultLineIsIconLabelValueUnitIcon) {
  const RowLayoutResult r = ArrangeRow(DefaultRow());
  EXPECT_DOUBLE_EQ(r.icons[0].left, 0);
  EXPECT_DOUBLE_EQ(r.icons[0].top, 1.5);
  EXPECT_DOUBLE_EQ(r.label.left, 24);
  EXPECT_DOUBLE_EQ(r.label.top, 3.5);
  EXPECT_DOUBLE_EQ(r.value.left, 69);
  EXPECT_DOUBLE_EQ(r.unit.left, 173);
  EXPECT_DOUBLE_EQ(r.icons[1].left, 248);
}

TEST(RowLayoutTest, ColumnsBordersVisibilityAndAlignment) {
  RowLayoutInput in = DefaultRow();
  in.icons[0].buttonMode = brvButtonFlat;  // one unit of border on each side
  in.icons[1].column = 1;                  // shares column 1, after icon 1
  RowLayoutResult r = ArrangeRow(in);
  // The border shifts the icon by 1 and widens its slot to 22, so the next icon starts at 22 + 4 =
  // 26 and the label at 26 + 20 + 4 = 50.
  EXPECT_DOUBLE_EQ(r.icons[0].left, 1);
  EXPECT_DOUBLE_EQ(r.icons[1].left, 26);
  EXPECT_DOUBLE_EQ(r.label.left, 50);

  in = DefaultRow();
  in.icons[0].visible = false;  // Visible off: its place goes
  in.icons[1].column = 5;       // column 5 is never placed
  r = ArrangeRow(in);
  EXPECT_FALSE(r.icons[0].placed);
  EXPECT_FALSE(r.icons[1].placed);
  EXPECT_DOUBLE_EQ(r.label.left, 0);

  in = DefaultRow();
  in.hasEditor = false;  // an array row: no value part
  r = ArrangeRow(in);
  EXPECT_FALSE(r.value.placed);
  // The unit takes the place the value had, so the value's spacing goes along with its width.
  EXPECT_DOUBLE_EQ(r.unit.left, 69);

  in = DefaultRow();
  in.alignment = 1;  // the line is 268 wide: it ends at the right edge
  r = ArrangeRow(in);
  EXPECT_EQ(r.start, 400 - 268);
  in.innerWidth = 200;  // wider than the row: starts left of it
  r = ArrangeRow(in);
  EXPECT_EQ(r.start, -68);
  in.alignment = 2;
  in.innerWidth = 400;
  r = ArrangeRow(in);
  // Centred: (400 - 268) / 2.
  EXPECT_EQ(r.start, 66);
}

// Fractional widths round up, as in 19.2 to 20 and 30.4 + 13.2 = 43.6 to 44. A multi-line row with
// a count of zero falls back to the single-line height.
TEST(RowLayoutTest, MinimumSizes) {
  EXPECT_EQ(MinRowHeight(13, false, 10), 21);
  EXPECT_EQ(MinRowHeight(13, true, 10), 155);
  EXPECT_EQ(MinRowHeight(13, true, 0), 21);
  EXPECT_EQ(MinIconWidth(19.2, brvbuttonNone), 20);
  EXPECT_EQ(MinIconWidth(20, brvButtonFlat), 22);
  EXPECT_EQ(MinValueWidth(EditorShape::TextBox, 30.4, 13.2), 44);
  EXPECT_EQ(MinValueWidth(EditorShape::List, 30.1, 13.2), 57);
  EXPECT_EQ(MinValueWidth(EditorShape::Other, 0, 13.25), 26);
  RowMinimum m;
  m.spacing = 4;
  // Spacing is counted as parts minus one, so a row without parts yields -4; the result is not
  // clamped to zero.
  EXPECT_EQ(MinRowWidth(m), -4);
  EXPECT_EQ(MinRowBruttoWidth(m), -4);
  m.icon1 = m.label = m.value = m.unit = true;
  m.icon1Width = 20;
  m.labelWidth = 50;
  m.valueWidth = 60;
  m.unitWidth = 10;
  EXPECT_EQ(MinRowWidth(m), 20 + 50 + 60 + 10 + 3 * 4);
  // Only the icon width and the three gaps count here; label, value and unit widths are left out.
  EXPECT_EQ(MinRowBruttoWidth(m), 20 + 3 * 4);
  m.valueWidth = 2147483647;
  // The value width alone fills a signed 32-bit integer, so adding the other parts must raise an
  // error instead of wrapping to a negative width.
  EXPECT_THROW(MinRowWidth(m), BRVError);
}

}  // namespace
