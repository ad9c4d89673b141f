// Operators of the tagged value. The result tag of a binary operator comes from a fixed table in
// which the order of the operands matters; every pair outside the table fails. Integer results
// are computed on 32-bit patterns with wrap-around (never with signed overflow), floating results
// in double precision, rounded to single precision for a Float result.

#include <cstring>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/VariantErrorTexts.h"

namespace {

using V = CDDCommonVariant;

// Shared by every failure raised in this file. A division by zero carries it too and differs in
// its exception class, so a handler has to tell the two apart by type, not by number.
constexpr uint32_t kVariantError = 0xFFFF0000u;
const char* const kDivisionByZero = "Division by ZERO !!!";

// Being [[noreturn]], it may end a function or a switch branch that has to give a value;
// operator!, operator~ and the unary minus rely on that.
[[noreturn]] void Fail(const char* source, const char* description) {
  throw EVariantException(kVariantError, CStrPP(source), CStrPP(description));
}

// Boolean and DateTime stay outside the group although Num32 can read them, so the tables must
// admit them case by case. The bitwise and shift operators therefore refuse both.
bool IsIntegerGroup(enumVariantType t) {
  return t == i_vtInteger || t == i_vtLong || t == i_vtByte || t == i_vtUnsignedLong || t == i_vtUnsignedInteger;
}

bool IsFloating(enumVariantType t) { return t == i_vtFloat || t == i_vtDouble || t == i_vtCurrency; }

// A value's 32-bit number: Boolean 0/1, Byte sign-extended, the others as stored.
uint32_t Num32(const V& v) {
  switch (v.getVariantType()) {
    case i_vtBoolean: return v.getBool() ? 1u : 0u;
    // The signedness of plain char depends on the platform; going through signed char makes the
    // byte 0xFF read as -1 (0xFFFFFFFF) everywhere.
    case i_vtByte: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(v.getByte())));
    case i_vtDateTime: return static_cast<uint32_t>(v.getDateTime());
    case i_vtInteger:
    case i_vtLong:
    case i_vtUnsignedLong:
    case i_vtUnsignedInteger: return v.getUnsignedLong();
    // Callers turn away Null and String and send floating pairs to Real before they get here, so
    // this zero is not a conversion of those tags.
    default: return 0;
  }
}

// A value's real number: the stored floating number, an UnsignedLong unsigned, the rest signed.
double Real(const V& v) {
  // Every 32-bit integer and every single fits a double exactly, so a mixed operation loses
  // nothing when its operands are read. The bits 0xFFFFFFFF give 4294967295.0 from an UnsignedLong
  // but -1.0 from an UnsignedInteger, which takes the signed path at the end.
  if (IsFloating(v.getVariantType())) {
    return v.getDouble();
  }
  if (v.getVariantType() == i_vtUnsignedLong) {
    return static_cast<double>(Num32(v));
  }
  return static_cast<double>(static_cast<int32_t>(Num32(v)));
}

// The tag of the new value follows from the constructor that overload resolution picks, so each
// cast must name exactly the C++ type of that constructor. Dropping one would silently change the
// tag.
V MakeInteger(enumVariantType tag, uint32_t bits) {
  switch (tag) {
    case i_vtLong: return V(static_cast<long>(static_cast<int32_t>(bits)));
    case i_vtUnsignedLong: return V(static_cast<unsigned long>(bits));
    case i_vtUnsignedInteger: return V(static_cast<unsigned int>(bits));
    case i_vtByte:  // only as the zero of Null / Byte
      return V(static_cast<char>(bits & 0xFFu));
    default: return V(static_cast<int>(static_cast<int32_t>(bits)));
  }
}

V MakeReal(enumVariantType tag, double d) {
  switch (tag) {
    case i_vtFloat: return V(V(d).getFloat());  // rounded to single precision the one way the value knows
    // The long double type is what selects the Currency constructor; a plain double would make a
    // Double.
    case i_vtCurrency: return V(static_cast<long double>(d));
    default: return V(d);
  }
}

enum class BinOp { Add, Sub, Mul, Div, Mod, Shl, Shr, And, Or, Xor };

// The source texts differ by failure: pointerSource goes with a refused by-pointer operand,
// typeSource with a pair of tags that the table does not hold.
struct BinOpNames {
  const char* pointerSource;
  const char* typeSource;
};

