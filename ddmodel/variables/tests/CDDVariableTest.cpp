// Device variables: default values and filling by kind, legality with ranges and enumerations,
// display texts by kind, availability by handling, copies and comparison, text and XML forms,
// binary forms through CDDObjectPtr and the run-time record, damaged streams.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/TickClock.h"

namespace {

// Opens the protected parts of a variable to the tests.
class VariableProbe : public CDDVariable {
public:
  using CDDVariable::CDDVariable;
  using CDDVariable::CompareTo;
  using CDDVariable::ReadObjectVariable;
  using CDDVariable::ReadObjectVariableData;
};

// All variables built here carry the same identifier and name, so two of them with equal types
// compare equal until a test changes one. The value stays Null, since only the type is put.
CDDVariable VariableOf(const CDDType& type) {
  CDDVariable variable(CDDDefinition(100, "var", i_ddoKVariableDef));
  variable.putTypeInfo(type);
  return variable;
}

// Each entry is described by "E" and its number, so the display of value 2 must read "E2". Entries
// are added in the order given, which lets a test pass them unsorted.
CDDEnumeratorSet Enumerators(std::initializer_list<int32_t> values) {
  CDDEnumeratorSet set;
  for (int32_t v : values) {
    CDDEnumerator entry(v);
    entry.putDescription(CStrPP("E") + CStrPP(v));
    set.Add(entry);
  }
  return set;
}

// Each element sits under its own number and is described by it: 3 gives definition 63 and the
// text "Element 3", the display text the index tests expect.
CDDItemArray ItemArray(std::initializer_list<int32_t> indexes) {
  CDDItemArray array(CDDDefinition(50, "modes", i_ddoKItemArrayDef));
  for (int32_t i : indexes) {
    CDDElement element(i, CDDDefinition(60 + i, "item", i_ddoKVariableDef));
    element.putDescription(CStrPP("Element ") + CStrPP(i));
    array.putItem(i, element);
  }
  return array;
}

// A value of the date and time kinds: the raw octets in a Double.
CDDCommonVariant RawValue(std::initializer_list<int> bytes) {
  // Starts as zeros, so octets the caller leaves out read as 0. A caller may give at most eight,
  // the size of the array and of a Double.
  unsigned char raw[8] = {};
  size_t i = 0;
  for (int b : bytes) raw[i++] = static_cast<unsigned char>(b);
  double d;
  // Copies the octets as they are. A conversion would change them, and the date kinds read the
  // octets, not the number the Double would stand for.
  std::memcpy(&d, raw, sizeof d);
  return CDDCommonVariant(d);
}

// The time seen by code that asks TestTick. It is shared by the tests in this file, so each test
// that installs the clock sets it to 1000 before relying on it.
uint32_t g_Tick = 0;
uint32_t TestTick() { return g_Tick; }

// Collects what the writer puts out. The string is built with the stream's count, because binary
// forms contain zero octets and a plain C string would end at the first of them.
std::string BytesOf(const std::function<void(std::ostream&)>& write) {
  CDDOMemoryStream stream(4096, 4096);
  write(stream);
  return std::string(stream.str(), stream.pcount());
}

}  // namespace

// The new type of a kind is one object for all variables given it; it reads as CDDType(kind), and
// write access gives the writer a copy of its own while the others keep the new type.
TEST(CDDVariableTest, SharedNewTypeOfAKind) {
  for (const enumDDVariableType kind :
       {ddvTUndefined, ddvTFloat, ddvTEnumerator, ddvTBitEnumerator, ddvTIndex, ddvTASCII, ddvTDate, ddvTObjectRef}) {
    CDDVariable first;
    CDDVariable second;
    first.shareNewTypeInfo(kind);
    second.shareNewTypeInfo(kind);
    // Compares pointers: both variables must hold the very same object. The next check compares
    // the content with a type built separately.
    EXPECT_EQ(first.getcTypeInfo(), second.getcTypeInfo());
    EXPECT_TRUE(*first.getcTypeInfo() == CDDType(kind));
    EXPECT_EQ(first.getcTypeInfo()->getKind(), kind);
    EXPECT_EQ(first.getcTypeInfo()->getSize(), CDDType(kind).getSize());

    // Taken before the write below, so the write has to leave two other holders alone: this copy
    // and the second variable.
    const CDDVariable copy(first);
    EXPECT_EQ(copy.getcTypeInfo(), first.getcTypeInfo());
    // getTypeInfo is the writing access and separates the variable from the shared type first;
    // getcTypeInfo only reads and leaves the sharing as it is.
    first.getTypeInfo()->putScalingFactor(4.0);
    EXPECT_NE(first.getcTypeInfo(), second.getcTypeInfo());
    EXPECT_EQ(second.getcTypeInfo()->getScalingFactor(), 1.0);
    EXPECT_EQ(copy.getcTypeInfo()->getScalingFactor(), 1.0);
    CDDVariable third;
    // Asked for after the write. A scaling factor of 4.0 here would mean that the common type of
    // the kind had been changed for every later variable.
    third.shareNewTypeInfo(kind);
    EXPECT_EQ(third.getcTypeInfo()->getScalingFactor(), 1.0);
  }
  CDDVariable enumerated;
  enumerated.shareNewTypeInfo(ddvTEnumerator);
  // The same rule one level deeper: the entry goes into the set inside the type, and a variable
  // given the kind afterwards must still find that set empty.
  enumerated.getTypeInfo()->getEnumeratorSet()->Add(CDDEnumerator(3));
  CDDVariable fresh;
  fresh.shareNewTypeInfo(ddvTEnumerator);
  EXPECT_EQ(fresh.getcTypeInfo()->getcEnumeratorSet()->getCount(), 0);
  EXPECT_EQ(enumerated.getcTypeInfo()->getcEnumeratorSet()->getCount(), 1);
}

