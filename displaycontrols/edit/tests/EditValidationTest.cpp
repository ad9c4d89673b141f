// The edit field's input check: accepted values per type class, the feedback of refused texts,
// the range text of the hints.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/edit/EditValidation.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::display;
using namespace kv::guixml;

// Builds the argument the tests hand to SetRanges, a variant array read two by two as lower and
// upper bound: {0, 10, 20, 30} stands for 0 .. 10 and 20 .. 30. A failed PutElement is reported
// but does not end the test.
Variant Pairs(std::initializer_list<Variant> elements) {
  SafeArray array(VT_VARIANT, static_cast<uint32_t>(elements.size()));
  int32_t i = 0;
  for (const Variant& v : elements) EXPECT_EQ(array.PutElement(i++, v), S_OK);
  return Variant(std::move(array));
}

class EditCheckTest : public ::testing::Test {
protected:
  // Number and date texts are parsed by locale, so the fixture pins point, comma and day-first
  // dates. Otherwise "1,234.5" or "29.02.2000" could read differently on another machine.
  void SetUp() override { kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"}); }
  // Call this before SetRanges: preparing a new type also drops the ranges of the one before,
  // which HintTextsWithRanges relies on when it expects a hint without bounds.
  void Prepare(int32_t varType, const std::string& format = "") {
    ranges.Variable().varType = varType;
    ranges.Variable().format = format;
    ranges.SetTypeLimits(varType);
  }
  EditVerdict Check(const std::string& text, uint32_t maxLength = 32, bool ieee = false) {
    return ValidateEditText(EditCheck{ranges, maxLength, ieee, hints}, text);
  }

  CRangeDisplayCtrl ranges;
  // Each test gets its own copy, so one may overwrite a text without touching the others.
  HintTexts hints = DefaultHintTexts();
};

// The outcomes differ in flags: kRangeHint means rangeError with a hint, kHintOnly a hint without
// rangeError, kPlain a refusal with neither.
enum Feedback { kAccepted, kPlain, kRangeHint, kHintOnly };

struct Case {
  int32_t varType;
  const char* text;
  Feedback feedback;
};

TEST_F(EditCheckTest, FeedbackByTypeClass) {
  const Case cases[] = {
      {TYPE_DD_FLOAT, "1.5", kAccepted},
      {TYPE_DD_FLOAT, "1e5", kAccepted},
      {TYPE_DD_FLOAT, "1e", kPlain},
      {TYPE_DD_FLOAT, "+INF", kPlain},
      {TYPE_DD_FLOAT, "abc", kPlain},
      {TYPE_DD_FLOAT, "", kPlain},
      {TYPE_DD_FLOAT, "1e39", kRangeHint},
      {TYPE_DD_DOUBLE, "1e39", kAccepted},
      {TYPE_DD_INT8_FP, "2.5", kAccepted},
      {TYPE_DD_INT8, "200", kRangeHint},
      {TYPE_DD_INT8, "-128", kAccepted},
      {TYPE_DD_INT8, "", kPlain},
      {TYPE_DD_INT8, "0x7F", kRangeHint},
      {TYPE_DD_INT8, "1.0", kRangeHint},
      {TYPE_DD_INT32, "99999999999999999999999", kRangeHint},
      {TYPE_DD_UINT8, "-1", kRangeHint},
      {TYPE_DD_UINT8, "+1", kRangeHint},
      {TYPE_DD_UINT8, "255", kAccepted},
      {TYPE_DD_UINT8, "", kPlain},
      {TYPE_DD_UINT32, "000000000001", kRangeHint},
      {TYPE_DD_INDEX, "65535", kAccepted},
      {TYPE_DD_DATE, "29.02.2000", kAccepted},
      {TYPE_DD_DATE, "29.02.1900", kHintOnly},
      {TYPE_DD_DATE, "01.01.1899", kHintOnly},
      {TYPE_DD_DATE, "12/31/2008", kAccepted},
      {TYPE_DD_VISIBLE_STR, "tag", kAccepted},
      {TYPE_DD_PASSWORD, "123456789", kRangeHint},
      {TYPE_DD_VISIBLE_STR_PACKED, "AB_9", kAccepted},
      {TYPE_DD_VISIBLE_STR_PACKED, "ab", kHintOnly},
      {TYPE_DD_BITSTRING, "anything", kAccepted},
  };
  for (const Case& c : cases) {
    Prepare(c.varType);
    // The limit of 8 is what refuses the nine-character password. It does not bind dates:
    // "29.02.2000" has ten characters and passes.
    const EditVerdict v = Check(c.text, 8);
    SCOPED_TRACE(std::string(c.text) + " type " + std::to_string(c.varType));
    EXPECT_EQ(v.accepted, c.feedback == kAccepted);
    EXPECT_EQ(v.plainFeedback, c.feedback == kPlain);
    EXPECT_EQ(v.rangeError, c.feedback == kRangeHint);
    EXPECT_EQ(v.showHint, c.feedback == kRangeHint || c.feedback == kHintOnly);
  }
}

TEST_F(EditCheckTest, AcceptedValues) {
  Prepare(TYPE_DD_DATE);
  // A date is packed as day * 65536 + month * 256 + years since 1900, so 2008 contributes 108 and
  // the whole gives 2034796.
  EXPECT_EQ(Check("12/31/2008").value.signedValue, 31 * 65536 + 12 * 256 + 108);
  EXPECT_EQ(Check("29.02.2000").value.signedValue, EncodeDate(29, 2, 2000));
  Prepare(TYPE_DD_INT16);
  EXPECT_EQ(Check("-300").value.signedValue, -300);
  Prepare(TYPE_DD_UINT32);
  // The largest 32-bit unsigned value, which a signed 32-bit result could not hold.
  EXPECT_EQ(Check("4294967295").value.unsignedValue, 4294967295u);
  Prepare(TYPE_DD_FLOAT);
  EXPECT_DOUBLE_EQ(Check("1,234.5").value.floating, 1234.5);
}

TEST_F(EditCheckTest, IeeeTextsOnlyWhenEnabledAndWithoutRangeTest) {
  Prepare(TYPE_DD_FLOAT);
  // The range 0 .. 10 is there to show that infinities pass although they lie outside it, while
  // 1e5 is still refused.
  ranges.SetRanges(Pairs({Variant(0.0), Variant(10.0)}));
  EXPECT_TRUE(Check("+INF", 32, false).plainFeedback);
  EXPECT_TRUE(std::isinf(Check("+INF", 32, true).value.floating));
  EXPECT_LT(Check("IEEE: -INFINITE", 32, true).value.floating, 0);
  const double nan = Check("IEEE: NOT A NUMBER", 32, true).value.floating;
  ASSERT_TRUE(std::isnan(nan));
  // The exact bits matter, not just isnan: narrowed to a float the value must be the quiet NaN
  // with an empty payload.
  EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(nan)), 0x7FC00000u);
  EXPECT_TRUE(Check("1e5", 32, true).rangeError);  // ordinary numbers keep the ranges
}