BinOpNames NamesOf(BinOp op) {
  switch (op) {
    case BinOp::Add: return {"operator+(Value1, Value2)", "CDDCommonVariant::operator+()"};
    case BinOp::Sub: return {"operator-(Value1, Value2)", "CDDCommonVariant::operator-()"};
    case BinOp::Mul: return {"operator*(Value1, Value2)", "CDDCommonVariant::operator*()"};
    case BinOp::Div: return {"operator/(Value1, Value2)", "CDDCommonVariant::operator/()"};
    case BinOp::Mod: return {"operator%(Value1, Value2)", "CDDCommonVariant::operator%()"};
    case BinOp::Shl: return {"operator<<(Value1, Value2)", "CDDCommonVariant::operator<<()"};
    case BinOp::Shr: return {"operator>>(Value1, Value2)", "CDDCommonVariant::operator>>()"};
    case BinOp::And: return {"operator&(Value1, Value2)", "CDDCommonVariant::operator&()"};
    case BinOp::Or: return {"operator|(Value1, Value2)", "CDDCommonVariant::operator|()"};
    case BinOp::Xor: return {"operator^(Value1, Value2)", "CDDCommonVariant::operator^()"};
  }
  return {"", ""};
}

// Zero is free for this use because the real tags run from 1 to 12.
constexpr enumVariantType kNoTag = static_cast<enumVariantType>(0);

// Result tag of + - * for all pairs but String with String; kNoTag when the pair fails.
enumVariantType PlusTag(enumVariantType l, enumVariantType r) {
  if (l == i_vtNull || r == i_vtNull || l == i_vtString || r == i_vtString || l == i_vtDateTime) {
    return kNoTag;
  }
  // A Boolean is accepted on the left only beside another Boolean, and true + true gives the
  // Integer 2. Past this test a Boolean can only be the right operand, where it counts as 0 or 1.
  if (l == i_vtBoolean) {
    return r == i_vtBoolean ? i_vtInteger : kNoTag;
  }
  // This has to come before the floating test; otherwise Double + DateTime would pass as a Double.
  if (r == i_vtDateTime) {
    return l == i_vtLong ? i_vtLong : kNoTag;
  }
  if (IsFloating(l) || IsFloating(r)) {
    // The left operand is asked first, so Currency + Double is a Currency while Double + Currency
    // is a Double. Integer + Float falls through to Float.
    if (l == i_vtDouble || l == i_vtCurrency) return l;
    if (r == i_vtDouble || r == i_vtCurrency) return r;
    return i_vtFloat;
  }
  if (l == i_vtUnsignedLong || r == i_vtUnsignedLong) return i_vtUnsignedLong;
  if (r == i_vtLong) return i_vtLong;
  // Small types widen here: Byte + Byte and UnsignedInteger + UnsignedInteger both give an
  // Integer, as does Long + Integer.
  return i_vtInteger;
}

enumVariantType ResultTag(BinOp op, enumVariantType l, enumVariantType r) {
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
      // Handled before PlusTag, which refuses any String.
      if (l == i_vtString && r == i_vtString) {
        return op == BinOp::Add ? i_vtString : kNoTag;
      }
      return PlusTag(l, r);
    case BinOp::Div:
      if (l == i_vtNull) {
        // This is the one route by which a Byte or UnsignedInteger becomes a result tag, since
        // PlusTag and the shifts never return either.
        return (IsIntegerGroup(r) || IsFloating(r)) ? r : kNoTag;
      }
      if (r == i_vtBoolean && l != i_vtBoolean) {
        return kNoTag;
      }
      return PlusTag(l, r);
    case BinOp::Mod:
      if (l == i_vtBoolean && r == i_vtBoolean) {
        return i_vtInteger;
      }
      // An integer may have a Boolean on its right here, unlike in a division: Integer 7 % true
      // gives 0, while 7 / true fails. The group tests also keep DateTime out, which PlusTag alone
      // would accept to the right of a Long.
      return (IsIntegerGroup(l) && (IsIntegerGroup(r) || r == i_vtBoolean)) ? PlusTag(l, r) : kNoTag;
    case BinOp::And:
    case BinOp::Or:
    case BinOp::Xor: return (IsIntegerGroup(l) && IsIntegerGroup(r)) ? PlusTag(l, r) : kNoTag;
    case BinOp::Shl:
    case BinOp::Shr:
      if (!IsIntegerGroup(l) || !IsIntegerGroup(r)) {
        return kNoTag;
      }
      // The right operand has no say. A Byte or UnsignedInteger on the left gives an Integer, so
      // shifting an UnsignedInteger to the right follows the signed rule.
      return (l == i_vtLong || l == i_vtUnsignedLong) ? l : i_vtInteger;
  }
  return kNoTag;
}

