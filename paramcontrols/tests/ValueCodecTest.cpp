/*
 * Checks the conversion between the values of a parameter row and what its editor shows, without a
 * widget. ReadValue takes the editor content, the rules and the value last written, and gives a
 * value with an error code; its first argument chooses the text form instead of the typed value.
 * PlanWrite goes the other way and returns what to show plus a snapshot, or raises a BRVError.
 * SameValue compares snapshots. Much of the checking runs from tables, so a new case is often just
 * a row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ValueCodec.h"

namespace {

using namespace kv::brv;

// Fills in type, rule and format and leaves the other members at their defaults; tests that need a
// length or a character set add it afterwards.
ValueRules Rules(int32_t type, std::string rule = "", std::string format = "") {
  ValueRules r;
  r.valueType = type;
  r.rule = std::move(rule);
  r.format = std::move(format);
  return r;
}

// Reads in the typed form with an empty Variant as the value last written, so the result rests on
// the text and the rule alone.
ReadResult ReadText(int32_t type, const std::string& text, std::string rule = "") {
  EditorContent c;
  c.text = text;
  return ReadValue(false, Rules(type, std::move(rule)), c, Variant());
}

// One row of the number table. Value and error are both compared, so a failing row needs
// Variant::Null() together with its code.
struct NumberCase {
  int32_t type;
  const char* text;
  const char* rule;
  Variant value;  // Null when the reading fails
  int32_t error;
};

// The type is checked before the rule: "abc" under "1..10" is a type mismatch, not a range error.
// Parts of a rule are alternatives, so under "0..100;200..300" 250 passes by the second part and
// 150 fits neither. An open side has no limit: "..5" admits -7. A rule of separators alone checks
// nothing. Bounds that are no numbers count as 0, so "abc..def" admits 0 and refuses 1.
TEST(ValueCodecTest, NumberRowsReadTheirTypeOrGiveACode) {
  // Hexadecimal text is converted before its rule applies: "10" is 16 and falls outside "0..15".
  // 7FFFFFFF is the largest text accepted, as the result is a signed 32-bit number. Currency
  // counts ten-thousandths, so 12.34567 rounds to 123457.
  const NumberCase cases[] = {
      {brvTypeInteger, "12", "", Variant(int16_t(12)), brvErrorNone},
      {brvTypeInteger, "2.5", "", Variant(int16_t(2)), brvErrorNone},  // halves to even
      {brvTypeInteger, "3.5", "", Variant(int16_t(4)), brvErrorNone},
      {brvTypeInteger, "40000", "", Variant::Null(), brvErrorRange},
      {brvTypeInteger, "40000", "-32768..32767", Variant::Null(), brvErrorRange},
      {brvTypeInteger, "abc", "", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeInteger, "", "", Variant::Null(), brvErrorUnknown},
      {brvTypeInteger, "  ", "", Variant::Null(), brvErrorUnknown},
      {brvTypeLong, "abc", "1..10", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeLong, "5", "1..10", Variant(int32_t(5)), brvErrorNone},
      {brvTypeLong, "11", "1..10", Variant::Null(), brvErrorRange},
      {brvTypeLong, "3000000000", "", Variant::Null(), brvErrorRange},
      {brvTypeLong, "150", "0..100;200..300", Variant::Null(), brvErrorRange},
      {brvTypeLong, "250", "0..100;200..300", Variant(int32_t(250)), brvErrorNone},
      {brvTypeLong, "250", ";;", Variant(int32_t(250)), brvErrorNone},
      {brvTypeLong, "1", "abc..def", Variant::Null(), brvErrorRange},
      {brvTypeLong, "0", "abc..def", Variant(int32_t(0)), brvErrorNone},
      {brvTypeLong, "-7", "..5", Variant(int32_t(-7)), brvErrorNone},
      {brvTypeLong, "-11", "-10..", Variant::Null(), brvErrorRange},
      {brvTypeLong, "7", "x;1..1e999;5..9", Variant(int32_t(7)), brvErrorNone},  // unreadable part skipped
      {brvTypeDouble, "2.25", "", Variant(2.25), brvErrorNone},
      {brvTypeDouble, "1e400", "", Variant::Null(), brvErrorRange},
      {brvTypeDouble, "x", "", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeDecimal, "abc", "", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeDecimal, "0.5", "0..1", Variant(0.5), brvErrorNone},
      {brvTypeCurrency, "abc", "", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeCurrency, "12.34567", "1..2", Variant::FromCurrency(123457), brvErrorNone},  // no further check
      {brvTypeHexadecimal, "FF", "", Variant(int32_t(255)), brvErrorNone},
      {brvTypeHexadecimal, "ff", "", Variant(int32_t(255)), brvErrorNone},
      {brvTypeHexadecimal, "7FFFFFFF", "", Variant(int32_t(2147483647)), brvErrorNone},
      {brvTypeHexadecimal, "FFFFFFFF", "", Variant::Null(), brvErrorRange},
      {brvTypeHexadecimal, "FG", "", Variant::Null(), brvErrorTypeMismatch},
      {brvTypeHexadecimal, "", "", Variant::Null(), brvErrorUnknown},
      {brvTypeHexadecimal, "10", "0..15", Variant::Null(), brvErrorRange},
  };
  for (const NumberCase& c : cases) {
    const ReadResult r = ReadText(c.type, c.text, c.rule);
    // Rows are reported by type, text and rule because they all share these source lines, and the
    // loop goes on after a failing row.
    EXPECT_EQ(r.value, c.value) << c.type << " \"" << c.text << "\" rule " << c.rule;
    EXPECT_EQ(r.error, c.error) << c.type << " \"" << c.text << "\" rule " << c.rule;
  }
}

TEST(ValueCodecTest, DatesCheckTheirDayNumbers) {
  DATE d = 0;
  ASSERT_TRUE(kv::DateFromParts({2000, 1, 2, 0, 0, 0}, d));
  // The rule holds OLE day numbers, where 36526 is 2000-01-01. The 2nd is 36527, the upper bound,
  // and still passes; the 5th is 36530 and does not.
  EXPECT_EQ(ReadText(brvTypeDate, "2000-01-02", "36526..36527").value, Variant::FromDate(d));
  EXPECT_EQ(ReadText(brvTypeDate, "2000-01-05", "36526..36527").error, brvErrorRange);
  EXPECT_EQ(ReadText(brvTypeDate, "someday").error, brvErrorTypeMismatch);
}

// One row of the text table. A maxLength of 0 and an empty charSet or rule each switch that check
// off.
struct TextCase {
  const char* text;
  int32_t maxLength;
  const char* charSet;
  const char* rule;
  int32_t error;
};

// Length counts characters, not bytes: the three umlauts take six bytes in UTF-8 and still fit a
// maximum of 3. The character set tells upper from lower case, so "a1" fails under "0-9A-F". A set
// or rule that cannot be read, such as the reversed range "z-a" or the unclosed "[x", gives
// brvErrorUnknown instead of letting the text pass.
TEST(ValueCodecTest, TextRowsCheckLengthCharacterSetAndRule) {
  const TextCase cases[] = {
      {"abcd", 3, "", "", brvErrorLength},      {"abc", 3, "", "", brvErrorNone},
      {"äöü", 3, "", "", brvErrorNone},         {"12a", 0, "0-9", "", brvErrorCharSet},
      {"129", 0, "0-9", "", brvErrorNone},      {"", 0, "0-9", "", brvErrorNone},
      {"12-3", 0, "", "##-##", brvErrorSyntax}, {"12-34", 0, "", "##-##", brvErrorNone},
      {"A1", 0, "0-9A-F", "", brvErrorNone},    {"a1", 0, "0-9A-F", "", brvErrorCharSet},
      {"x", 0, "z-a", "", brvErrorUnknown},     {"x", 0, "", "[x", brvErrorUnknown},
  };
  for (const TextCase& c : cases) {
    ValueRules r = Rules(brvTypeString, c.rule);
    r.maxLength = c.maxLength;
    r.charSet = c.charSet;
    EditorContent content;
    content.text = c.text;
    const ReadResult read = ReadValue(false, r, content, Variant());
    EXPECT_EQ(read.error, c.error) << c.text;
    // The value is Null exactly when there is an error code, so a caller may test either one.
    EXPECT_EQ(read.value.IsNull(), c.error != brvErrorNone) << c.text;
    // The text form skips the checks and returns what the editor shows, even for rows whose typed
    // reading fails.
    EXPECT_EQ(ReadValue(true, r, content, Variant()).value, Variant(c.text)) << c.text;
  }
}

TEST(ValueCodecTest, WritesShowTheValueAndKeepTheSnapshot) {
  const std::vector<std::string> list{"1", "2", "3"};
  WritePlan p = PlanWrite(Variant(2.5), Rules(brvTypeDouble), list);
  EXPECT_EQ(p.text, "2.5");
  // For a double the snapshot is the shown text, whereas the hexadecimal case below keeps the
  // number itself. A later comparison therefore meets a String in one case and a Long in the
  // other.
  EXPECT_EQ(p.snapshot, Variant("2.5"));
  p = PlanWrite(Variant(2.5), Rules(brvTypeDouble, "", "0.00"), list);
  EXPECT_EQ(p.text, "2.50");
  p = PlanWrite(Variant(int32_t(255)), Rules(brvTypeHexadecimal), list);
  EXPECT_EQ(p.text, "FF");
  EXPECT_EQ(p.snapshot, Variant(int32_t(255)));
  // A negative number shows as its 32-bit two's complement pattern, so -1 gives eight F digits.
  p = PlanWrite(Variant(int32_t(-1)), Rules(brvTypeHexadecimal), list);
  EXPECT_EQ(p.text, "FFFFFFFF");
  // Text is converted to a Boolean first: "12" is a number other than 0 and ticks the box, and the
  // word "false" clears it.
  p = PlanWrite(Variant("12"), Rules(brvTypeBoolean), list);
  EXPECT_EQ(p.checkValue, 1);
  p = PlanWrite(Variant("false"), Rules(brvTypeBoolean), list);
  EXPECT_EQ(p.checkValue, 0);
  p = PlanWrite(Variant(int32_t(2)), Rules(brvTypeList), list);
  EXPECT_EQ(p.listIndex, 2);  // a number is an index
  p = PlanWrite(Variant("2"), Rules(brvTypeList), list);
  EXPECT_EQ(p.listIndex, 2);  // also as a text: entry 2 has the text 3
  // Text that is no number is looked up among the entries; if none matches, the index is -1 and
  // nothing is raised.
  p = PlanWrite(Variant("Off"), Rules(brvTypeList), {"On", "Off"});
  EXPECT_EQ(p.listIndex, 1);
  p = PlanWrite(Variant("none"), Rules(brvTypeList), {"On", "Off"});
  EXPECT_EQ(p.listIndex, -1);
  p = PlanWrite(Variant(2.5), Rules(brvTypeArray, "", "0.00"), list);
  EXPECT_EQ(p.arrayValue, Variant("2.50"));
  // The decimal digits are taken as the bit string, so the number 101 means bits 2 and 0 set, not
  // the binary form of one hundred and one.
  p = PlanWrite(Variant(int32_t(101)), Rules(brvTypeBitfield), list);
  EXPECT_EQ(p.bits, "101");
}

TEST(ValueCodecTest, SpecialFloatingPointValuesShowTheirTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(PlanWrite(Variant(inf), Rules(brvTypeDouble), {}).text, kIeeePlusInfinite);
  EXPECT_EQ(PlanWrite(Variant(-inf), Rules(brvTypeDouble), {}).text, kIeeeMinusInfinite);
  EXPECT_EQ(PlanWrite(Variant(std::nan("")), Rules(brvTypeDouble), {}).text, kIeeeNotANumber);
  // The run time's own spellings of the special values are recognised as text too, even for an
  // integer type, and with a comma as the decimal sign.
  EXPECT_EQ(PlanWrite(Variant("-1.#INF"), Rules(brvTypeLong), {}).text, kIeeeMinusInfinite);
  EXPECT_EQ(PlanWrite(Variant("1,#QNAN"), Rules(brvTypeLong), {}).text, kIeeeNotANumber);
  // The shown text reads back as the value written, unchecked.
  EditorContent c;
  c.text = kIeeePlusInfinite;
  // Infinity lies outside the rule "0..1", yet it is accepted because the shown text still stands
  // for the value last written, passed as the last argument.
  const ReadResult r = ReadValue(false, Rules(brvTypeDouble, "0..1"), c, Variant(inf));
  EXPECT_EQ(r.value, Variant(inf));
  EXPECT_EQ(r.error, brvErrorNone);
}

// Returns the number of the error raised, or 0 when the write is accepted. A case that expects an
// error thus fails by itself if nothing is raised.
int32_t FailingWrite(const Variant& v, const ValueRules& rules, const std::vector<std::string>& list = {}) {
  try {
    (void)PlanWrite(v, rules, list);
  } catch (const BRVError& e) {
    return e.Number();
  }
  return 0;
}

TEST(ValueCodecTest, WritesThatCannotConvertRaiseBeforeAnythingChanges) {
  EXPECT_EQ(FailingWrite(Variant::Null(), Rules(brvTypeString)), kErrInvalidUseOfNull);
  EXPECT_EQ(FailingWrite(Variant("maybe"), Rules(brvTypeBoolean)), kErrTypeMismatch);
  // Valid indexes run from -1 to one below the number of entries. With two entries 3 is too high,
  // and -2 in the next line is too low.
  EXPECT_EQ(FailingWrite(Variant(int32_t(3)), Rules(brvTypeList), {"a", "b"}), kErrInvalidPropertyValue);
  EXPECT_EQ(FailingWrite(Variant(int32_t(-2)), Rules(brvTypeList), {"a"}), kErrInvalidPropertyValue);
  EXPECT_EQ(FailingWrite(Variant("xyz"), Rules(brvTypeHexadecimal)), kErrTypeMismatch);
  // 1e12 is a good number but does not fit in 32 bits, so it overflows, whereas "xyz" above is a
  // type mismatch.
  EXPECT_EQ(FailingWrite(Variant(1e12), Rules(brvTypeHexadecimal)), kErrOverflow);
  EXPECT_EQ(FailingWrite(Variant(int32_t(-1)), Rules(brvTypeList), {}), 0);  // -1: no selection
}

TEST(ValueCodecTest, OtherKindsRead) {
  // One content object serves the whole test. Each reading looks at the members its type uses, so
  // values left from earlier steps do no harm.
  EditorContent c;
  // A check value of 2 reads as True just as 1 would, since it is not 0.
  c.checkValue = 2;
  EXPECT_EQ(ReadValue(false, Rules(brvTypeBoolean), c, Variant()).value, Variant(true));
  EXPECT_EQ(ReadValue(true, Rules(brvTypeBoolean), c, Variant()).value, Variant("True"));
  c.text = "Off";
  c.listIndex = 1;
  EXPECT_EQ(ReadValue(false, Rules(brvTypeList), c, Variant()).value, Variant(int32_t(1)));
  EXPECT_EQ(ReadValue(true, Rules(brvTypeList), c, Variant()).value, Variant("Off"));
  // Entry 0 is the rightmost digit: with entries 0 and 2 set out of four the text is "0101", the
  // mirror image of the list.
  c.bits = {true, false, true, false};
  EXPECT_EQ(ReadValue(false, Rules(brvTypeBitfield), c, Variant()).value, Variant("0101"));
  // The text form of a hexadecimal row is the decimal number, so "ff" gives "255". Where no number
  // results, through overflow or an empty box, it is an empty text and not the digits as typed.
  c.text = "ff";
  EXPECT_EQ(ReadValue(true, Rules(brvTypeHexadecimal), c, Variant()).value, Variant("255"));
  c.text = "FFFFFFFF";
  EXPECT_EQ(ReadValue(true, Rules(brvTypeHexadecimal), c, Variant()).value, Variant(""));
  c.text = "";
  EXPECT_EQ(ReadValue(true, Rules(brvTypeHexadecimal), c, Variant()).value, Variant(""));
  c.arrayValue = [] { return Variant(2.5); };
  EXPECT_EQ(ReadValue(true, Rules(brvTypeArray), c, Variant()).value, Variant("2.5"));
  // An error raised while the array value is fetched must not leave ReadValue; it turns into Null
  // with brvErrorUnknown. The lambda names its return type because it has no return statement to
  // deduce it from.
  c.arrayValue = []() -> Variant { RaiseError(kErrSubscript); };
  const ReadResult r = ReadValue(false, Rules(brvTypeArray), c, Variant());
  EXPECT_TRUE(r.value.IsNull());
  EXPECT_EQ(r.error, brvErrorUnknown);
  EXPECT_EQ(ReadValue(false, Rules(42), c, Variant()).value, Variant::Null());
}

// The result is optional: true or false when the two can be compared, and no value when they
// cannot, as with Null or a number against "abc". Two texts compare as texts, so "12" and "12.0"
// differ; a number against a text compares as numbers, so 12 equals "12.0".
TEST(ValueCodecTest, SnapshotsCompareAsTheRunTimeComparesValues) {
  const kv::vbrt::NumberSymbols s;
  EXPECT_EQ(SameValue(Variant("12"), Variant("12"), s), true);
  EXPECT_EQ(SameValue(Variant("12"), Variant("12.0"), s), false);
  EXPECT_EQ(SameValue(Variant(), Variant(""), s), true);
  EXPECT_EQ(SameValue(Variant(int32_t(255)), Variant(int32_t(255)), s), true);
  EXPECT_EQ(SameValue(Variant(int32_t(12)), Variant("12.0"), s), true);
  EXPECT_FALSE(SameValue(Variant(int32_t(12)), Variant("abc"), s).has_value());
  EXPECT_FALSE(SameValue(Variant::Null(), Variant(""), s).has_value());
  EXPECT_EQ(SameValue(Variant(int16_t(1)), Variant(int16_t(1)), s), true);
}

}  // namespace
