/*
 * Pins down the observable behaviour of CDDCommonVariant, a tagged value that holds either its own
 * data or the address of caller storage. Most tests walk a table of rows, one per tag or input,
 * and name the row in a trace so that a failure points at it. Small helpers turn a variant into
 * its text, XML or binary form as a std::string, and one helper feeds bytes back through the
 * stream reader. The binary tests combine these helpers: they compare exact bytes, read them back,
 * and then feed in damaged input to check that the target is left unchanged. Error numbers,
 * sources and messages are part of the expectations, so changing one in the variant means changing
 * it here.
 */
#include "ddmodel/foundation/CDDCommonVariant.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

using V = CDDCommonVariant;

// Used for a pointer value in a by-value getter, and for a tag that getBool, getByte, getInt or
// getLong does not accept. The other getters report an unsuitable tag with kConversionError.
constexpr uint32_t kTypeError = 0xFFFF0000u;
constexpr uint32_t kConversionError = 0xFFFF0002u;
const char* const kPointerText = "This function cannot be use with pointer.";
const char* const kUnexpected = "Unexepected variant type.";

// getCharString hands over an array that the caller must release with delete[], hence the array
// form of unique_ptr. The returned string is a copy made before the array is freed.
std::string CharString(const V& v) {
  std::unique_ptr<char[]> text(v.getCharString());
  return text.get();
}

std::string ToXml(const V& v) {
  std::ostringstream out;
  v.ValueToXML(out);
  return out.str();
}

std::string Streamed(const V& v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string Serialized(const V& v) {
  CDDOMemoryStream out(4096, 4096);
  v.Serialize(out);
  // The length comes from pcount because the binary form contains zero bytes; building the string
  // from the pointer alone would stop at the first one.
  return std::string(out.str(), static_cast<size_t>(out.pcount()));
}

// Reads one framed value (signature, version, body) into target.
void ReadFramed(const std::string& bytes, V& target) {
  // The stream must consume the class signature first, because Deserialize starts at the version.
  // A failed ASSERT_EQ returns from this helper only, so the calling test carries on with an
  // untouched target.
  CDDIMemoryStream in(bytes.data(), bytes.size());
  ASSERT_EQ(ReadClassSignature(in), V::ClassType);
  target.Deserialize(in);
}

// Takes int values so that bytes above 0x7F, such as 0xFF, can be written in a braced list without
// a narrowing error. Zero bytes are kept, since each value is appended separately.
std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// ---- constructors and tags ------------------------------------------------------------------

TEST(CDDCommonVariant, ConstructorsSetTheirTags) {
  struct Row {
    const char* name;
    V value;
    enumVariantType tag;
  };
  // The literal suffix picks the constructor, and with it the tag: 5, 5u, 5L and 5UL are the same
  // number under four tags. A null C text becomes an empty String, not a Null.
  const Row rows[] = {
      {"default", V(), i_vtNull},
      {"int", V(5), i_vtInteger},
      {"unsigned int", V(5u), i_vtUnsignedInteger},
      {"long", V(5L), i_vtLong},
      {"unsigned long", V(5UL), i_vtUnsignedLong},
      {"bool", V(true), i_vtBoolean},
      {"char", V('a'), i_vtByte},
      {"C text", V("ab"), i_vtString},
      {"null C text", V(static_cast<const char*>(nullptr)), i_vtString},
      {"CStrPP", V(CStrPP("ab")), i_vtString},
      {"float", V(1.5f), i_vtFloat},
      {"double", V(1.5), i_vtDouble},
      {"long double", V(1.5L), i_vtCurrency},
      {"date-time", V(CDDDateTime{10}), i_vtDateTime},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value.getVariantType(), row.tag);
    EXPECT_FALSE(row.value.IsPointer());
    // For a value held directly getPointer answers null and does not expose the address of the
    // internal storage.
    EXPECT_EQ(row.value.getPointer(), nullptr);
  }
  EXPECT_EQ(V(static_cast<const char*>(nullptr)).getString(), CStrPP(""));
  EXPECT_EQ(V(5L).getLong(), 5);
  EXPECT_EQ(V(CDDDateTime{-7}).getDateTime(), -7);
  EXPECT_EQ(V(1.5L).getCurrency(), 1.5L);
  // A long beyond 32 bits keeps its low 32 bits.
  EXPECT_EQ(V(0x1'0000'0005L).getLong(), 5);
}