// Addition, subtraction, multiplication, the bitwise operators and the left shift yield the same
// 32 bits for signed and unsigned operands. The tag therefore matters only for >>, / and %.
uint32_t IntegerResult(BinOp op, enumVariantType tag, uint32_t x, uint32_t y) {
  switch (op) {
    case BinOp::Add: return x + y;
    case BinOp::Sub: return x - y;
    case BinOp::Mul: return x * y;
    case BinOp::And: return x & y;
    case BinOp::Or: return x | y;
    case BinOp::Xor: return x ^ y;
    // Only the low five bits of the count are used, so a count of 33 shifts by 1 and 32 leaves the
    // number unchanged. Shifting a 32-bit number by 32 or more is undefined in C++.
    case BinOp::Shl: return x << (y & 31u);
    case BinOp::Shr:
      if (tag == i_vtUnsignedLong) {
        return x >> (y & 31u);
      }
      // The signed shift keeps the sign: -8 >> 1 gives -4. The same bits as an UnsignedLong give
      // 0x7FFFFFFC in the branch above.
      return static_cast<uint32_t>(static_cast<int32_t>(x) >> (y & 31u));
    case BinOp::Div:
    case BinOp::Mod: {
      // y is never 0 here: a zero right operand was refused before.
      if (tag == i_vtUnsignedLong) {
        return op == BinOp::Div ? x / y : x % y;
      }
      const int32_t sx = static_cast<int32_t>(x);
      const int32_t sy = static_cast<int32_t>(y);
      if (sy == -1) {
        // Also covers INT_MIN / -1, which wraps to INT_MIN with remainder 0.
        return op == BinOp::Div ? 0u - x : 0u;
      }
      // C++ division truncates toward zero and the remainder takes the sign of the left operand:
      // -7 / 2 is -3 with remainder -1.
      return static_cast<uint32_t>(op == BinOp::Div ? sx / sy : sx % sy);
    }
  }
  return 0;
}

double RealResult(BinOp op, double x, double y) {
  switch (op) {
    case BinOp::Add: return x + y;
    case BinOp::Sub: return x - y;
    case BinOp::Mul: return x * y;
    case BinOp::Div: return x / y;
    default: return 0.0;  // the other operators take no floating operand
  }
}

V Binary(BinOp op, const V& a, const V& b) {
  const BinOpNames names = NamesOf(op);
  // Tested first, because the comparison with zero below would otherwise fail under the name of
  // operator== instead of this operator's.
  if (a.IsPointer() || b.IsPointer()) {
    Fail(names.pointerSource, kPointerRefused);
  }
  // The zero test precedes the tag test, so a String divided by Integer 0 reports the division and
  // not the type. b must stay on the left of ==: a String there merely compares unequal, whereas
  // V(0) == b would throw for it. A floating -0.0 equals 0 and is refused too.
  if ((op == BinOp::Div || op == BinOp::Mod) && b == V(0)) {
    throw ECommonException(kVariantError,
                           CStrPP(op == BinOp::Div ? "CDDCommonVariant operator/()" : "CDDCommonVariant operator%()"),
                           CStrPP(kDivisionByZero));
  }
  const enumVariantType l = a.getVariantType();
  const enumVariantType r = b.getVariantType();
  const enumVariantType tag = ResultTag(op, l, r);
  if (tag == kNoTag) {
    Fail(names.typeSource, kUnexpectedType);
  }
  // The answer does not depend on the right operand's value: Null / Double -2.5 gives 0.0, not
  // -0.0, and a NaN divisor gives 0.0 as well.
  if (op == BinOp::Div && l == i_vtNull) {
    return IsFloating(tag) ? MakeReal(tag, 0.0) : MakeInteger(tag, 0);
  }
  if (tag == i_vtString) {
    return V(a.getString() + b.getString());
  }
  if (IsFloating(tag)) {
    // Two Floats are also combined as doubles, and MakeReal then narrows the result to single
    // precision.
    return MakeReal(tag, RealResult(op, Real(a), Real(b)));
  }
  // The result tag decides how both patterns are read. Long -1 / UnsignedLong 2 has the tag
  // UnsignedLong, so -1 is taken as 4294967295 and the quotient is 2147483647.
  return MakeInteger(tag, IntegerResult(op, tag, Num32(a), Num32(b)));
}