TEST_F(EditCheckTest, HintTextsWithRanges) {
  Prepare(TYPE_DD_FLOAT, ".1f");
  ranges.SetRanges(Pairs({Variant(0.0), Variant(10.0), Variant(20.0), Variant(30.0)}));
  // 15 falls into the gap between both ranges, so it is refused, while 25 lies in the second one.
  // The format ".1f" gives the bounds their one decimal, and two pairs turn "Range:" into
  // "Ranges:".
  EXPECT_EQ(Check("15").hint, "Out of range.\r\n\r\nRanges:\r\n0.0 .. 10.0\r\n20.0 .. 30.0");
  EXPECT_TRUE(Check("25").accepted);
  Prepare(TYPE_DD_INT8);
  EXPECT_EQ(Check("200").hint, "Out of range.\r\n\r\n");  // no ranges: no bounds after the gap
  ranges.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{5})}));
  EXPECT_EQ(Check("6").hint, "Out of range.\r\n\r\nRange:1 .. 5");
  Prepare(TYPE_DD_PASSWORD);
  EXPECT_EQ(Check("123456789", 8).hint, "Out of range.\r\n\r\nup to 8 characters allowed");
  Prepare(TYPE_DD_VISIBLE_STR_PACKED);
  EXPECT_EQ(Check("a", 8).hint, "Invalid character\r\n0..9, A..Z are allowed\r\n\r\nup to 8 characters allowed");
  Prepare(TYPE_DD_DATE);
  EXPECT_EQ(Check("32.01.2000").hint, "Out of range.\r\n\r\nFormat: DD.MM.YYYY (Year 1900 .. 2155)");
  // The value tool tip's range text starts from an empty text.
  Prepare(TYPE_DD_VISIBLE_STR);
  EXPECT_EQ(AppendRangeText(EditCheck{ranges, 32, false, hints}, ""), "up to 32 characters allowed");
}

TEST_F(EditCheckTest, TextLengthRangesAndLongHintsCut) {
  Prepare(TYPE_DD_VISIBLE_STR);
  // For texts the range bounds the length: with 1 .. 4, "abcd" passes and the five characters of
  // "abcde" do not.
  ranges.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{4})}));
  EXPECT_TRUE(Check("abcd").accepted);
  EXPECT_TRUE(Check("abcde").rangeError);
  hints[kHintOutOfRange] = std::string(9000, 'x');
  EXPECT_EQ(Check("abcde").hint.size(), kMaxHintLength);
}

}  // namespace
