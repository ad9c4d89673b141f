/*
 * Tests the pure rules behind the rows and pages of a parameter dialog. State bits are turned into
 * a picture and a colour, and the outcome of reading a row is merged back into those bits. Sizes
 * and indents give the places of buttons, pages and tool tips, and a small state machine decides
 * when the start and end of an edit are reported. Inputs are plain values, so no control or window
 * is needed.
 */
#include <gtest/gtest.h>

#include "paramcontrols/BRVTypes.h"
#include "paramcontrols/EditHold.h"
#include "paramcontrols/ItemState.h"
#include "paramcontrols/PageLayout.h"

namespace {

using namespace kv::brv;

// Red is in the lowest byte and blue in the highest, the reverse of the usual RRGGBB notation.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x007F00, kBlue = 0xFF0000, kBlack = 0;

struct StateCase {
  int32_t state;
  int32_t phase;
  int32_t image;
  uint32_t colour;
};

// The cases mostly combine two bits to fix which one wins. A range error beats the plain input
// error, that beats other errors, then come needed and changed, and read-only gives way to both
// changed and initial value. The phase alternates between the two dynamic pictures.
TEST(ItemStateTest, TheFirstMatchingLineChoosesPictureAndColour) {
  const StateCase cases[] = {
      {brvStateNormal, 0, brvImageInfo, kBlack},
      {brvStateReadOnly, 0, brvImageLocked, kBlack},
      {brvStateReadOnly | brvStateChanged, 0, brvImageChanged, kBlue},
      {brvStateDataDirty, 0, brvImageChanged, kBlue},
      {brvStateDynamic, 0, brvImageDynamic1, kGreen},
      {brvStateDynamic, 1, brvImageDynamic2, kGreen},
      {brvStateDynamic | brvStateDynOffline, 1, brvImageDynOffline, kGreen},
      {brvStateNeeded | brvStateChanged, 0, brvImageNeeded, kGreen},
      {brvStateOtherError | brvStateNeeded, 0, brvImageError, kRed},
      {brvStateError | brvStateOtherError, 0, brvImageInputErr, kRed},
      {brvStateError | brvStateRangeError, 0, brvImageRangeErr, kRed},
      {brvStateInitValue | brvStateReadOnly, 0, brvImageInitValue, kBlack},
      {0x10000, 0, brvImageInfo, kBlack},  // unknown high bits choose nothing
  };
  for (const StateCase& c : cases) {
    const StateDisplay d = ChooseStateDisplay(c.state, c.phase);
    EXPECT_EQ(d.imageId, c.image) << c.state;
    EXPECT_EQ(d.colour, c.colour) << c.state;
    // The lock follows the read-only bit alone and not the chosen picture: a row both read-only
    // and changed shows the changed picture and is still locked.
    EXPECT_EQ(d.locked, (c.state & brvStateReadOnly) != 0) << c.state;
  }
}

// Changed, Error and RangeError are computed afresh from the arguments, so stale ones are cleared.
// The other bits, even the unknown 0x10000, come back as the host set them.
TEST(ItemStateTest, ReadingTheRowBackSetsChangedAndErrorBitsOnly) {
  const int32_t host = brvStateReadOnly | brvStateDynamic | 0x10000;
  EXPECT_EQ(StateAfterReading(host, brvErrorNone, true), host | brvStateChanged);
  EXPECT_EQ(StateAfterReading(host | brvStateChanged, brvErrorNone, false), host);
  // These kinds of error set only the general error bit and also clear a range error left from
  // before. brvErrorRange below sets both bits.
  for (const int32_t e : {brvErrorUnknown, brvErrorTypeMismatch, brvErrorSyntax, brvErrorLength, brvErrorCharSet})
    EXPECT_EQ(StateAfterReading(host | brvStateRangeError, e, false), host | brvStateError) << e;
  EXPECT_EQ(StateAfterReading(host, brvErrorRange, false), host | brvStateError | brvStateRangeError);
  EXPECT_EQ(StateAfterReading(host | brvStateError, brvErrorNone, false), host);
}

TEST(ButtonLayoutTest, ShrinkingIsTakenFromTheFirstButtons) {
  const std::vector<ButtonSize> three(3, ButtonSize{40, 72});
  // Gaps are half the button height, 12. Three buttons of 72 need 240, which is 40 more than the
  // 200 available. The first gives up 32 and reaches its minimum of 40, the second gives the other
  // 8 and becomes 64. The last number counts on from the argument 5.
  EXPECT_EQ(LayoutButtons(three, 24, 200, 0, 5), (std::vector<ButtonPlace>{{0, 40, 6}, {52, 64, 7}, {128, 72, 8}}));
  EXPECT_EQ(LayoutButtons(three, 24, 400, 1, 0),
            (std::vector<ButtonPlace>{{400 - 240, 72, 1}, {244, 72, 2}, {328, 72, 3}}));
  // Alignment 2 centres the row: (400 - 240) / 2 = 80.
  EXPECT_EQ(LayoutButtons(three, 24, 400, 2, 0)[0].left, 80);
  // Narrower than the minimal row: every button at its minimum, right-aligned left of 0.
  const auto narrow = LayoutButtons(three, 24, 100, 1, 0);
  for (const ButtonPlace& p : narrow) EXPECT_EQ(p.width, 40);
  // Three minimum widths of 40 and two gaps of 12 make 144, so a right-aligned row in 100 starts
  // at -44.
  EXPECT_EQ(narrow[0].left, 100 - 144);
  EXPECT_TRUE(LayoutButtons({}, 24, 100, 0, 0).empty());
  // A minimum above the standard width: the minimum.
  EXPECT_EQ(LayoutButtons({{90, 72}}, 23, 400, 0, 0)[0].width, 90);
}

TEST(PagePlaceTest, PagesOfAStackAndTheDialogFit) {
  PagePlaceInput in;
  in.stackWidth = 600;
  in.stackHeight = 400;
  in.leftIndent = 10;
  in.topIndent = 20;
  in.menuItemHeight = 20;
  in.pageIndex = 1;
  EXPECT_EQ(PlacePage(in), (Rect{0, 0, 600, 400}));
  in.pageIndex = 3;
  // The third page is two steps in: 2 * 10 from the left and 2 * 20 from the top. It reaches to
  // the right and bottom edges of the stack.
  EXPECT_EQ(PlacePage(in), (Rect{20, 40, 580, 360}));
  in.maximized = true;
  EXPECT_EQ(PlacePage(in), (Rect{0, 0, 600, 400}));
  in.maximized = false;
  in.pageIndex = 2;
  in.dialog = true;
  // A dialog keeps the indent on the opposite sides as well: 600 - 2 * 10 = 580 and 400 - 2 * 20 =
  // 360.
  EXPECT_EQ(PlacePage(in), (Rect{10, 20, 580, 360}));
  in.pageIndex = 3;
  in.leftIndent = 100;
  in.stackWidth = 300;
  EXPECT_EQ(PlacePage(in).left, 100);
  // Left 100 and width 200 use up the stack's 300, with no indent remaining on the right.
  EXPECT_EQ(PlacePage(in).width, 200);
  in.stackWidth = 150;  // less than the minimum from the offset on: the whole width
  EXPECT_EQ(PlacePage(in).left, 0);
  EXPECT_EQ(PlacePage(in).width, 150);
  in.stackWidth = 10;
  in.stackHeight = 10;
  in.dialog = false;
  // The indents exceed the tiny stack here, and the width is held at 1 instead of going negative.
  EXPECT_EQ(PlacePage(in).width, 1);
}

using kv::brv::EditHold;

TEST(ToolTipPlaceTest, BelowTheItemAsWideAsItAndNoHigherThanNeeded) {
  ToolTipPlaceInput in;
  in.item = {4, 40, 300, 21};
  in.pageHeight = 400;
  in.textHeight = 13;
  in.estimatedLines = 0.5;  // counts as one line
  // One line needs 13 + 8 = 21 pixels, and the tip starts at the item's lower edge, 40 + 21 = 61.
  EXPECT_EQ(PlaceToolTip(in), (Rect{4, 61, 300, 21}));
  in.item.width = 100;
  in.estimatedLines = 9;
  // Nine lines would need 9 * 13 + 8 = 125 pixels, but half of the width of 100 is the limit.
  EXPECT_EQ(PlaceToolTip(in).height, 50);  // half the item's width
  in.item = {4, 360, 300, 21};             // more room above: above the item
  in.estimatedLines = 3;
  // Below the item only 400 - 381 = 19 pixels are left. Three lines need 3 * 13 + 8 = 47, so the
  // tip ends at the item's top edge, 360.
  EXPECT_EQ(PlaceToolTip(in), (Rect{4, 360 - 47, 300, 47}));
  in.item = {4, 10, 300, 385};  // hardly any room anywhere: one line, at the top
  EXPECT_EQ(PlaceToolTip(in), (Rect{4, 0, 300, 21}));
}

TEST(ToolTipPlaceTest, ScrollingBringsTheItemIntoView) {
  // The item's bottom edge is at 250 + 21 = 271, which is 11 beyond the visible 260.
  EXPECT_EQ(ScrollIntoView(0, 250, 21, 260), 11);    // bottom edge made visible
  EXPECT_EQ(ScrollIntoView(100, 40, 21, 260), 40);   // top edge made visible
  EXPECT_EQ(ScrollIntoView(0, 100, 400, 260), 100);  // taller than the area: its top wins
  EXPECT_EQ(ScrollIntoView(30, 50, 21, 260), 30);    // already visible
}

// An event holds whether it is a start, the row, and the flag given to End. While the tool tip is
// shown an End returns nothing and is kept. Starting the same row again drops it, starting another
// row delivers it ahead of the new start, and DeliverHeld hands it out at once.
TEST(EditHoldTest, AToolTipHoldsTheEndOfTheEditInProgress) {
  using E = EditHold::Event;
  EditHold hold;
  EXPECT_EQ(hold.Start(1), (std::vector<E>{{true, 1, false}}));
  hold.SetToolTipShown(true);  // the tool tip takes the focus from row 1
  EXPECT_TRUE(hold.End(1, true).empty());
  hold.SetToolTipShown(false);  // Escape: the focus returns, no second start
  EXPECT_TRUE(hold.Start(1).empty());
  EXPECT_EQ(hold.End(1, false), (std::vector<E>{{false, 1, false}}));

  EXPECT_EQ(hold.Start(1), (std::vector<E>{{true, 1, false}}));
  hold.SetToolTipShown(true);
  EXPECT_TRUE(hold.End(1, true).empty());
  hold.SetToolTipShown(false);  // the user clicks row 2: the held end first
  EXPECT_EQ(hold.Start(2), (std::vector<E>{{false, 1, true}, {true, 2, false}}));
  EXPECT_TRUE(hold.End(1, true).empty());  // not the row in edit

  hold.SetToolTipShown(true);
  EXPECT_TRUE(hold.End(2, true).empty());
  EXPECT_EQ(hold.DeliverHeld(), (std::vector<E>{{false, 2, true}}));  // the application lost the focus
  EXPECT_FALSE(hold.Editing());
}

// Without a tool tip nothing is held or merged, so a second End for the row goes out with its own
// flag.
TEST(EditHoldTest, TwoEndsOfTheSameRowBothReachThePage) {
  using E = EditHold::Event;
  EditHold hold;
  hold.Start(3);
  EXPECT_EQ(hold.End(3, true), (std::vector<E>{{false, 3, true}}));
  EXPECT_EQ(hold.End(3, false), (std::vector<E>{{false, 3, false}}));
}

}  // namespace
