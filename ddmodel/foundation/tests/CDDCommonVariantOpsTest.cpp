/*
 * Pins down the operators of CDDCommonVariant: which pairs of operand tags they accept, which tag
 * and value come out, and which exception is raised otherwise. Tables drive most tests: text grids
 * hold the expected result tag per operator and tag pair, and arrays of rows hold worked values.
 * The operators are reached through function pointers in kOperators, whose position in the array
 * is used as an index by later tests. ExpectValue and ExpectError do the shared checking, on tag
 * plus content and on error number, source and description. Further tests cover comparisons,
 * logical operators, compound assignments, unary operators and the refusal of pointer values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"

namespace {

using V = CDDCommonVariant;
using BinaryFn = V (*)(const V&, const V&);

// Shared by tag errors, pointer refusals and divisions by zero, so the number cannot tell these
// failures apart; the source and description texts do that.
constexpr uint32_t kError = 0xFFFF0000u;
// These texts are compared character for character with what the operators report, so their
// spelling has to stay as it is.
const char* const kPointerText = "This function cannot be use with pointer.";
const char* const kUnexpected = "Unexepected variant type.";
const char* const kDivisionByZero = "Division by ZERO !!!";

// Runs f and checks the exception it raises; returns false when none was raised.
template <class E>
bool ExpectError(const std::function<void()>& f, const char* source, const char* description) {
  // Catching by reference to E also accepts classes derived from E, so this does not prove the
  // exact type. An exception unrelated to E leaves the function and ends the running test,
  // skipping its remaining rows.
  try {
    f();
  } catch (const E& e) {
    EXPECT_EQ(e.getErrorNumber(), kError);
    EXPECT_STREQ(e.getErrorSource().ptr(), source);
    EXPECT_STREQ(e.getErrorDescription().ptr(), description);
    return true;
  }
  // ADD_FAILURE is not fatal: the test is marked as failed, but the caller goes on with its next
  // check.
  ADD_FAILURE() << "no exception, expected " << source;
  return false;
}

// Tag and value of a result, compared exactly (texts byte for byte).
void ExpectValue(const V& got, const V& expected) {
  // The tag needs its own check because operator== can hold across tags: Integer 3 equals Double
  // 3.0, yet a result with the wrong tag must fail. A NaN cannot be checked here, since it does
  // not equal itself.
  EXPECT_EQ(got.getVariantType(), expected.getVariantType());
  EXPECT_STREQ(got.ToString(1).ptr(), expected.ToString(1).ptr());
  EXPECT_TRUE(got == expected);
}

// ---- result-tag tables ----------------------------------------------------------------------

// One non-zero sample per tag, in tag order 1..12.
V Sample(int tag) {
  // Samples that carry a number are non-zero so that / and % get past their zero check and reach
  // the tag check. A zero here would turn grid entries into division errors.
  switch (tag) {
    case i_vtNull: return V();
    case i_vtBoolean: return V(true);
    case i_vtInteger: return V(2);
    case i_vtLong: return V(3L);
    case i_vtFloat: return V(0.5f);
    case i_vtDouble: return V(1.5);
    case i_vtCurrency: return V(2.5L);
    case i_vtDateTime: return V(CDDDateTime{10});
    case i_vtString: return V("ab");
    case i_vtByte: return V(static_cast<char>(4));
    case i_vtUnsignedLong: return V(5UL);
    default: return V(6u);
  }
}

// Inverse of the two-letter codes in the grids: the position in the array plus one is the tag, so
// "Lo" at index 3 gives 4. The array order must therefore follow the tag numbers.
int TagOfCode(const std::string& code) {
  static const char* const codes[] = {"Nu", "Bo", "In", "Lo", "Fl", "Do", "Cu", "DT", "St", "By", "UL", "UI"};
  for (int i = 0; i < 12; ++i) {
    if (code == codes[i]) return i + 1;
  }
  // Tags start at 1, which leaves 0 free to mean that an exception is expected. A mistyped code
  // also ends up here.
  return 0;  // "--": the pair fails
}

// Rows: left tag; columns: right tag; both in the order Nu Bo In Lo Fl Do Cu DT St By UL UI.
using Grid = const char* [12];

// The table is not symmetric, so swapping operands can change the tag: Integer + Long gives Long,
// but Long + Integer gives Integer. DateTime is accepted solely as the right operand of a Long,
// and Boolean on the left solely with another Boolean.
const Grid kAddGrid = {
    "-- -- -- -- -- -- -- -- -- -- -- --",  // Null
    "-- In -- -- -- -- -- -- -- -- -- --",  // Boolean
    "-- In In Lo Fl Do Cu -- -- In UL In",  // Integer
    "-- In In Lo Fl Do Cu Lo -- In UL In",  // Long
    "-- Fl Fl Fl Fl Do Cu -- -- Fl Fl Fl",  // Float
    "-- Do Do Do Do Do Do -- -- Do Do Do",  // Double
    "-- Cu Cu Cu Cu Cu Cu -- -- Cu Cu Cu",  // Currency
    "-- -- -- -- -- -- -- -- -- -- -- --",  // DateTime
    "-- -- -- -- -- -- -- -- St -- -- --",  // String
    "-- In In Lo Fl Do Cu -- -- In UL In",  // Byte
    "-- UL UL UL Fl Do Cu -- -- UL UL UL",  // UnsignedLong
    "-- In In Lo Fl Do Cu -- -- In UL In",  // UnsignedInteger
};
// Same entries as kAddGrid except for String with String, which has no difference or product. Long
// with DateTime still gives Long.
const Grid kSubMulGrid = {
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- In -- -- -- -- -- -- -- -- -- --", "-- In In Lo Fl Do Cu -- -- In UL In",
    "-- In In Lo Fl Do Cu Lo -- In UL In", "-- Fl Fl Fl Fl Do Cu -- -- Fl Fl Fl", "-- Do Do Do Do Do Do -- -- Do Do Do",
    "-- Cu Cu Cu Cu Cu Cu -- -- Cu Cu Cu", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- -- -- -- -- -- -- -- -- -- --",  // String - String and String * String fail
    "-- In In Lo Fl Do Cu -- -- In UL In", "-- UL UL UL Fl Do Cu -- -- UL UL UL", "-- In In Lo Fl Do Cu -- -- In UL In",
};
// The Null row keeps the exact right tag, so Null / Byte is a Byte and Null / UnsignedInteger an
// UnsignedInteger, whereas Integer / Byte gives Integer. The Boolean column describes a true
// divisor; false is caught earlier as a zero.
const Grid kDivGrid = {
    "-- -- In Lo Fl Do Cu -- -- By UL UI",  // Null / number: the zero of the right tag
    "-- In -- -- -- -- -- -- -- -- -- --",
    "-- -- In Lo Fl Do Cu -- -- In UL In",  // a Boolean right operand only with a Boolean left
    "-- -- In Lo Fl Do Cu Lo -- In UL In", "-- -- Fl Fl Fl Do Cu -- -- Fl Fl Fl", "-- -- Do Do Do Do Do -- -- Do Do Do",
    "-- -- Cu Cu Cu Cu Cu -- -- Cu Cu Cu", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- In Lo Fl Do Cu -- -- In UL In", "-- -- UL UL Fl Do Cu -- -- UL UL UL", "-- -- In Lo Fl Do Cu -- -- In UL In",
};
// Remainders exist for integral tags alone, so a Float, Double or Currency on either side fails.
// Long with DateTime, accepted by the four arithmetic operators above, fails here too, while a
// Boolean right operand is allowed.
const Grid kModGrid = {
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- In -- -- -- -- -- -- -- -- -- --", "-- In In Lo -- -- -- -- -- In UL In",
    "-- In In Lo -- -- -- -- -- In UL In", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- In In Lo -- -- -- -- -- In UL In", "-- UL UL UL -- -- -- -- -- UL UL UL", "-- In In Lo -- -- -- -- -- In UL In",
};
// kModGrid without Booleans: both the Boolean row and the Boolean column fail, even for Boolean
// with Boolean.
const Grid kBitGrid = {
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- In Lo -- -- -- -- -- In UL In",
    "-- -- In Lo -- -- -- -- -- In UL In", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- In Lo -- -- -- -- -- In UL In", "-- -- UL UL -- -- -- -- -- UL UL UL", "-- -- In Lo -- -- -- -- -- In UL In",
};
// The result follows the left operand and ignores the tag of the count: Long << Integer is Long
// and Integer << Long is Integer. Byte and UnsignedInteger on the left give Integer.
const Grid kShiftGrid = {
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- In In -- -- -- -- -- In In In",
    "-- -- Lo Lo -- -- -- -- -- Lo Lo Lo", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --", "-- -- -- -- -- -- -- -- -- -- -- --",
    "-- -- In In -- -- -- -- -- In In In", "-- -- UL UL -- -- -- -- -- UL UL UL", "-- -- In In -- -- -- -- -- In In In",
};

// One binary operator with its expected outcomes. typeSource is the error source when the tags do
// not fit, pointerSource the one when an operand holds a pointer; the two are worded differently,
// so a test can tell which check fired.
struct OperatorCase {
  const char* name;
  BinaryFn fn;
  const Grid* grid;
  const char* typeSource;
  const char* pointerSource;
};

// The order is part of the contract: ComputedValues and DivisionAndRemainderByZero pick entries by
// index, for example 3 for / and 4 for %. Append new operators at the end, or adjust those
// indexes. The lambdas capture nothing, which lets them convert to BinaryFn.
const OperatorCase kOperators[] = {
    {"+", [](const V& a, const V& b) { return a + b; }, &kAddGrid, "CDDCommonVariant::operator+()",
     "operator+(Value1, Value2)"},
    {"-", [](const V& a, const V& b) { return a - b; }, &kSubMulGrid, "CDDCommonVariant::operator-()",
     "operator-(Value1, Value2)"},
    {"*", [](const V& a, const V& b) { return a * b; }, &kSubMulGrid, "CDDCommonVariant::operator*()",
     "operator*(Value1, Value2)"},
    {"/", [](const V& a, const V& b) { return a / b; }, &kDivGrid, "CDDCommonVariant::operator/()",
     "operator/(Value1, Value2)"},
    {"%", [](const V& a, const V& b) { return a % b; }, &kModGrid, "CDDCommonVariant::operator%()",
     "operator%(Value1, Value2)"},
    {"&", [](const V& a, const V& b) { return a & b; }, &kBitGrid, "CDDCommonVariant::operator&()",
     "operator&(Value1, Value2)"},
    {"|", [](const V& a, const V& b) { return a | b; }, &kBitGrid, "CDDCommonVariant::operator|()",
     "operator|(Value1, Value2)"},
    {"^", [](const V& a, const V& b) { return a ^ b; }, &kBitGrid, "CDDCommonVariant::operator^()",
     "operator^(Value1, Value2)"},
    {"<<", [](const V& a, const V& b) { return a << b; }, &kShiftGrid, "CDDCommonVariant::operator<<()",
     "operator<<(Value1, Value2)"},
    {">>", [](const V& a, const V& b) { return a >> b; }, &kShiftGrid, "CDDCommonVariant::operator>>()",
     "operator>>(Value1, Value2)"},
};

// Runs 10 operators over 12 by 12 tag pairs, 1440 combinations, and compares either the result tag
// or the raised tag error with the grid entry. Values are left to ComputedValues.
TEST(CDDCommonVariantOps, ResultTagTables) {
  for (const OperatorCase& op : kOperators) {
    for (int l = 1; l <= 12; ++l) {
      const std::string row = (*op.grid)[l - 1];
      for (int r = 1; r <= 12; ++r) {
        // Without this trace a failure would not say which of the pairs it belongs to, as the same
        // assertion serves them all.
        SCOPED_TRACE(std::string("operator") + op.name + " left " + std::to_string(l) + " right " + std::to_string(r));
        // Each entry takes three characters, two for the code and one blank, so column r starts at
        // 3 * (r - 1). For Integer + Long, l is 3 and r is 4: offset 9 of the third row reads
        // "Lo", which gives tag 4.
        const int expected = TagOfCode(row.substr(static_cast<size_t>(3 * (r - 1)), 2));
        const V left = Sample(l);
        const V right = Sample(r);
        if (expected == 0) {
          ExpectError<EVariantException>([&] { op.fn(left, right); }, op.typeSource, kUnexpected);
        } else {
          EXPECT_EQ(op.fn(left, right).getVariantType(), expected);
        }
      }
    }
  }
}

// Complements the Null row of kDivGrid, which fixes the tag alone, by checking that the quotient
// is zero. The list holds the eight right tags that this row accepts.
TEST(CDDCommonVariantOps, NullDividedGivesZeroOfRightTag) {
  for (int r :
       {i_vtInteger, i_vtLong, i_vtFloat, i_vtDouble, i_vtCurrency, i_vtByte, i_vtUnsignedLong, i_vtUnsignedInteger}) {
    SCOPED_TRACE(r);
    // The divisor has to be non-zero: Null / Integer 0 is reported as a division by zero.
    const V result = V() / Sample(r);
    EXPECT_EQ(result.getVariantType(), r);
    EXPECT_EQ(result.getDouble(), 0.0);
  }
}

// ---- computed values ------------------------------------------------------------------------

TEST(CDDCommonVariantOps, ComputedValues) {
  // Short names for the entries of kOperators, bound by position; they must match the order of
  // that array.
  BinaryFn add = kOperators[0].fn, sub = kOperators[1].fn, mul = kOperators[2].fn, div = kOperators[3].fn,
           mod = kOperators[4].fn, band = kOperators[5].fn, bor = kOperators[6].fn, bxor = kOperators[7].fn,
           shl = kOperators[8].fn, shr = kOperators[9].fn;
  struct Row {
    const char* name;
    BinaryFn fn;
    V left, right, expected;
  };
  // The expected values treat Integer and Long as 32-bit numbers: 65536 * 65536 is 2^32 and wraps
  // to 0. The result tag decides the signedness. -1 / 2UL is computed as 4294967295 / 2 =
  // 2147483647, while 4294967295u / 2 has an Integer result, reads the left side as -1 and yields
  // 0. A shift count of 33 is taken modulo 32, so 1 << 33 gives 2.
  const Row rows[] = {
      {"Integer + Long gives Long", add, V(2), V(3L), V(5L)},
      {"Long + Integer gives Integer", add, V(3L), V(2), V(5)},
      {"Long + DateTime", add, V(3L), V(CDDDateTime{10}), V(13L)},
      {"Boolean + Boolean", add, V(true), V(true), V(2)},
      {"Boolean - Boolean", sub, V(false), V(true), V(-1)},
      {"Integer + Boolean", add, V(1), V(true), V(2)},
      {"Float + Integer", add, V(0.5f), V(1), V(1.5f)},
      {"Float + Double", add, V(0.5f), V(1.0), V(1.5)},
      {"Double + Currency", add, V(1.0), V(2.0L), V(3.0)},
      {"Currency + Double", add, V(2.0L), V(1.0), V(3.0L)},
      {"Float result is rounded to single precision", add, V(0.1f), V(1), V(1.1f)},
      {"UnsignedLong wraps", add, V(4294967295UL), V(1), V(0UL)},
      {"Integer max + 1 wraps", add, V(INT_MAX), V(1), V(INT_MIN)},
      {"Integer min - 1 wraps", sub, V(INT_MIN), V(1), V(INT_MAX)},
      {"product wraps", mul, V(65536), V(65536), V(0)},
      {"Integer min * -1", mul, V(INT_MIN), V(-1), V(INT_MIN)},
      {"Byte is sign-extended", add, V(static_cast<char>(-1)), V(0), V(-1)},
      {"Integer / UnsignedLong is unsigned", div, V(-1), V(2UL), V(2147483647UL)},
      {"signed quotient truncates", div, V(-7), V(2), V(-3)},
      {"remainder has the left sign", mod, V(-7), V(2), V(-1)},
      {"Integer min / -1", div, V(INT_MIN), V(-1), V(INT_MIN)},
      {"Integer min % -1", mod, V(INT_MIN), V(-1), V(0)},
      {"UnsignedInteger divides signed", div, V(4294967295u), V(2), V(0)},
      {"UnsignedLong % Integer", mod, V(7UL), V(4), V(3UL)},
      {"Boolean % Boolean", mod, V(true), V(true), V(0)},
      {"Double / Integer", div, V(1.0), V(4), V(0.25)},
      {"Null / Double", div, V(), V(4.0), V(0.0)},
      {"String + String", add, V("ab"), V("cd"), V("abcd")},
      {"Integer & Long", band, V(6), V(3L), V(2L)},
      {"Integer | UnsignedLong", bor, V(6), V(1UL), V(7UL)},
      {"Integer ^ Integer", bxor, V(6), V(3), V(5)},
      {"shift count modulo 32", shl, V(1), V(33), V(2)},
      {"arithmetic right shift", shr, V(-8), V(1), V(-4)},
      {"UnsignedLong right shift fills zeros", shr, V(2147483648UL), V(31), V(1UL)},
      {"Long << Integer", shl, V(1L), V(4), V(16L)},
      {"Integer << Long", shl, V(1), V(4L), V(16)},
      {"Byte >> Integer", shr, V(static_cast<char>(-128)), V(4), V(-8)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Compares the tag as well, so a row such as Long + Integer would fail if the sum were right
    // but returned as a Long.
    ExpectValue(row.fn(row.left, row.right), row.expected);
  }
}

// The zero check runs before the tag check, which shows in String / DateTime 0: the tags do not
// fit, yet the division error is expected. The source text has a blank where the tag error has two
// colons, so the two strings must not be merged.
TEST(CDDCommonVariantOps, DivisionAndRemainderByZero) {
  struct Row {
    const char* name;
    BinaryFn fn;
    V left, right;
    const char* source;
  };
  // Zero is judged by value across tags: Boolean false, DateTime 0, Byte 0 and -0.0 all count.
  // Null on the left does not avoid the error either.
  const Row rows[] = {
      {"Integer / Boolean false", kOperators[3].fn, V(7), V(false), "CDDCommonVariant operator/()"},
      {"Integer / Integer 0", kOperators[3].fn, V(7), V(0), "CDDCommonVariant operator/()"},
      {"Null / Integer 0", kOperators[3].fn, V(), V(0), "CDDCommonVariant operator/()"},
      {"String / DateTime 0", kOperators[3].fn, V("x"), V(CDDDateTime{0}), "CDDCommonVariant operator/()"},
      {"Double / -0.0", kOperators[3].fn, V(1.0), V(-0.0), "CDDCommonVariant operator/()"},
      {"UnsignedLong / UnsignedLong 0", kOperators[3].fn, V(1UL), V(0UL), "CDDCommonVariant operator/()"},
      {"Integer % Integer 0", kOperators[4].fn, V(7), V(0), "CDDCommonVariant operator%()"},
      {"Integer min % Byte 0", kOperators[4].fn, V(INT_MIN), V('\0'), "CDDCommonVariant operator%()"},
      {"UnsignedLong % Long 0", kOperators[4].fn, V(9UL), V(0L), "CDDCommonVariant operator%()"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Written out instead of using ExpectError because the exact class matters here, and a catch
    // clause alone would also accept a derived one.
    try {
      row.fn(row.left, row.right);
      ADD_FAILURE() << "no exception";
    } catch (const ECommonException& e) {
      // For a polymorphic class, typeid on the reference yields the type of the object thrown, so
      // a derived exception fails this line.
      EXPECT_EQ(typeid(e), typeid(ECommonException));
      EXPECT_EQ(e.getErrorNumber(), kError);
      EXPECT_STREQ(e.getErrorSource().ptr(), row.source);
      EXPECT_STREQ(e.getErrorDescription().ptr(), kDivisionByZero);
    }
  }
  // Integer / Boolean true is a tag error, not a division by zero.
  ExpectError<EVariantException>([] { V(7) / V(true); }, "CDDCommonVariant::operator/()", kUnexpected);
  // Null and String right operands never equal 0: they go on to the tag check.
  ExpectError<EVariantException>([] { V(7) / V(); }, "CDDCommonVariant::operator/()", kUnexpected);
  // The text "0" is not converted to a number, so it raises the tag error and not the division
  // error.
  ExpectError<EVariantException>([] { V(7) % V("0"); }, "CDDCommonVariant::operator%()", kUnexpected);
}

// A pointer on either side is refused by each binary operator in the table. The other operand is a
// plain Integer, so the pointer must be the cause of the failure.
TEST(CDDCommonVariantOps, BinaryOperatorsRefusePointers) {
  int32_t storage = 1;
  const V pointer(&storage);
  for (const OperatorCase& op : kOperators) {
    SCOPED_TRACE(op.name);
    ExpectError<EVariantException>([&] { op.fn(pointer, V(1)); }, op.pointerSource, kPointerText);
    ExpectError<EVariantException>([&] { op.fn(V(1), pointer); }, op.pointerSource, kPointerText);
  }
  // The refusal comes before the zero check.
  ExpectError<EVariantException>([&] { pointer / V(0); }, "operator/(Value1, Value2)", kPointerText);
}

// ---- comparisons ----------------------------------------------------------------------------

TEST(CDDCommonVariantOps, Equality) {
  struct Row {
    const char* name;
    V left, right;
    bool equal;
  };
  // The left tag decides how a mismatch ends: String "1" == Integer 1 is simply false, while
  // Integer on the left of a String raises an error, as checked after the loop. Numbers must not
  // be narrowed before comparing: 16777217 is 2^24 + 1, which as a float would round to 16777216
  // and wrongly compare equal. -1 equals 4294967295UL because both have the same 32 bits.
  const Row rows[] = {
      {"Null == Null", V(), V(), true},
      {"Null == Integer 0", V(), V(0), false},
      {"Integer 0 == Null", V(0), V(), false},
      {"String == Integer", V("1"), V(1), false},
      {"equal texts", V("ab"), V(CStrPP("ab")), true},
      {"texts differ", V("ab"), V("aB"), false},
      {"Double 0.1 == Float 0.1", V(0.1), V(0.1f), false},
      {"Integer 16777217 == Float 16777216", V(16777217), V(16777216.0f), false},
      {"Integer 3 == Double 3", V(3), V(3.0), true},
      {"Integer -1 == UnsignedLong max", V(-1), V(4294967295UL), true},
      {"Boolean true == Integer 1", V(true), V(1), true},
      {"Byte -1 == Integer -1", V(static_cast<char>(-1)), V(-1), true},
      {"DateTime 5 == Long 5", V(CDDDateTime{5}), V(5L), true},
      {"UnsignedInteger max == Integer -1", V(4294967295u), V(-1), true},
      {"NaN == NaN", V(std::nan("")), V(std::nan("")), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.left == row.right, row.equal);
    // != is the exact negation of ==, so NaN != NaN is true.
    EXPECT_EQ(row.left != row.right, !row.equal);
  }
  ExpectError<EVariantException>([] { (void)(V(1) == V("x")); }, "CDDCommonVariant::operator==()", kUnexpected);
  // != reports its failure under the source name of operator==, not under a name of its own.
  ExpectError<EVariantException>([] { (void)(V(1) != V("x")); }, "CDDCommonVariant::operator==()", kUnexpected);
}

TEST(CDDCommonVariantOps, EqualityOfPointerValues) {
  // Both variables hold 1 on purpose: comparing the pointed-to numbers would make pa equal to the
  // pointer to b, so the expected false proves that addresses are compared.
  int32_t a = 1;
  int32_t b = 1;
  const V pa(&a);
  EXPECT_TRUE(pa == V(&a));
  EXPECT_TRUE(pa == V(pa));
  EXPECT_FALSE(pa == V(&b));
  EXPECT_FALSE(pa == V(CDDLongPointer{&a}));  // same storage, other tag
  EXPECT_TRUE(pa != V(&b));
  // A pointer can be compared with a pointer but not with a number, whichever side it is on.
  // Unlike the arithmetic operators, equality reports this under its class-qualified name.
  ExpectError<EVariantException>([&] { (void)(pa == V(1)); }, "CDDCommonVariant::operator==()", kPointerText);
  ExpectError<EVariantException>([&] { (void)(V(1) != pa); }, "CDDCommonVariant::operator==()", kPointerText);
}

TEST(CDDCommonVariantOps, Ordering) {
  struct Row {
    const char* name;
    V left, right;
    bool less, lessEqual, greater, greaterEqual;
  };
  // The four results are spelled out because they cannot be derived from one another: with Null on
  // the left they are all false, even Null <= Null. Long and UnsignedInteger against a String also
  // give false, whereas Integer against a String raises an error. Text is compared by unsigned
  // bytes, so 0xC3 (195) sorts after "z" (122). -1 < 1UL is false because -1 is read as
  // 4294967295.
  const Row rows[] = {
      {"Null left", V(), V(5), false, false, false, false},
      {"Null with Null", V(), V(), false, false, false, false},
      {"Long < String", V(1L), V("x"), false, false, false, false},
      {"UnsignedInteger < String", V(1u), V("x"), false, false, false, false},
      {"prefix is smaller", V("ab"), V("abc"), true, true, false, false},
      {"first difference decides", V("b"), V("ab"), false, false, true, true},
      {"bytes compare unsigned", V("\xC3\xA4"), V("z"), false, false, true, true},
      {"equal texts", V("ab"), V("ab"), false, true, false, true},
      {"Integer -1 < UnsignedLong 1 is unsigned", V(-1), V(1UL), false, false, true, true},
      {"UnsignedInteger max < Integer 0 is signed", V(4294967295u), V(0), true, true, false, false},
      {"Integer 2 <= Long 2", V(2), V(2L), false, true, false, true},
      {"Double 1.5 > Integer 1", V(1.5), V(1), false, false, true, true},
      {"Integer 3 < Float 3.5", V(3), V(3.5f), true, true, false, false},
      {"Byte -1 < Integer 0", V(static_cast<char>(-1)), V(0), true, true, false, false},
      {"Boolean true > Integer 0", V(true), V(0), false, false, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.left < row.right, row.less);
    EXPECT_EQ(row.left <= row.right, row.lessEqual);
    EXPECT_EQ(row.left > row.right, row.greater);
    EXPECT_EQ(row.left >= row.right, row.greaterEqual);
  }
}

TEST(CDDCommonVariantOps, OrderingFailures) {
  int32_t storage = 0;
  const V pointer(&storage);
  using CompareFn = bool (*)(const V&, const V&);
  // Pairs a comparison with the two source texts it may report, in the same way as OperatorCase
  // does for the arithmetic operators.
  struct Rel {
    CompareFn fn;
    const char* typeSource;
    const char* pointerSource;
  };
  const Rel rels[] = {
      {[](const V& a, const V& b) { return a < b; }, "CDDCommonVariant::operator<()", "operator<(Value1, Value2)"},
      {[](const V& a, const V& b) { return a <= b; }, "CDDCommonVariant::operator<=()", "operator<=(Value1, Value2)"},
      {[](const V& a, const V& b) { return a > b; }, "CDDCommonVariant::operator>()", "operator>(Value1, Value2)"},
      {[](const V& a, const V& b) { return a >= b; }, "CDDCommonVariant::operator>=()", "operator>=(Value1, Value2)"},
  };
  for (const Rel& rel : rels) {
    SCOPED_TRACE(rel.typeSource);
    // Null is treated differently by side: on the left it makes the comparison false, on the right
    // of an Integer it is an error.
    ExpectError<EVariantException>([&] { rel.fn(V(5), V()); }, rel.typeSource, kUnexpected);
    ExpectError<EVariantException>([&] { rel.fn(V(1), V("x")); }, rel.typeSource, kUnexpected);
    ExpectError<EVariantException>([&] { rel.fn(V("x"), V(1)); }, rel.typeSource, kUnexpected);
    // Null on the left would otherwise give false without an error, so this shows that pointers
    // are checked before the Null case.
    ExpectError<EVariantException>([&] { rel.fn(V(), pointer); }, rel.pointerSource, kPointerText);
    // Two pointers can be tested for equality but have no order, even when they are identical.
    ExpectError<EVariantException>([&] { rel.fn(pointer, pointer); }, rel.pointerSource, kPointerText);
  }
}

TEST(CDDCommonVariantOps, LogicalOperators) {
  struct Row {
    const char* name;
    V left, right;
    bool andResult, orResult;
  };
  // Operands without a number count as true whatever they contain, so Null and the text "0" are
  // true. Numbers are true unless they equal zero: Float 0.5 must not be truncated to 0 first, and
  // -0.0 is false.
  const Row rows[] = {
      {"Null counts as true", V(), V(1), true, true},
      {"String counts as true", V("0"), V(true), true, true},
      {"Integer 0 and anything", V(0), V("x"), false, true},
      {"Boolean false, Double -0.0", V(false), V(-0.0), false, false},
      {"DateTime 0, Long 2", V(CDDDateTime{0}), V(2L), false, true},
      {"Float 0.5, Byte 0", V(0.5f), V('\0'), false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.left && row.right, row.andResult);
    EXPECT_EQ(row.left || row.right, row.orResult);
  }
  int32_t storage = 0;
  const V pointer(&storage);
  // Overloaded && and || evaluate both operands, without the short circuit of the built-in ones.
  // V(0) would already settle the result as false, yet the pointer on the right is still refused.
  ExpectError<EVariantException>([&] { (void)(V(0) && pointer); }, "operator&&(Value1, Value2)", kPointerText);
  ExpectError<EVariantException>([&] { (void)(pointer || V(1)); }, "operator||(Value1, Value2)", kPointerText);
}

// ---- compound assignments -------------------------------------------------------------------

TEST(CDDCommonVariantOps, CompoundAssignments) {
  // One variable runs through the whole chain, so each expected value builds on the step before:
  // 10, 15, 14, 28, 9, 4, 16, 8, 8, 11, 10. Changing or moving a step shifts everything after it.
  V i(10);
  ExpectValue(i += V(5L), V(15L));  // Integer += Long gives Long, as +
  // The line above checks what the assignment returns; this one checks that the variable itself
  // took over both the value and the new tag.
  ExpectValue(i, V(15L));
  // The tag moves back from Long to Integer, because a Long left operand with an Integer on the
  // right gives Integer.
  ExpectValue(i -= V(1), V(14));
  ExpectValue(i *= V(2), V(28));
  ExpectValue(i /= V(3), V(9));
  ExpectValue(i %= V(5), V(4));
  ExpectValue(i <<= V(2), V(16));
  ExpectValue(i >>= V(1), V(8));
  ExpectValue(i &= V(12), V(8));
  ExpectValue(i |= V(3), V(11));
  ExpectValue(i ^= V(1), V(10));
  V text("ab");
  ExpectValue(text += V("c"), V("abc"));
  ExpectValue(text, V("abc"));
}

// A compound assignment must not touch its left operand before the operation has succeeded. The
// errors carry the source of the plain operator, such as operator+(), not of the assigning form.
TEST(CDDCommonVariantOps, FailingCompoundAssignmentKeepsTheLeftOperand) {
  V i(7);
  ExpectError<EVariantException>([&] { i += V("x"); }, "CDDCommonVariant::operator+()", kUnexpected);
  ExpectValue(i, V(7));
  ExpectError<ECommonException>([&] { i /= V(0); }, "CDDCommonVariant operator/()", kDivisionByZero);
  ExpectValue(i, V(7));
  // Boolean false counts as zero here as well, so this is a division error although Integer %
  // Boolean is a permitted pair.
  ExpectError<ECommonException>([&] { i %= V(false); }, "CDDCommonVariant operator%()", kDivisionByZero);
  ExpectValue(i, V(7));
  V text("keep");
  ExpectError<EVariantException>([&] { text *= V(2); }, "CDDCommonVariant::operator*()", kUnexpected);
  ExpectValue(text, V("keep"));
}

// ---- unary operators ------------------------------------------------------------------------

TEST(CDDCommonVariantOps, UnaryOperators) {
  using UnaryFn = V (*)(const V&);
  // Wrapping the operators in lambdas without captures gives them one function pointer type, so a
  // single table can hold all three.
  const UnaryFn neg = [](const V& v) { return -v; };
  const UnaryFn bnot = [](const V& v) { return ~v; };
  const UnaryFn lnot = [](const V& v) { return !v; };
  struct Row {
    const char* name;
    UnaryFn fn;
    V operand;
    V expected;
  };
  // Negation keeps the tag except for UnsignedInteger, which becomes Integer. -5UL is 2^32 - 5 =
  // 4294967291, and the Integer minimum maps to itself because its positive counterpart does not
  // fit. ~ widens Boolean and Byte to Integer first, so ~true is ~1 = -2 and not false. ! yields a
  // Boolean.
  const Row rows[] = {
      {"-Integer", neg, V(5), V(-5)},
      {"-Integer min wraps", neg, V(INT_MIN), V(INT_MIN)},
      {"-UnsignedInteger gives Integer", neg, V(5u), V(-5)},
      {"-Long", neg, V(-5L), V(5L)},
      {"-UnsignedLong is the two's complement", neg, V(5UL), V(4294967291UL)},
      {"-Float", neg, V(1.5f), V(-1.5f)},
      {"-Double", neg, V(2.5), V(-2.5)},
      {"-Currency", neg, V(2.0L), V(-2.0L)},
      {"~Boolean true", bnot, V(true), V(-2)},
      {"~Boolean false", bnot, V(false), V(-1)},
      {"~Byte -2", bnot, V(static_cast<char>(-2)), V(1)},
      {"~UnsignedInteger 0", bnot, V(0u), V(-1)},
      {"~Long 0", bnot, V(0L), V(-1L)},
      {"~UnsignedLong 0", bnot, V(0UL), V(4294967295UL)},
      {"!Boolean true", lnot, V(true), V(false)},
      {"!Integer 0", lnot, V(0), V(true)},
      {"!UnsignedLong 3", lnot, V(3UL), V(false)},
      {"!Byte 0", lnot, V('\0'), V(true)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectValue(row.fn(row.operand), row.expected);
  }
  struct Failure {
    const char* name;
    UnaryFn fn;
    V operand;
    const char* source;
  };
  // The accepted tags differ per operator: Boolean and Byte can be inverted with ~ but not
  // negated. ! refuses Float and DateTime, although && and || do take them as truth values.
  const Failure failures[] = {
      {"-Boolean", neg, V(true), "CDDCommonVariant::operator-()"},
      {"-String", neg, V("x"), "CDDCommonVariant::operator-()"},
      {"-Byte", neg, V('a'), "CDDCommonVariant::operator-()"},
      {"~Float", bnot, V(1.0f), "CDDCommonVariant::operator~()"},
      {"~Null", bnot, V(), "CDDCommonVariant::operator~()"},
      {"!Float 0", lnot, V(0.0f), "CDDCommonVariant::operator!()"},
      {"!DateTime", lnot, V(CDDDateTime{0}), "CDDCommonVariant::operator!()"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    ExpectError<EVariantException>([&] { f.fn(f.operand); }, f.source, kUnexpected);
  }
}

// Checks the returned value and the stored value separately, since they can differ in number and
// in tag. UnsignedInteger 5 after ++ stays an UnsignedInteger 6 in the variable, while the postfix
// form returns Integer 5.
TEST(CDDCommonVariantOps, IncrementAndDecrement) {
  enum Kind { PreInc, PostInc, PreDec, PostDec };
  struct Row {
    const char* name;
    V start;
    Kind kind;
    V returned;
    V stored;
  };
  const Row rows[] = {
      {"++Integer returns the new number", V(5), PreInc, V(6), V(6)},
      {"Integer++ returns the old number", V(5), PostInc, V(5), V(6)},
      {"--Integer", V(5), PreDec, V(4), V(4)},
      {"Integer--", V(5), PostDec, V(5), V(4)},
      {"UnsignedInteger++ keeps its tag, returns Integer", V(5u), PostInc, V(5), V(6u)},
      {"++UnsignedInteger", V(5u), PreInc, V(6), V(6u)},
      {"++Long max wraps", V(static_cast<long>(INT_MAX)), PreInc, V(static_cast<long>(INT_MIN)),
       V(static_cast<long>(INT_MIN))},
      {"UnsignedLong 0--", V(0UL), PostDec, V(0UL), V(4294967295UL)},
      {"--Integer min wraps", V(INT_MIN), PreDec, V(INT_MAX), V(INT_MAX)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Works on a copy because the rows are const and the operator changes its operand.
    V v = row.start;
    V returned;
    switch (row.kind) {
      case PreInc: returned = ++v; break;
      case PostInc: returned = v++; break;
      case PreDec: returned = --v; break;
      case PostDec: returned = v--; break;
    }
    ExpectValue(returned, row.returned);
    ExpectValue(v, row.stored);
  }
}

TEST(CDDCommonVariantOps, IncrementFailuresLeaveTheValue) {
  struct Row {
    const char* name;
    V start;
  };
  // Tags for which neither ++ nor -- is defined; Double is among them although it supports + with
  // an Integer.
  const Row rows[] = {{"Double", V(1.5)}, {"Byte", V('a')}, {"Boolean", V(true)}, {"String", V("s")}, {"Null", V()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    V v = row.start;
    // All four forms run on the same variable, so the comparison after them would notice a change
    // made by any one of them. The "(int)" in the source text marks the postfix forms.
    ExpectError<EVariantException>([&] { ++v; }, "CDDCommonVariant::operator++()", kUnexpected);
    ExpectError<EVariantException>([&] { v++; }, "CDDCommonVariant::operator++(int)", kUnexpected);
    ExpectError<EVariantException>([&] { --v; }, "CDDCommonVariant::operator--()", kUnexpected);
    ExpectError<EVariantException>([&] { v--; }, "CDDCommonVariant::operator--(int)", kUnexpected);
    ExpectValue(v, row.start);
  }
}

// Unary operators report a pointer under the same source as a tag error, so the description is
// what tells the two apart. Binary minus uses "operator-(Value1, Value2)" instead.
TEST(CDDCommonVariantOps, UnaryOperatorsRefusePointers) {
  int32_t storage = 5;
  // Not const, unlike the pointers in the earlier tests, because ++ and -- need an operand they
  // may modify.
  V pointer(&storage);
  ExpectError<EVariantException>([&] { -pointer; }, "CDDCommonVariant::operator-()", kPointerText);
  ExpectError<EVariantException>([&] { ++pointer; }, "CDDCommonVariant::operator++()", kPointerText);
  ExpectError<EVariantException>([&] { pointer++; }, "CDDCommonVariant::operator++(int)", kPointerText);
  ExpectError<EVariantException>([&] { --pointer; }, "CDDCommonVariant::operator--()", kPointerText);
  ExpectError<EVariantException>([&] { pointer--; }, "CDDCommonVariant::operator--(int)", kPointerText);
  ExpectError<EVariantException>([&] { !pointer; }, "CDDCommonVariant::operator!()", kPointerText);
  ExpectError<EVariantException>([&] { ~pointer; }, "CDDCommonVariant::operator~()", kPointerText);
  // The refused operators must have changed neither the number behind the pointer nor, as the next
  // line checks, the address held by the variant.
  EXPECT_EQ(storage, 5);
  EXPECT_EQ(pointer.getcPointer(), &storage);
}

}  // namespace
