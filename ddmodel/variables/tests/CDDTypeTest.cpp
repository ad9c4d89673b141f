// Variable types: the parts and the size each kind gets, ranges, default values cut to the size,
// accessors by kind, equality, copying, text and XML forms, binary round trips of every kind and
// damaged streams.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDBitEnumerator.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDStringOption.h"
#include "ddmodel/variables/CDDType.h"

namespace {

// A type of the kind with every part its kind can hold filled with something.
CDDType FilledType(enumDDVariableType kind) {
  // Constructing with the kind comes first, because it creates the parts that belong to that kind.
  // The getters used further down return null for parts the kind does not have.
  CDDType type(kind);
  // This flag and the index below take values other than their defaults, false and 1, so a copy or
  // a reload that drops them is noticed.
  type.setCheckForExactKind(true);
  type.putMaxEnumIndex(7);
  CDDStringOption option(CDDCommonVariant("opt"));
  option.putDescription("Option");
  // No check of the kind is needed here, as a type has a set of string options even when it is
  // default constructed.
  type.getStringOptionSet()->Add(option);
  if (CDDType::IsArithmeticKind(kind)) {
    // The number is the highest index, so 1 gives the two ranges 0 and 1. It has to come before
    // the bounds, because a put outside the ranges throws.
    type.putMaxRangeNo(1);
    type.putMinMaxValue(0, CDDCommonVariant(0), CDDCommonVariant(10));
    type.putMinValues(1, CDDCommonVariant(20));  // second range without upper bound
    type.putScalingFactor(0.5);
    type.putDisplayFormat("5.1f");
    type.putEditFormat("d");
    type.getDedicatedValues()->Add(CDDDedicatedValue(CDDCommonVariant(-1)));
  }
  // The guard matters: kinds without dedicated values return null here, and the Add would go
  // through a null pointer.
  if (CDDType::IsDedicatedStringKind(kind)) type.getDedicatedValues()->Add(CDDDedicatedValue(CDDCommonVariant("x")));
  // Replaces the -1 that string kinds start with; the binary round trip later expects this 12
  // back.
  if (CDDType::IsStringKind(kind)) type.putSize(12);
  if (kind == ddvTEnumerator) {
    CDDEnumerator entry(3);
    entry.putDescription("Three");
    type.getEnumeratorSet()->Add(entry);
  }
  if (kind == ddvTBitEnumerator) type.getBitEnumeratorSet()->Add(CDDBitEnumerator(4));
  if (kind == ddvTIndex) {
    // The name given here, "modes", is what the XML test expects to find as the idref of an index
    // type.
    CDDItemArray array(CDDDefinition(9, "modes", i_ddoKItemArrayDef));
    CDDElement element(1, CDDDefinition(10, "first", i_ddoKVariableDef));
    element.putDescription("First");
    array.putItem(1, element);
    type.putArrayObject(array);
  }
  // Default and initial value differ, so mixing them up shows. They are integers for string kinds
  // too, which the cut to the size leaves alone.
  type.putDefaultValue(CDDCommonVariant(1));
  type.putInitialValue(CDDCommonVariant(2));
  return type;
}

// Overwrites four bytes of a private copy, so the offsets of everything behind them stay valid.
std::string Patch(std::string bytes, size_t offset, int32_t value) {
  bytes.replace(offset, 4, Int32Bytes(value));
  return bytes;
}

// The serialised null variant is 21 bytes long: three integers and nine zero bytes. DamagedStreams
// uses the same 21 to step from the default to the initial value.
std::string NullVariantBytes() { return Int32Bytes(49) + Int32Bytes(1) + Int32Bytes(1) + std::string(9, '\0'); }

}  // namespace

TEST(CDDTypeTest, DefaultConstruction) {
  const CDDType type;
  EXPECT_EQ(type.getKind(), ddvTUndefined);
  EXPECT_EQ(type.getSize(), -1);
  // A highest index of -1 means that there are no ranges; 0 would already mean one.
  EXPECT_EQ(type.getMaxRangeNo(), -1);
  EXPECT_EQ(type.getScalingFactor(), 1.0);
  EXPECT_EQ(type.getMaxEnumIndex(), 1);
  EXPECT_FALSE(type.getCheckForExactKind());
  EXPECT_EQ(type.getcDefaultValue()->getVariantType(), i_vtNull);
  // String options are there from the start, while the parts tied to a kind, checked below, are
  // null for the undefined kind.
  ASSERT_NE(type.getcStringOptionSet(), nullptr);
  EXPECT_EQ(type.getcStringOptionSet()->getCount(), 0);
  EXPECT_EQ(type.getcDedicatedValues(), nullptr);
  EXPECT_EQ(type.getcEnumeratorSet(), nullptr);
}

