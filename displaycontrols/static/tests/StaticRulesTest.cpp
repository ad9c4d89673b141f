// The static row's rules: lamps, state selection, layout extents, texts, header features and the
// unchanged-dimension rule.

#include <gtest/gtest.h>

#include "displaycontrols/static/StaticRules.h"

namespace {

using namespace kv::display;

// Values 0 to 3 map in order to lamps 11 to 14, and 7, outside that range, falls back to 10.
TEST(StaticLamps, ValueHandlingAndStatusValue) {
  const int32_t byValue[][2] = {{0, 11}, {1, 12}, {2, 13}, {3, 14}, {7, 10}};
  for (const auto& c : byValue) EXPECT_EQ(LampForValue(static_cast<uint32_t>(c[0])), c[1]) << c[0];
  // Handling codes don't follow the order of values: 1 gives 14 here, whereas value 1 gives 12
  // above. Code 0 takes the fallback lamp 10.
  const int32_t byHandling[][2] = {{3, 13}, {1, 14}, {2, 12}, {0, 10}};
  for (const auto& c : byHandling) EXPECT_EQ(LampForHandling(c[0]), c[1]) << c[0];
  // The first argument picks which of the other two decides. When true, the text counts: empty
  // gives 12, "fault" gives 14. When false, the number counts: 0 gives 12 and 5 gives 14.
  EXPECT_EQ(LampForStatusValue(true, "", 0), 12);
  EXPECT_EQ(LampForStatusValue(true, "fault", 0), 14);
  EXPECT_EQ(LampForStatusValue(false, "", 0), 12);
  EXPECT_EQ(LampForStatusValue(false, "", 5), 14);
}

// Select returns what to draw and also updates lastState, so each row checks both. The two can
// differ: with outOfRange set, index 2 draws 15 but stores 2.
TEST(StaticStateSelection, RowOutsideTheHeader) {
  struct Case {
    const char* name;
    StateSelection start;
    int32_t index;
    // nullopt means that Select asks for no new picture.
    std::optional<int32_t> picture;
    int32_t lastAfter;
  };
  StateSelection plain;
  StateSelection offline;
  offline.offline = true;
  // Starting at 6 covers a move from one arrow to the other. The first offline arrow draws 5; the
  // next, 7, draws nothing but is still stored.
  StateSelection offlineAfter6 = offline;
  offlineAfter6.lastState = 6;
  StateSelection outOfRange;
  outOfRange.outOfRange = true;
  // The stored 4 matters for the row with 99: 99 stands for the last state, 4, which is then
  // hidden as 15, and 4 stays stored.
  outOfRange.lastState = 4;
  StateSelection lamp;
  lamp.lampMode = true;
  // The error replaces the picture only: index 4 draws 8, yet 4 is what lastState keeps.
  StateSelection commError;
  commError.showCommunicationStatus = true;
  commError.communicationError = true;
  // A last state other than the requested index shows that 15 leaves it alone and that 99 reads it
  // back.
  StateSelection last3;
  last3.lastState = 3;
  const Case cases[] = {
      {"stored", plain, 4, 4, 4},
      {"15 shown, not stored", last3, 15, 15, 3},
      {"99 shows the last", last3, 99, 3, 3},
      {"offline arrows", offline, 6, 5, 6},
      {"offline arrows again: nothing", offlineAfter6, 7, std::nullopt, 7},
      {"online arrows", plain, 7, 7, 7},
      {"out of range hides a state", outOfRange, 2, 15, 2},
      {"out of range keeps an error", outOfRange, 8, 8, 8},
      {"out of range: 99", outOfRange, 99, 15, 4},
      {"out of range: unknown index", outOfRange, 40, 14, 40},
      {"lamp mode: nothing", lamp, 4, std::nullopt, 0},
      {"communication error", commError, 4, 8, 4},
  };
  for (const Case& c : cases) {
    // Select changes the object it is called on, so every row works on its own copy of the start
    // state.
    StateSelection s = c.start;
    const StateSelection::Result r = s.Select(c.index);
    EXPECT_EQ(r.picture, c.picture) << c.name;
    EXPECT_EQ(s.lastState, c.lastAfter) << c.name;
    // Outside the header the result leaves the icon's visibility open; only the header cases below
    // set it.
    EXPECT_FALSE(r.iconVisible.has_value()) << c.name;
  }
}

TEST(StaticStateSelection, HeaderField) {
  StateSelection field;
  field.inHeader = true;
  // A plain header field hides its icon but still gets the picture for the index.
  StateSelection::Result r = field.Select(4);
  EXPECT_EQ(r.iconVisible, false);
  EXPECT_EQ(r.picture, 4);

  StateSelection device;
  device.inHeader = true;
  device.isDeviceStatus = true;
  r = device.Select(13);
  EXPECT_EQ(r.picture, 13);
  EXPECT_EQ(r.iconVisible, true);
  // Besides giving no result, the refused 4 must not be stored, which the 99 below confirms by
  // returning 13 rather than 4.
  r = device.Select(4);  // only 0, 12, 13, 14 and 99
  EXPECT_FALSE(r.picture.has_value());
  EXPECT_FALSE(r.iconVisible.has_value());
  r = device.Select(99);
  EXPECT_EQ(r.picture, 13);
}

TEST(StaticLayoutExtents, Modes) {
  StaticLayoutMode other;
  // Columns are 5 apart and the icon is 16 wide: the value runs from 100 + 5 to 155, the unit from
  // 160 to 180, the icon from 185 to 201.
  StaticLayout l = ComputeStaticLayout(other, 100, 50, 20);
  EXPECT_EQ(l.label, (Extent{0, 100}));
  EXPECT_EQ(l.value, (Extent{105, 155}));
  EXPECT_EQ(l.unit, (Extent{160, 180}));
  EXPECT_EQ(l.stateIcon, (Extent{185, 201}));

  l = ComputeStaticLayout(other, 100, 50, 0);  // no unit: no gap for it
  EXPECT_EQ(l.unit, (Extent{155, 155}));
  EXPECT_EQ(l.stateIcon, (Extent{160, 176}));

  StaticLayoutMode device;
  device.isDeviceStatus = true;
  // The icon moves between label and value. The same widths and three gaps are used, so the row
  // still ends at 201.
  l = ComputeStaticLayout(device, 100, 50, 20);
  EXPECT_EQ(l.label, (Extent{0, 100}));
  EXPECT_EQ(l.stateIcon, (Extent{105, 121}));
  EXPECT_EQ(l.value, (Extent{126, 176}));
  EXPECT_EQ(l.unit, (Extent{181, 201}));

  StaticLayoutMode lamp;
  lamp.lampMode = true;
  // The icon leads, and the label takes the label and value widths together: 21 + 100 + 50 = 171.
  // Value and unit collapse to empty extents after the next gap, at 176, so the unit's 20 is not
  // used.
  l = ComputeStaticLayout(lamp, 100, 50, 20);
  EXPECT_EQ(l.stateIcon, (Extent{0, 16}));
  EXPECT_EQ(l.label, (Extent{21, 171}));
  EXPECT_EQ(l.value, (Extent{176, 176}));
  EXPECT_EQ(l.unit, (Extent{176, 176}));

  StaticLayoutMode headline;
  headline.headline = true;
  l = ComputeStaticLayout(headline, 100, 50, 20);
  EXPECT_EQ(l.label, (Extent{0, 176}));

  StaticLayoutMode unitLeft;
  unitLeft.inHeader = true;
  unitLeft.unitLeft = true;
  // The measured text width replaces the column width of 50, so the unit starts right behind the
  // text: 105 + 30 = 135, plus the gap gives 140.
  unitLeft.measuredValueWidth = 30;
  l = ComputeStaticLayout(unitLeft, 100, 50, 20);
  EXPECT_EQ(l.value, (Extent{105, 135}));
  EXPECT_EQ(l.unit, (Extent{140, 160}));
  unitLeft.measuredValueWidth = 60;  // wider than the column: the column holds
  EXPECT_EQ(ComputeStaticLayout(unitLeft, 100, 50, 20).value, (Extent{105, 155}));
}

// An empty label gets no colon; depending on the last flag it becomes one space or stays empty.
TEST(StaticTexts, LabelAndValue) {
  EXPECT_EQ(StaticLabelText("", false, true), " ");
  EXPECT_EQ(StaticLabelText("", false, false), "");
  EXPECT_EQ(StaticLabelText("Pressure", false, false), "Pressure: ");
  EXPECT_EQ(StaticLabelText("Pressure", true, true), "Pressure");
  // Leading blanks shrink to exactly one space, and one is added where there was none. Text of
  // blanks alone becomes empty, not a single space.
  EXPECT_EQ(StaticValueText("  A & B"), " A & B");
  EXPECT_EQ(StaticValueText(" \t "), "");
  EXPECT_EQ(StaticValueText("12.5"), " 12.5");
}

TEST(StaticHeaderFeatures, ColourWeightAndMenuName) {
  struct ColourCase {
    std::optional<std::string> feature;
    std::optional<uint32_t> colour;
  };
  // A colour is read as hexadecimal digits. Fewer than six are accepted, so "FF" is 0xFF, but
  // eight are refused, as are words that are not hexadecimal.
  const ColourCase colours[] = {
      {std::nullopt, std::nullopt},       {std::string(""), std::nullopt}, {std::string("SYSTEM"), std::nullopt},
      {std::string("xyz"), std::nullopt}, {std::string("FF"), 0xFFu},      {std::string("12345678"), std::nullopt},
      {std::string("C0C0C0"), 0xC0C0C0u}};
  for (const ColourCase& c : colours) EXPECT_EQ(HeaderBackgroundColour(c.feature), c.colour) << c.feature.value_or("-");

  EXPECT_EQ(HeaderLabelWeightPercent(std::string("150")), 150);
  // 100 percent counts as no setting, just like text that is no number.
  EXPECT_EQ(HeaderLabelWeightPercent(std::string("100")), std::nullopt);
  // The length alone rules this out, since the digits would read as 150.
  EXPECT_EQ(HeaderLabelWeightPercent(std::string("000000000150")), std::nullopt);  // 12 characters
  EXPECT_EQ(HeaderLabelWeightPercent(std::string("bold")), std::nullopt);

  // A non-empty name of its own wins over the switch. Without one, an enabled switch appends the
  // number 21, and otherwise the plain default name is used. An empty name counts as none.
  EXPECT_EQ(PseudoHeaderMenuName(std::nullopt, std::nullopt, 21), "PseudoHeaderMenu");
  EXPECT_EQ(PseudoHeaderMenuName(std::nullopt, std::string("Enabled"), 21), "PseudoHeaderMenu21");
  EXPECT_EQ(PseudoHeaderMenuName(std::string("HDR"), std::string("enabled"), 21), "HDR");
  EXPECT_EQ(PseudoHeaderMenuName(std::string(""), std::string("Disabled"), 21), "PseudoHeaderMenu");
}

TEST(StaticDimension, UnchangedRule) {
  // The order is label, value, unit, height. The widths 30 and 80 differ from the first row's 90
  // and 50, which still counts as unchanged: new widths are held against the laid-out columns, and
  // the height against this one.
  const StaticDimension previous{30, 80, 20, 18};
  struct Case {
    const char* name;
    StaticDimension next;
    bool grew;
    bool unchanged;
  };
  const Case cases[] = {
      {"fits the laid-out columns", {90, 50, 20, 18}, false, true},
      {"label wider than its column", {101, 60, 20, 18}, false, false},
      {"height changed", {90, 60, 20, 19}, false, false},
      {"unit wider than its column", {90, 50, 25, 18}, false, false},
      {"value and unit wider than both", {90, 55, 20, 18}, false, false},
      {"value borrows from the unit column", {90, 54, 16, 18}, false, true},
      {"header value grew with the unit on the left", {90, 40, 20, 18}, true, false},
  };
  // The columns are 100, 50 and 20. Value and unit share 70, so 54 + 16 just fits while 55 + 20
  // does not. The last row would fit too, but its grew flag forces a new layout.
  for (const Case& c : cases)
    EXPECT_EQ(DimensionUnchanged(previous, c.next, 100, 50, 20, c.grew), c.unchanged) << c.name;
}

}  // namespace
