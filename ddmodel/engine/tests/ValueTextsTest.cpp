/*
 * Checks the text that FormatVariableValue gives for a variable of each kind tested here, and the
 * date and clock texts of FormatDate and FormatTime. MakeVariable builds a variable whose type
 * carries the kind, scaling factor and display format, and Text turns it into a std::string for
 * comparison. Kinds that look their text up (enumerator, bit enumerator, index) get their set or
 * array attached to the type afterwards, through getTypeInfo(). Most tests walk a table of cases
 * and stream a label or the value into the expectation, so that a failure names its row.
 */
#include "ddmodel/engine/ValueTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// The defaults leave a number as it is: a factor of 1.0 and an empty display format. The type
// object is created here and handed to the variable, and callers reach it again through
// getTypeInfo().
CDDVariable MakeVariable(enumDDVariableType kind, const CDDCommonVariant& value, double scaling = 1.0,
                         const char* format = "") {
  CDDVariable variable(CDDDefinition(10, "v", static_cast<enumDDObjectKind>(0)));
  auto* type = new CDDType(kind);
  type->putScalingFactor(scaling);
  type->putDisplayFormat(format);
  variable.setTypeInfo(type);
  variable.putValue(value);
  return variable;
}

std::string Text(CDDVariable& variable) { return FormatVariableValue(variable).str(); }

struct NumberCase {
  const char* label;
  enumDDVariableType kind;
  CDDCommonVariant value;
  double scaling;
  const char* format;
  const char* expected;
};

// The value is multiplied by the scaling factor first and formatted afterwards: 2.5 * 2.0 is 5,
// which "%.1f" shows as "5.0". Formats that are refused, such as "%n", two conversions, or a float
// conversion on an int, fall back to the text the number has without a format. An int product is
// cut toward zero (-7 * 0.5 = -3.5 gives "-3") and stops at the 32-bit limit. An unsigned loses
// its fraction under "%u" (3 * 0.5 gives "1") but keeps it without a format ("1.5"), and a
// negative product becomes "0".
TEST(FormatVariableValue, NumbersFollowScalingAndDisplayFormat) {
  const NumberCase cases[] = {
      {"float with format", ddvTFloat, CDDCommonVariant(2.5f), 2.0, "%.1f", "5.0"},
      {"float without format", ddvTFloat, CDDCommonVariant(2.5f), 2.0, "", "5"},
      {"float, format with text", ddvTFloat, CDDCommonVariant(2.5f), 2.0, "p = %.2f bar", "p = 5.00 bar"},
      {"float, integer conversion", ddvTFloat, CDDCommonVariant(2.5f), 2.0, "%d", "5"},
      {"float, text conversion", ddvTFloat, CDDCommonVariant(2.5f), 2.0, "%s", "5"},
      {"float, %n refused", ddvTFloat, CDDCommonVariant(2.5f), 1.0, "%n", "2.5"},
      {"float, two conversions", ddvTFloat, CDDCommonVariant(2.5f), 1.0, "%f %f", "2.5"},
      {"double, class-wide float format", ddvTDouble, CDDCommonVariant(1234.5678), 1.0, "", "1235"},
      {"double with format", ddvTDouble, CDDCommonVariant(0.125), 4.0, "%.3e", "5.000e-01"},
      {"int truncated", ddvTInt, CDDCommonVariant(7), 0.5, "%d", "3"},
      {"negative int truncated toward zero", ddvTInt, CDDCommonVariant(-7), 0.5, "%d", "-3"},
      {"int without format", ddvTInt, CDDCommonVariant(7), 0.5, "", "3"},
      {"int, float conversion", ddvTInt, CDDCommonVariant(7), 1.0, "%.2f", "7"},
      {"int, width beyond the limit", ddvTInt, CDDCommonVariant(7), 1.0, "%5000d", "7"},
      {"int product beyond 32 bits saturates", ddvTInt, CDDCommonVariant(7), 1e20, "", "2147483647"},
      {"int hex", ddvTInt, CDDCommonVariant(255), 1.0, "0x%04X", "0x00FF"},
      {"unsigned with format", ddvTUnsigned, CDDCommonVariant(126ul), 1.0, "%u", "126"},
      {"unsigned truncated", ddvTUnsigned, CDDCommonVariant(3ul), 0.5, "%u", "1"},
      {"unsigned without format", ddvTUnsigned, CDDCommonVariant(3ul), 0.5, "", "1.5"},
      {"unsigned, negative product", ddvTUnsigned, CDDCommonVariant(3ul), -1.0, "%u", "0"},
      {"unsigned, text conversion", ddvTUnsigned, CDDCommonVariant(126ul), 1.0, "%s", "126"},
  };
  for (const auto& c : cases) {
    CDDVariable variable = MakeVariable(c.kind, c.value, c.scaling, c.format);
    EXPECT_EQ(Text(variable), c.expected) << c.label;
  }
}