// HoldsSameAs answers true only where every conversion must read both alike; a false answer
// leaves the comparison to the caller.
TEST(CDDCommonVariant, HoldsSameAsOnlyForTheSameTagAndStoredValue) {
  int32_t storage = 5;
  // NaN compares unequal to itself, so two variants holding the same NaN must not count as the
  // same.
  const float nan = std::nanf("");
  struct Row {
    const char* name;
    V a, b;
    bool same;
  };
  const Row rows[] = {
      {"equal longs", V(5L), V(5L), true},
      {"different longs", V(5L), V(6L), false},
      {"the same number under two tags", V(5), V(5L), false},
      {"equal texts in their own copies", V("abc"), V(CStrPP("abc")), true},
      {"different texts", V("abc"), V("abd"), false},
      {"a text and its prefix", V("ab"), V("abc"), false},
      {"empty and null text", V(""), V(static_cast<const char*>(nullptr)), true},
      {"equal doubles", V(1.5), V(1.5), true},
      {"doubles a bit apart", V(1.5), V(std::nextafter(1.5, 2.0)), false},
      {"NaN floats", V(nan), V(nan), false},
      {"NaN doubles", V(std::nan("")), V(std::nan("")), false},
      {"equal currencies", V(1.5L), V(1.5L), true},
      {"equal date-times", V(CDDDateTime{10}), V(CDDDateTime{10}), true},
      {"nulls", V(), V(), true},
      {"a value and the same by pointer", V(5), V(&storage), false},
      {"the same pointer twice", V(&storage), V(&storage), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Checked in both directions, since the answer must not depend on which operand is asked.
    EXPECT_EQ(row.a.HoldsSameAs(row.b), row.same);
    EXPECT_EQ(row.b.HoldsSameAs(row.a), row.same);
    // The implication runs one way. For V(5) and V(5L) HoldsSameAs is false and nothing is claimed
    // here about operator==, but a true answer must never contradict it.
    if (row.same) {
      EXPECT_TRUE(row.a == row.b);  // never true where the values differ
    }
  }
}

struct PointerStorage {
  int32_t i = 1;
  uint32_t u = 2;
  // The storage behind the Long and UnsignedLong tags is 32 bits wide, the same C++ types as i and
  // u. A bare address could not tell the tags apart, so these two are passed through
  // CDDLongPointer and CDDUnsignedLongPointer.
  int32_t l = 3;
  uint32_t ul = 4;
  bool b = true;
  float f = 5.5f;
  double d = 6.5;
  long double c = 7.5L;
};

TEST(CDDCommonVariant, PointerConstructorsReferToCallerStorage) {
  // The variants keep only addresses into this object, so it has to outlive the rows and their
  // copies.
  PointerStorage s;
  struct Row {
    V value;
    enumVariantType tag;
    const void* address;
  };
  const Row rows[] = {
      {V(&s.i), i_vtInteger, &s.i},
      {V(&s.u), i_vtUnsignedInteger, &s.u},
      {V(CDDLongPointer{&s.l}), i_vtLong, &s.l},
      {V(CDDUnsignedLongPointer{&s.ul}), i_vtUnsignedLong, &s.ul},
      {V(&s.b), i_vtBoolean, &s.b},
      {V(&s.f), i_vtFloat, &s.f},
      {V(&s.d), i_vtDouble, &s.d},
      {V(&s.c), i_vtCurrency, &s.c},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.tag);
    EXPECT_EQ(row.value.getVariantType(), row.tag);
    EXPECT_TRUE(row.value.IsPointer());
    EXPECT_EQ(row.value.getcPointer(), row.address);
    EXPECT_EQ(row.value.getPointer(), row.address);
    // Copying a pointer value copies the address, not the number behind it; original and copy then
    // refer to the same storage.
    const V copy(row.value);
    EXPECT_TRUE(copy.IsPointer());
    EXPECT_EQ(copy.getcPointer(), row.address);
  }
}

