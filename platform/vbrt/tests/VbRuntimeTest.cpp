/*
 * Table-driven tests that pin down what the Visual Basic style functions of kv::vbrt return for
 * matching, reading and formatting text. Most tests walk an array of cases in a loop and stream
 * the input into the check, so one failing row is named and the rows after it still run. No test
 * leaves state for another, so they can run in any order.
 */
#include "platform/vbrt/VbRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/variant/Variant.h"

namespace {

using kv::vbrt::HexStatus;
using kv::vbrt::NumberSymbols;

struct LikeCase {
  const char* text;
  const char* pattern;
  int expected;  // 1 match, 0 no match, -1 malformed pattern
};

// Matching is case-sensitive and counts code points, so the two UTF-8 bytes of "ä" satisfy one
// "?". In brackets, a "-" at either end is literal, "[]" matches nothing at all and "[!]" matches
// a "!". The row of repeated "*a" needs a matcher that can retry earlier stars.
TEST(VbLike, MatchesPatternsByCodePoint) {
  const LikeCase cases[] = {
      {"abc", "abc", 1},
      {"abc", "ABC", 0},
      {"abc", "a?c", 1},
      {"ac", "a?c", 0},
      {"", "*", 1},
      {"", "", 1},
      {"x", "", 0},
      {"abc", "a*", 1},
      {"abc", "*c", 1},
      {"abc", "*b*", 1},
      {"abc", "*d*", 0},
      {"aXbXc", "a*b*c", 1},
      {"12-34", "##-##", 1},
      {"12-3", "##-##", 0},
      {"1a", "##", 0},
      {"F", "[0-9A-F]", 1},
      {"f", "[0-9A-F]", 0},
      {"f", "[!0-9A-F]", 1},
      {"-", "[a-]", 1},
      {"-", "[-a]", 1},
      {"b", "[a-c]", 1},
      {"*", "[*]", 1},
      {"?", "[?]", 1},
      {"a", "a[]", 1},
      {"ab", "[!]b", 1},
      {"]", "]", 1},
      {"ä", "?", 1},
      {"äö", "ä[ö]", 1},
      {"abc", "[a-", -1},
      {"abc", "[z-a]", -1},
      {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*b", 1},
      {"mississippi", "m*iss*ppi", 1},
      {"mississippi", "m*iss*x", 0},
  };
  for (const LikeCase& c : cases) {
    const auto r = kv::vbrt::Like(c.text, c.pattern);
    // An empty result means a malformed pattern; mapping it to -1 keeps it apart from 0, a valid
    // pattern that does not match.
    const int got = r ? int(*r) : -1;
    EXPECT_EQ(got, c.expected) << '"' << c.text << "\" Like \"" << c.pattern << '"';
  }
}

struct ValCase {
  const char* text;
  double expected;
};

// Reading stops at the first character that cannot continue the number, and an unfinished exponent
// is dropped, so "3e+" gives 3. Hex and octal values that fit 16 bits are taken as signed: &H8000
// is 32768 - 65536 = -32768, while &H10000 stays 65536.
TEST(VbVal, ReadsTheLeadingNumber) {
  const ValCase cases[] = {
      {"", 0},
      {"abc", 0},
      {"  12", 12},
      {"\t-3.5x", -3.5},
      {"1.5.5", 1.5},
      {"+7", 7},
      {".5", 0.5},
      {"-.25", -0.25},
      {"2e3", 2000},
      {"2E-1", 0.2},
      {"2d2", 200},
      {"3e", 3},
      {"3e+", 3},
      {"12 34", 12},
      {"1,5", 1},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&O17", 15},
      {"&O177777", -1},
      {"&H", 0},
      {"&X1", 0},
      {"1e-400", 0},
      {"-", 0},
  };
  for (const ValCase& c : cases) {
    const auto r = kv::vbrt::Val(c.text);
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(r.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*r, c.expected) << c.text;
  }
  // Too large a number gives no value, unlike unreadable text, which gives 0.
  EXPECT_FALSE(kv::vbrt::Val("1e400").has_value());
  EXPECT_FALSE(kv::vbrt::Val("&H123456789").has_value());
}

struct HexCase {
  const char* text;
  int32_t value;
  HexStatus status;
};

// Both failures return -1, so only the status tells them apart. The length limit counts leading
// zeros, hence "000000001" overflows, and a bad digit outranks overflow, as the last row shows.
TEST(VbHex, ReadsOneToEightDigitsOfEitherCase) {
  const HexCase cases[] = {
      {"", 0, HexStatus::Empty},
      {"0", 0, HexStatus::Ok},
      {"1F", 31, HexStatus::Ok},
      {"1f", 31, HexStatus::Ok},
      {"ff", 255, HexStatus::Ok},
      {"7FFFFFFF", 2147483647, HexStatus::Ok},
      {"80000000", -1, HexStatus::Overflow},
      {"FFFFFFFF", -1, HexStatus::Overflow},
      {"000000001", -1, HexStatus::Overflow},
      {"1G", -1, HexStatus::BadDigit},
      {" 1", -1, HexStatus::BadDigit},
      {"1 ", -1, HexStatus::BadDigit},
      {"-1", -1, HexStatus::BadDigit},
      {"0x10", -1, HexStatus::BadDigit},
      {"FFFFFFFFFFFFFFFFFFFFG", -1, HexStatus::BadDigit},
  };
  for (const HexCase& c : cases) {
    const auto r = kv::vbrt::ReadHex(c.text);
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(kv::vbrt::HexToLong(c.text), c.value) << c.text;
  }
}

// Unlike Val, the whole text must be a number, apart from surrounding blanks.
TEST(VbNumbers, ParseInTheUsersForm) {
  const NumberSymbols german{",", "."};
  EXPECT_EQ(kv::vbrt::ParseNumber(" 2.5 "), 2.5);
  EXPECT_EQ(kv::vbrt::ParseNumber("-1e3"), -1000);
  EXPECT_EQ(kv::vbrt::ParseNumber("2,5", german), 2.5);
  EXPECT_FALSE(kv::vbrt::ParseNumber("2,5").has_value());
  EXPECT_FALSE(kv::vbrt::ParseNumber("2.5", german).has_value());
  for (const char* bad : {"", "abc", "inf", "nan", "12abc", "--1"}) {
    // Starts as true, so the check below proves that the call clears the flag for text that is
    // merely no number.
    bool overflow = true;
    EXPECT_FALSE(kv::vbrt::ParseNumber(bad, {}, &overflow).has_value()) << bad;
    EXPECT_FALSE(overflow) << bad;
  }
  bool overflow = false;
  EXPECT_FALSE(kv::vbrt::ParseNumber("1e999", {}, &overflow).has_value());
  EXPECT_TRUE(overflow);
}

TEST(VbNumbers, DefaultTextUsesTheLocaleDecimalSeparator) {
  const NumberSymbols german{",", "."};
  EXPECT_EQ(kv::vbrt::DefaultText(Variant(2.5)), "2.5");
  EXPECT_EQ(kv::vbrt::DefaultText(Variant(2.5), german), "2,5");
  EXPECT_EQ(kv::vbrt::DefaultText(Variant(int32_t(-12)), german), "-12");
  EXPECT_EQ(kv::vbrt::DefaultText(Variant(true)), "True");
  EXPECT_EQ(kv::vbrt::DefaultText(Variant(1e20)), "1E+20");
  // Only numbers get the locale's separator; a string keeps its dot.
  EXPECT_EQ(kv::vbrt::DefaultText(Variant("a.b"), german), "a.b");
  EXPECT_FALSE(kv::vbrt::DefaultText(Variant::Null()).has_value());
}

struct FormatCase {
  Variant value;
  const char* format;
  const char* expected;
};

// Halves round away from zero, and a result that rounds to zero loses its minus sign. Rounding can
// carry into the exponent: 99999 is 9.9999E+4, which at one decimal becomes 1.0E+5. Semicolons
// separate the positive, negative and zero sections.
TEST(VbFormat, FormatsNumbersWithTheSubset) {
  const FormatCase cases[] = {
      {Variant(2.5), "0.00", "2.50"},
      {Variant(2.5), "0", "3"},
      {Variant(-2.5), "0", "-3"},
      {Variant(0.125), "0.00", "0.13"},
      {Variant(1234567.891), "#,##0.00", "1,234,567.89"},
      {Variant(5.0), "#.##", "5."},
      {Variant(0.5), "#.00", ".50"},
      {Variant(0.0), "#.##", "."},
      {Variant(7.0), "000", "007"},
      {Variant(12345.0), "00", "12345"},
      {Variant(0.256), "0.0%", "25.6%"},
      {Variant(12345.0), "0.00E+00", "1.23E+04"},
      {Variant(0.00012), "0.0E-00", "1.2E-04"},
      {Variant(12345.0), "0.0e-0", "1.2e4"},
      {Variant(-5.0), "0;(0)", "(5)"},
      {Variant(0.0), "0;(0);\"zero\"", "zero"},
      {Variant(-0.001), "0.00", "0.00"},
      {Variant(42.0), "\"T=\"0\\C", "T=42C"},
      {Variant(5551234.0), "###-####", "555-1234"},
      {Variant(3.14159), "Fixed", "3.14"},
      {Variant(1234.5), "Standard", "1,234.50"},
      {Variant(0.5), "Percent", "50.00%"},
      {Variant(true), "0", "-1"},
      {Variant("12.5"), "0.0", "12.5"},
      {Variant("abc"), "0.0", "abc"},
      {Variant(2.5), "", "2.5"},
      {Variant(int32_t(255)), "General Number", "255"},
      {Variant::Null(), "0", ""},
      {Variant(9.999), "0.00", "10.00"},
      {Variant(99999.0), "0.0E+0", "1.0E+5"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(kv::vbrt::Format(c.value, c.format), c.expected) << c.format;
}

// The format string keeps "." and "," in their fixed roles; the symbols change only the output and
// how a string value is read.
TEST(VbFormat, UsesTheLocaleSymbols) {
  const NumberSymbols german{",", "."};
  EXPECT_EQ(kv::vbrt::Format(Variant(1234.5), "#,##0.00", german), "1.234,50");
  EXPECT_EQ(kv::vbrt::Format(Variant("2,5"), "0.00", german), "2,50");
}

// "mm" means minutes after an hour and months elsewhere, so the same letters give 08 in one row
// and 03 in another.
TEST(VbFormat, FormatsDates) {
  DATE d = 0;
  // The parts all differ, so a mixed-up field shows in the output.
  ASSERT_TRUE(kv::DateFromParts({2024, 3, 5, 7, 8, 9}, d));
  const FormatCase cases[] = {
      {Variant::FromDate(d), "dd.mm.yyyy", "05.03.2024"},
      {Variant::FromDate(d), "d/m/yy", "5/3/24"},
      {Variant::FromDate(d), "hh:mm:ss", "07:08:09"},
      {Variant::FromDate(d), "h:n:s", "7:8:9"},
      {Variant::FromDate(d), "yyyy-mm-dd hh:nn", "2024-03-05 07:08"},
      {Variant(36526.0), "DD.MM.YYYY", "01.01.2000"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(kv::vbrt::Format(c.value, c.format), c.expected) << c.format;
}

TEST(VbFormat, NeverFailsOnOddValuesOrFormats) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(kv::vbrt::Format(Variant(inf), "0.00"), "Infinity");
  // Too large for a date, so the number's default text comes back.
  EXPECT_EQ(kv::vbrt::Format(Variant(1e300), "dd.mm.yyyy"), "1E+300");
  // The results are discarded: these formats only have to return without throwing.
  for (const char* f : {"\"", "\\", ";;;", "E+", "%%%", "0.0.0", ",,,", "[", "0E+", "yyyyyyyy"})
    (void)kv::vbrt::Format(Variant(1234.5), f);
  // The digits after the first are zeros, not the exact binary expansion of the double nearest to
  // 1e300.
  EXPECT_EQ(kv::vbrt::Format(Variant(1e300), "0"), std::string("1") + std::string(300, '0'));
}

}  // namespace