// The text belongs to an exact match. 20 finds its enumerator, while 21 lies between 20 and 100
// and gives an empty text, neither the nearest description nor the number.
TEST(FormatVariableValue, EnumeratorGivesTheDescriptionOfItsValue) {
  CDDVariable variable = MakeVariable(ddvTEnumerator, CDDCommonVariant(20l));
  auto* set = new CDDEnumeratorSet;
  for (const auto& [value, text] :
       {std::pair{0, "Offline"}, std::pair{20, "Connecting..."}, std::pair{100, "Online"}}) {
    CDDEnumerator e(value);
    e.putDescription(text);
    set->Add(e);
  }
  variable.getTypeInfo()->setEnumeratorSet(set);
  EXPECT_EQ(Text(variable), "Connecting...");
  // The same variable is formatted again with a new value, so the description has to be looked up
  // afresh and not kept from the first call.
  variable.putValue(CDDCommonVariant(21l));
  EXPECT_EQ(Text(variable), "");
}

// For value 5 (binary 101) the masks 1, 2, 4 give the digits 1, 0, 1. Taken in the insertion order
// 4, 1, 2 they would read "110", which is what the second case rules out. Mask 6 needs bits 2 and
// 4 together, so value 2 leaves its digit at 0. A set without enumerators gives an empty text.
TEST(FormatVariableValue, BitEnumeratorGivesOneDigitPerEnumerator) {
  struct Case {
    // An initializer_list merely points at its values. They live as long as the cases array they
    // initialise, so a Case must not be copied out to outlive that array.
    std::initializer_list<int32_t> masks;
    long value;
    const char* expected;
  };
  const Case cases[] = {
      {{1, 2, 4}, 5, "101"}, {{4, 1, 2}, 5, "101"},  // ascending value order, not insertion order
      {{1, 6}, 2, "00"},                             // every bit of a mask must be set
      {{1, 6}, 7, "11"},     {{}, 7, ""},
  };
  for (const auto& c : cases) {
    CDDVariable variable = MakeVariable(ddvTBitEnumerator, CDDCommonVariant(c.value));
    auto* set = new CDDBitEnumeratorSet;
    for (int32_t mask : c.masks) set->Add(CDDBitEnumerator(mask));
    variable.getTypeInfo()->setBitEnumeratorSet(set);
    EXPECT_EQ(Text(variable), c.expected) << c.value;
  }
}

// Elements are found by their index, not by their position: index 3 is the second element added
// and still gives "third". Index 2 has no element and gives an empty text.
TEST(FormatVariableValue, IndexGivesTheDescriptionOfTheElement) {
  CDDVariable variable = MakeVariable(ddvTIndex, CDDCommonVariant(3));
  auto* array = new CDDItemArray(CDDDefinition(50, "elements", static_cast<enumDDObjectKind>(10)));
  auto* elements = new CDDElementSet;
  for (const auto& [index, text] : {std::pair{1, "first"}, std::pair{3, "third"}}) {
    CDDElement element(index, CDDDefinition(60 + index, "e", static_cast<enumDDObjectKind>(0)));
    element.putDescription(text);
    elements->Add(element);
  }
  array->setElementSet(elements);
  variable.getTypeInfo()->setArrayObject(array);
  EXPECT_EQ(Text(variable), "third");
  variable.putValue(CDDCommonVariant(2));
  EXPECT_EQ(Text(variable), "");
}

