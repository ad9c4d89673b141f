// The range base: type limits, delivered ranges, number syntax, validation and the date test.

#include <gtest/gtest.h>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/variant/Variant.h"

namespace {

using kv::display::CRangeDisplayCtrl;
using namespace kv::guixml;

class RangeCtrl : public ::testing::Test {
protected:
  // The settings are the decimal mark, the grouping mark and the date pattern. They are global to
  // the process, so they are set before each test and undo what UserSeparators leaves behind.
  void SetUp() override { kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"}); }

  // A control whose variable has the type, with its type limits.
  static void Prepare(CRangeDisplayCtrl& ctrl, int32_t varType) {
    // The type is given twice, once on the variable and once for the limits, and both must agree.
    // Ranges are delivered after this step, because an open end is filled from the type limits.
    ctrl.Variable().varType = varType;
    ctrl.SetTypeLimits(varType);
  }
  // Builds the flat array SetRanges takes: low, high, low, high. The number of elements is not
  // checked, which lets a test deliver an odd last one.
  static Variant Pairs(std::initializer_list<Variant> elements) {
    SafeArray array(VT_VARIANT, static_cast<uint32_t>(elements.size()));
    int32_t i = 0;
    for (const Variant& v : elements) EXPECT_EQ(array.PutElement(i++, v), S_OK);
    return Variant(std::move(array));
  }
};

struct ValidityCase {
  int32_t varType;
  const char* text;
  bool valid;
};

// With no delivered ranges, a text must fit the syntax and the limits of its type. The checks
// depend on the type's category: enumerations and the types 0 and 43 accept any of the texts tried
// here, and packed strings refuse lower case.
TEST_F(RangeCtrl, ValidationWithoutRanges) {
  // "1e39" is beyond a float's largest value of about 3.4e38 but fits a double. Integers may be
  // hexadecimal with or without a prefix: "0x7F" and "7f" are both 127. Value alone does not
  // decide, since "000000000001" is refused although it is 1. Dates also take the month first with
  // "/" or "-". The year 2000 is a leap year and 1900 is not, while 1899 and 2156 fall outside the
  // accepted years.
  const ValidityCase cases[] = {
      {TYPE_DD_FLOAT, "1,234.5", true},
      {TYPE_DD_FLOAT, "12,34.5", false},
      {TYPE_DD_FLOAT, "1e5", true},
      {TYPE_DD_FLOAT, "-1.5", true},
      {TYPE_DD_FLOAT, "+3", true},
      {TYPE_DD_FLOAT, "e5", false},
      {TYPE_DD_FLOAT, "1e5e2", false},
      {TYPE_DD_FLOAT, "+-1", false},
      {TYPE_DD_FLOAT, "1.2.3", false},
      {TYPE_DD_FLOAT, "+INF", false},
      {TYPE_DD_FLOAT, "1e39", false},
      {TYPE_DD_DOUBLE, "1e39", true},
      {TYPE_DD_FLOAT, "0", true},
      {TYPE_DD_FLOAT, "-0.0", true},
      {TYPE_DD_FLOAT, "abc", false},
      {TYPE_DD_FLOAT, " 2.5 ", true},
      {TYPE_DD_INT8, "127", true},
      {TYPE_DD_INT8, "128", false},
      {TYPE_DD_INT8, "0x7F", true},
      {TYPE_DD_INT8, "abc", false},
      {TYPE_DD_INT8, "-128", true},
      {TYPE_DD_INT8, "", false},
      {TYPE_DD_INT16, "7f", true},
      {TYPE_DD_INT32, "2147483648", false},
      {TYPE_DD_INT32, "99999999999999999999", false},
      {TYPE_DD_UINT32, "000000000001", false},
      {TYPE_DD_UINT32, "00000000000", true},
      {TYPE_DD_UINT32, "4294967295", true},
      {TYPE_DD_UINT32, "4294967296", false},
      {TYPE_DD_UINT32, "-1", false},
      {TYPE_DD_UINT8, "255", true},
      {TYPE_DD_UINT8, "256", false},
      {TYPE_DD_INDEX, "65535", true},
      {TYPE_DD_DATE, "29.02.2000", true},
      {TYPE_DD_DATE, "29.02.1900", false},
      {TYPE_DD_DATE, "02/29/2004", true},
      {TYPE_DD_DATE, "31.04.2001", false},
      {TYPE_DD_DATE, "1.1.1899", false},
      {TYPE_DD_DATE, "1.1.2156", false},
      {TYPE_DD_DATE, "1.1", false},
      {TYPE_DD_DATE, "12-31-2155", true},
      {TYPE_DD_DATE, "1.13.2000", false},
      {TYPE_DD_DATE, "a.1.2000", false},
      {TYPE_DD_ENUM8, "anything", true},
      {TYPE_DD_VISIBLE_STR_PACKED, "abc", false},
      {TYPE_DD_VISIBLE_STR_PACKED, "ABC", true},
      {0, "x", true},
      {43, "x", true},
  };
  for (const ValidityCase& c : cases) {
    // A new control for each row keeps the limits of one type from reaching the next.
    CRangeDisplayCtrl ctrl;
    Prepare(ctrl, c.varType);
    EXPECT_EQ(ctrl.IsValid(c.text, 32), c.valid) << "type " << c.varType << " text '" << c.text << "'";
  }
}

// An empty delivery counts as delivered and removes the float limits instead of restoring them.
// "1e300" then passes although no float can hold it, and infinity passes in both spellings.
TEST_F(RangeCtrl, EmptyRangesLiftTheRealLimits) {
  CRangeDisplayCtrl ctrl;
  Prepare(ctrl, TYPE_DD_FLOAT);
  EXPECT_FALSE(ctrl.IsValid("+INF", 0));
  ctrl.SetRanges(Variant());
  EXPECT_TRUE(ctrl.RangesDelivered());
  EXPECT_TRUE(ctrl.IsValid("+INF", 0));
  EXPECT_TRUE(ctrl.IsValid("IEEE: -INFINITE", 0));
  EXPECT_TRUE(ctrl.IsValid("1e300", 0));
}

TEST_F(RangeCtrl, DeliveredRangesByCategory) {
  CRangeDisplayCtrl real;
  Prepare(real, TYPE_DD_FLOAT);
  // The pairs form a union of 0 to 10 and 20 to 30, with both ends included. The text "30" is read
  // as a number, 15 lies in the gap, and infinity is refused again once there is a real range.
  real.SetRanges(Pairs({Variant(0.0), Variant(10.0), Variant(20.0), Variant(std::string("30"))}));
  EXPECT_TRUE(real.IsValid("5", 0));
  EXPECT_TRUE(real.IsValid("30", 0));
  EXPECT_FALSE(real.IsValid("15", 0));
  EXPECT_FALSE(real.IsValid("+INF", 0));

  CRangeDisplayCtrl unsignedCtrl;
  Prepare(unsignedCtrl, TYPE_DD_UINT16);
  // (Empty, 100) starts at the type's minimum; (Empty, Empty) adds nothing; an odd last element is dropped.
  unsignedCtrl.SetRanges(Pairs({Variant(), Variant(int32_t{100}), Variant(), Variant(), Variant(int32_t{500})}));
  EXPECT_TRUE(unsignedCtrl.IsValid("0", 0));
  EXPECT_TRUE(unsignedCtrl.IsValid("100", 0));
  EXPECT_FALSE(unsignedCtrl.IsValid("101", 0));
  EXPECT_FALSE(unsignedCtrl.IsValid("500", 0));

  CRangeDisplayCtrl signedCtrl;
  Prepare(signedCtrl, TYPE_DD_INT16);
  // An empty upper end is filled from the type, so the range runs from -5 to 32767.
  signedCtrl.SetRanges(Pairs({Variant(int32_t{-5}), Variant()}));
  EXPECT_TRUE(signedCtrl.IsValid("32767", 0));
  EXPECT_FALSE(signedCtrl.IsValid("-6", 0));
  // A later delivery replaces the list; the same ranges again change nothing, also after the
  // list changed in between.
  EXPECT_TRUE(signedCtrl.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{2})})));
  EXPECT_FALSE(signedCtrl.IsValid("3", 0));
  EXPECT_TRUE(signedCtrl.IsValid("2", 0));
  // The return value tells whether the delivery differs from the last one applied. Only the last
  // one counts: 1 to 2 is new again after 1 to 3.
  EXPECT_FALSE(signedCtrl.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{2})})));
  EXPECT_TRUE(signedCtrl.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{3})})));
  EXPECT_TRUE(signedCtrl.IsValid("3", 0));
  EXPECT_TRUE(signedCtrl.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{2})})));
  EXPECT_FALSE(signedCtrl.IsValid("3", 0));
  // New type limits apply the same ranges again.
  signedCtrl.SetTypeLimits(TYPE_DD_INT16);
  // The last delivery was already 1 to 2, so this would answer false if SetTypeLimits had not made
  // the control forget it.
  EXPECT_TRUE(signedCtrl.SetRanges(Pairs({Variant(int32_t{1}), Variant(int32_t{2})})));

  CRangeDisplayCtrl text;
  Prepare(text, TYPE_DD_VISIBLE_STR_PACKED);
  // For a string the range bounds the number of characters, here 2 to 4. "A" is too short and
  // "ABCDE" too long, while "abc" has a fitting length but fails on its lower case letters.
  text.SetRanges(Pairs({Variant(int32_t{2}), Variant(int32_t{4})}));
  EXPECT_TRUE(text.IsValid("ABC", 32));
  EXPECT_FALSE(text.IsValid("abc", 32));
  EXPECT_FALSE(text.IsValid("A", 32));
  EXPECT_FALSE(text.IsValid("ABCDE", 32));
  EXPECT_FALSE(text.IsValid("ABC", 2));  // longer than the maximum length
}

// With the two marks swapped, "1.234,5" is one grouped number and "1,2,3" has two decimal marks.
TEST_F(RangeCtrl, UserSeparators) {
  kv::dtm::SetLocaleSettings({",", ".", "%d.%m.%Y"});
  CRangeDisplayCtrl ctrl;
  Prepare(ctrl, TYPE_DD_DOUBLE);
  EXPECT_TRUE(ctrl.IsValid("1.234,5", 0));
  EXPECT_FALSE(ctrl.IsValid("1,2,3", 0));
  // NumberSyntax needs no control and reads the current settings itself. "1.5" fails because the
  // point now groups digits and a single digit is not a full group.
  EXPECT_TRUE(kv::display::NumberSyntax("-1,5e-3"));
  EXPECT_FALSE(kv::display::NumberSyntax("1.5"));
}

}  // namespace
