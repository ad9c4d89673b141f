// Display texts of values under both separator sets and date orders, hostile formats, values
// that are not a number, bad date bytes; state numbers; reading edited numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::guixml;
using kv::dtm::LocaleSettings;
using kv::dtm::ValueFormat;

// The members are the decimal separator, the thousand separator and the date format. Both
// constants are named after their separators in that order.
const LocaleSettings kPointComma{".", ",", "%m/%d/%Y"};
const LocaleSettings kCommaPoint{",", ".", "%d.%m.%Y"};

// Puts a set of locale settings in force for one scope. The settings are shared by the whole test
// program, so the destructor must put the former ones back or later tests would format with the
// wrong separators.
class WithLocale {
public:
  // The former settings are copied in the initializer list, which runs before the body replaces
  // them.
  explicit WithLocale(const LocaleSettings& s) : saved_(kv::dtm::GetLocaleSettings()) { kv::dtm::SetLocaleSettings(s); }
  ~WithLocale() { kv::dtm::SetLocaleSettings(saved_); }

private:
  LocaleSettings saved_;
};

// The text starts as "old", so a call that reports S_OK without writing a text fails the
// comparison in the caller.
std::string Format(int32_t type, const char* format, const Variant& value, int32_t conditional = 0) {
  std::string text = "old";
  EXPECT_EQ(kv::dtm::FormatValue(ValueFormat{type, format, conditional}, value, &text), S_OK);
  return text;
}

// Packs a date into one number: day in bits 16 to 23, month in bits 8 to 15, and the years since
// 1900 in the lowest byte. The year byte 108 therefore means 2008, and 255 means 2155.
Variant DateBytes(int day, int month, int yearByte) {
  return Variant(static_cast<int32_t>((day << 16) | (month << 8) | yearByte));
}

TEST(ValueFormat, DateFormatFollowsTheShortDatePattern) {
  // A pattern that starts with the day, in either letter case and with any of these separators,
  // gives the day-first format. The month-first, year-first and empty patterns below give the
  // month-first one.
  EXPECT_EQ(kv::dtm::DateFormatForPattern("dd.MM.yyyy"), "%d.%m.%Y");
  EXPECT_EQ(kv::dtm::DateFormatForPattern("D/M/Y"), "%d.%m.%Y");
  EXPECT_EQ(kv::dtm::DateFormatForPattern("M/d/yy"), "%m/%d/%Y");
  EXPECT_EQ(kv::dtm::DateFormatForPattern("yyyy-MM-dd"), "%m/%d/%Y");
  EXPECT_EQ(kv::dtm::DateFormatForPattern(""), "%m/%d/%Y");
}

TEST(ValueFormat, InitFillsOnlyEmptySettings) {
  // Only the thousand separator is filled, so it must survive while the other two are taken from
  // the system.
  WithLocale locale({"", "'", ""});
  kv::dtm::InitLocaleSettings();
  const LocaleSettings& s = kv::dtm::GetLocaleSettings();
  EXPECT_FALSE(s.decimalSeparator.empty());
  EXPECT_EQ(s.thousandSeparator, "'");
  // The machine running the test decides the date order, so either format is accepted.
  EXPECT_TRUE(s.dateFormat == "%d.%m.%Y" || s.dateFormat == "%m/%d/%Y");
}

// One row of the display table: the settings in force, the type and format of the variable, its
// value and the text expected for them.
struct Case {
  const LocaleSettings* locale;
  int32_t type;
  const char* format;
  Variant value;
  const char* text;
};