TEST(CDDVariableTest, DefaultConstruction) {
  CDDVariable variable;
  ASSERT_NE(variable.getcDefinition(), nullptr);
  EXPECT_EQ(variable.getcDefinition()->getKind(), i_ddoKVariableDef);
  // The cast goes by the kind in the definition and not by the C++ class: the variable built
  // further down with the array kind is the same class and gets null.
  EXPECT_EQ(variable.CastToVariable(), &variable);
  EXPECT_TRUE(variable.getHandling(ddvhTRead));
  EXPECT_TRUE(variable.getHandling(ddvhTWrite));
  // getcValuePlain shows the stored value without filling it. getValue would put the default in
  // first, and a Null value could not be seen.
  EXPECT_EQ(variable.getcValuePlain()->getVariantType(), i_vtNull);
  ASSERT_NE(variable.getcTypeInfo(), nullptr);
  EXPECT_EQ(variable.getcTypeInfo()->getKind(), ddvTUndefined);
  // The run-time record begins with this number, see RunTimeRecord, so another number would change
  // the stored form.
  EXPECT_EQ(variable.getClassType(), 23);

  CDDVariable arrayKind(CDDDefinition(1, "a", i_ddoKArrayDef));
  EXPECT_EQ(arrayKind.CastToVariable(), nullptr);
}