// Each row lists what putKind must leave behind, starting from a filled enumerator type: the size,
// and which of the five optional parts exist. The row for the enumerator kind shows that setting
// the same kind again also resets.
TEST(CDDTypeTest, PutKindGivesThePartsAndSizeOfTheKind) {
  // No kind in the table assigns 42, so finding it afterwards proves that the size was left alone.
  constexpr int32_t kUnchanged = 42;
  struct Case {
    enumDDVariableType kind;
    int32_t size;
    bool dedicated, enumerators, bitEnumerators, array, reference;
  };
  const Case cases[] = {
      {ddvTFloat, kUnchanged, true, false, false, false, false},
      {ddvTDouble, kUnchanged, true, false, false, false, false},
      {ddvTInt, 1, true, false, false, false, false},
      {ddvTUnsigned, 1, true, false, false, false, false},
      {ddvTEnumerator, 1, false, true, false, false, false},
      {ddvTBitEnumerator, 1, false, false, true, false, false},
      {ddvTIndex, -1, false, false, false, true, false},
      {ddvTASCII, -1, true, false, false, false, false},
      {ddvTPackedASCII, -1, true, false, false, false, false},
      {ddvTPassword, -1, true, false, false, false, false},
      {ddvTBitString, -1, true, false, false, false, false},
      {ddvTEUC, kUnchanged, false, false, false, false, false},
      {ddvTOCtet, kUnchanged, false, false, false, false, false},
      {ddvTVisible, kUnchanged, false, false, false, false, false},
      {ddvTDate, -1, false, false, false, false, false},
      {ddvTTime, -1, false, false, false, false, false},
      {ddvTDateAndTime, -1, false, false, false, false, false},
      {ddvTDuration, -1, false, false, false, false, false},
      {ddvTTimeValue, kUnchanged, false, false, false, false, false},
      {ddvTObjectRef, kUnchanged, false, false, false, false, true},
      {ddvTUndefined, kUnchanged, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Start from a type full of another kind's parts.
    CDDType type = FilledType(ddvTEnumerator);
    // Has to follow the filling, since the enumerator kind has set its own size of 1 by then.
    type.putSize(kUnchanged);
    type.putDisplayFormat("x");
    type.putScalingFactor(3.0);
    type.putKind(c.kind);
    EXPECT_EQ(type.getKind(), c.kind);
    EXPECT_EQ(type.getSize(), c.size);
    EXPECT_EQ(type.getcDedicatedValues() != nullptr, c.dedicated);
    EXPECT_EQ(type.getcEnumeratorSet() != nullptr, c.enumerators);
    EXPECT_EQ(type.getcBitEnumeratorSet() != nullptr, c.bitEnumerators);
    EXPECT_EQ(type.getcArrayObject() != nullptr, c.array);
    EXPECT_EQ(type.getcReference() != nullptr, c.reference);
    if (c.dedicated) {
      // A set that exists must also be new; entries must not carry over from the old kind.
      EXPECT_EQ(type.getcDedicatedValues()->getCount(), 0);
    }
    if (c.enumerators) {
      // For the enumerator row the old set held the entry 3, so a count of 0 shows that the set
      // was replaced or emptied although the kind did not change.
      EXPECT_EQ(type.getcEnumeratorSet()->getCount(), 0);
    }
    ASSERT_NE(type.getcStringOptionSet(), nullptr);
    // The filled type had one option, "opt". String options exist for each kind in the table, but
    // their contents do not survive the change.
    EXPECT_EQ(type.getcStringOptionSet()->getCount(), 0);
    EXPECT_STREQ(type.getDisplayFormat().ptr(), "");
    EXPECT_EQ(type.getScalingFactor(), 1.0);
    // Not touched by a change of kind.
    EXPECT_EQ(type.getcDefaultValue()->getInt(), 1);
    EXPECT_TRUE(type.getCheckForExactKind());
    EXPECT_EQ(type.getMaxEnumIndex(), 7);
  }
}

TEST(CDDTypeTest, RangesFollowTheArithmeticKinds) {
  CDDType type = FilledType(ddvTFloat);
  ASSERT_EQ(type.getMaxRangeNo(), 1);
  type.putKind(ddvTEnumerator);  // other kinds leave the ranges alone
  EXPECT_EQ(type.getMaxRangeNo(), 1);
  ASSERT_NE(type.getcMinValues(0), nullptr);
  EXPECT_EQ(type.getcMinValues(0)->getInt(), 0);
  // Returning to an arithmetic kind is what clears the ranges. The two that survived as an
  // enumerator must not reappear in the new Float type.
  type.putKind(ddvTFloat);
  EXPECT_EQ(type.getMaxRangeNo(), -1);
  EXPECT_EQ(type.getcMinValues(0), nullptr);
}

TEST(CDDTypeTest, RangeAccessors) {
  CDDType type(ddvTDouble);
  // Highest index 0, so exactly one range exists, with the index 0.
  type.putMaxRangeNo(0);
  type.putMinValues(0, CDDCommonVariant(0.0));
  type.putMaxValues(0, CDDCommonVariant(100.0));
  EXPECT_EQ(type.getMaxRangeNo(), 0);
  EXPECT_EQ(type.getcMinValues(0)->getDouble(), 0.0);
  EXPECT_EQ(type.getcMaxValues(0)->getDouble(), 100.0);

  // Indexes outside the ranges: gets answer null, puts and sets refuse without touching anything.
  for (int32_t bad : {-1, 1, 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(type.getMinValues(bad), nullptr);
    EXPECT_EQ(type.getcMaxValues(bad), nullptr);
    ExpectModelError([&] { type.putMinValues(bad, CDDCommonVariant(1)); }, DD_E_INVALIDARG, "CDDType.putMinValues",
                     "Index is out of range!");
    ExpectModelError([&] { type.putMaxValues(bad, CDDCommonVariant(1)); }, DD_E_INVALIDARG, "CDDType.putMaxValues",
                     "Index is out of range!");
    ExpectModelError([&] { type.setMinValues(bad, new CDDCommonVariant(1)); }, DD_E_INVALIDARG, "CDDType.setMinValues",
                     "Index is out of range!");
    ExpectModelError([&] { type.setMinMaxValue(bad, new CDDCommonVariant(1), new CDDCommonVariant(2)); },
                     DD_E_INVALIDARG, "CDDType.setMinMaxValue", "Index is out of range!");
  }
  // None of the refused calls may have enlarged the ranges to make room for its index.
  EXPECT_EQ(type.getMaxRangeNo(), 0);

  // set takes ownership; the pointer already held changes nothing; null removes the bound.
  auto* bound = new CDDCommonVariant(5.0);
  type.setMinValues(0, bound);
  EXPECT_EQ(type.getMinValues(0), bound);
  // Handing in the pointer already held must not free it, or the next line would read a deleted
  // variant.
  type.setMinValues(0, bound);
  EXPECT_EQ(type.getMinValues(0)->getDouble(), 5.0);
  type.setMaxValues(0, nullptr);
  EXPECT_EQ(type.getcMaxValues(0), nullptr);

  // The same number again empties the ranges; below -1 is refused.
  type.putMaxRangeNo(0);
  EXPECT_EQ(type.getcMinValues(0), nullptr);
  // The lowest number allowed is -1, for no ranges. The refused call has to leave the earlier 0 in
  // place.
  ExpectModelError([&] { type.putMaxRangeNo(-2); }, DD_E_INVALIDARG, "CDDType.putMaxRangeNo", "Index is out of range!");
  EXPECT_EQ(type.getMaxRangeNo(), 0);
}

// With size 4, "seventy" becomes "seve" while "four" just fits. Size 0 leaves an empty string, -1
// switches cutting off, and the integer 12345 stays whole although the size is 1.
TEST(CDDTypeTest, StringDefaultsAreCutToTheSize) {
  struct Case {
    int32_t size;
    CDDCommonVariant value;
    CDDCommonVariant expected;
  };
  const Case cases[] = {
      {4, CDDCommonVariant("seventy"), CDDCommonVariant("seve")},
      {4, CDDCommonVariant("four"), CDDCommonVariant("four")},
      {4, CDDCommonVariant("ab"), CDDCommonVariant("ab")},
      {0, CDDCommonVariant("text"), CDDCommonVariant("")},
      {-1, CDDCommonVariant("never cut"), CDDCommonVariant("never cut")},
      {1, CDDCommonVariant(12345), CDDCommonVariant(12345)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CDDType type(ddvTASCII);
    // The size is set before the values, because the puts cut against the size in force when they
    // are called.
    type.putSize(c.size);
    type.putDefaultValue(c.value);
    type.putInitialValue(c.value);
    EXPECT_TRUE(*type.getcDefaultValue() == c.expected) << type.getcDefaultValue()->ToString(1).ptr();
    EXPECT_TRUE(*type.getcInitialValue() == c.expected);
  }
}

TEST(CDDTypeTest, SetAccessorsKeepTheSizeOfStringKinds) {
  // Enumeration and option accessors give Size 1, except to the string kinds.
  CDDType number(ddvTInt);
  // Set to 4 before each accessor, so the 1 found afterwards is the accessor's doing and not left
  // from the constructor.
  number.putSize(4);
  number.putStringOptionSet(CDDStringOptionSet());
  EXPECT_EQ(number.getSize(), 1);
  number.putSize(4);
  // The kind is an integer here, and still handing over an enumerator set brings the size back to
  // 1.
  number.setEnumeratorSet(new CDDEnumeratorSet());
  EXPECT_EQ(number.getSize(), 1);

  CDDType text(ddvTASCII);
  text.putSize(16);
  text.putStringOptionSet(CDDStringOptionSet());
  text.setStringOptionSet(new CDDStringOptionSet());
  text.putEnumeratorSet(CDDEnumeratorSet());
  // Three accessors were called, and the size must still be 16. Falling to 1 would make the next
  // default value lose nearly all of its text.
  EXPECT_EQ(text.getSize(), 16);
  text.putDefaultValue(CDDCommonVariant("a default of 30 characters...."));
  // The first 16 of the 30 characters remain, and the last of them is the space after "30".
  EXPECT_STREQ(text.getcDefaultValue()->getString().ptr(), "a default of 30 ");
}

TEST(CDDTypeTest, DedicatedValuesDependOnTheKind) {
  CDDDedicatedValueSet values;
  values.Add(CDDDedicatedValue(CDDCommonVariant(1)));
  for (enumDDVariableType kind : {ddvTUndefined, ddvTEnumerator, ddvTBitEnumerator}) {
    SCOPED_TRACE(kind);
    CDDType type(kind);
    // These kinds ignore the values without an error, so a caller has to read them back to learn
    // whether they were taken.
    type.putDedicatedValues(values);
    EXPECT_EQ(type.getDedicatedValues(), nullptr);
    type.setDedicatedValues(new CDDDedicatedValueSet(values));  // taken and freed
    EXPECT_EQ(type.getcDedicatedValues(), nullptr);
  }
  CDDType date(ddvTDate);
  auto* set = new CDDDedicatedValueSet(values);
  date.setDedicatedValues(set);
  // A date type has no such set after construction but accepts one, and it holds the very object
  // passed in rather than a copy.
  EXPECT_EQ(date.getDedicatedValues(), set);
  CDDType text(ddvTASCII);
  text.putDedicatedValues(values);
  // Compared by contents and not by pointer, because put takes the values from a set that the
  // caller keeps.
  EXPECT_TRUE(*text.getcDedicatedValues() == values);
}

// A field counts in the comparison just where it matters to the kind: size is ignored for Float
// but not for Int, and formats are ignored for enumerators but not for Double. Each row changes
// one field and states the outcome.
TEST(CDDTypeTest, Equality) {
  struct Case {
    const char* name;
    std::function<void(CDDType&)> change;
    enumDDVariableType kind;
    bool equal;
  };
  const Case cases[] = {
      {"enumerator formats", [](CDDType& t) { t.putDisplayFormat("x"); }, ddvTEnumerator, true},
      {"enumerator ranges", [](CDDType& t) { t.putMaxRangeNo(3); }, ddvTEnumerator, true},
      {"float size", [](CDDType& t) { t.putSize(8); }, ddvTFloat, true},
      {"check for exact kind", [](CDDType& t) { t.setCheckForExactKind(false); }, ddvTInt, true},
      {"max enum index", [](CDDType& t) { t.putMaxEnumIndex(99); }, ddvTEnumerator, true},
      {"int size", [](CDDType& t) { t.putSize(8); }, ddvTInt, false},
      {"float scaling", [](CDDType& t) { t.putScalingFactor(2.0); }, ddvTFloat, false},
      {"float edit format", [](CDDType& t) { t.putEditFormat("x"); }, ddvTDouble, false},
      {"float range bound", [](CDDType& t) { t.putMaxValues(1, CDDCommonVariant(30)); }, ddvTFloat, false},
      {"float dedicated", [](CDDType& t) { t.getDedicatedValues()->Add(CDDDedicatedValue(CDDCommonVariant(9))); },
       ddvTFloat, false},
      {"enumerator entry", [](CDDType& t) { t.getEnumeratorSet()->Add(CDDEnumerator(8)); }, ddvTEnumerator, false},
      {"ascii size", [](CDDType& t) { t.putSize(3); }, ddvTASCII, false},
      {"default value", [](CDDType& t) { t.putDefaultValue(CDDCommonVariant(5)); }, ddvTDate, false},
      {"default value of another tag", [](CDDType& t) { t.putDefaultValue(CDDCommonVariant("1")); }, ddvTDate, false},
      {"string options", [](CDDType& t) { t.getStringOptionSet()->Add(CDDStringOption()); }, ddvTTime, false},
      {"index item array", [](CDDType& t) { t.getArrayObject()->putLabel("other"); }, ddvTIndex, false},
      {"kind", [](CDDType& t) { t.putKind(ddvTDouble); }, ddvTFloat, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CDDType original = FilledType(c.kind);
    // Built afresh instead of copied, so this test does not depend on the copy constructor.
    CDDType changed = FilledType(c.kind);
    // Guards the rows that expect a difference: if the two were unequal before the change, those
    // rows would pass for the wrong reason.
    ASSERT_TRUE(changed == original);
    c.change(changed);
    EXPECT_EQ(changed == original, c.equal);
    // Asked from the other side as well, since the comparison must be symmetric.
    EXPECT_EQ(original == changed, c.equal);
  }
}

TEST(CDDTypeTest, CopyAndAssignmentFollowTheSourceKind) {
  // Walks the integer values of the enumeration, so a kind added outside these two bounds is not
  // covered until the loop is widened.
  for (int32_t k = ddvTUndefined; k <= ddvTObjectRef; ++k) {
    SCOPED_TRACE(k);
    const CDDType source = FilledType(static_cast<enumDDVariableType>(k));
    const CDDType copy(source);
    EXPECT_TRUE(copy == source);
    // The target starts with ranges, formats and dedicated values, which assignment has to drop
    // when the source's kind has none.
    CDDType target = FilledType(ddvTFloat);
    target = source;
    EXPECT_TRUE(target == source);
    // The flag and the highest enumerator index are ignored by the equality operator, and the size
    // is for some kinds, so the three are compared one by one.
    EXPECT_EQ(target.getCheckForExactKind(), source.getCheckForExactKind());
    EXPECT_EQ(target.getMaxEnumIndex(), source.getMaxEnumIndex());
    EXPECT_EQ(target.getSize(), source.getSize());
  }

  // A Date assigned onto an Enumerator with ranges leaves neither enumerators nor ranges.
  CDDType target = FilledType(ddvTEnumerator);
  target.putMaxRangeNo(2);
  // Differs from putKind, which leaves ranges in place for a kind without arithmetic: assignment
  // takes over the source's state, and that has -1.
  target = CDDType(ddvTDate);
  EXPECT_EQ(target.getKind(), ddvTDate);
  EXPECT_EQ(target.getcEnumeratorSet(), nullptr);
  EXPECT_EQ(target.getMaxRangeNo(), -1);

  // Deep copies: changing the copy leaves the source alone.
  const CDDType source = FilledType(ddvTFloat);
  CDDType copy(source);
  // Assigns through the pointer to the copy's own bound. If the two types shared it, the source
  // would read -5 instead of 0.
  copy.getMinValues(0)->operator=(CDDCommonVariant(-5));
  copy.getStringOptionSet()->Add(CDDStringOption(CDDCommonVariant(77)));
  EXPECT_EQ(source.getcMinValues(0)->getInt(), 0);
  EXPECT_EQ(source.getcStringOptionSet()->getCount(), 1);

  CDDType self = FilledType(ddvTIndex);
  // An index type owns an item array, so an assignment that released its parts before copying them
  // would lose it here. A newly filled type serves as the reference.
  self = self;
  EXPECT_TRUE(self == FilledType(ddvTIndex));
}

// Enumerator sets are shared between copies until one of them asks for write access; a set whose
// pointer was handed out for writing is never shared, so what is written through it reaches no copy.
TEST(CDDTypeTest, CopiesShareEnumeratorSetsUntilOneWrites) {
  CDDType built(ddvTEnumerator);
  // Each call to this getter counts as a request for write access, so the set stays unshared until
  // the filler says that it is done.
  for (int32_t value : {1, 2, 3}) built.getEnumeratorSet()->Add(CDDEnumerator(value));
  // While the filler may still hold the set's pointer, copies get their own.
  const CDDType early(built);
  EXPECT_NE(early.getcEnumeratorSet(), built.getcEnumeratorSet());
  EXPECT_TRUE(early == built);
  // Declares the filling finished, and from here on copies may hold the same set. A pointer
  // fetched earlier must not be written through any more, as the change would reach the copies.
  built.shareEnumeratorSets();

  const CDDType copy(built);
  // Equal pointers prove the sharing. The read-only getter is needed for this, since the other one
  // would give its type a set of its own.
  EXPECT_EQ(copy.getcEnumeratorSet(), built.getcEnumeratorSet());
  EXPECT_TRUE(copy == built);

  // Write access on one side gives it a set of its own; the other keeps the three entries.
  CDDType writer(copy);
  // Write access separates the writer before the entry goes in, so 4 lands in its new set while
  // the other two types keep sharing the old one.
  writer.getEnumeratorSet()->Add(CDDEnumerator(4));
  EXPECT_NE(writer.getcEnumeratorSet(), copy.getcEnumeratorSet());
  EXPECT_EQ(writer.getcEnumeratorSet()->getCount(), 4);
  EXPECT_EQ(copy.getcEnumeratorSet()->getCount(), 3);
  EXPECT_EQ(built.getcEnumeratorSet()->getCount(), 3);
  EXPECT_FALSE(writer == copy);

  // The writer's pointer stays good for writing: copies made after it was handed out are deep.
  CDDEnumeratorSet* handedOut = writer.getEnumeratorSet();
  const CDDType later(writer);
  // Written after the second copy was made: the writer goes from 4 to 5 entries and the copy stays
  // at 4.
  handedOut->Add(CDDEnumerator(5));
  EXPECT_EQ(writer.getcEnumeratorSet()->getCount(), 5);
  EXPECT_EQ(later.getcEnumeratorSet()->getCount(), 4);

  // Assigning onto a type whose own set nobody shares keeps that set's identity.
  CDDType target(ddvTEnumerator);
  const CDDEnumeratorSet* own = target.getcEnumeratorSet();
  // The contents go into the set the target already has, so a pointer to that set remains usable
  // after the assignment.
  target = copy;
  EXPECT_EQ(target.getcEnumeratorSet(), own);
  EXPECT_EQ(target.getcEnumeratorSet()->getCount(), 3);

  // Shared sets survive their first holder and go with a change of kind.
  auto holder = std::make_unique<CDDType>(copy);
  CDDType survivor(*holder);
  // Destroys one of the types holding the set. The others must still be able to read it, so the
  // set may not go with the first holder.
  holder.reset();
  EXPECT_EQ(survivor.getcEnumeratorSet()->getCount(), 3);
  // A change of kind gives up this type's share and no more: the last check finds the three
  // entries still in the other holder.
  survivor.putKind(ddvTFloat);
  EXPECT_EQ(survivor.getcEnumeratorSet(), nullptr);
  EXPECT_EQ(copy.getcEnumeratorSet()->getCount(), 3);

  // The same for bit enumerations.
  CDDType bits(ddvTBitEnumerator);
  bits.getBitEnumeratorSet()->Add(CDDBitEnumerator(4));
  // One call covers both sorts of enumerator sets, so the caller does not need to know which one
  // the type has.
  bits.shareEnumeratorSets();
  CDDType bitsCopy(bits);
  EXPECT_EQ(bitsCopy.getcBitEnumeratorSet(), bits.getcBitEnumeratorSet());
  bitsCopy.getBitEnumeratorSet()->Add(CDDBitEnumerator(8));
  EXPECT_EQ(bits.getcBitEnumeratorSet()->getCount(), 1);
  EXPECT_EQ(bitsCopy.getcBitEnumeratorSet()->getCount(), 2);
}

TEST(CDDTypeTest, TextForms) {
  CDDType withRange(ddvTFloat);
  withRange.putMaxRangeNo(0);
  // The upper bound is left out on purpose, so that the text shows how a missing bound prints:
  // "Max: no".
  withRange.putMinValues(0, CDDCommonVariant(0.0));
  withRange.putScalingFactor(2.0);
  withRange.putDisplayFormat("6.2f");
  CDDType enumerated(ddvTEnumerator);
  enumerated.putDefaultValue(CDDCommonVariant(3));

  struct Case {
    CDDType type;
    int32_t level;
    const char* text;
  };
  // Level 0 gives nothing, level 1 just the number of the kind, and higher levels the parts that
  // matter to it. That is why the size appears for Int but not for Float.
  const Case cases[] = {
      {CDDType(ddvTInt), 0, ""},
      {CDDType(ddvTInt), 1, "TYPE{Kind:2}"},
      {CDDType(ddvTInt), 2,
       "TYPE{Kind:2, Size:1}, SET{Count:0}}, ScalingFactor:1, DisplayFormat:, EditFormat:}, SET{Count:0}, "
       "DefaultValue:NULL, InitialValue:NULL}"},
      {withRange, 2,
       "TYPE{Kind:0, Ranges{Count:0, {0. Min: 0, Max: no}}, ScalingFactor:2, DisplayFormat:6.2f, EditFormat:}, "
       "SET{Count:0}, DefaultValue:NULL, InitialValue:NULL}"},
      {enumerated, 2, "TYPE{Kind:4, Size:1, EnumeratorSet:SET{Count:0}, DefaultValue:3, InitialValue:NULL}"},
      {CDDType(ddvTASCII), 2, "TYPE{Kind:7, Size:-1}, SET{Count:0}, DefaultValue:NULL, InitialValue:NULL}"},
      {CDDType(ddvTTime), 3, "TYPE{Kind:15, DefaultValue:NULL, InitialValue:NULL}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.type.ToString(c.level).ptr(), c.text);
  }
}

TEST(CDDTypeTest, XmlForms) {
  CDDType number(ddvTUnsigned);
  number.putMaxRangeNo(0);
  number.putMinMaxValue(0, CDDCommonVariant(1), CDDCommonVariant(9));
  // The three characters with a meaning in markup, expected back as &#60;, &#38; and &#62;.
  number.putDisplayFormat("<&>");
  const std::string numberXml = Xml(number);
  EXPECT_EQ(numberXml.rfind("<TYPE><DEFAULT_VALUE><VALUE>", 0), 0u) << numberXml;
  // One unbroken fragment, so it also fixes the order of the attributes and the place of the
  // ranges inside the element.
  EXPECT_NE(numberXml.find("<TYPE_ARITHMETIC ARITHMETIC_TYPE = \"UNSIGNED_INTEGER\" BYTE_LENGTH = \"1\" "
                           "SCALING_FACTOR = \"1\" DISPLAY_FORMAT = \"&#60;&#38;&#62;\" EDIT_FORMAT = \"\">"
                           "<MIN_MAX_VALUES><MIN_MAX_VALUE MIN_VALUE = \"1\" MAX_VALUE = \"9\"/></MIN_MAX_VALUES>"
                           "</TYPE_ARITHMETIC>"),
            std::string::npos)
      << numberXml;

  struct Case {
    CDDType type;
    const char* fragment;
  };
  CDDType bitString(ddvTBitString);
  // For a bit string the size is written as BIT_LENGTH, so 16 here means bits and not bytes.
  bitString.putSize(16);
  const Case cases[] = {
      {CDDType(ddvTEnumerator),
       "<TYPE_ENUMERATED ENUMERATED_TYPE = \"ENUMERATED\" BYTE_LENGTH = \"1\">"
       "<ENUMERATORS></ENUMERATORS></TYPE_ENUMERATED>"},
      {FilledType(ddvTIndex), "<TYPE_INDEX BYTE_LENGTH = \"-1\" idref = \"modes\"/>"},
      {bitString, "<TYPE_BITSTRING BIT_LENGTH = \"16\"/>"},
      {CDDType(ddvTPackedASCII), "<TYPE_STRING STRING_TYPE = \"PACKED_ASCII\"/>"},
      {CDDType(ddvTDateAndTime), "<TYPE_DATE_TIME DATE_TIME_TYPE = \"DATE_AND_TIME\"/>"},
      {CDDType(ddvTObjectRef), "<OBJECT_REF><REFERENCE></REFERENCE></OBJECT_REF>"},
      {CDDType(ddvTTime), "<STRING_OPTIONS><StringOptionS></StringOptionS></STRING_OPTIONS></TYPE>"},
  };
  for (const Case& c : cases) {
    const std::string xml = Xml(c.type);
    // The fragment may stand anywhere in the text; on failure the whole XML is printed to show
    // what came instead.
    EXPECT_NE(xml.find(c.fragment), std::string::npos) << xml;
  }
}

TEST(CDDTypeTest, BinaryRoundTripOfEveryKind) {
  for (int32_t k = ddvTUndefined; k <= ddvTObjectRef; ++k) {
    SCOPED_TRACE(k);
    const CDDType type = FilledType(static_cast<enumDDVariableType>(k));
    CDDType back(ddvTEnumerator);  // parts of another kind are replaced
    DeserializeFromBytes(SerializeToBytes(type), back);
    EXPECT_TRUE(back == type);
    // Checked apart from equality, which does not look at this flag. The target began with false,
    // so true must have come from the stream.
    EXPECT_TRUE(back.getCheckForExactKind());
    // The highest enumerator index is expected back just for the two enumerator kinds, the ones
    // whose streams are checked for it.
    if (k == ddvTEnumerator || k == ddvTBitEnumerator) {
      EXPECT_EQ(back.getMaxEnumIndex(), 7);
    }
    if (CDDType::IsArithmeticKind(k)) {
      EXPECT_EQ(back.getMaxRangeNo(), 1);
      // The second range was filled without an upper bound, and the gap must come back as null,
      // not as a bound holding some value.
      EXPECT_EQ(back.getcMaxValues(1), nullptr);
      EXPECT_STREQ(back.getEditFormat().ptr(), "d");
    }
    if (CDDType::IsStringKind(k)) {
      EXPECT_EQ(back.getSize(), 12);
    }
  }
}

TEST(CDDTypeTest, BinaryLayout) {
  // An empty option set takes 12 bytes: a frame of 8 and a count of 0.
  const std::string emptyOptions = Int32Bytes(535) + Int32Bytes(1) + Int32Bytes(0);
  // A Time type: kind, flag, string options, default and initial values.
  EXPECT_EQ(SerializeToBytes(CDDType(ddvTTime)), Int32Bytes(50) + Int32Bytes(1) + Int32Bytes(15) +
                                                     std::string(1, '\0') + emptyOptions + NullVariantBytes() +
                                                     NullVariantBytes());
  // An Int type carries its dedicated values twice; an absent part is its marker.
  CDDType number(ddvTInt);
  // Removes the set that the Int kind has created, so the marker for an absent part can be seen in
  // the bytes.
  number.setDedicatedValues(nullptr);
  const std::string noRanges = Int32Bytes(-1);
  // After the frame, the kind 2 and the flag come the size 1, the marker and -1 for no ranges.
  std::string expected = Int32Bytes(50) + Int32Bytes(1) + Int32Bytes(2) + std::string(1, '\0') + Int32Bytes(1) +
                         Int32Bytes(0x1218) + noRanges;
  // Compares the first 25 bytes and leaves the rest open: 8 for the frame, 4 for the kind, 1 for
  // the flag and three integers.
  EXPECT_EQ(SerializeToBytes(number).substr(0, expected.size()), expected);
}

TEST(CDDTypeTest, DamagedStreams) {
  const std::string time = SerializeToBytes(CDDType(ddvTTime));
  // In a Time stream the options follow the frame, the kind and the flag at offset 13. The default
  // value is then at 25 and the initial value at 46.
  const size_t options = 8 + 4 + 1;
  const size_t defaultValue = options + 12;
  const size_t initialValue = defaultValue + 21;
  CDDType floatType(ddvTFloat);
  const std::string floatBytes = SerializeToBytes(floatType);
  // A Float stream has its range number directly behind the flag, also at offset 13, because no
  // size is stored in front of it as there is for Int.
  const size_t maxRangeNo = 8 + 4 + 1;

  struct Case {
    const char* name;
    std::string bytes;
    const char* source;
    const char* description;
  };
  // Each row damages one integer and expects the error to name the part being read. The range
  // count close to the int32 maximum has to be recognised as impossible from the number itself.
  const Case cases[] = {
      {"default value", Patch(time, defaultValue, 50), "CDDType::Deserialize", "CDDType::mDefaultValue"},
      {"initial value", Patch(time, initialValue, 0x1031), "CDDType::Deserialize", "CDDType::mInitialValue"},
      {"string options", Patch(time, options, 536), "Deserialize", "Deserialize_Object"},
      {"huge range count", Patch(floatBytes, maxRangeNo, 0x7FFFFFF0), "Deserialize", "ranges: impossible length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new type for each row, so nothing read before an earlier failure is left in it.
    CDDType type;
    ExpectModelError([&] { DeserializeFromBytes(c.bytes, type); }, DD_E_SERIALIZE_SIGNATURE, c.source, c.description);
  }
  {
    CDDType type;
    // Also refuses a number below -1, the lowest valid one. The test asks just for the kind of
    // exception here, not for its texts.
    EXPECT_THROW(DeserializeFromBytes(Patch(floatBytes, maxRangeNo, -5), type), ESerializeException);
  }

  // The filled Int type has options, ranges with a missing bound and dedicated values, so the cuts
  // fall inside each of these parts as well as between them.
  const std::string full = SerializeToBytes(FilledType(ddvTInt));
  for (size_t cut = 0; cut < full.size(); ++cut) {
    CDDType type;
    EXPECT_THROW(DeserializeFromBytes(full.substr(0, cut), type), ESerializeException) << cut;
  }
}

TEST(CDDTypeTest, FromStringAndSelfCheck) {
  CDDType type;
  ExpectModelError([&] { type.FromString("x"); }, DD_E_NOTIMPL, "CDDType.FromString", "Method not yet implemented!");
  std::ostringstream out;
  EXPECT_TRUE(CDDType::TestObject(out));
  // The return value gives the verdict; the text is searched too, to see that the comparison of
  // equal objects really ran and reported.
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
}
