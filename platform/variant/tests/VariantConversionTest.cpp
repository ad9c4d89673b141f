/*
 * Table-driven checks of VariantChangeType and Variant::ChangeType. The rows of each table feed
 * one parameterized test, which converts the source into a separate target and, for rows that
 * should succeed, converts a copy in place as well. Rows that should fail check the error code and
 * that the target kept its former value. A separate test writes values as text and reads them back
 * into their own tags.
 */
#include "platform/variant/Variant.h"
#include "platform/variant/tests/VariantPrinting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// One row: converting src to tag vt must return hr and, on success, give expected. The name is
// used only for printing, so it may hold characters such as "." that gtest does not allow in a
// test name.
struct ConversionCase {
  const char* name;
  Variant src;
  VARTYPE vt;
  HRESULT hr;
  Variant expected;  // ignored on failure
};

// gtest finds this overload by argument-dependent lookup and shows the row's name; without it the
// parameter would be printed as raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.name; }

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, ConvertsOrFailsLeavingTheTargetUnchanged) {
  const ConversionCase& c = GetParam();
  // The target starts as a text that no row expects, so a failed conversion that touched its tag
  // or its value is noticed.
  Variant dest("untouched");
  const HRESULT hr = VariantChangeType(dest, c.src, c.vt);
  EXPECT_EQ(hr, c.hr);
  if (SUCCEEDED(c.hr)) {
    EXPECT_EQ(dest, c.expected);
    // Source and target are one object here, so a conversion that overwrote the target before it
    // had finished reading the source would give a wrong result.
    Variant inPlace = c.src;  // converting a value into itself
    EXPECT_EQ(inPlace.ChangeType(c.vt), c.hr);
    EXPECT_EQ(inPlace, c.expected);
  } else {
    EXPECT_EQ(dest, Variant("untouched"));
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const Variant kNone;  // expected value of failing cases

// The range check applies to the rounded value. 2147483647.4 rounds to 2147483647 and fits VT_I4,
// 2147483647.5 rounds to the even 2147483648 and overflows, and -2147483648.5 rounds to the even
// -2147483648 and fits. For VT_UI1, -0.25 becomes 0 but -0.75 becomes -1 and is refused. 1e19 lies
// between the VT_I8 maximum (about 9.2e18) and the VT_UI8 maximum (about 1.8e19). Infinity passes
// into VT_R4 as infinity, while the finite 1e300 must not turn into it and overflows.
const ConversionCase kOverflow[] = {
    {"I4_255_to_UI1", Variant(int32_t{255}), VT_UI1, S_OK, Variant(uint8_t{255})},
    {"I4_256_to_UI1", Variant(int32_t{256}), VT_UI1, DISP_E_OVERFLOW, kNone},
    {"I4_minus1_to_UI1", Variant(int32_t{-1}), VT_UI1, DISP_E_OVERFLOW, kNone},
    {"I4_minus128_to_I1", Variant(int32_t{-128}), VT_I1, S_OK, Variant(int8_t{-128})},
    {"I4_minus129_to_I1", Variant(int32_t{-129}), VT_I1, DISP_E_OVERFLOW, kNone},
    {"I4_40000_to_I2", Variant(int32_t{40000}), VT_I2, DISP_E_OVERFLOW, kNone},
    {"I4_to_INT", Variant(int32_t{-7}), VT_INT, S_OK, Variant::FromInt(-7)},
    {"UI4_max_to_UINT", Variant(uint32_t{0xFFFFFFFF}), VT_UINT, S_OK, Variant::FromUInt(0xFFFFFFFF)},
    {"UI4_max_to_I4", Variant(uint32_t{0xFFFFFFFF}), VT_I4, DISP_E_OVERFLOW, kNone},
    {"I8_min_to_I4", Variant(std::numeric_limits<int64_t>::min()), VT_I4, DISP_E_OVERFLOW, kNone},
    {"I8_min_to_I8", Variant(std::numeric_limits<int64_t>::min()), VT_I8, S_OK,
     Variant(std::numeric_limits<int64_t>::min())},
    {"UI8_max_to_I8", Variant(std::numeric_limits<uint64_t>::max()), VT_I8, DISP_E_OVERFLOW, kNone},
    {"I8_minus1_to_UI8", Variant(int64_t{-1}), VT_UI8, DISP_E_OVERFLOW, kNone},
    {"I8_max_to_UI8", Variant(std::numeric_limits<int64_t>::max()), VT_UI8, S_OK,
     Variant(uint64_t{9223372036854775807u})},
    {"R8_2147483647.4_to_I4", Variant(2147483647.4), VT_I4, S_OK, Variant(int32_t{2147483647})},
    {"R8_2147483647.5_to_I4", Variant(2147483647.5), VT_I4, DISP_E_OVERFLOW, kNone},
    {"R8_minus2147483648.5_to_I4", Variant(-2147483648.5), VT_I4, S_OK,
     Variant(int32_t{std::numeric_limits<int32_t>::min()})},
    {"R8_1e19_to_I8", Variant(1e19), VT_I8, DISP_E_OVERFLOW, kNone},
    {"R8_1e19_to_UI8", Variant(1e19), VT_UI8, S_OK, Variant(uint64_t{10000000000000000000u})},
    {"R8_NaN_to_I4", Variant(kNaN), VT_I4, DISP_E_OVERFLOW, kNone},
    {"R8_1e300_to_R4", Variant(1e300), VT_R4, DISP_E_OVERFLOW, kNone},
    {"R8_inf_to_R4", Variant(kInf), VT_R4, S_OK, Variant(std::numeric_limits<float>::infinity())},
    {"R8_minus0.75_to_UI1", Variant(-0.75), VT_UI1, DISP_E_OVERFLOW, kNone},
    {"R8_minus0.25_to_UI1", Variant(-0.25), VT_UI1, S_OK, Variant(uint8_t{0})},
};
// No name generator is given, so gtest numbers the tests by row from 0, and a row inserted in the
// middle renumbers the ones after it. The first argument must differ for each table, since all of
// them instantiate the same suite.
INSTANTIATE_TEST_SUITE_P(Overflow, ConversionTest, ::testing::ValuesIn(kOverflow));

// Reals round half to even into integers.
const ConversionCase kRounding[] = {
    {"0.5", Variant(0.5), VT_I4, S_OK, Variant(int32_t{0})},
    {"1.5", Variant(1.5), VT_I4, S_OK, Variant(int32_t{2})},
    {"2.5", Variant(2.5), VT_I4, S_OK, Variant(int32_t{2})},
    {"2.5000001", Variant(2.5000001), VT_I4, S_OK, Variant(int32_t{3})},
    {"minus0.5", Variant(-0.5), VT_I4, S_OK, Variant(int32_t{0})},
    {"minus1.5", Variant(-1.5), VT_I4, S_OK, Variant(int32_t{-2})},
    {"minus2.5", Variant(-2.5), VT_I2, S_OK, Variant(int16_t{-2})},
    {"R4_3.5", Variant(3.5f), VT_UI2, S_OK, Variant(uint16_t{4})},
    {"text_2.5", Variant("2.5"), VT_I4, S_OK, Variant(int32_t{2})},
};
// Ties go to the even neighbour on both sides of zero: 1.5 and 2.5 both give 2, -1.5 and -2.5 both
// give -2. 2.5000001 is past the tie and gives 3. The text row follows the same rule, so "2.5" is
// not refused for having a fraction.
INSTANTIATE_TEST_SUITE_P(Rounding, ConversionTest, ::testing::ValuesIn(kRounding));

// Empty and an empty text are different sources: Empty converts to 0, while "" holds no number and
// is a mismatch for VT_I4. VT_EMPTY accepts the 5 and drops it, but VT_NULL refuses it, since a
// value does not silently become Null. Empty has a default for numbers, text and Boolean, but none
// for VT_ERROR.
const ConversionCase kNullAndEmpty[] = {
    {"Empty_to_I4", Variant(), VT_I4, S_OK, Variant(int32_t{0})},
    {"Empty_to_R8", Variant(), VT_R8, S_OK, Variant(0.0)},
    {"Empty_to_BSTR", Variant(), VT_BSTR, S_OK, Variant("")},
    {"Empty_to_BOOL", Variant(), VT_BOOL, S_OK, Variant(false)},
    {"Empty_to_CY", Variant(), VT_CY, S_OK, Variant::FromCurrency(0)},
    {"Empty_to_DATE", Variant(), VT_DATE, S_OK, Variant::FromDate(0)},
    {"Empty_to_NULL", Variant(), VT_NULL, S_OK, Variant::Null()},
    {"Empty_to_ERROR", Variant(), VT_ERROR, DISP_E_TYPEMISMATCH, kNone},
    {"Null_to_I4", Variant::Null(), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"Null_to_BSTR", Variant::Null(), VT_BSTR, DISP_E_TYPEMISMATCH, kNone},
    {"Null_to_BOOL", Variant::Null(), VT_BOOL, DISP_E_TYPEMISMATCH, kNone},
    {"Null_to_NULL", Variant::Null(), VT_NULL, S_OK, Variant::Null()},
    {"Null_to_EMPTY", Variant::Null(), VT_EMPTY, S_OK, Variant()},
    {"I4_to_EMPTY", Variant(int32_t{5}), VT_EMPTY, S_OK, Variant()},
    {"I4_to_NULL", Variant(int32_t{5}), VT_NULL, DISP_E_TYPEMISMATCH, kNone},
    {"empty_text_to_I4", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, kNone},
};
INSTANTIATE_TEST_SUITE_P(NullAndEmpty, ConversionTest, ::testing::ValuesIn(kNullAndEmpty));

// The digit limits hide binary noise: 0.1f written with 15 digits would be 0.100000001490116, with
// 7 it is "0.1". When reading, a well-formed number that is too large is an overflow (1e400, or
// 300 for VT_UI1), and text that is not wholly a number is a mismatch. A number too small for a
// double is no error: 1e-400 gives 0. 18446744073709551615 must be read as an integer, because as
// a double it would become 2^64, one past the VT_UI8 range.
const ConversionCase kText[] = {
    {"R8_1.5", Variant(1.5), VT_BSTR, S_OK, Variant("1.5")},
    {"R8_minus0.25", Variant(-0.25), VT_BSTR, S_OK, Variant("-0.25")},
    {"R8_0.1", Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
    {"R8_third", Variant(1.0 / 3), VT_BSTR, S_OK, Variant("0.333333333333333")},
    {"R8_1e20", Variant(1e20), VT_BSTR, S_OK, Variant("1E+20")},
    {"R8_123456789012", Variant(123456789012.0), VT_BSTR, S_OK, Variant("123456789012")},
    {"R4_0.1", Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
    {"I4_minus42", Variant(int32_t{-42}), VT_BSTR, S_OK, Variant("-42")},
    {"I1_minus5", Variant(int8_t{-5}), VT_BSTR, S_OK, Variant("-5")},
    {"UI8_max", Variant(std::numeric_limits<uint64_t>::max()), VT_BSTR, S_OK, Variant("18446744073709551615")},
    {"text_1.5_blanks", Variant(" 1.5 "), VT_R8, S_OK, Variant(1.5)},
    {"text_plus7", Variant("+7"), VT_I4, S_OK, Variant(int32_t{7})},
    {"text_exponent", Variant("-2.5E3"), VT_I4, S_OK, Variant(int32_t{-2500})},
    {"text_tiny", Variant("1e-400"), VT_R8, S_OK, Variant(0.0)},
    {"text_UI8_max", Variant("18446744073709551615"), VT_UI8, S_OK, Variant(std::numeric_limits<uint64_t>::max())},
    {"text_I8_min", Variant("-9223372036854775808"), VT_I8, S_OK, Variant(std::numeric_limits<int64_t>::min())},
    {"text_decimal_comma", Variant("1,5"), VT_R8, DISP_E_TYPEMISMATCH, kNone},
    {"text_word", Variant("abc"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"text_trailing", Variant("12abc"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"text_hex", Variant("0x10"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"text_two_signs", Variant("+-1"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"text_1e400", Variant("1e400"), VT_R8, DISP_E_OVERFLOW, kNone},
    {"text_300_to_UI1", Variant("300"), VT_UI1, DISP_E_OVERFLOW, kNone},
};
INSTANTIATE_TEST_SUITE_P(InvariantText, ConversionTest, ::testing::ValuesIn(kText));

// True gives 255 in VT_UI1, although the number -1 overflows there, so a Boolean source needs its
// own path into unsigned targets. FromCurrency(1) is 0.0001 and still True: the test is for
// nonzero, with no rounding to an integer first. The words count only for a VT_BOOL target, so
// "True" to VT_I4 is a mismatch even though a Boolean True converts to -1.
const ConversionCase kBoolean[] = {
    {"true_to_I4", Variant(true), VT_I4, S_OK, Variant(int32_t{-1})},
    {"false_to_I4", Variant(false), VT_I4, S_OK, Variant(int32_t{0})},
    {"true_to_UI1", Variant(true), VT_UI1, S_OK, Variant(uint8_t{255})},
    {"true_to_R8", Variant(true), VT_R8, S_OK, Variant(-1.0)},
    {"true_to_BSTR", Variant(true), VT_BSTR, S_OK, Variant("True")},
    {"false_to_BSTR", Variant(false), VT_BSTR, S_OK, Variant("False")},
    {"I4_2_to_BOOL", Variant(int32_t{2}), VT_BOOL, S_OK, Variant(true)},
    {"R8_0_to_BOOL", Variant(0.0), VT_BOOL, S_OK, Variant(false)},
    {"CY_to_BOOL", Variant::FromCurrency(1), VT_BOOL, S_OK, Variant(true)},
    {"text_TRUE", Variant("TRUE"), VT_BOOL, S_OK, Variant(true)},
    {"text_false", Variant(" false "), VT_BOOL, S_OK, Variant(false)},
    {"text_minus1", Variant("-1"), VT_BOOL, S_OK, Variant(true)},
    {"text_0", Variant("0"), VT_BOOL, S_OK, Variant(false)},
    {"text_yes", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, kNone},
    {"text_True_to_I4", Variant("True"), VT_I4, DISP_E_TYPEMISMATCH, kNone},
};
INSTANTIATE_TEST_SUITE_P(Boolean, ConversionTest, ::testing::ValuesIn(kBoolean));

const ConversionCase kDates[] = {
    {"epoch", Variant::FromDate(0), VT_BSTR, S_OK, Variant("1899-12-30 00:00:00")},
    {"after_epoch", Variant::FromDate(2.25), VT_BSTR, S_OK, Variant("1900-01-01 06:00:00")},
    {"before_epoch", Variant::FromDate(-1.25), VT_BSTR, S_OK, Variant("1899-12-29 06:00:00")},
    {"y2k", Variant::FromDate(36526.5), VT_BSTR, S_OK, Variant("2000-01-01 12:00:00")},
    {"text_leap_day", Variant("2024-02-29 00:00:00"), VT_DATE, S_OK, Variant::FromDate(45351)},
    {"text_date_only", Variant(" 2000-01-01 "), VT_DATE, S_OK, Variant::FromDate(36526)},
    {"text_no_leap_day", Variant("2023-02-29"), VT_DATE, DISP_E_TYPEMISMATCH, kNone},
    {"text_month_13", Variant("2024-13-01 00:00:00"), VT_DATE, DISP_E_TYPEMISMATCH, kNone},
    {"text_hour_24", Variant("2024-01-01 24:00:00"), VT_DATE, DISP_E_TYPEMISMATCH, kNone},
    {"text_other_form", Variant("01/02/2024"), VT_DATE, DISP_E_TYPEMISMATCH, kNone},
    {"text_number", Variant("45000"), VT_DATE, DISP_E_TYPEMISMATCH, kNone},
    {"date_to_R8", Variant::FromDate(45000.5), VT_R8, S_OK, Variant(45000.5)},
    {"R8_to_date", Variant(45000.5), VT_DATE, S_OK, Variant::FromDate(45000.5)},
    {"R8_beyond_9999_to_date", Variant(3e6), VT_DATE, DISP_E_OVERFLOW, kNone},
    {"date_beyond_9999_to_BSTR", Variant::FromDate(3e6), VT_BSTR, DISP_E_OVERFLOW, kNone},
    {"date_to_I4", Variant::FromDate(2.5), VT_I4, S_OK, Variant(int32_t{2})},
};
INSTANTIATE_TEST_SUITE_P(Dates, ConversionTest, ::testing::ValuesIn(kDates));

const ConversionCase kCurrency[] = {
    {"CY_to_BSTR", Variant::FromCurrency(15000), VT_BSTR, S_OK, Variant("1.5")},
    {"CY_small_negative_to_BSTR", Variant::FromCurrency(-1), VT_BSTR, S_OK, Variant("-0.0001")},
    {"CY_whole_to_BSTR", Variant::FromCurrency(70000), VT_BSTR, S_OK, Variant("7")},
    {"CY_2.5_to_I4", Variant::FromCurrency(25000), VT_I4, S_OK, Variant(int32_t{2})},
    {"CY_3.5_to_I4", Variant::FromCurrency(35000), VT_I4, S_OK, Variant(int32_t{4})},
    {"CY_minus2.5_to_I4", Variant::FromCurrency(-25000), VT_I4, S_OK, Variant(int32_t{-2})},
    {"CY_minus2.5001_to_I4", Variant::FromCurrency(-25001), VT_I4, S_OK, Variant(int32_t{-3})},
    {"CY_to_R8", Variant::FromCurrency(15000), VT_R8, S_OK, Variant(1.5)},
    {"R8_to_CY_rounds_4_decimals", Variant(1.23456), VT_CY, S_OK, Variant::FromCurrency(12346)},
    {"R8_quarter_to_CY", Variant(0.25), VT_CY, S_OK, Variant::FromCurrency(2500)},
    {"I4_to_CY", Variant(int32_t{-2}), VT_CY, S_OK, Variant::FromCurrency(-20000)},
    {"text_to_CY", Variant("1.5"), VT_CY, S_OK, Variant::FromCurrency(15000)},
    {"R8_1e16_to_CY", Variant(1e16), VT_CY, DISP_E_OVERFLOW, kNone},
    {"I8_max_to_CY", Variant(std::numeric_limits<int64_t>::max()), VT_CY, DISP_E_OVERFLOW, kNone},
    {"CY_max_to_I8", Variant::FromCurrency(std::numeric_limits<int64_t>::max()), VT_I8, S_OK,
     Variant(int64_t{922337203685478})},
};
INSTANTIATE_TEST_SUITE_P(Currency, ConversionTest, ::testing::ValuesIn(kCurrency));

// Each call builds a new array of two zeros, so the rows that expect it back compare elements and
// not a shared object.
Variant ArrayOfTwo() {
  SafeArray a(VT_I4, 2);
  return Variant(std::move(a));
}

// Two errors are kept apart: a known tag that the source cannot reach is a mismatch, while a tag
// that no single value can have is E_INVALIDARG. VT_VARIANT falls in the second group because it
// only names an array's element type. An array does not convert element by element: VT_ARRAY |
// VT_I4 to VT_ARRAY | VT_R8 is refused although each element alone would convert.
const ConversionCase kMismatch[] = {
    {"ERROR_to_I4", Variant::FromError(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"ERROR_to_BSTR", Variant::FromError(E_FAIL), VT_BSTR, DISP_E_TYPEMISMATCH, kNone},
    {"ERROR_to_ERROR", Variant::FromError(E_FAIL), VT_ERROR, S_OK, Variant::FromError(E_FAIL)},
    {"I4_to_ERROR", Variant(int32_t{1}), VT_ERROR, DISP_E_TYPEMISMATCH, kNone},
    {"UNKNOWN_to_BSTR", Variant(static_cast<IUnknown*>(nullptr)), VT_BSTR, DISP_E_TYPEMISMATCH, kNone},
    {"I4_to_UNKNOWN", Variant(int32_t{1}), VT_UNKNOWN, DISP_E_TYPEMISMATCH, kNone},
    {"BSTR_to_UNKNOWN", Variant("x"), VT_UNKNOWN, DISP_E_TYPEMISMATCH, kNone},
    {"array_to_I4", ArrayOfTwo(), VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"array_to_same", ArrayOfTwo(), VT_ARRAY | VT_I4, S_OK, ArrayOfTwo()},
    {"array_to_other_array", ArrayOfTwo(), VT_ARRAY | VT_R8, DISP_E_TYPEMISMATCH, kNone},
    {"I4_to_array", Variant(int32_t{1}), VT_ARRAY | VT_I4, DISP_E_TYPEMISMATCH, kNone},
    {"unknown_tag_9", Variant(int32_t{1}), 9, E_INVALIDARG, kNone},
    {"unknown_tag_VARIANT", Variant(int32_t{1}), VT_VARIANT, E_INVALIDARG, kNone},
    {"unknown_tag_FFFF", Variant(int32_t{1}), 0xFFFF, E_INVALIDARG, kNone},
};
INSTANTIATE_TEST_SUITE_P(Mismatch, ConversionTest, ::testing::ValuesIn(kMismatch));

// Written text reads back as the same value.
TEST(ConversionRoundTrip, TextFormsReadBack) {
  // Values whose text form is exact enough to return to the same tag. The date must fall on a
  // whole second, because the text has no fractions of one: 45351.75 is 2024-02-29 18:00:00.
  const Variant values[] = {Variant(0.1),
                            Variant(-123.456e-7),
                            Variant(1.0 / 3),
                            Variant(1e20),
                            Variant(0.1f),
                            Variant::FromCurrency(-922337203685477),
                            Variant::FromDate(45351.75),
                            Variant(true),
                            Variant(std::numeric_limits<int64_t>::min())};
  for (const Variant& v : values) {
    Variant text, back;
    ASSERT_EQ(VariantChangeType(text, v, VT_BSTR), S_OK);
    ASSERT_EQ(VariantChangeType(back, text, v.Type()), S_OK) << text.Bstr();
    // 1/3 is written as 0.333333333333333 and comes back about 3.3e-16 lower, so exact equality
    // would fail. The tolerance is relative to the value because the list runs from about 1e-5 to
    // 1e20.
    if (v.Type() == VT_R8) {  // 15 digits: equal to 15 significant digits
      EXPECT_NEAR(back.R8(), v.R8(), std::fabs(v.R8()) * 1e-14) << text.Bstr();
    } else {
      EXPECT_EQ(back, v) << text.Bstr();
    }
  }
}

}  // namespace