enum class Relation { Less, LessEqual, Greater, GreaterEqual };

struct RelationNames {
  const char* pointerSource;
  const char* typeSource;
};

RelationNames NamesOf(Relation rel) {
  switch (rel) {
    case Relation::Less: return {"operator<(Value1, Value2)", "CDDCommonVariant::operator<()"};
    case Relation::LessEqual: return {"operator<=(Value1, Value2)", "CDDCommonVariant::operator<=()"};
    case Relation::Greater: return {"operator>(Value1, Value2)", "CDDCommonVariant::operator>()"};
    case Relation::GreaterEqual: return {"operator>=(Value1, Value2)", "CDDCommonVariant::operator>=()"};
  }
  return {"", ""};
}

// Both operands must arrive as the same T, which fixes whether the comparison is signed, unsigned
// or real. With a NaN on either side all four relations are false.
template <class T>
bool Holds(Relation rel, T x, T y) {
  switch (rel) {
    case Relation::Less: return x < y;
    case Relation::LessEqual: return x <= y;
    case Relation::Greater: return x > y;
    case Relation::GreaterEqual: return x >= y;
  }
  return false;
}

bool Compare(Relation rel, const V& a, const V& b) {
  const RelationNames names = NamesOf(rel);
  if (a.IsPointer() || b.IsPointer()) {
    Fail(names.pointerSource, kPointerRefused);
  }
  const enumVariantType l = a.getVariantType();
  const enumVariantType r = b.getVariantType();
  // Even Null <= Null is false, although Null == Null is true. Since a Null on the right throws
  // instead, a < b cannot be rewritten as b > a.
  if (l == i_vtNull) {
    return false;
  }
  if (r == i_vtNull) {
    Fail(names.typeSource, kUnexpectedType);
  }
  if (l == i_vtString) {
    if (r != i_vtString) {
      Fail(names.typeSource, kUnexpectedType);
    }
    // strcmp compares as unsigned bytes; a text that begins the other is the smaller.
    return Holds(rel, std::strcmp(a.getString().ptr(), b.getString().ptr()), 0);
  }
  if (r == i_vtString) {
    // These three tags are simply not in relation to a String, while every other tag that gets
    // this far, Integer included, throws.
    if (l == i_vtLong || l == i_vtUnsignedLong || l == i_vtUnsignedInteger) {
      return false;
    }
    Fail(names.typeSource, kUnexpectedType);
  }
  if (IsFloating(l) || IsFloating(r)) {
    return Holds(rel, Real(a), Real(b));
  }
  // As soon as one side is an UnsignedLong, a negative number becomes a large one: Integer -1 <
  // UnsignedLong 1 is false, because it compares 4294967295 with 1.
  if (l == i_vtUnsignedLong || r == i_vtUnsignedLong) {
    return Holds(rel, Num32(a), Num32(b));
  }
  // Boolean and DateTime operands end here as well, the former as 0 or 1.
  return Holds(rel, static_cast<int32_t>(Num32(a)), static_cast<int32_t>(Num32(b)));
}

// False when the value equals the Integer 0 (so Null and String count as true).
bool Truth(const V& v) { return !(v == V(0)); }

}  // namespace

// ---- binary operators ---------------------------------------------------------------------------

CDDCommonVariant operator+(const V& a, const V& b) { return Binary(BinOp::Add, a, b); }
CDDCommonVariant operator-(const V& a, const V& b) { return Binary(BinOp::Sub, a, b); }
CDDCommonVariant operator*(const V& a, const V& b) { return Binary(BinOp::Mul, a, b); }
CDDCommonVariant operator/(const V& a, const V& b) { return Binary(BinOp::Div, a, b); }
CDDCommonVariant operator%(const V& a, const V& b) { return Binary(BinOp::Mod, a, b); }
CDDCommonVariant operator<<(const V& a, const V& b) { return Binary(BinOp::Shl, a, b); }
CDDCommonVariant operator>>(const V& a, const V& b) { return Binary(BinOp::Shr, a, b); }
CDDCommonVariant operator&(const V& a, const V& b) { return Binary(BinOp::And, a, b); }
CDDCommonVariant operator|(const V& a, const V& b) { return Binary(BinOp::Or, a, b); }
CDDCommonVariant operator^(const V& a, const V& b) { return Binary(BinOp::Xor, a, b); }