TEST(CDDCommonVariant, PointerValueWritesThroughToCallerStorage) {
  int32_t storage = 5;
  // The const covers the variant, not the storage it refers to: getPointer still yields a writable
  // address. The test writes 42 through the assigned copy, then adds 1 through the original, and
  // storage reads 42 and then 43.
  const V pointer(&storage);
  V copy;
  copy = pointer;
  *static_cast<int32_t*>(copy.getPointer()) = 42;
  EXPECT_EQ(storage, 42);
  *static_cast<int32_t*>(pointer.getPointer()) += 1;
  EXPECT_EQ(storage, 43);
}

TEST(CDDCommonVariant, EveryGetterRefusesAPointerValue) {
  double storage = 1.0;
  const V pointer(&storage);
  const V copy(pointer);
  struct Row {
    const char* source;
    std::function<void(const V&)> call;
  };
  // The source texts here have no return type or const, unlike those for an unsuitable tag, so the
  // two refusals can be told apart. The lambdas for the character getters release the result, so
  // nothing would leak if a call did return.
  const Row rows[] = {
      {"CDDCommonVariant::getBool(void)", [](const V& v) { v.getBool(); }},
      {"CDDCommonVariant::getByte(void)", [](const V& v) { v.getByte(); }},
      {"CDDCommonVariant::getInt(void)", [](const V& v) { v.getInt(); }},
      {"CDDCommonVariant::getLong(void)", [](const V& v) { v.getLong(); }},
      {"CDDCommonVariant::getUnsignedLong(void)", [](const V& v) { v.getUnsignedLong(); }},
      {"CDDCommonVariant::getFloat(void)", [](const V& v) { v.getFloat(); }},
      {"CDDCommonVariant::getDouble(void)", [](const V& v) { v.getDouble(); }},
      {"CDDCommonVariant::getCurrency(void)", [](const V& v) { v.getCurrency(); }},
      {"CDDCommonVariant::getString(void)", [](const V& v) { v.getString(); }},
      {"CDDCommonVariant::getcCharString(void)", [](const V& v) { delete[] v.getcCharString(); }},
      {"CDDCommonVariant::getCharString(void)", [](const V& v) { delete[] v.getCharString(); }},
      {"CDDCommonVariant::getDateTime(void)", [](const V& v) { v.getDateTime(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    // The pointer check has to come before the tag check: a Double held by value fails getByte
    // with kUnexpected, while this one must fail with kPointerText. The copy is tried too, so the
    // pointer state must survive copying.
    for (const V* v : {&pointer, &copy}) {
      ExpectError<EVariantException>([&] { row.call(*v); }, kTypeError, row.source, kPointerText);
    }
  }
}

// ---- copies ---------------------------------------------------------------------------------

TEST(CDDCommonVariant, CopiesOwnTheirText) {
  // Held on the heap so that the test can end its life before the copies are read. A copy sharing
  // its text would then read freed memory.
  auto original = std::make_unique<V>("text");
  V copy(*original);
  V assigned(3);
  assigned = *original;
  V moved(V("moved"));
  original.reset();  // the copies must not refer to the freed text
  EXPECT_STREQ(copy.getString().ptr(), "text");
  EXPECT_STREQ(assigned.getString().ptr(), "text");
  EXPECT_STREQ(moved.getString().ptr(), "moved");

  AssignToItself(assigned);  // keeps the value
  EXPECT_STREQ(assigned.getString().ptr(), "text");
  assigned = V(2.5);  // replacing a text frees it (ASan reports a leak otherwise)
  EXPECT_EQ(assigned.getVariantType(), i_vtDouble);
  EXPECT_EQ(assigned.getDouble(), 2.5);
}

// ---- conversions ----------------------------------------------------------------------------

TEST(CDDCommonVariant, NumericConversionsByTag) {
  // An empty optional means that the getter must throw for that row. The exception is d, where an
  // empty entry leads to a check only for DateTime and String.
  struct Row {
    const char* name;
    V value;
    std::optional<bool> b;      // getBool
    std::optional<int> byte;    // getByte
    std::optional<int32_t> i;   // getInt, getLong; getUnsignedLong gives the same bits
    std::optional<double> d;    // getDouble, getCurrency; getFloat rounds it
    std::optional<int32_t> dt;  // getDateTime
  };
  const auto none = std::nullopt;
  // Integer reads of a floating value drop the fraction and keep the low 32 bits: 3000000000 -
  // 4294967296 gives -1294967296, and 2^32+2 gives 2. getBool tests the stored value before any
  // truncation, so -0.5 is true although getInt gives 0. UnsignedInteger max reads as -1.0 in
  // floating form, while UnsignedLong max stays 4294967295.0. A String gives its first character
  // to getByte, or 0 when empty.
  const Row rows[] = {
      {"Null", V(), false, 0, 0, 0.0, none},
      {"Boolean true", V(true), true, 1, 1, 1.0, none},
      {"Boolean false", V(false), false, 0, 0, 0.0, none},
      {"Integer -3", V(-3), true, none, -3, -3.0, none},
      {"Integer 0", V(0), false, none, 0, 0.0, none},
      {"Long 7", V(7L), true, none, 7, 7.0, 7},
      {"UnsignedInteger max", V(4294967295u), true, none, -1, -1.0, none},
      {"UnsignedLong max", V(4294967295UL), true, none, -1, 4294967295.0, -1},
      {"Float -2.7", V(-2.7f), true, none, -2, static_cast<double>(-2.7f), none},
      {"Double 3e9", V(3000000000.0), true, none, -1294967296, 3e9, none},
      {"Double 2^32+2", V(4294967298.0), true, none, 2, 4294967298.0, none},
      {"Double -0.5", V(-0.5), true, none, 0, -0.5, none},
      {"Double NaN", V(std::nan("")), true, none, 0, none, none},
      {"Currency 2.5", V(2.5L), true, none, 2, 2.5, none},
      {"DateTime 100", V(CDDDateTime{100}), none, none, none, none, 100},
      {"String ab", V("ab"), none, 'a', none, none, none},
      {"String empty", V(""), none, 0, none, none, none},
      {"Byte -1", V(static_cast<char>(-1)), true, -1, -1, -1.0, none},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const V& v = row.value;
    if (row.b) {
      EXPECT_EQ(v.getBool(), *row.b);
    } else {
      ExpectError<EVariantException>([&] { v.getBool(); }, kTypeError, "bool CDDCommonVariant::getBool(void) const",
                                     kUnexpected);
    }
    if (row.byte) {
      EXPECT_EQ(v.getByte(), static_cast<char>(*row.byte));
    } else {
      ExpectError<EVariantException>([&] { v.getByte(); }, kTypeError, "char CDDCommonVariant::getByte(void) const ",
                                     kUnexpected);
    }
    if (row.i) {
      EXPECT_EQ(v.getInt(), *row.i);
      EXPECT_EQ(v.getLong(), *row.i);
      // The same 32 bits read as unsigned: for V(-3) the expected result is 4294967293.
      EXPECT_EQ(v.getUnsignedLong(), static_cast<uint32_t>(*row.i));
    } else {
      ExpectError<EVariantException>([&] { v.getInt(); }, kTypeError, "int CDDCommonVariant::getInt(void) const",
                                     kUnexpected);
      ExpectError<EVariantException>([&] { v.getLong(); }, kTypeError, "long CDDCommonVariant::getLong(void) const",
                                     kUnexpected);
      // getUnsignedLong refuses a DateTime or String with the conversion number and a source
      // naming getLong, unlike getInt and getLong just above, so it needs its own expectation.
      ExpectError<EVariantException>([&] { v.getUnsignedLong(); }, kConversionError, "Variant::getLong()",
                                     "Cannot convert type into Long");
    }
    // The NaN row leaves d empty because EXPECT_EQ cannot succeed on NaN; it also matches neither
    // tag in the branch below, so its floating getters are not called.
    if (row.d) {
      EXPECT_EQ(v.getDouble(), *row.d);
      EXPECT_EQ(v.getCurrency(), static_cast<long double>(*row.d));
      EXPECT_EQ(v.getFloat(), static_cast<float>(*row.d));
    } else if (v.getVariantType() == i_vtDateTime || v.getVariantType() == i_vtString) {
      ExpectError<EVariantException>([&] { v.getFloat(); }, kConversionError, "Variant::operator int()",
                                     "Cannot convert type into int");
      ExpectError<EVariantException>([&] { v.getDouble(); }, kConversionError, "Variant::operator double()",
                                     "Cannot convert type into double");
      ExpectError<EVariantException>([&] { v.getCurrency(); }, kConversionError, "Variant::operator long double()",
                                     "Cannot convert type into long double");
    }
    if (row.dt) {
      EXPECT_EQ(v.getDateTime(), *row.dt);
    } else {
      ExpectError<EVariantException>([&] { v.getDateTime(); }, kConversionError, "Variant::operator getDateTime()",
                                     "Cannot convert type into date-time format");
    }
  }
}

TEST(CDDCommonVariant, FloatingConversionsStayInRange) {
  // A double too large for float must come out as an infinity of the same sign. A plain cast of
  // such a value is undefined in C++, so the range has to be handled before converting.
  EXPECT_TRUE(std::isinf(V(1e300).getFloat()));
  EXPECT_TRUE(std::isinf(V(-1e300).getFloat()));
  EXPECT_EQ(V(-4294967297.0).getInt(), -1);  // wraps modulo 2^32 like a 64-bit truncation
  // Infinity has no low 32 bits to keep, so it reads as 0, just as NaN does in the table above.
  EXPECT_EQ(V(std::numeric_limits<double>::infinity()).getInt(), 0);
  EXPECT_EQ(V(0.1).getFloat(), 0.1f);
}

// ---- text forms -----------------------------------------------------------------------------

TEST(CDDCommonVariant, TextFormsByTag) {
  struct Row {
    const char* name;
    V value;
    const char* string;    // getString
    const char* chars;     // getCharString; null: fails
    const char* toString;  // ToString(1)
    const char* streamed;  // operator<<
    const char* xml;       // ValueToXML
  };
  // The forms differ on purpose of the table, so each has its own column. 1234.5678 is "1235" from
  // getString and ToString, "1234.567800" from getCharString and "1234.57" when streamed.
  // UnsignedInteger max is "-1" everywhere except getCharString. A DateTime counts seconds from
  // 1970, so -86400 is the day before; its text is day-month-year, but year-month-day in XML.
  const Row rows[] = {
      {"Null", V(), "Null", nullptr, "NULL", "", "<VALUE><STRING/></VALUE>"},
      {"Boolean", V(true), "1", "true", "true", "1", "<VALUE><NUMBER>1</NUMBER></VALUE>"},
      {"Boolean false", V(false), "0", "false", "false", "0", "<VALUE><NUMBER>0</NUMBER></VALUE>"},
      {"Integer", V(-5), "-5", "-5", "-5", "-5", "<VALUE><NUMBER>-5</NUMBER></VALUE>"},
      {"Integer min", V(INT_MIN), "-2147483648", "-2147483648", "-2147483648", "-2147483648",
       "<VALUE><NUMBER>-2147483648</NUMBER></VALUE>"},
      {"Long", V(7L), "7", "7", "7", "7", "<VALUE><NUMBER>7</NUMBER></VALUE>"},
      {"UnsignedInteger", V(4294967295u), "-1", "4294967295", "-1", "-1", "<VALUE><NUMBER>-1</NUMBER></VALUE>"},
      {"UnsignedLong", V(4294967295UL), "4294967295", "4294967295", "4294967295", "4294967295",
       "<VALUE><NUMBER>4294967295</NUMBER></VALUE>"},
      {"Float", V(1.5f), "1.5", "1.500000", "1.5", "1.5", "<VALUE><NUMBER>1.5</NUMBER></VALUE>"},
      {"Double", V(1234.5678), "1235", "1234.567800", "1235", "1234.57", "<VALUE><NUMBER>1234.57</NUMBER></VALUE>"},
      {"Currency", V(2.25L), "2.25", "2.250000", "2.25", "2.25", "<VALUE><NUMBER>2.25</NUMBER></VALUE>"},
      {"DateTime 0", V(CDDDateTime{0}), "01-01-1970", "01-01-1970", "01-01-1970", "01-01-1970",
       "<VALUE><STRING>1970-01-01</STRING></VALUE>"},
      {"DateTime leap day", V(CDDDateTime{951782400}), "29-02-2000", "29-02-2000", "29-02-2000", "29-02-2000",
       "<VALUE><STRING>2000-02-29</STRING></VALUE>"},
      {"DateTime before 1970", V(CDDDateTime{-86400}), "31-12-1969", "31-12-1969", "31-12-1969", "31-12-1969",
       "<VALUE><STRING>1969-12-31</STRING></VALUE>"},
      {"String", V("a<b&c"), "a<b&c", "a<b&c", "a<b&c", "a<b&c", "<VALUE><STRING>a&#60;b&#38;c</STRING></VALUE>"},
      {"Byte", V('x'), "x", "x", "x", "x", "<VALUE><NUMBER>x</NUMBER></VALUE>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(row.value.getString().ptr(), row.string);
    // Null is the row without a character form: getCharString must throw for it, although
    // getString and ToString both return a text.
    if (row.chars != nullptr) {
      EXPECT_EQ(CharString(row.value), row.chars);
      // getcCharString also passes ownership of a new array to its caller, despite the const
      // characters.
      std::unique_ptr<const char[]> c(row.value.getcCharString());
      EXPECT_STREQ(c.get(), row.chars);
    } else {
      ExpectError<EVariantException>([&] { CharString(row.value); }, kConversionError, "Variant::operator string()",
                                     "Cannot convert type into string");
    }
    // Zero and positive arguments give the same text; a negative one gives an empty text for every
    // tag in the table.
    EXPECT_STREQ(row.value.ToString(1).ptr(), row.toString);
    EXPECT_STREQ(row.value.ToString(0).ptr(), row.toString);
    EXPECT_STREQ(row.value.ToString(5).ptr(), row.toString);
    EXPECT_STREQ(row.value.ToString(-1).ptr(), "");
    EXPECT_EQ(Streamed(row.value), row.streamed);
    EXPECT_EQ(ToXml(row.value), row.xml);
  }
}

TEST(CDDCommonVariant, CharacterBufferHoldsLongTexts) {
  // The fixed notation with six decimals makes a double's text far longer than its precision
  // suggests, so a small fixed buffer in getCharString would overflow here. The 5000-character
  // String below makes the same demand on the text path.
  const std::string big = CharString(V(1e300));
  EXPECT_EQ(big.size(), 301u + 7u);  // 301 digits, the point and six decimals
  EXPECT_EQ(big.substr(0, 4), "1000");
  const std::string text(5000, 'y');
  EXPECT_EQ(CharString(V(text.c_str())), text);
}

TEST(CDDCommonVariant, TextFormsOfAPointerValue) {
  float storage = 1.0f;
  const V pointer(&storage);
  EXPECT_STREQ(pointer.ToString(1).ptr(), "pointer");
  EXPECT_STREQ(pointer.ToString(-1).ptr(), "");
  EXPECT_EQ(ToXml(pointer), "<VALUE></VALUE>");
  // The expected text is built with a stream at run time, because both the address and the way a
  // library prints it vary.
  std::ostringstream expected;
  expected << static_cast<const void*>(&storage);
  EXPECT_EQ(Streamed(pointer), expected.str());
}

TEST(CDDCommonVariant, ToXmlAndFromString) {
  std::ostringstream out;
  V(5).ToXML(out);
  EXPECT_EQ(out.str(), "");
  ExpectError<ECommonException>([] { V().FromString(CStrPP("1")); }, 0x80004001u, "CDDCommonVariant.FromString",
                                "Method not yet implemented!");
}

// ---- binary form ----------------------------------------------------------------------------

TEST(CDDCommonVariant, BinaryLayout) {
  // The frame is two little-endian 32-bit numbers: the class signature 0x31 and the version 1. The
  // body follows with a 32-bit tag and one flag byte that is 1 for a pointer value. A String then
  // has a 32-bit length and its characters without a terminator; the other tags shown fill an
  // eight-byte slot.
  const std::string frame = Bytes({0x31, 0, 0, 0, 1, 0, 0, 0});
  EXPECT_EQ(Serialized(V("abc")), frame + Bytes({9, 0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'}));
  EXPECT_EQ(Serialized(V(1.0)), frame + Bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // The Integer occupies the first four bytes, FE FF FF FF for -2. The other four are zero, not an
  // extension of the sign.
  EXPECT_EQ(Serialized(V(-2)), frame + Bytes({3, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(Serialized(V(true)), frame + Bytes({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Serialized(V()), frame + Bytes({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Serialized(V("")), frame + Bytes({9, 0, 0, 0, 0, 0, 0, 0, 0}));
  int32_t storage = 9;
  // A pointer value ends right after its flag: neither the address nor the 9 behind it is written.
  EXPECT_EQ(Serialized(V(&storage)), frame + Bytes({3, 0, 0, 0, 1}));
}

TEST(CDDCommonVariant, BinaryRoundTripPerTag) {
  const V samples[] = {
      V(),       V(true), V(-7),  V(8L),           V(1.25f),      V(-2.5), V(3.75L), V(CDDDateTime{86400}),
      V("text"), V(""),   V('z'), V(4000000000UL), V(4294967295u)};
  for (const V& sample : samples) {
    SCOPED_TRACE(sample.getVariantType());
    V target("previous text");  // Read must free what the target held
    ReadFramed(Serialized(sample), target);
    EXPECT_EQ(target.getVariantType(), sample.getVariantType());
    EXPECT_FALSE(target.IsPointer());
    EXPECT_TRUE(target == sample);
    // Writing the value out again also catches leftovers of the previous text in slot bytes that
    // the tag does not use.
    EXPECT_EQ(Serialized(target), Serialized(sample));
  }
}

TEST(CDDCommonVariant, ReadingAPointerValueGivesNoAddress) {
  double storage = 1.0;
  // Starts as an Integer held by value, so tag, pointer flag and address must all be replaced by
  // the read. Code that reads such a value back has to expect IsPointer to be true with a null
  // address.
  V target(5);
  ReadFramed(Serialized(V(&storage)), target);
  EXPECT_EQ(target.getVariantType(), i_vtDouble);
  EXPECT_TRUE(target.IsPointer());
  EXPECT_EQ(target.getPointer(), nullptr);
}

TEST(CDDCommonVariant, ReadRefusesDamagedData) {
  const std::string frame = Bytes({0x31, 0, 0, 0, 1, 0, 0, 0});
  // A full value slot for the rows with a bad tag or flag, so that they are refused for that field
  // and not for running out of data.
  const std::string eight(8, '\0');
  struct Row {
    const char* name;
    std::string body;
  };
  // Each row breaks one rule. The by-pointer String and DateTime bodies have the complete shape of
  // a pointer value, so the refusal must come from the tag, which has no pointer form. In the
  // length rows the stream promises 10 bytes and holds 3, or promises 2147483647 and holds 1; the
  // length must be checked against what is left. The last three end inside the value, before the
  // flag and inside the tag.
  const Row rows[] = {
      {"tag 0", Bytes({0, 0, 0, 0, 0}) + eight},
      {"tag 13", Bytes({13, 0, 0, 0, 0}) + eight},
      {"negative tag", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0}) + eight},
      {"pointer flag 2", Bytes({3, 0, 0, 0, 2}) + eight},
      {"by-pointer String", Bytes({9, 0, 0, 0, 1})},
      {"by-pointer DateTime", Bytes({8, 0, 0, 0, 1})},
      {"negative length", Bytes({9, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"length beyond the stream", Bytes({9, 0, 0, 0, 0, 10, 0, 0, 0, 'a', 'b', 'c'})},
      {"huge length", Bytes({9, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
      {"short value", Bytes({6, 0, 0, 0, 0, 1, 2, 3, 4})},
      {"no flag", Bytes({6, 0, 0, 0})},
      {"no tag", Bytes({6, 0})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A text makes an early release visible: Deserialize may replace the old value only once the
    // whole body has been read and accepted.
    V target("kept");
    try {
      ReadFramed(frame + row.body, target);
      ADD_FAILURE() << "accepted";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), 0x80005000u);
      EXPECT_STREQ(e.getErrorSource().ptr(), "Deserialize");
      // The description only has to be present; its wording is left open, while number and source
      // are fixed.
      EXPECT_GT(e.getErrorDescription().Len(), 0);
    }
    // A refused read leaves the value as it was.
    EXPECT_EQ(target.getVariantType(), i_vtString);
    EXPECT_STREQ(target.getString().ptr(), "kept");
  }
}

TEST(CDDCommonVariant, ReadRefusesANewerVersion) {
  V target(1);
  ExpectError<ESerializeException>(
      [&] {
        // Apart from version 2 this is a complete Integer body, so the version alone can cause the
        // refusal. It has its own number, 0x80005001, where damaged data gives 0x80005000.
        ReadFramed(Bytes({0x31, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0}) + std::string(8, '\0'), target);
      },
      0x80005001u, "Deserialize", "");
}

TEST(CDDCommonVariant, ReadNormalisesUnusedStorage) {
  // Foreign bytes in storage a tag does not use are dropped; a Boolean byte counts as a flag.
  V target;
  // The Boolean byte is 7 and the rest of its slot is filled with 9s. After the read it must equal
  // V(true) and serialize as 1 followed by zeros, so equal values always have equal bytes here.
  ReadFramed(Bytes({0x31, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 7, 9, 9, 9, 9, 9, 9, 9}), target);
  EXPECT_TRUE(target == V(true));
  EXPECT_EQ(Serialized(target), Serialized(V(true)));
  // For an Integer the first four slot bytes are the value 5 and the last four are foreign; they
  // must be zero when written again.
  ReadFramed(Bytes({0x31, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 9, 9, 9, 9}), target);
  EXPECT_EQ(Serialized(target), Serialized(V(5)));
}

TEST(CDDCommonVariant, SelfCheckRuns) {
  std::ostringstream out;
  // TestObject reports its progress on the stream and its verdict as the return value. Only two
  // fragments of the report are looked for, so the remaining text may change freely.
  EXPECT_TRUE(V::TestObject(out));
  EXPECT_NE(out.str().find("Testing CDDCommonVariant"), std::string::npos);
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
}

}  // namespace
