// The logbook page's pure rules: entry times, 16-bit conversions, layout and the fragment's
// elements byte for byte.
#include <gtest/gtest.h>

#include <climits>

#include "logbook/LogbookForms.h"

namespace kv::logbook {
namespace {

// The four parts make one count of seconds: part 1 times 256, plus part 2, plus part 3 and 60
// times part 4 in units of 60000 seconds. So {1, 0, 0, 0} is 256 s, "4:16", and {0, 0, 1, 0} is
// 60000 s, "1000:00". Division truncates towards zero and the remainder keeps the sign: -125 gives
// -2 and -5, "-2:-05", while -5 shows its sign only in the seconds.
TEST(FormatEntryTime, MinutesAndSecondsOfTheTimeParts) {
  const struct {
    EntryTime parts;
    const char* text;
  } cases[] = {
      {{0, 0, 0, 0}, "0:00"},    {{0, 59, 0, 0}, "0:59"},     {{0, 125, 0, 0}, "2:05"}, {{1, 0, 0, 0}, "4:16"},
      {{0, 0, 1, 0}, "1000:00"}, {{0, 0, 0, 1}, "60000:00"},  {{0, -5, 0, 0}, "0:-05"}, {{0, -125, 0, 0}, "-2:-05"},
      {{-1, 0, 0, 0}, "-4:-16"}, {{0, 0, 35, 0}, "35000:00"}, {{0, 7, 0, 0}, "0:07"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatEntryTime(c.parts), c.text) << c.text;
}

TEST(FormatEntryTime, ThirtyTwoBitOverflowsFail) {
  // (600 * 60) * 60000 overflows in the multiplication, 596 hours and 32767 * 256 in the sum.
  EXPECT_THROW(FormatEntryTime({0, 0, 0, 600}), OverflowError);
  // 596 * 60 * 60000 is 2145600000 and still fits on its own; adding 32767 * 256 = 8388352 passes
  // 2147483647.
  EXPECT_THROW(FormatEntryTime({32767, 0, 0, 596}), OverflowError);
  EXPECT_EQ(FormatEntryTime({0, 0, 0, 596}), "35760000:00");
  EXPECT_NO_THROW(FormatEntryTime({32767, 32767, 0, 0}));
}

// Both limits belong to the range; a value outside it throws instead of wrapping round.
TEST(ToInt16, OutsideTheSixteenBitRangeOverflows) {
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_THROW(ToInt16(40000), OverflowError);
  EXPECT_THROW(ToInt16(-32769), OverflowError);
}

// Only the width has a minimum; the page height is taken as given. Refresh sits 1320 below the
// list's height, which equals H - 315 while the list follows the page (5365 + 1320 = 6685) and
// gives 300 + 1320 = 1620 once the list keeps its old height.
TEST(LayoutLogbook, FollowsTheWidthAndHeightAboveTheMinimum) {
  const struct {
    float width, height, currentList;
    LogbookLayout expected;
  } cases[] = {
      // W, H: button box W - 1215, header W - 1275, list W - 120 x H - 1635, Refresh W - 975, H - 315.
      {6000, 7000, 10, {6000, 6000, 7000, 4785, 4725, 5880, 5365, true, 5025, 6685}},
      {4815, 5655, 10, {4815, 4815, 5655, 3600, 3540, 4695, 4020, true, 3840, 5340}},
      // Narrower than the minimum: laid out at 4815.
      {3000, 5655, 10, {4815, 4815, 5655, 3600, 3540, 4695, 4020, true, 3840, 5340}},
      // 1635 high: a list of height 0.
      {4815, 1635, 10, {4815, 4815, 1635, 3600, 3540, 4695, 0, true, 3840, 1320}},
      // Lower: the list keeps its height and Refresh goes below it.
      {4815, 1000, 300, {4815, 4815, 1000, 3600, 3540, 4695, 300, false, 3840, 1620}},
  };
  for (const auto& c : cases) {
    const LogbookLayout l = LayoutLogbook(c.width, c.height, c.currentList);
    const LogbookLayout& e = c.expected;
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    EXPECT_EQ(l.controlWidth, e.controlWidth);
    EXPECT_EQ(l.pageWidth, e.pageWidth);
    EXPECT_EQ(l.pageHeight, e.pageHeight);
    EXPECT_EQ(l.buttonBoxLeft, e.buttonBoxLeft);
    EXPECT_EQ(l.headerWidth, e.headerWidth);
    EXPECT_EQ(l.listWidth, e.listWidth);
    EXPECT_EQ(l.listHeight, e.listHeight);
    EXPECT_EQ(l.listHeightSet, e.listHeightSet);
    EXPECT_EQ(l.refreshLeft, e.refreshLeft);
    EXPECT_EQ(l.refreshTop, e.refreshTop);
  }
}

// The other columns leave 300 - 200 = 100; in the second case only 10 is left, so the header's 40
// wins.
TEST(FitLastColumnWidth, TheRestOfTheListButNotBelowTheHeader) {
  EXPECT_EQ(FitLastColumnWidth(300, 200, 40), 100);
  EXPECT_EQ(FitLastColumnWidth(300, 290, 40), 40);
}

// An empty descriptor drops its attribute, but an empty display value is still written.
TEST(DocumentVariableElement, ByteForByte) {
  EXPECT_EQ(DocumentVariableElement("Entries", "0", kEntriesDescriptor),
            "<DocumentVariable fdt:name=\"Entries\" fdt:display=\"0\" fdt:descriptor=\"Latest entries on top\"/>");
  EXPECT_EQ(DocumentVariableElement("Turn number", "", ""),
            "<DocumentVariable fdt:name=\"Turn number\" fdt:display=\"\"/>");
  EXPECT_EQ(DocumentVariableElement("EntryNo_1", "7", EntryDescriptor("2:05", "ON", "T")),
            "<DocumentVariable fdt:name=\"EntryNo_1\" fdt:display=\"7\" "
            "fdt:descriptor=\"Time: 2:05, Status: ON, MessageText:T\"/>");
}

// Besides the XML characters, slash, equals sign and non-ASCII characters become numeric
// references, and the control character \x01 becomes a space. The two UTF-8 bytes C3 A4 count as
// one character, 228.
TEST(DocumentVariableElement, DeviceTextsAreEscaped) {
  EXPECT_EQ(DocumentVariableElement("a\"b", "<1&2>", "x'y/z=\x01\xC3\xA4"),
            "<DocumentVariable fdt:name=\"a&quot;b\" fdt:display=\"&lt;1&amp;2&gt;\" "
            "fdt:descriptor=\"x&apos;y&#47;z&#61; &#228;\"/>");
}

TEST(StatusText, OnlyZeroIsOff) {
  EXPECT_STREQ(StatusText(0), "OFF");
  EXPECT_STREQ(StatusText(1), "ON");
  EXPECT_STREQ(StatusText(2), "ON");
  EXPECT_STREQ(StatusText(-1), "ON");
}

}  // namespace
}  // namespace kv::logbook