bool operator==(const V& a, const V& b) {
  const char* const source = "CDDCommonVariant::operator==()";
  // Only tag and address count; the caller's storage is not read. Two values of the same tag that
  // both lack an address are therefore equal.
  if (a.IsPointer() && b.IsPointer()) {
    return a.getVariantType() == b.getVariantType() && a.getcPointer() == b.getcPointer();
  }
  if (a.IsPointer() || b.IsPointer()) {
    Fail(source, kPointerRefused);
  }
  const enumVariantType l = a.getVariantType();
  const enumVariantType r = b.getVariantType();
  // Null is settled on both sides before the String tests, so Null against a String is false in
  // either order and does not throw.
  if (l == i_vtNull) {
    return r == i_vtNull;
  }
  if (r == i_vtNull) {
    return false;
  }
  // The result depends on the order: String == Integer is false, but Integer == String reaches the
  // failure below.
  if (l == i_vtString) {
    return r == i_vtString && std::strcmp(a.getString().ptr(), b.getString().ptr()) == 0;
  }
  if (r == i_vtString) {
    Fail(source, kUnexpectedType);
  }
  // The path taken changes the answer. UnsignedLong 4294967295 differs from Double -1.0, yet
  // equals Long -1 further down, where only the bit patterns are compared.
  if (IsFloating(l) || IsFloating(r)) {
    return Real(a) == Real(b);
  }
  return Num32(a) == Num32(b);
}

// Throws for the same operands as ==. A NaN is unequal to everything, itself included.
bool operator!=(const V& a, const V& b) { return !(a == b); }

bool operator<(const V& a, const V& b) { return Compare(Relation::Less, a, b); }
bool operator<=(const V& a, const V& b) { return Compare(Relation::LessEqual, a, b); }
bool operator>(const V& a, const V& b) { return Compare(Relation::Greater, a, b); }
bool operator>=(const V& a, const V& b) { return Compare(Relation::GreaterEqual, a, b); }

// An overloaded && does not short-circuit: the caller evaluates both operands before the call.
// That is why a by-pointer right operand is refused even when the left one is false.
bool operator&&(const V& a, const V& b) {
  if (a.IsPointer() || b.IsPointer()) {
    Fail("operator&&(Value1, Value2)", kPointerRefused);
  }
  return Truth(a) && Truth(b);
}

// As with &&, both operands are already evaluated, and a by-pointer right operand fails even if
// the left one is true.
bool operator||(const V& a, const V& b) {
  if (a.IsPointer() || b.IsPointer()) {
    Fail("operator||(Value1, Value2)", kPointerRefused);
  }
  return Truth(a) || Truth(b);
}

// ---- compound assignments -----------------------------------------------------------------------
// The result is computed first, so a failing operator leaves the left operand unchanged.

CDDCommonVariant operator+=(V& a, const V& b) { return a = a + b; }
// The left operand takes over the tag of the result as well as its value: an Integer 3 reduced by
// Double 0.5 becomes a Double 2.5, and a Long combined with an Integer becomes an Integer.
CDDCommonVariant operator-=(V& a, const V& b) { return a = a - b; }
CDDCommonVariant operator*=(V& a, const V& b) { return a = a * b; }
CDDCommonVariant operator/=(V& a, const V& b) { return a = a / b; }
CDDCommonVariant operator%=(V& a, const V& b) { return a = a % b; }
CDDCommonVariant operator<<=(V& a, const V& b) { return a = a << b; }
CDDCommonVariant operator>>=(V& a, const V& b) { return a = a >> b; }
CDDCommonVariant operator&=(V& a, const V& b) { return a = a & b; }
CDDCommonVariant operator|=(V& a, const V& b) { return a = a | b; }
CDDCommonVariant operator^=(V& a, const V& b) { return a = a ^ b; }

