/*
 * Runs printf-style formats over tables of values and compares the text that comes back. A format
 * takes effect when it has one conversion and that conversion suits the value's family: integer,
 * floating point or text. A format that does not fit is set aside and the value appears in a plain
 * default form. The last test switches the process to a decimal-comma locale and back, so its
 * order of steps matters.
 */
#include "ddmodel/foundation/CheckedFormat.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct SignedCase {
  const char* format;
  int64_t value;
  const char* expected;
};

// With %hd the value is cut to 16 bits, so 70000 becomes 70000 - 65536 = 4464, while %d shows 1 <<
// 40 in full. A star or %n does not fit because it would need an argument beyond the one value.
const SignedCase kSignedCases[] = {
    {"%d", 42, "42"},
    {"%5d", 42, "   42"},
    {"%-5d|", 42, "42   |"},
    {"%05d", -42, "-0042"},
    {"%+d", 7, "+7"},
    {"%ld", INT32_MIN, "-2147483648"},
    {"%i", INT32_MAX, "2147483647"},
    {"%X", -1, "FFFFFFFF"},   // 32-bit int of the system
    {"%lx", -1, "ffffffff"},  // long is 32 bits too
    {"%llx", -1, "ffffffffffffffff"},
    {"%#o", 8, "010"},
    {"%hd", 70000, "4464"},
    {"%d", int64_t(1) << 40, "1099511627776"},  // wider than 32 bits: never cut
    {"%I64d", int64_t(1) << 40, "1099511627776"},
    {"%c", 65, "A"},
    {"Value: %d%% done", 7, "Value: 7% done"},
    {"%%%d%%", 7, "%7%"},
    // Formats that do not fit give the decimal text.
    {"%f", 3, "3"},
    {"%s", 3, "3"},
    {"%d %d", 3, "3"},
    {"%n", 3, "3"},
    {"%d%n", 3, "3"},
    {"%*d", 3, "3"},
    {"%.*d", 3, "3"},
    {"%1$d", 3, "3"},
    {"%99999d", 3, "3"},
    {"%1025d", 3, "3"},
    {"%.2000d", 3, "3"},
    {"plain text", 3, "3"},
    {"%", 3, "3"},
    {"100%", 3, "3"},
    {"%y", 3, "3"},
    {"%Ld", 3, "3"},
    {"%lc", 65, "65"},
    {"%p", 3, "3"},
    {nullptr, -12, "-12"},
};

TEST(CheckedFormatTest, SignedIntegers) {
  for (const auto& c : kSignedCases) {
    EXPECT_EQ(CheckedFormat(c.format, c.value), c.expected) << (c.format ? c.format : "(null)");
  }
}

struct UnsignedCase {
  const char* format;
  uint64_t value;
  const char* expected;
};

// As a 32-bit int, 4294967295 would print as -1 under %d. The 40-bit value keeps its ten hex
// digits, so %x does not cut it to 32 bits either.
const UnsignedCase kUnsignedCases[] = {
    {"%u", 4294967295u, "4294967295"},
    {"%d", 4294967295u, "4294967295"},  // an unsigned value is never shown negative
    {"%08X", 0xBEEFu, "0000BEEF"},
    {"%x", 0xFFFFFFFFFFull, "ffffffffff"},
    {"%llu", UINT64_MAX, "18446744073709551615"},
    {"%f", 7, "7"},
    {"%u%u", 7, "7"},
};

TEST(CheckedFormatTest, UnsignedIntegers) {
  for (const auto& c : kUnsignedCases) {
    EXPECT_EQ(CheckedFormatUnsigned(c.format, c.value), c.expected) << c.format;
  }
}

struct FloatCase {
  const char* format;
  double value;
  const char* expected;
};

// The precision of %g counts significant digits, so %0.4lg turns 1234.5678 into 1235. The fallback
// uses the default six, hence 1.23457e+06 for 1234567. An empty format falls back like a null one.
const FloatCase kFloatCases[] = {
    {"%0.4lg", 1234.5678, "1235"},
    {"%0.4lg", 1.5, "1.5"},
    {"%.2f", 3.14159, "3.14"},
    {"%4.1f", 3.14159, " 3.1"},
    {"%-8.3f|", 2.5, "2.500   |"},
    {"%lf", 0.25, "0.250000"},
    {"%Lf", 1.5, "1.500000"},
    {"%E", 1.5, "1.500000E+00"},
    {"%G", 0.0001, "0.0001"},
    {"%.1f %%", 99.94, "99.9 %"},
    // Formats that do not fit give "%g".
    {"%d", 2.5, "2.5"},
    {"%s", 2.5, "2.5"},
    {"%f %f", 2.5, "2.5"},
    {"%hf", 2.5, "2.5"},
    {"%n", 2.5, "2.5"},
    {"%*f", 2.5, "2.5"},
    {"", 1234567.0, "1.23457e+06"},
    {nullptr, 0.5, "0.5"},
};

TEST(CheckedFormatTest, FloatingPoint) {
  for (const auto& c : kFloatCases) {
    EXPECT_EQ(CheckedFormat(c.format, c.value), c.expected) << (c.format ? c.format : "(null)");
  }
}