TEST(CDDVariableTest, EmptyValueIsFilledByKind) {
  CDDType enumerated(ddvTEnumerator);
  // Given unsorted on purpose: the expected fill is 1, the lowest value, and not 3, the entry
  // added first.
  enumerated.putEnumeratorSet(Enumerators({3, 1, 2}));
  CDDType indexed(ddvTIndex);
  // Element 4 is put before element 2, yet the fill must be 2: the lowest index decides, not the
  // order of adding.
  indexed.putArrayObject(ItemArray({4, 2}));
  struct Case {
    const char* name;
    CDDType type;
    // Checked apart from the value, because variants of different integer tags can compare equal:
    // the same variant of 1 serves as the expected value for Int, Unsigned and Enumerator, whose
    // tags differ.
    enumVariantType tag;
    CDDCommonVariant value;
  };
  const Case cases[] = {
      {"Float", CDDType(ddvTFloat), i_vtFloat, CDDCommonVariant(1.0f)},
      {"Double", CDDType(ddvTDouble), i_vtDouble, CDDCommonVariant(1.0)},
      {"Int", CDDType(ddvTInt), i_vtInteger, CDDCommonVariant(1)},
      {"Unsigned", CDDType(ddvTUnsigned), i_vtUnsignedLong, CDDCommonVariant(1)},
      {"Enumerator: lowest entry", enumerated, i_vtLong, CDDCommonVariant(1)},
      {"BitEnumerator", CDDType(ddvTBitEnumerator), i_vtInteger, CDDCommonVariant(0)},
      {"Index: first element", indexed, i_vtInteger, CDDCommonVariant(2)},
      {"Index without elements", CDDType(ddvTIndex), i_vtInteger, CDDCommonVariant(0)},
      {"ASCII", CDDType(ddvTASCII), i_vtString, CDDCommonVariant("")},
      {"Octet", CDDType(ddvTOCtet), i_vtString, CDDCommonVariant("")},
      {"Date", CDDType(ddvTDate), i_vtDouble, CDDCommonVariant(0.0)},
      {"TimeValue", CDDType(ddvTTimeValue), i_vtDouble, CDDCommonVariant(0.0)},
      {"ObjectRef", CDDType(ddvTObjectRef), i_vtNull, CDDCommonVariant()},
      {"Undefined", CDDType(), i_vtNull, CDDCommonVariant()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDVariable variable = VariableOf(c.type);
    // A recognizable stamp: if the fill went through the setting path, the 77 would be replaced by
    // the current tick.
    variable.putLastSetTime(77);
    const CDDCommonVariant* value = variable.getValue();
    EXPECT_EQ(value->getVariantType(), c.tag);
    EXPECT_TRUE(*value == c.value) << value->ToString(1).ptr();
    // The fill is stored and does not count as setting the value.
    EXPECT_EQ(variable.getcValuePlain()->getVariantType(), c.tag);
    EXPECT_EQ(variable.getLastSetTime(), 77u);
  }
}

// The type's default value comes first, then its initial value. Here 5 wins over 7, and once the
// default is Null the 7 is used.
TEST(CDDVariableTest, DefaultValuePrecedenceAndConversion) {
  CDDType type(ddvTInt);
  type.putDefaultValue(CDDCommonVariant(5));
  type.putInitialValue(CDDCommonVariant(7));
  EXPECT_EQ(VariableOf(type).getDefaultValue()->getInt(), 5);
  type.putDefaultValue(CDDCommonVariant());
  EXPECT_EQ(VariableOf(type).getcDefaultValue()->getInt(), 7);

  // The fill converts the default to the kind's tag.
  CDDType real(ddvTFloat);
  // An integer 3 as the default of a Float kind: the filled value must carry the Float tag and
  // hold 3.0.
  real.putDefaultValue(CDDCommonVariant(3));
  CDDVariable variable = VariableOf(real);
  EXPECT_EQ(variable.getcValue()->getVariantType(), i_vtFloat);
  EXPECT_EQ(variable.getcValue()->getFloat(), 3.0f);

  // A default that does not convert passes the tagged value's error on.
  CDDType number(ddvTInt);
  // The text cannot become a number, so getValue throws. The stored value must still be Null
  // afterwards: a failed fill leaves nothing half done.
  number.putDefaultValue(CDDCommonVariant("abc"));
  CDDVariable broken = VariableOf(number);
  EXPECT_THROW(broken.getValue(), EVariantException);
  EXPECT_EQ(broken.getcValuePlain()->getVariantType(), i_vtNull);

  // An enumeration without entries has no default.
  EXPECT_EQ(VariableOf(CDDType(ddvTEnumerator)).getDefaultValue()->getVariantType(), i_vtNull);
}

// A Null value counts as the default, an equal value does too, and a text never equals the number
// 4 even when it spells it.
TEST(CDDVariableTest, IsDefaultValue) {
  CDDType type(ddvTInt);
  type.putDefaultValue(CDDCommonVariant(4));
  CDDVariable variable = VariableOf(type);
  EXPECT_TRUE(variable.IsDefaultValue());  // Null value
  variable.putValue(CDDCommonVariant(4));
  EXPECT_TRUE(variable.IsDefaultValue());
  variable.putValue(CDDCommonVariant(5));
  EXPECT_FALSE(variable.IsDefaultValue());
  variable.putValue(CDDCommonVariant("4"));  // not comparable: not the default
  EXPECT_FALSE(variable.IsDefaultValue());
}

// A value is legal when it lies in one of the ranges, both bounds included. A missing or Null
// bound leaves that side open, and a value that cannot be compared with the bounds is illegal.
TEST(CDDVariableTest, LegalityWithRanges) {
  CDDType twoRanges(ddvTInt);
  // The argument is the highest range number and not a count: 1 gives ranges 0 and 1, while the 0
  // used below gives a single range.
  twoRanges.putMaxRangeNo(1);
  // The gap between the two ranges matters: 15 lies between the lowest and the highest bound but
  // in neither range, so it is illegal, while 25 falls in the second and is legal.
  twoRanges.putMinMaxValue(0, CDDCommonVariant(0), CDDCommonVariant(10));
  twoRanges.putMinMaxValue(1, CDDCommonVariant(20), CDDCommonVariant(30));
  CDDType lowerOnly(ddvTFloat);
  lowerOnly.putMaxRangeNo(0);
  lowerOnly.putMinValues(0, CDDCommonVariant(5));
  CDDType noBounds(ddvTDouble);
  noBounds.putMaxRangeNo(0);
  CDDType nullLower(ddvTUnsigned);
  nullLower.putMaxRangeNo(0);
  // The Null lower bound leaves the range open below, and only the 9 limits it: 0 passes and 10
  // does not.
  nullLower.putMinMaxValue(0, CDDCommonVariant(), CDDCommonVariant(9));
  CDDType enumerated(ddvTEnumerator);
  // For an enumeration only membership counts. The value 2 lies between the entries 1 and 3 and is
  // still illegal.
  enumerated.putEnumeratorSet(Enumerators({1, 3}));

  struct Case {
    const char* name;
    const CDDType* type;
    CDDCommonVariant value;
    bool legal;
  };
  const Case cases[] = {
      {"between the ranges", &twoRanges, CDDCommonVariant(15), false},
      {"second range", &twoRanges, CDDCommonVariant(25), true},
      {"first range bounds", &twoRanges, CDDCommonVariant(0), true},
      {"upper bound", &twoRanges, CDDCommonVariant(30), true},
      {"above", &twoRanges, CDDCommonVariant(31), false},
      {"not convertible", &twoRanges, CDDCommonVariant("25"), false},
      {"below a lower bound", &lowerOnly, CDDCommonVariant(4), false},
      {"far above a lower bound", &lowerOnly, CDDCommonVariant(1000), true},
      {"no bounds", &noBounds, CDDCommonVariant(-1e300), true},
      {"Null lower bound", &nullLower, CDDCommonVariant(0), true},
      {"above an upper bound", &nullLower, CDDCommonVariant(10), false},
      {"enumeration entry", &enumerated, CDDCommonVariant(3), true},
      {"no enumeration entry", &enumerated, CDDCommonVariant(2), false},
      {"ASCII text", nullptr, CDDCommonVariant("text"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without a type stands for plain ASCII, a kind without ranges or entries, where the
    // text is legal.
    const CDDType type = c.type != nullptr ? *c.type : CDDType(ddvTASCII);
    // Each case goes through three ways that must agree: the static check, the member check of a
    // given value, and the check of the stored value.
    EXPECT_EQ(CDDVariable::IsLegalValueAccordingType(&c.value, &type), c.legal);
    CDDVariable variable = VariableOf(type);
    // The kind argument does not change the check.
    EXPECT_EQ(variable.IsLegalValue(&c.value, ddvTASCII), c.legal);
    // putValue accepts illegal values as well. Legality is a separate question, so a caller that
    // needs a legal value has to ask for it.
    variable.putValue(c.value);
    EXPECT_EQ(variable.IsLegalValue(), c.legal);
  }
  // A missing value or a missing type gives the answer false and no exception, so callers can pass
  // pointers without looking first.
  EXPECT_FALSE(CDDVariable::IsLegalValueAccordingType(nullptr, &twoRanges));
  const CDDCommonVariant any(1);
  EXPECT_FALSE(CDDVariable::IsLegalValueAccordingType(&any, nullptr));
}

TEST(CDDVariableTest, DisplayOfNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    enumDDVariableType kind;
    const char* format;
    // Multiplied into the value before formatting: 3.14159 with factor 100 becomes 314.159 and
    // shows as "314.16" under ".2f".
    double scaling;
    CDDCommonVariant value;
    // Null means that only the length of the output is checked, as for the 600-character case.
    const char* text;
  };
  // Non-finite values get a fixed text whatever the format says; texts such as "1.#INF" are how
  // older Microsoft C run-times print them and show the same. Integers are scaled, then cut toward
  // zero: 7 and -7 by 0.5 give 3 and -3. A format gets its percent sign if it lacks one, and one
  // whose conversion does not suit the kind, or that has two conversions, gives way to the plain
  // text, since printf would read a wrong or absent argument.
  const Case cases[] = {
      {"not a number", ddvTFloat, ".2f", 1.0, CDDCommonVariant(nan), "IEEE#: NOT A NUMBER"},
      {"negative infinity", ddvTDouble, "", 1.0, CDDCommonVariant(-inf), "IEEE#: -INFINITE"},
      {"positive infinity float", ddvTFloat, "", 1.0, CDDCommonVariant(static_cast<float>(inf)), "IEEE#: +INFINITE"},
      {"run-time text -1.#INF", ddvTFloat, "", 1.0, CDDCommonVariant("-1.#INF"), "IEEE#: -INFINITE"},
      {"run-time text 1.#INF", ddvTFloat, "", 1.0, CDDCommonVariant("1.#INF"), "IEEE#: +INFINITE"},
      {"run-time text 1.#QNAN", ddvTFloat, "", 1.0, CDDCommonVariant("1.#QNAN"), "IEEE#: NOT A NUMBER"},
      {"run-time text -1.#IND", ddvTInt, "", 1.0, CDDCommonVariant("-1.#IND"), "IEEE#: NOT A NUMBER"},
      {"format without percent", ddvTFloat, ".2f", 1.0, CDDCommonVariant(3.14159), "3.14"},
      {"scaled", ddvTFloat, ".2f", 100.0, CDDCommonVariant(3.14159), "314.16"},
      {"format with percent", ddvTDouble, "%6.1f", 1.0, CDDCommonVariant(2.25), "   2.2"},
      {"no format", ddvTDouble, "", 1.0, CDDCommonVariant(2.5), "2.5"},
      {"integer scaled and truncated", ddvTInt, "d", 0.5, CDDCommonVariant(7), "3"},
      {"negative integer truncated toward zero", ddvTInt, "d", 0.5, CDDCommonVariant(-7), "-3"},
      {"unsigned", ddvTUnsigned, "x", 1.0, CDDCommonVariant(255u), "ff"},
      {"unsigned large", ddvTUnsigned, "u", 1.0, CDDCommonVariant(4000000000ul), "4000000000"},
      {"integer format on a float: plain text", ddvTFloat, "d", 1.0, CDDCommonVariant(3.5), "3.5"},
      {"text format on an integer: plain text", ddvTInt, "s", 1.0, CDDCommonVariant(7), "7"},
      {"two conversions: plain text", ddvTInt, "%d %d", 1.0, CDDCommonVariant(7), "7"},
      {"wide output is not cut", ddvTInt, "600d", 1.0, CDDCommonVariant(1), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDType type(c.kind);
    type.putDisplayFormat(c.format);
    type.putScalingFactor(c.scaling);
    CDDVariable variable = VariableOf(type);
    variable.putValue(c.value);
    const CStrPP text = variable.getDisplayString();
    if (c.text != nullptr) {
      EXPECT_STREQ(text.ptr(), c.text);
    } else {
      // "600d" pads the 1 with 599 blanks. A fixed buffer shorter than that would cut the text and
      // show up here.
      EXPECT_EQ(text.Len(), 600);
    }
  }
}

TEST(CDDVariableTest, DisplayOfOtherKinds) {
  CDDType enumerated(ddvTEnumerator);
  enumerated.putEnumeratorSet(Enumerators({1, 2}));
  CDDType bits(ddvTBitEnumerator);
  // The entries are masks, 1 for bit 0 and 4 for bit 2. Value 5 is binary 101 and shows as
  // "00000101"; value 2 sets a bit without an entry, which shows as 0.
  bits.getBitEnumeratorSet()->Add(CDDBitEnumerator(1));
  bits.getBitEnumeratorSet()->Add(CDDBitEnumerator(4));
  // Copied after the entries were added, so the copies differ from the first type in size alone.
  // The size in bytes sets the number of digits: 0 gives an empty text, 2 gives sixteen digits.
  CDDType noBits = bits;
  noBits.putSize(0);
  CDDType wideBits = bits;
  wideBits.putSize(2);
  CDDType indexed(ddvTIndex);
  // Elements 1 and 3 leave a hole at 2, so index 2 has no description to show and falls back to
  // the number itself.
  indexed.putArrayObject(ItemArray({1, 3}));
  CDDType text(ddvTASCII);
  CDDType padded(ddvTPassword);
  // A format without percent sign works for texts too: left-aligned in six places, "ab" gets four
  // blanks behind it.
  padded.putDisplayFormat("-6s");
  CDDType wrongTextFormat(ddvTPackedASCII);
  // An integer conversion cannot take a text, so the format is ignored and "ab" shows unchanged.
  wrongTextFormat.putDisplayFormat("d");

  struct Case {
    const char* name;
    const CDDType* type;
    CDDCommonVariant value;
    const char* display;
  };
  const Case cases[] = {
      {"enumeration entry", &enumerated, CDDCommonVariant(2), "E2"},
      {"enumeration without entry", &enumerated, CDDCommonVariant(9), "9"},
      {"bits 0 and 2", &bits, CDDCommonVariant(5), "00000101"},
      {"bit 0", &bits, CDDCommonVariant(1), "00000001"},
      {"bit without entry", &bits, CDDCommonVariant(2), "00000000"},
      {"size 0", &noBits, CDDCommonVariant(5), ""},
      {"two bytes", &wideBits, CDDCommonVariant(0xFFFF), "0000000000000101"},
      {"index element", &indexed, CDDCommonVariant(3), "Element 3"},
      {"index without element", &indexed, CDDCommonVariant(2), "2"},
      {"text", &text, CDDCommonVariant("abc"), "abc"},
      {"text format", &padded, CDDCommonVariant("ab"), "ab    "},
      {"text format that does not fit", &wrongTextFormat, CDDCommonVariant("ab"), "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDVariable variable = VariableOf(*c.type);
    variable.putValue(c.value);
    EXPECT_STREQ(variable.getDisplayString().ptr(), c.display);
  }
}

// The display is worked out from single octets. Years count from 1900, so 99 gives 1999 and 121
// gives 2021, and numbers of several octets have the lowest first: 0x10, 0x27 is 0x2710, or 10000.
TEST(CDDVariableTest, DisplayOfDatesAndTimes) {
  struct Case {
    const char* name;
    enumDDVariableType kind;
    CDDCommonVariant value;
    const char* display;
  };
  // In a date and time the fourth octet from the end of the seven holds the hour, and the next one
  // packs two fields: the low five bits are the day, the upper three the day of week. So 3 | (2 <<
  // 5) is 67, read as day 3 and weekday 2. Weekday 0 shows no name, which leaves two blanks in the
  // text.
  const Case cases[] = {
      {"date", ddvTDate, RawValue({24, 12, 99}), "24-12-1999"},
      {"time", ddvTTime, RawValue({0x10, 0x27, 0, 0, 5}), "05,10000"},
      {"duration", ddvTDuration, RawValue({0x2A, 0, 0, 0, 3}), "03:0042"},
      // 1234 ms, 5 min, 14 h, day 3 with day of week 2, month 7, year 2021.
      {"date and time", ddvTDateAndTime, RawValue({0xD2, 0x04, 5, 14, 3 | (2 << 5), 7, 121}),
       "03-07-2021 thue 14:05,1234"},
      {"date and time without day of week", ddvTDateAndTime, RawValue({0, 0, 0, 0, 1, 1, 100}), "01-01-2000  00:00,0"},
      {"bit string shows nothing", ddvTBitString, CDDCommonVariant("0101"), ""},
      // A time value (8 octets) shows its first seven as a date and time.
      {"time value", ddvTTimeValue, RawValue({0xD2, 0x04, 5, 14, 3 | (2 << 5), 7, 121, 0x55}),
       "03-07-2021 thue 14:05,1234"},
      {"time value zero", ddvTTimeValue, CDDCommonVariant(0.0), "00-00-1900  00:00,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDVariable variable = VariableOf(CDDType(c.kind));
    variable.putValue(c.value);
    EXPECT_STREQ(variable.getDisplayString().ptr(), c.display);
  }
}

TEST(CDDVariableTest, PutValueStampsAndAvailabilityFollowsHandling) {
  // With this clock, time moves only when the test sets g_Tick, so stamps and ages come out exact.
  DDScopedTickCountSource clock(&TestTick);
  g_Tick = 1000;
  CDDVariable variable = VariableOf(CDDType(ddvTInt));
  variable.putValue(CDDCommonVariant(3));
  EXPECT_EQ(variable.getLastSetTime(), 1000u);

  EXPECT_FALSE(variable.getAvailable());  // read from the device, never read yet
  variable.putHandling(ddvhTRead, false);
  EXPECT_FALSE(variable.getHandling(ddvhTRead));
  EXPECT_TRUE(variable.getAvailable());  // not read from the device: always available
  variable.putHandling(ddvhTRead, true);
  // Value and flag were both put at tick 1000 and may age 500 ticks. At 1501 the age is 501, so
  // the variable no longer counts as available.
  variable.putStaticAvailability(500);
  variable.putAvailable(true);
  g_Tick = 1501;
  EXPECT_FALSE(variable.getAvailable());  // aged
  // The handling type is used as an index into a bit array, and the range check there reports the
  // error, hence the bit array's name as the source.
  ExpectModelError([&] { variable.putHandling(static_cast<enumDDVariableHandlingType>(-1), true); }, DD_E_INVALIDARG,
                   "CDDBitArray.SetAt", "Index is out of range!");
}

// The engine looks at stored variables in place: the looks answer as getAvailable and getValue do,
// but leave the variable as it was (an expired flag set, a Null value Null).
TEST(CDDVariableTest, LooksInPlaceChangeNothing) {
  DDScopedTickCountSource clock(&TestTick);
  g_Tick = 1000;
  CDDType type(ddvTInt);
  type.putDefaultValue(CDDCommonVariant(9));
  CDDVariable variable = VariableOf(type);
  variable.putStaticAvailability(500);
  variable.putAvailable(true);
  // An age of 400 is within the 500 allowed; at 1501 below, the age of 501 is past it.
  g_Tick = 1400;
  EXPECT_TRUE(variable.PeekAvailable());
  g_Tick = 1501;
  EXPECT_FALSE(variable.PeekAvailable());
  EXPECT_TRUE(variable.getAvailablePlain());  // not cleared by looking
  // getAvailable is asked on a temporary copy, because it may clear an expired flag and the
  // original has to stay as it is for the checks that follow.
  EXPECT_EQ(variable.PeekAvailable(), CDDVariable(variable).getAvailable());

  EXPECT_EQ(variable.getcValuePlain()->getVariantType(), i_vtNull);
  // Returns the default 9 as getValue would, but does not store it; the check after it proves the
  // stored value is still Null.
  EXPECT_EQ(variable.getFilledValue().getInt(), 9);
  EXPECT_EQ(variable.getcValuePlain()->getVariantType(), i_vtNull);  // not filled by looking
  EXPECT_EQ(variable.getFilledValue(), *CDDVariable(variable).getValue());
}

namespace {

// A float type with one range, 0 to 10.
CDDType RangedFloat() {
  CDDType type(ddvTFloat);
  type.putMaxRangeNo(0);
  type.putMinMaxValue(0, CDDCommonVariant(0.0), CDDCommonVariant(10.0));
  return type;
}

// A write-protected pressure of that type holding 2.5.
CDDVariable Pressure(const CDDType& type) {
  CDDVariable variable = VariableOf(type);
  variable.putValue(CDDCommonVariant(2.5));
  variable.putLabel("Pressure");
  variable.putHandling(ddvhTWrite, false);
  return variable;
}

}  // namespace

TEST(CDDVariableTest, CopiesAndComparison) {
  const CDDType type = RangedFloat();
  CDDVariable original = Pressure(type);

  CDDVariable copy(original);
  EXPECT_TRUE(copy == original);
  CDDVariable assigned;
  assigned = original;
  EXPECT_TRUE(assigned == original);
  // Assignment to itself must not release or clear parts before they are read.
  assigned = assigned;
  EXPECT_TRUE(assigned == original);

  struct Case {
    const char* name;
    std::function<void(CDDVariable&)> change;
  };
  // Each case changes one part of a copy, so a comparison that forgot this part would fail by
  // name. The text "2.5" counts as different from the number 2.5.
  const Case cases[] = {
      {"value", [](CDDVariable& v) { v.putValue(CDDCommonVariant(3.0)); }},
      {"value of another tag", [](CDDVariable& v) { v.putValue(CDDCommonVariant("2.5")); }},
      {"type", [](CDDVariable& v) { v.getTypeInfo()->putScalingFactor(2.0); }},
      {"handling", [](CDDVariable& v) { v.putHandling(ddvhTWrite, true); }},
      {"base part", [](CDDVariable& v) { v.putLabel("Other"); }},
      {"no type", [](CDDVariable& v) { v.setTypeInfo(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDDVariable changed(original);
    // The set time is evened out before the change and again after it, since putValue stamps the
    // variable. Without this, a differing stamp could make the comparison fail and hide that the
    // changed part was never compared.
    changed.putLastSetTime(original.getLastSetTime());
    c.change(changed);
    changed.putLastSetTime(original.getLastSetTime());
    EXPECT_FALSE(changed == original);
    // Asked in both directions, which matters most for the case without a type, where only one
    // side has something to compare.
    EXPECT_FALSE(original == changed);
  }

  // CompareTo answers false for an item that is not a variable, even one that looks alike.
  VariableProbe probe(CDDDefinition(100, "var", i_ddoKVariableDef));
  probe.putTypeInfo(type);
  const CDDVariable same = VariableOf(type);
  EXPECT_TRUE(probe.CompareTo(same));
  // The same C++ class, identifier and name as the probe, but with the array kind, for which
  // CastToVariable gives null.
  const CDDVariable arrayLike(CDDDefinition(100, "var", i_ddoKArrayDef));
  EXPECT_FALSE(probe.CompareTo(arrayLike));
  EXPECT_FALSE(probe.CompareTo(ItemArray({1})));
}

// CopyFrom makes a variable in place what a new copy would be, the base's state included, from a
// variable that differs in every part; a variable copied from itself stays as it is.
TEST(CDDVariableTest, CopyFromMakesTheCopyInPlace) {
  CDDVariable source = Pressure(RangedFloat());
  // From here on the source gets values that a new variable would not have, so a field left out of
  // the copying shows up as a difference.
  source.putErrorCode(7);
  source.putErrorText(CStrPP("read failed"));
  source.putChangeLevel(4);
  source.putLastChangeLevel(3);
  source.putAttributesAvailable(true);
  CDDVariableClass dynamic;
  dynamic.putClassInfo(ddvCDynamic, true);
  source.putClass(dynamic);

  CDDVariable target(CDDDefinition(7, "other", i_ddoKVariableDef));
  target.putTypeInfo(CDDType(ddvTASCII));
  target.putValue(CDDCommonVariant("text"));
  // The source has no help text, so the copy must also clear what the target had and not just add
  // to it.
  target.putHelp("Help");
  target.putChangeLevel(9);
  (void)target.getcDefaultValue();  // a fallback kept by the variable
  // Remembered in order to show that CopyFrom assigns into the existing definition, so a pointer
  // taken before the copy still points to the target's definition.
  const CDDDefinition* definitionHeld = target.getcDefinition();

  target.CopyFrom(source);
  // GetObjectCopy hands over a new object, which the unique pointer deletes. It serves as the
  // measure for the copy made in place.
  const std::unique_ptr<CDDObject> copy(source.GetObjectCopy());
  EXPECT_TRUE(*copy == target);  // definitions, change levels, flag and every field
  EXPECT_EQ(target.getChangeLevel(), 4);
  EXPECT_EQ(target.getLastChangeLevel(), 3);
  EXPECT_TRUE(target.getAttributesAvailable());
  EXPECT_EQ(target.getcDefinition(), definitionHeld);  // the definition's storage is kept
  // The target had already kept a fallback for its ASCII type. It must not survive the copy: the
  // default now has to come from the float type.
  EXPECT_EQ(target.getcDefaultValue()->getDouble(), source.getcDefaultValue()->getDouble());

  target.CopyFrom(target);
  EXPECT_TRUE(*copy == target);
}

TEST(CDDVariableTest, CopiesShareTheTypeUntilOneWrites) {
  CDDVariable built(CDDDefinition(7, "unit", i_ddoKVariableDef));
  // setTypeInfo takes over the object, so nobody deletes it here. Because the giver could still
  // write through its pointer, the type is not shared with copies yet.
  built.setTypeInfo(new CDDType(ddvTEnumerator));
  for (int32_t value : {1, 2}) built.getTypeInfo()->getEnumeratorSet()->Add(CDDEnumerator(value));
  // While the filler may still hold the type's pointer, copies get their own.
  const CDDVariable early(built);
  EXPECT_NE(early.getcTypeInfo(), built.getcTypeInfo());
  EXPECT_TRUE(early == built);
  // Declares the type finished: from here on copies point to the same object, so nothing may write
  // through a type pointer obtained earlier.
  built.shareTypeInfo();

  const CDDVariable copy(built);
  EXPECT_EQ(copy.getcTypeInfo(), built.getcTypeInfo());
  EXPECT_TRUE(copy == built);
  // Assigning onto a variable whose own type nobody shares assigns in place (keeps its identity).
  CDDVariable assigned;
  // Unlike the copy constructor, assignment fills the type object the variable already owns, so
  // this pointer stays good and no sharing starts.
  const CDDType* own = assigned.getcTypeInfo();
  assigned = built;
  EXPECT_EQ(assigned.getcTypeInfo(), own);
  EXPECT_TRUE(assigned == built);

  // Write access on one copy gives it a type of its own; the others keep theirs unchanged.
  CDDVariable writer(copy);
  // The first getTypeInfo separates the writer from the others, and the second already works on
  // its own type. So the third entry lands only there: three entries in the writer, two in the
  // copy.
  writer.getTypeInfo()->putScalingFactor(4.0);
  writer.getTypeInfo()->getEnumeratorSet()->Add(CDDEnumerator(3));
  EXPECT_NE(writer.getcTypeInfo(), copy.getcTypeInfo());
  EXPECT_EQ(copy.getcTypeInfo()->getScalingFactor(), built.getcTypeInfo()->getScalingFactor());
  EXPECT_EQ(copy.getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);
  EXPECT_EQ(writer.getcTypeInfo()->getcEnumeratorSet()->getCount(), 3);

  // A type handed out for writing reaches no later copy.
  CDDType* handedOut = writer.getTypeInfo();
  const CDDVariable later(writer);
  handedOut->putScalingFactor(8.0);
  EXPECT_EQ(later.getcTypeInfo()->getScalingFactor(), 4.0);

  // A shared type outlives the variable that built it; a new type replaces only the holder's.
  auto holder = std::make_unique<CDDVariable>(built);
  CDDVariable survivor(*holder);
  // Destroys one holder of the shared type. The type must live on for the others, and the new
  // float type given to the survivor replaces only its own link.
  holder.reset();
  survivor.setTypeInfo(new CDDType(ddvTFloat));
  EXPECT_EQ(copy.getcTypeInfo()->getKind(), ddvTEnumerator);
  EXPECT_EQ(copy.getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);

  // Reading the binary form into a copy that shares the type gives it a type of its own.
  CDDVariable reader(copy);
  // Reading writes into the type, so the reader has to separate from the shared one first.
  // Otherwise the copy would suddenly show the writer's three entries in place of its two.
  DeserializeFromBytes(SerializeToBytes(writer), reader);
  EXPECT_TRUE(reader == writer);
  EXPECT_EQ(copy.getcTypeInfo()->getcEnumeratorSet()->getCount(), 2);
  EXPECT_EQ(built.getcTypeInfo()->getScalingFactor(), copy.getcTypeInfo()->getScalingFactor());
}

// The level chooses the detail: 0 gives nothing, 1 the definition and value, 2 adds the states and
// the type, 3 adds the action lists.
TEST(CDDVariableTest, TextForms) {
  CDDVariable variable(CDDDefinition(7, "temp", i_ddoKVariableDef));
  variable.putValue(CDDCommonVariant(5));
  EXPECT_STREQ(variable.ToString(0).ptr(), "");
  const CStrPP definition = variable.getcDefinition()->ToString(1);
  EXPECT_STREQ(variable.ToString(1).ptr(), (CStrPP("VARIABLE{") + definition + ", VALUE:5}").ptr());

  const std::string level2 = variable.ToString(2).str();
  EXPECT_NE(level2.find(", Available:0, ToBeWritten:0, ToBeEdited:0, Validity:1, TypeInfo:TYPE{Kind:-1}"),
            std::string::npos)
      << level2;
  EXPECT_EQ(level2.find("##ACTIONS#"), std::string::npos);

  const std::string level3 = variable.ToString(3).str();
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(level3.rfind("VARIABLE{", 0), 0u);
  size_t actions = 0;
  // Each search starts one character behind the last hit. Six lists are expected although no
  // action was put, so empty lists are written too.
  for (size_t at = level3.find(", ##ACTIONS#Actions:"); at != std::string::npos;
       at = level3.find(", ##ACTIONS#Actions:", at + 1))
    ++actions;
  EXPECT_EQ(actions, 6u);
  EXPECT_NE(level3.find(", Handling:11"), std::string::npos) << level3;
  ExpectModelError([&] { variable.FromString("x"); }, DD_E_NOTIMPL, "CDDVariable.FromString",
                   "Method not yet implemented!");
}

TEST(CDDVariableTest, XmlForm) {
  CDDVariable variable(CDDDefinition(7, "temp", i_ddoKVariableDef));
  // The "<" here and the quotation mark in the unit have a meaning in XML and must come out as the
  // character references &#60; and &#34;, or the attributes would break the document.
  variable.putLabel("a<b");
  variable.putVariableUnit("\"C");
  // The unit variable appears in the XML by its name "unit"; its identifier 8 is not part of the
  // expected attribute.
  variable.putUnitVariable(CDDDefinition(8, "unit", i_ddoKVariableDef));
  variable.putHandling(ddvhTWrite, false);
  CDDDefinitionList actions;
  actions.Add(CDDDefinition(9, "check", i_ddoKMethodDef));
  variable.putPostWriteActions(actions);
  std::ostringstream out;
  variable.ToXML(out);
  const std::string xml = out.str();
  // Fixes the whole opening tag, including the order of the attributes and their blanks, so a new
  // attribute in between needs a change here.
  EXPECT_EQ(xml.rfind("<VARIABLE LABEL = \"a&#60;b\" Available = \"0\" ToBeWritten = \"0\" ToBeEdited = \"0\" "
                      "AvailabilityTime = \"-1\" UNIT = \"&#34;C\" UNIT_VARIABLE = \"unit\" READ_TIMEOUT = \"-1\" "
                      "WRITE_TIMEOUT = \"-1\" VALIDITY = \"1\">",
                      0),
            0u)
      << xml;
  EXPECT_NE(xml.find("<HANDLING READ = \"1\" WRITE = \"0\"/><TYPE>"), std::string::npos) << xml;
  // A list without actions still writes its empty element, so a reader finds the same elements for
  // each variable.
  EXPECT_NE(xml.find("<PRE_EDIT_ACTIONS></PRE_EDIT_ACTIONS>"), std::string::npos);
  EXPECT_NE(xml.find("<POST_WRITE_ACTIONS><POST_WRITE_ACTION id = \"check\"/></POST_WRITE_ACTIONS>"),
            std::string::npos);
  // The closing tag is 11 characters long, and nothing may follow it.
  EXPECT_EQ(xml.substr(xml.size() - 11), "</VARIABLE>");
}

TEST(CDDVariableTest, WrittenAndReadBackThroughObjectPtr) {
  CDDType type(ddvTEnumerator);
  type.putEnumeratorSet(Enumerators({1, 2}));
  CDDVariable* variable = new CDDVariable(VariableOf(type));
  variable->putValue(CDDCommonVariant(2L));
  variable->putLabel("Mode");
  variable->putHandling(ddvhTRead, false);
  // The object pointer takes the variable over. The plain pointer is used below for comparison and
  // is good only while this one holds the variable.
  CDDObjectPtr written(variable);

  CDDObjectPtr back;
  // The target starts without an object, so reading has to create one of the right class from the
  // stream before it can fill it.
  DeserializeFromBytes(SerializeToBytes(written), back);
  ASSERT_NE(back.getPtr(), nullptr);
  CDDVariable* read = back.getPtr()->CastToVariable();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == *variable);
  EXPECT_TRUE(*back.getcPtr() == *written.getcPtr());
  // The text comes from the entry's description, so this shows that the enumerators came back
  // along with the value.
  EXPECT_STREQ(read->getDisplayString().ptr(), "E2");

  // A variable without type writes the marker and reads back without one.
  CDDVariable untyped(CDDDefinition(3, "u", i_ddoKVariableDef));
  untyped.setTypeInfo(nullptr);
  CDDVariable untypedBack;
  DeserializeFromBytes(SerializeToBytes(untyped), untypedBack);
  // A variable built by default has a type, so reading the marker must remove that type and not
  // just leave it alone.
  EXPECT_EQ(untypedBack.getcTypeInfo(), nullptr);
  EXPECT_TRUE(untypedBack == untyped);
  // Without a type there is nothing to take a default, a format or a range from: the value stays
  // Null, the text is empty and no value is legal, all without an exception.
  EXPECT_EQ(untypedBack.getValue()->getVariantType(), i_vtNull);
  EXPECT_STREQ(untypedBack.getDisplayString().ptr(), "");
  EXPECT_FALSE(untypedBack.IsLegalValue());
}

TEST(CDDVariableTest, RunTimeRecord) {
  CDDVariable variable = VariableOf(CDDType(ddvTDouble));
  variable.putValue(CDDCommonVariant(4.5));
  variable.putLastSetTime(1234);
  const std::string bytes = BytesOf([&](std::ostream& s) { variable.WriteObjectData(s); });
  // The record starts with the class type 23, followed at once by the value, whose signature is
  // 49.
  EXPECT_EQ(bytes.substr(0, 8), Int32Bytes(23) + Int32Bytes(49));
  CDDIMemoryStream stream(bytes.data(), bytes.size());
  // The reader creates the object itself and hands over its ownership; the cast below checks that
  // it chose the variable class.
  const std::unique_ptr<CDDObjectVariable> back = ReadObjectVariableRecord(stream);
  ASSERT_NE(back, nullptr);
  auto* readVariable = dynamic_cast<CDDVariable*>(back.get());
  ASSERT_NE(readVariable, nullptr);
  EXPECT_EQ(readVariable->getcValuePlain()->getDouble(), 4.5);
  EXPECT_EQ(readVariable->getLastSetTime(), 1234u);
}

TEST(CDDVariableTest, DamagedStreams) {
  // A complete stored Null value. Cases that damage a later part put it in front, so that reading
  // gets past the value and fails where intended.
  const std::string nullValue = Int32Bytes(49) + Int32Bytes(1) + Int32Bytes(1) + std::string(9, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    bool data;  // run-time value data instead of the description part
    const char* source;
    const char* description;
  };
  // Each case spoils one signature, and the error must name the part that was expected. In the
  // handling case 0x1032 brings the reading past the type, so the 6 is what fails.
  const Case cases[] = {
      {"value signature", Int32Bytes(50), false, "CDDVariable::Deserialize", "CDDCommonVariant"},
      {"type signature", nullValue + Int32Bytes(51), false, "Deserialize", "Deserialize_Object"},
      {"handling signature", nullValue + Int32Bytes(0x1032) + Int32Bytes(6), false, "CDDVariable::Deserialize",
       "CDDVariable::m_Handling"},
      {"run-time value signature", Int32Bytes(2), true, "CDDVariable::ReadObjectVariableData", "CDDCommonVariant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariableProbe probe;
    CDDIMemoryStream stream(c.bytes.data(), c.bytes.size());
    ExpectModelError(
        [&] {
          if (c.data)
            probe.ReadObjectVariableData(stream);
          else
            probe.ReadObjectVariable(stream);
        },
        DD_E_SERIALIZE_SIGNATURE, c.source, c.description);
  }

  CDDVariable full = VariableOf(CDDType(ddvTInt));
  full.putValue(CDDCommonVariant(9));
  const std::string bytes = SerializeToBytes(full);
  // Cuts the stream at every length from empty to one octet short. Each must end in the
  // serialization error and never in a variable that looks complete; the full length is left out
  // because it reads well.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    // Made anew for each cut, so that what a broken reading left behind cannot affect the next.
    CDDVariable variable;
    EXPECT_THROW(DeserializeFromBytes(bytes.substr(0, cut), variable), ESerializeException) << cut;
  }
}

TEST(CDDVariableTest, SelfCheckWritesItsDocument) {
  std::ostringstream out;
  EXPECT_TRUE(CDDVariable::TestObject(out));
  const std::string folder = ::testing::TempDir();
  // Has to stop the test here: back() on an empty string is undefined.
  ASSERT_FALSE(folder.empty());
  // The path below adds its own slash, so one at the end of the folder is taken off first.
  const std::string trimmed = folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  EXPECT_TRUE(CDDVariable::TestObject(out, CStrPP(trimmed)));
  // Opens what the second call wrote. The first call got no folder, and its output went to the
  // stream alone.
  std::ifstream document(trimmed + "/variable_test_xml.xml");
  ASSERT_TRUE(document.good());
  std::stringstream content;
  content << document.rdbuf();
  EXPECT_NE(content.str().find("<VARIABLE LABEL = \"Pressure\""), std::string::npos);
}