TEST(ValueFormat, DisplayTexts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // A date outside the calendar is shown day first with points under both settings, as 00.13.2155
  // proves under the month-first one. For 1e20 a bare "f" switches to the exponent form, while
  // ".1f" with its own precision keeps the digits. A password gives one asterisk per character,
  // not per byte: "grüß" has six bytes in UTF-8 but four characters.
  const Case cases[] = {
      // dates, both orders; bytes outside a calendar take the fixed form
      {&kCommaPoint, TYPE_DD_DATE, "", DateBytes(24, 12, 108), "24.12.2008"},
      {&kPointComma, TYPE_DD_DATE, "", DateBytes(24, 12, 108), "12/24/2008"},
      {&kCommaPoint, TYPE_DD_DATE, "", DateBytes(31, 2, 100), "31.02.2000"},
      {&kPointComma, TYPE_DD_DATE, "", DateBytes(0, 13, 255), "00.13.2155"},
      {&kPointComma, TYPE_DD_DATE, "", DateBytes(29, 2, 100), "02/29/2000"},
      // floats with the user's separator
      {&kCommaPoint, TYPE_DD_DOUBLE, ".2f", Variant(3.14159), "3,14"},
      {&kPointComma, TYPE_DD_DOUBLE, ".2f", Variant(3.14159), "3.14"},
      {&kPointComma, TYPE_DD_DOUBLE, "f", Variant(1e20), "1.000000E+20"},
      {&kPointComma, TYPE_DD_DOUBLE, ".1f", Variant(1e20), "100000000000000000000.0"},
      {&kCommaPoint, TYPE_DD_FLOAT, "", Variant(2.5f), "2,5"},
      {&kPointComma, TYPE_DD_INT16_FP, ".3f", Variant(int32_t{2}), "2.000"},
      // integers
      {&kPointComma, TYPE_DD_UINT16, "04X", Variant(int32_t{255}), "0x00FF"},
      {&kPointComma, TYPE_DD_UINT16, "x", Variant(int32_t{255}), "0xff"},
      {&kPointComma, TYPE_DD_UINT16, "d", Variant(int32_t{255}), "255"},
      {&kPointComma, TYPE_DD_UINT16, "", Variant(int32_t{255}), "255"},
      {&kPointComma, TYPE_DD_UINT32, "u", Variant(int32_t{-1}), "4294967295"},
      {&kCommaPoint, TYPE_DD_INT16, ".3f", Variant(int32_t{-7}), "-7,000"},
      {&kPointComma, TYPE_DD_INT16, "G ", Variant(int32_t{12}), "12 "},
      // hostile formats give the plain text
      {&kPointComma, TYPE_DD_INT32, "n", Variant(int32_t{42}), "42"},
      {&kPointComma, TYPE_DD_INT32, "s%s%s", Variant(int32_t{42}), "42"},
      {&kPointComma, TYPE_DD_INT32, "99999999d", Variant(int32_t{42}), "42"},
      {&kPointComma, TYPE_DD_UINT8, "*X", Variant(int32_t{42}), "42"},
      {&kPointComma, TYPE_DD_DOUBLE, "s", Variant(1.5), "1.5"},
      {&kPointComma, TYPE_DD_DOUBLE, ".5000000f", Variant(1.5), "1.5"},
      // not a number, infinities
      {&kPointComma, TYPE_DD_FLOAT, ".2f", Variant(nan), "IEEE: NOT A NUMBER"},
      {&kPointComma, TYPE_DD_DOUBLE, "", Variant(inf), "IEEE: +INFINITE"},
      {&kPointComma, TYPE_DD_DOUBLE, ".1f", Variant(-inf), "IEEE: -INFINITE"},
      {&kPointComma, TYPE_DD_FLOAT, "", Variant(static_cast<float>(nan)), "IEEE: NOT A NUMBER"},
      // texts, passwords, others
      {&kPointComma, TYPE_DD_PASSWORD, "", Variant("secret7"), "*******"},
      {&kPointComma, TYPE_DD_PASSWORD, "", Variant("grüß"), "****"},
      {&kPointComma, TYPE_DD_VISIBLE_STR, "", Variant("Tag 1  \t"), "Tag 1"},
      {&kPointComma, TYPE_DD_ENUM8, "", Variant(int32_t{3}), "3"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, as the rows share one check.
    SCOPED_TRACE(std::string(c.format) + " -> " + c.text);
    // Created inside the loop, so the settings are put back after each row and no row depends on
    // the one before.
    WithLocale locale(*c.locale);
    EXPECT_EQ(Format(c.type, c.format, c.value), c.text);
  }
}

TEST(ValueFormat, ConditionalFormatKeepsLongFixedTexts) {
  WithLocale locale(kPointComma);
  // The same value and format give 1.000000E+20 when the last argument is 0, so the conditional
  // flag alone switches the exponent form off.
  EXPECT_EQ(Format(TYPE_DD_DOUBLE, "f", Variant(1e20), 1), "100000000000000000000.000000");
}

TEST(ValueFormat, AFailedIntegerConversionKeepsThePlainTextAndReportsIt) {
  WithLocale locale(kPointComma);
  std::string text;
  // The error code and the text are independent: the caller gets the failure and still has
  // something to show.
  EXPECT_EQ(kv::dtm::FormatValue(ValueFormat{TYPE_DD_INT8, "d", 0}, Variant("abc"), &text), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(text, "abc");
  // 1e12 is a valid number but lies beyond the largest 32-bit integer, 2147483647, so it gives the
  // overflow code and not the type mismatch.
  EXPECT_EQ(kv::dtm::FormatValue(ValueFormat{TYPE_DD_INT32, "d", 0}, Variant(1e12), &text), DISP_E_OVERFLOW);
}

TEST(ValueFormat, ValueStates) {
  struct StateCase {
    int32_t type;
    Variant value;
    int32_t state;
    HRESULT hr;
  };
  // A zero gives 12 for the integer and index types but 13 for the float and the FP type, and the
  // other readable values here give 14. A text that cannot be converted still gets state 13 for
  // the enumeration, while the INT8 row leaves the state alone.
  const StateCase cases[] = {
      {TYPE_DD_UINT8, Variant(int32_t{0}), 12, S_OK},
      {TYPE_DD_UINT8, Variant(int32_t{5}), 14, S_OK},
      {TYPE_DD_FLOAT, Variant(0.0), 13, S_OK},
      {TYPE_DD_VISIBLE_STR, Variant("x"), 14, S_OK},
      {TYPE_DD_ENUM8, Variant("x"), 13, DISP_E_TYPEMISMATCH},
      {TYPE_DD_INT8, Variant("x"), -1, DISP_E_TYPEMISMATCH},
      {TYPE_DD_INDEX, Variant(int32_t{0}), 12, S_OK},
      {TYPE_DD_UINT8_FP, Variant(int32_t{0}), 13, S_OK},
  };
  for (const StateCase& c : cases) {
    // Set to -1 for each row, so the INT8 row can prove that a failed call wrote nothing.
    int32_t state = -1;
    EXPECT_EQ(kv::dtm::GetValueState(c.type, c.value, &state), c.hr);
    EXPECT_EQ(state, c.state);
  }
}

TEST(ValueFormat, GroupingIsStrippedBetweenGroupsOfThree) {
  struct GroupCase {
    const LocaleSettings* locale;
    const char* in;
    const char* out;
  };
  // A separator goes only if a group of three digits follows it: "12,34" stays as typed, while
  // "1,234e5" loses its comma because the exponent ends the group. Outer blanks go too, and the
  // decimal separator is kept as it is.
  const GroupCase cases[] = {
      {&kPointComma, "1,234,567.5", "1234567.5"},
      {&kPointComma, " 12,345 ", "12345"},
      {&kPointComma, "12,34", "12,34"},
      {&kPointComma, "1,234e5", "1234e5"},
      {&kCommaPoint, "1.234,5", "1234,5"},
      {&kPointComma, "", ""},
      {&kPointComma, ",", ","},
      {&kPointComma, "1,234,567E3", "1234567E3"},
  };
  for (const GroupCase& c : cases) {
    WithLocale locale(*c.locale);
    std::string text = c.in;
    kv::dtm::StripNumberGrouping(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(ValueFormat, NumberTexts) {
  struct NumberCase {
    const LocaleSettings* locale;
    const char* text;
    bool ok;
    double number;
  };
  // The refused rows cover empty and blank texts, trailing letters, a double sign, "nan", and
  // 1e999, which is too large for a double.
  const NumberCase cases[] = {
      {&kCommaPoint, "1.234,5", true, 1234.5}, {&kPointComma, "1,234.5", true, 1234.5},
      {&kPointComma, " -2.5e3 ", true, -2500}, {&kPointComma, "+7", true, 7},
      {&kCommaPoint, "3,25", true, 3.25},      {&kPointComma, "", false, 0},
      {&kPointComma, "   ", false, 0},         {&kPointComma, "abc", false, 0},
      {&kPointComma, "12abc", false, 0},       {&kPointComma, "1e999", false, 0},
      {&kPointComma, "nan", false, 0},         {&kPointComma, "+-1", false, 0},
      {&kCommaPoint, "1.5", true, 1.5},  // no group of three after the point: read as written
  };
  for (const NumberCase& c : cases) {
    WithLocale locale(*c.locale);
    // A refused text must leave the number alone, so it starts at -99, which none of the accepted
    // rows gives.
    double number = -99;
    EXPECT_EQ(kv::dtm::ParseNumberText(c.text, &number), c.ok) << c.text;
    EXPECT_EQ(number, c.ok ? c.number : -99) << c.text;
  }
}

TEST(ValueFormat, UnderscoreNumbers) {
  struct UnderscoreCase {
    const char* text;
    bool ok;
    int32_t number;
  };
  // The number must follow exactly two underscores, and letters after its digits are ignored.
  // 99999999999 is refused because it does not fit into 32 bits.
  const UnderscoreCase cases[] = {
      {"__12abc", true, 12}, {"__x1", false, 0},          {"_12", false, 0}, {"__7", true, 7},
      {"__", false, 0},      {"__99999999999", false, 0}, {"", false, 0},
  };
  for (const UnderscoreCase& c : cases) {
    int32_t number = 0;
    EXPECT_EQ(kv::dtm::ParseUnderscoreNumber(c.text, &number), c.ok) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
  }
}

}  // namespace