TEST(CheckedFormatTest, LongOutputIsNeverCut) {
  // "%f" of a large number: more than 300 characters.
  const std::string big = CheckedFormat("%f", 1e300);
  // 1e300 has 301 digits before the point; the point and six decimals add 7.
  EXPECT_EQ(big.size(), 301u + 7u);
  EXPECT_EQ(big.substr(big.size() - 7), ".000000");
  // 1024 is the largest width accepted: %1025d in the signed table falls back to the bare number.
  EXPECT_EQ(CheckedFormat("%1024d", int64_t(5)).size(), 1024u);
  EXPECT_EQ(CheckedFormat("%.1024f", 1.0).size(), 1026u);
}

struct TextCase {
  const char* format;
  const char* text;
  const char* expected;
};

// Here the fallback is the whole text, and a null text gives an empty result. %ls does not fit
// because it would read the char text as wide characters.
const TextCase kTextCases[] = {
    {"%s", "abc", "abc"},
    {"[%5s]", "abc", "[  abc]"},
    {"[%-5s]", "abc", "[abc  ]"},
    {"%.2s", "abc", "ab"},
    {"%hs!", "abc", "abc!"},
    {"%s", "", ""},
    {"%s", nullptr, ""},
    {"%d", "abc", "abc"},
    {"%s%s", "abc", "abc"},
    {"%s%n", "abc", "abc"},
    {"%ls", "abc", "abc"},
    {"%*s", "abc", "abc"},
    {"no conversion", "abc", "abc"},
    {"%s", "100%", "100%"},  // the text itself is never a format
};

TEST(CheckedFormatTest, Texts) {
  for (const auto& c : kTextCases) {
    EXPECT_EQ(CheckedFormat(c.format, c.text), c.expected) << c.format;
  }
}

TEST(CheckedFormatTest, ChecksByFamily) {
  struct Case {
    const char* format;
    bool integer, floating, text;
  };
  // No format here fits more than one family. %% fits none because it prints a percent sign
  // without taking a value.
  const Case cases[] = {
      {"%d", true, false, false},    {"%lu", true, false, false},     {"%c", true, false, false},
      {"%.3lf", false, true, false}, {"%Le", false, true, false},     {"%s", false, false, true},
      {"%d%s", false, false, false}, {"%n", false, false, false},     {"%*d", false, false, false},
      {"%%", false, false, false},   {"%5000f", false, false, false}, {nullptr, false, false, false},
  };
  for (const auto& c : cases) {
    const char* name = c.format ? c.format : "(null)";
    EXPECT_EQ(FormatFitsInteger(c.format), c.integer) << name;
    EXPECT_EQ(FormatFitsFloat(c.format), c.floating) << name;
    EXPECT_EQ(FormatFitsText(c.format), c.text) << name;
  }
}

TEST(CheckedFormatTest, OverloadsPickTheValueFamily) {
  EXPECT_EQ(CheckedFormat("%x", 255), "ff");
  EXPECT_EQ(CheckedFormat("%d", 7u), "7");
  // The float stays a floating-point value, so %d does not fit and nothing is truncated to 1.
  EXPECT_EQ(CheckedFormat("%d", 1.5f), "1.5");
  // 1.25 is exact in binary and lies halfway between 1.2 and 1.3; the tie goes to the even digit.
  EXPECT_EQ(CheckedFormat("%.1f", 1.25L), "1.2");
  EXPECT_EQ(CheckedFormat("<%s>", std::string("x")), "<x>");
}

// Makes LC_NUMERIC a locale whose decimal point is a comma: an installed one, else one built with
// localedef (from Debian's locales package, which scripts/setup.sh installs) into a folder of its
// own. The name, or "" when neither works.
std::string UseCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    // Success leaves the locale set, so the caller has to put it back.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) return name;
  }
  char folder[] = "/tmp/kvlocale.XXXXXX";
  if (::mkdtemp(folder) == nullptr) return "";
  const std::string target = std::string(folder) + "/de_DE.UTF-8";
  char program[] = "localedef";
  char input[] = "-i";
  char inputName[] = "de_DE";
  char charmap[] = "-f";
  char charmapName[] = "UTF-8";
  char* argv[] = {program, input, inputName, charmap, charmapName, const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // Stays -1 when the spawn fails, so only a localedef that ran and returned 0 passes the test
  // below.
  int status = -1;
  // The wait lets localedef finish writing before setlocale looks for its files.
  if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0) ::waitpid(pid, &status, 0);
  std::string chosen;
  // LOCPATH has to be set before setlocale, which then searches that folder for the new locale.
  if (status == 0 && ::setenv("LOCPATH", folder, 1) == 0 && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
    chosen = "de_DE.UTF-8";
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);  // the loaded locale stays in use
  return chosen;
}

TEST(CheckedFormatTest, DecimalPointIsAlwaysAFullStop) {
  const std::string chosen = UseCommaLocale();
  ASSERT_FALSE(chosen.empty()) << "no locale with a decimal comma (install Debian's locales package)";
  char native[16];
  std::snprintf(native, sizeof native, "%.2f", 1.5);
  const std::string text = CheckedFormat("%.2f", 1.5);
  const std::string fallback = CheckedFormat("%d", 0.5);
  // All three texts are made by now. The locale is process-wide, so it is reset before the checks
  // and later tests do not see the comma.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_STREQ(native, "1,50") << chosen;  // the locale is in force
  EXPECT_EQ(text, "1.50");
  EXPECT_EQ(fallback, "0.5");
}

}  // namespace