TEST(FormatVariableValue, TextKinds) {
  struct Case {
    enumDDVariableType kind;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {ddvTASCII, "abc", "abc"},    {ddvTPackedASCII, "ABC", "ABC"}, {ddvTBitString, "0101", "0101"},
      {ddvTPassword, "abc", "***"}, {ddvTPassword, "", ""},
  };
  for (const auto& c : cases) {
    // The "%d" format is passed on purpose: text kinds have to ignore the display format. A
    // password shows three stars for the three characters of "abc" and nothing for an empty value.
    CDDVariable variable = MakeVariable(c.kind, CDDCommonVariant(c.value), 1.0, "%d");
    EXPECT_EQ(Text(variable), c.expected) << c.kind << " " << c.value;
  }
}

// Values are seconds counted from 01-01-1970 00:00:00, with no shift for a local time zone. 86399
// is one second short of a day, and 3725 = 1 * 3600 + 2 * 60 + 5 gives "01:02:05". A duration
// stays a plain count of seconds, sign included.
TEST(FormatVariableValue, DateAndTimeKinds) {
  struct Case {
    enumDDVariableType kind;
    long value;
    const char* expected;
  };
  const Case cases[] = {
      {ddvTDate, 0, "01-01-1970"},
      {ddvTTime, 0, "00:00:00"},
      {ddvTDateAndTime, 86399, "01-01-1970 23:59:59"},
      {ddvTDate, 951782400, "29-02-2000"},
      {ddvTDateAndTime, 1243595044, "29-05-2009 11:04:04"},
      {ddvTTime, 3725, "01:02:05"},
      {ddvTDuration, 3600, "3600"},
      {ddvTDuration, -5, "-5"},
  };
  for (const auto& c : cases) {
    CDDVariable variable = MakeVariable(c.kind, CDDCommonVariant(c.value));
    EXPECT_EQ(Text(variable), c.expected) << c.kind << " " << c.value;
  }
}

TEST(FormatVariableValue, KindsWithoutTextAreEmpty) {
  for (enumDDVariableType kind : {ddvTEUC, ddvTOCtet, ddvTVisible, ddvTTimeValue, ddvTObjectRef}) {
    CDDVariable variable = MakeVariable(kind, CDDCommonVariant(5l));
    EXPECT_EQ(Text(variable), "") << kind;
  }
  CDDVariable untyped(CDDDefinition(11, "u", static_cast<enumDDObjectKind>(0)));
  // Without a type there is no kind to choose a format by; the result is an empty text, not an
  // error.
  untyped.setTypeInfo(nullptr);
  EXPECT_EQ(Text(untyped), "");
}

// A value that cannot become a time is passed on to the caller as an exception, unlike a kind
// without text, which gives an empty string.
TEST(FormatVariableValue, ValueThatDoesNotConvertRaisesTheConversionError) {
  CDDVariable variable = MakeVariable(ddvTDate, CDDCommonVariant("not a date"));
  EXPECT_THROW(FormatVariableValue(variable), ECommonException);
}

// Times before 1970 need the day rounded down, not toward zero: -1 / 86400 truncates to day 0, but
// the right answer is the last second of 31-12-1969. -86400 is an exact midnight and must not slip
// a day further back. The two INT32 limits guard against overflow in the calculation.
TEST(FormatDateTime, WholeRangeOfTheTimeValue) {
  struct Case {
    int32_t time;
    const char* date;
    const char* clock;
  };
  const Case cases[] = {
      {0, "01-01-1970", "00:00:00"},          {-1, "31-12-1969", "23:59:59"},
      {-86400, "31-12-1969", "00:00:00"},     {INT32_MAX, "19-01-2038", "03:14:07"},
      {INT32_MIN, "13-12-1901", "20:45:52"},  {946684799, "31-12-1999", "23:59:59"},
      {1709164800, "29-02-2024", "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(c.time).str(), c.date) << c.time;
    EXPECT_EQ(FormatTime(c.time).str(), c.clock) << c.time;
  }
}

}  // namespace