// ---- unary operators ----------------------------------------------------------------------------

namespace {

// Steps an Integer, Long, UnsignedLong or UnsignedInteger in place by delta (32-bit wrap-around)
// and returns the number after (prefix) or before (postfix) the step, an UnsignedInteger as an
// Integer. Other tags fail before anything changes.
V Step(V& v, int32_t delta, bool prefix, const char* source) {
  if (v.IsPointer()) {
    Fail(source, kPointerRefused);
  }
  const enumVariantType tag = v.getVariantType();
  if (tag != i_vtInteger && tag != i_vtLong && tag != i_vtUnsignedLong && tag != i_vtUnsignedInteger) {
    Fail(source, kUnexpectedType);
  }
  const uint32_t before = Num32(v);
  // A delta of -1 converts to 0xFFFFFFFF, and adding that modulo 2^32 subtracts 1. Stepping
  // Integer 2147483647 up gives -2147483648.
  const uint32_t after = before + static_cast<uint32_t>(delta);
  v = MakeInteger(tag, after);
  // Only the returned number changes its tag; the stepped value itself stays an UnsignedInteger.
  const enumVariantType resultTag = tag == i_vtUnsignedInteger ? i_vtInteger : tag;
  return MakeInteger(resultTag, prefix ? after : before);
}

}  // namespace

CDDCommonVariant CDDCommonVariant::operator-() const {
  const char* const source = "CDDCommonVariant::operator-()";
  if (IsPointer()) {
    Fail(source, kPointerRefused);
  }
  switch (getVariantType()) {
    case i_vtInteger:
    // Subtracting from an unsigned zero avoids signed overflow, so the smallest Integer,
    // -2147483648, negates to itself.
    case i_vtUnsignedInteger: return MakeInteger(i_vtInteger, 0u - Num32(*this));
    case i_vtLong:
    // An UnsignedLong stays unsigned: the negation of 1 is 4294967295.
    case i_vtUnsignedLong: return MakeInteger(getVariantType(), 0u - Num32(*this));
    // The getter's return type carries the tag through the constructor, here and in the two cases
    // below.
    case i_vtFloat: return V(-getFloat());
    case i_vtDouble: return V(-getDouble());
    case i_vtCurrency: return V(-getCurrency());
    default: Fail(source, kUnexpectedType);
  }
}

// The result is a separate value, not a reference, so a second ++ applied to it does not reach the
// original.
CDDCommonVariant CDDCommonVariant::operator++() { return Step(*this, 1, true, "CDDCommonVariant::operator++()"); }
CDDCommonVariant CDDCommonVariant::operator++(int) {
  return Step(*this, 1, false, "CDDCommonVariant::operator++(int)");
}
CDDCommonVariant CDDCommonVariant::operator--() { return Step(*this, -1, true, "CDDCommonVariant::operator--()"); }
CDDCommonVariant CDDCommonVariant::operator--(int) {
  return Step(*this, -1, false, "CDDCommonVariant::operator--(int)");
}

CDDCommonVariant CDDCommonVariant::operator!() const {
  const char* const source = "CDDCommonVariant::operator!()";
  if (IsPointer()) {
    Fail(source, kPointerRefused);
  }
  const enumVariantType tag = getVariantType();
  if (tag == i_vtBoolean) {
    return V(!getBool());
  }
  // Stricter than && and ||: floating values, DateTime, Null and String have no negation here and
  // fail, although Truth accepts them.
  if (IsIntegerGroup(tag)) {
    return V(Num32(*this) == 0);
  }
  Fail(source, kUnexpectedType);
}

CDDCommonVariant CDDCommonVariant::operator~() const {
  const char* const source = "CDDCommonVariant::operator~()";
  if (IsPointer()) {
    Fail(source, kPointerRefused);
  }
  switch (getVariantType()) {
    // This is a bitwise complement even for a Boolean: ~true gives the Integer -2, not false. A
    // Byte is sign-extended first, so 0x0F gives -16.
    case i_vtBoolean:
    case i_vtInteger:
    case i_vtUnsignedInteger:
    case i_vtByte: return MakeInteger(i_vtInteger, ~Num32(*this));
    case i_vtLong:
    case i_vtUnsignedLong: return MakeInteger(getVariantType(), ~Num32(*this));
    default: Fail(source, kUnexpectedType);
  }
}
