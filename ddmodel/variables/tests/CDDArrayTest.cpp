// Value arrays: element count and index checks, equality and copying, the description form with
// its template variable and absent-object markers, the run-time record, text and XML forms, the
// self-check.

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

std::string RecordBytes(const CDDObjectVariable& item) {
  CDDOMemoryStream stream(4096, 4096);
  item.WriteObjectData(stream);
  // The length is passed explicitly because the record is binary: its zero bytes would end a plain
  // C string early.
  return std::string(stream.str(), stream.pcount());
}

// The caller does not say which class to expect. The record starts with the class type, 1 for an
// array, and the reader has to create the matching object.
std::unique_ptr<CDDObjectVariable> ReadRecord(const std::string& bytes) {
  CDDIMemoryStream stream(bytes.data(), bytes.size());
  return ReadObjectVariableRecord(stream);
}

// The bytes that end the description form of an array without a template variable.
std::string NoTemplateBytes() { return Int32Bytes(0x47) + Int32Bytes(1) + Int32Bytes(0x1000); }

// Gives an array with label and type reference but no help text and no template variable. Three
// elements hold 10, 20 and 30, all different and none Null, so a lost or misplaced value shows up.
CDDArray MakeArray(int32_t elements) {
  CDDArray array(CDDDefinition(60, "arr", i_ddoKArrayDef));
  array.putLabel("Label");
  array.putType(CDDDefinition(61, "coef", i_ddoKVariableDef));
  // The count has to come before the values: a new array has no elements, and putItem ignores an
  // index outside them.
  array.putNumberOfElements(elements);
  for (int32_t i = 0; i < elements; ++i) {
    array.putItem(i, CDDCommonVariant(10 * (i + 1)));
  }
  return array;
}

// Makes CompareTo callable from the tests by way of a using-declaration; the inherited
// constructors allow building a probe from a definition.
struct ArrayProbe : CDDArray {
  using CDDArray::CDDArray;
  using CDDArray::CompareTo;
};

}  // namespace

// ---- elements -----------------------------------------------------------------------------------

TEST(CDDArrayTest, NewArrayHasNoElementsAndIsOfKindArray) {
  CDDArray array;
  EXPECT_EQ(array.getNumberOfElements(), 0);
  EXPECT_EQ(array.getItem(0), nullptr);
  // Storing into an empty array must be ignored and must not make the array grow.
  array.putItem(0, CDDCommonVariant(1));
  EXPECT_EQ(array.getNumberOfElements(), 0);
  ASSERT_NE(array.getcDefinition(), nullptr);
  EXPECT_EQ(array.getcDefinition()->getKind(), i_ddoKArrayDef);
  EXPECT_EQ(array.CastToArray(), &array);
  EXPECT_EQ(array.CastToObjectVariable(), &array);
  EXPECT_EQ(array.CastToVariable(), nullptr);
  EXPECT_EQ(array.getcTypeVariable(), nullptr);
  ASSERT_NE(array.getcType(), nullptr);
  EXPECT_EQ(array.getClassType(), 1);
}

TEST(CDDArrayTest, ChangingTheElementCountDiscardsTheValues) {
  CDDArray array;
  array.putNumberOfElements(3);
  ASSERT_EQ(array.getNumberOfElements(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(array.getcItem(i)->getVariantType(), i_vtNull);
    array.putItem(i, CDDCommonVariant(i + 1));
  }
  // Setting the count it already has keeps the values; only a real change discards them.
  array.putNumberOfElements(3);
  EXPECT_EQ(array.getcItem(2)->getInt(), 3);

  // Shrinking from 3 to 2 also clears the two elements that would still fit: they read as Null,
  // not as 1 and 2.
  array.putNumberOfElements(2);
  ASSERT_EQ(array.getNumberOfElements(), 2);
  EXPECT_EQ(array.getcItem(0)->getVariantType(), i_vtNull);
  EXPECT_EQ(array.getcItem(1)->getVariantType(), i_vtNull);

  for (int32_t n : {0, -5}) {
    // Four elements are put back first, so that each count, zero and negative alike, is applied to
    // an array that is not empty.
    array.putNumberOfElements(4);
    array.putNumberOfElements(n);
    EXPECT_EQ(array.getNumberOfElements(), 0);
  }
}

TEST(CDDArrayTest, IndexesOutsideTheElementsAreRefused) {
  struct Case {
    int32_t index;
    bool inside;
  };
  // With three elements 2 is the last valid index and 3 the first outside. The extreme values
  // would reveal a range check that overflows or ignores the sign.
  const Case cases[] = {{0, true}, {2, true}, {3, false}, {4, false}, {-1, false}, {INT_MIN, false}, {INT_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Each case gets a new array because a store at a valid index changes it.
    CDDArray array = MakeArray(3);
    const CDDArray before(array);
    array.putItem(c.index, CDDCommonVariant(99));
    if (c.inside) {
      ASSERT_NE(array.getItem(c.index), nullptr);
      ASSERT_NE(array.getcItem(c.index), nullptr);
      EXPECT_EQ(array.getcItem(c.index)->getInt(), 99);
    } else {
      EXPECT_EQ(array.getItem(c.index), nullptr);
      EXPECT_EQ(array.getcItem(c.index), nullptr);
      // Comparing with the earlier copy shows that the refused store touched no other element,
      // which the null results alone would not.
      EXPECT_TRUE(array == before);
    }
  }
  CDDArray withoutList = MakeArray(2);
  // Without a value list the count falls to 0, and a store must not bring a list into being.
  withoutList.setValueList(nullptr);
  EXPECT_EQ(withoutList.getNumberOfElements(), 0);
  EXPECT_EQ(withoutList.getItem(0), nullptr);
  withoutList.putItem(0, CDDCommonVariant(1));
  EXPECT_EQ(withoutList.getcValueList(), nullptr);
}

// ---- equality and copying -----------------------------------------------------------------------

TEST(CDDArrayTest, EqualityCopyAndAssignment) {
  ArrayProbe array(CDDDefinition(60, "arr", i_ddoKArrayDef));
  // The cast selects the assignment of the array class. The probe's own assignment hides it and
  // takes a probe, while MakeArray returns a plain array.
  static_cast<CDDArray&>(array) = MakeArray(3);
  array.setTypeVariable(new CDDVariable(CDDDefinition(61, "coef", i_ddoKVariableDef)));
  EXPECT_TRUE(array == array);

  const CDDArray copy(array);
  EXPECT_TRUE(copy == array);
  ASSERT_NE(copy.getcTypeVariable(), nullptr);
  // Equal content at another address: the template variable is copied and not shared.
  EXPECT_NE(copy.getcTypeVariable(), array.getcTypeVariable());
  EXPECT_TRUE(array.CompareTo(copy));
  // Same id and name but kind Variable: CompareTo has to answer false for a foreign object.
  EXPECT_FALSE(array.CompareTo(CDDVariable(CDDDefinition(60, "arr", i_ddoKVariableDef))));

  struct Case {
    const char* what;
    std::function<void(CDDArray&)> change;
  };
  // Each case alters one aspect of a new copy, so an aspect that equality overlooked is named by
  // its trace. The second element holds 20 beforehand, so 21 is a real change.
  const Case cases[] = {
      {"one element value", [](CDDArray& a) { a.putItem(1, CDDCommonVariant(21)); }},
      {"element count", [](CDDArray& a) { a.putNumberOfElements(4); }},
      {"no template", [](CDDArray& a) { a.setTypeVariable(nullptr); }},
      {"template", [](CDDArray& a) { a.getTypeVariable()->putLabel("x"); }},
      {"type", [](CDDArray& a) { a.putType(CDDDefinition(62, "other", i_ddoKVariableDef)); }},
      {"no value list", [](CDDArray& a) { a.setValueList(nullptr); }},
      {"label", [](CDDArray& a) { a.putLabel("x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDArray changed(array);
    c.change(changed);
    EXPECT_FALSE(changed == array);
  }

  CDDArray target;
  // The target starts with a change level and a template variable that the source does not have.
  // Assignment must drop the template and leave the change level at 4.
  target.putChangeLevel(4);
  target.setTypeVariable(new CDDVariable());
  target = MakeArray(2);
  EXPECT_TRUE(target == MakeArray(2));
  EXPECT_EQ(target.getcTypeVariable(), nullptr);
  EXPECT_EQ(target.getChangeLevel(), 4);

  // The copy is owned by the caller and comes back as the base type, hence the cast to reach the
  // array comparison.
  std::unique_ptr<CDDObject> objectCopy(array.GetObjectCopy());
  ASSERT_NE(objectCopy->CastToArray(), nullptr);
  EXPECT_TRUE(*objectCopy->CastToArray() == array);
}

// ---- description form ---------------------------------------------------------------------------

TEST(CDDArrayTest, DescriptionFormRoundTripsWithAndWithoutTemplate) {
  const CDDArray plain = MakeArray(2);
  const std::string plainBytes = SerializeToBytes(plain);
  // Only the end of the form is pinned down: type reference, value list, then the bytes for no
  // template. What comes before is not checked here.
  const std::string tail =
      SerializeToBytes(*plain.getcType()) + SerializeToBytes(*plain.getcValueList()) + NoTemplateBytes();
  // Stops the test before the subtraction below could wrap around: with fewer bytes than the tail,
  // substr would be asked for a position far past the end.
  ASSERT_GE(plainBytes.size(), tail.size());
  EXPECT_EQ(plainBytes.substr(plainBytes.size() - tail.size()), tail);

  CDDArray withTemplate = MakeArray(2);
  withTemplate.setTypeVariable(new CDDVariable(CDDDefinition(61, "coef", i_ddoKVariableDef)));
  withTemplate.getTypeVariable()->putValue(CDDCommonVariant(2.5));

  // The cast gives both entries one type, const CDDArray*, without which the braced list has no
  // element type to deduce.
  for (const CDDArray* array : {&plain, static_cast<const CDDArray*>(&withTemplate)}) {
    // Written and read through object pointers, so reading has to create an array from the stream
    // alone and has no existing object to fill.
    CDDObjectPtr pointer(array->GetObjectCopy());
    CDDObjectPtr read;
    DeserializeFromBytes(SerializeToBytes(pointer), read);
    ASSERT_NE(read.getPtr(), nullptr);
    ASSERT_NE(read.getPtr()->CastToArray(), nullptr);
    EXPECT_TRUE(*read.getPtr()->CastToArray() == *array);
  }
}

TEST(CDDArrayTest, AbsentTypeAndValueListAreWrittenAsMarkersAndReadBackAbsent) {
  CDDArray array = MakeArray(2);
  array.setType(nullptr);
  array.setValueList(nullptr);
  const std::string bytes = SerializeToBytes(array);
  // The marker 0x1007 stands in for the type reference and 0x1100 for the value list, each in the
  // place of the object it replaces.
  const std::string tail = Int32Bytes(0x1007) + Int32Bytes(0x1100) + NoTemplateBytes();
  EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
  // The target begins with a type and three elements, so their absence afterwards must come from
  // the stream.
  CDDArray read = MakeArray(3);
  DeserializeFromBytes(bytes, read);
  EXPECT_EQ(read.getcType(), nullptr);
  EXPECT_EQ(read.getcValueList(), nullptr);
  EXPECT_TRUE(read == array);
  // The text keeps the type reference's caption with nothing after it but leaves out the value
  // list altogether; the XML shows a count of 0 and an empty reference.
  EXPECT_EQ(Text(read.ToString(2)).find(", TypeReference: , ResponseCodes:") != std::string::npos, true);
  EXPECT_NE(Xml(read).find(" NUMBER_OF_ELEMENTS = \"0\" VARIABLE_REF = \"\">"), std::string::npos);
}

TEST(CDDArrayTest, TemplatePlaceHoldingNoVariableLeavesTheTemplateAbsent) {
  const CDDArray plain = MakeArray(1);
  const std::string bytes = SerializeToBytes(plain);
  // Everything up to the place of the template variable; each case puts an ending of its own
  // there.
  const std::string head = bytes.substr(0, bytes.size() - NoTemplateBytes().size());
  struct Case {
    const char* what;
    std::string tail;
  };
  // The first two endings hold complete objects that must not become the template: a record, and a
  // variable whose definition has kind Array. The third starts with a number other than the
  // expected 0x47.
  const Case cases[] = {
      {"an item of another class", Int32Bytes(0x47) + Int32Bytes(1) + SerializeToBytes(CDDRecord())},
      {"a variable of another kind",
       Int32Bytes(0x47) + Int32Bytes(1) + SerializeToBytes(CDDVariable(CDDDefinition(5, "x", i_ddoKArrayDef)))},
      {"no object pointer", Int32Bytes(0x1234) + Int32Bytes(1) + Int32Bytes(0x1000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDArray read;
    // A template set beforehand shows that reading removes it and does not merely leave it unset.
    read.setTypeVariable(new CDDVariable());
    DeserializeFromBytes(head + c.tail, read);
    EXPECT_EQ(read.getcTypeVariable(), nullptr);
    EXPECT_TRUE(read == plain);
  }
}

TEST(CDDArrayTest, DamagedStreamsFail) {
  const CDDArray plain = MakeArray(1);
  const std::string bytes = SerializeToBytes(plain);
  const std::string typeAndList = SerializeToBytes(*plain.getcType()) + SerializeToBytes(*plain.getcValueList());
  // Offset at which the type reference starts, found by counting back from the end over the
  // template bytes, the value list and the type.
  const size_t at = bytes.size() - NoTemplateBytes().size() - typeAndList.size();
  const std::string head = bytes.substr(0, at);
  struct Case {
    const char* what;
    std::string bytes;
    const char* description;  // null: any
  };
  // The first case puts 0x99 where either a definition or its absent marker 0x1007 belongs. The
  // second claims 2147483647 elements with only twelve bytes left, which must end as a
  // serialization error and not as a failed allocation. The third cuts the last int32 in half.
  const Case cases[] = {
      {"unexpected signature for the type", head + Int32Bytes(0x99), "Deserialize_Object"},
      {"element count beyond the stream",
       head + SerializeToBytes(*plain.getcType()) + Int32Bytes(0x100) + Int32Bytes(1) + Int32Bytes(0x7FFFFFFF) +
           NoTemplateBytes(),
       nullptr},
      {"truncated template", bytes.substr(0, bytes.size() - 2), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDDArray read;
    // An exception of another type is not caught here and so fails the test too.
    try {
      DeserializeFromBytes(c.bytes, read);
      ADD_FAILURE() << "no exception";
    } catch (const ESerializeException& e) {
      EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
      EXPECT_EQ(Text(e.getErrorSource()), "Deserialize");
      if (c.description) {
        EXPECT_EQ(Text(e.getErrorDescription()), c.description);
      }
    }
  }
}

// ---- run-time record ----------------------------------------------------------------------------

TEST(CDDArrayTest, RunTimeRecordCarriesTheElementValues) {
  CDDArray array = MakeArray(3);
  array.putAvailablePlain(true);
  array.putToBeWritten(true);
  array.putErrorCode(7);
  array.putLastSetTime(1234);
  const std::string bytes = RecordBytes(array);
  // The first int32 is the class type 1; the next two open the value list, whose signature is
  // 0x100.
  EXPECT_EQ(bytes.substr(0, 4 + 8), Int32Bytes(1) + Int32Bytes(0x100) + Int32Bytes(1));

  const std::unique_ptr<CDDObjectVariable> read = ReadRecord(bytes);
  ASSERT_NE(read, nullptr);
  CDDArray* readArray = read->CastToArray();
  ASSERT_NE(readArray, nullptr);
  // Parts are compared one by one because whole arrays would differ: the source's label does not
  // travel with the record.
  EXPECT_TRUE(*readArray->getcValueList() == *array.getcValueList());
  EXPECT_TRUE(*readArray->getcDefinition() == *array.getcDefinition());
  EXPECT_TRUE(readArray->getAvailablePlain());
  EXPECT_TRUE(readArray->getToBeWritten());
  EXPECT_EQ(readArray->getErrorCode(), 7);
  EXPECT_EQ(readArray->getLastSetTime(), 1234u);
  EXPECT_EQ(Text(readArray->getLabel()), "");  // the description is not part of the record
}

TEST(CDDArrayTest, RunTimeRecordWithoutValueListHasTheMarker) {
  CDDArray array = MakeArray(2);
  array.setValueList(nullptr);
  const std::string bytes = RecordBytes(array);
  EXPECT_EQ(bytes.substr(0, 8), Int32Bytes(1) + Int32Bytes(0x1100));
  const std::unique_ptr<CDDObjectVariable> read = ReadRecord(bytes);
  ASSERT_NE(read->CastToArray(), nullptr);
  EXPECT_EQ(read->CastToArray()->getcValueList(), nullptr);

  std::string damaged = bytes;
  // Offset 4 skips the class type and hits the value list's signature. The new number 0x101 is
  // neither the list's 0x100 nor the marker 0x1100, so reading must throw.
  damaged.replace(4, 4, Int32Bytes(0x101));
  EXPECT_THROW(ReadRecord(damaged), ESerializeException);
}

// ---- text forms ---------------------------------------------------------------------------------

TEST(CDDArrayTest, TextFormByLevel) {
  CDDArray array = MakeArray(2);
  array.putHelp("H");
  const CDDDefinition& definition = *array.getcDefinition();
  struct Case {
    int32_t level;
    std::string expected;
  };
  // At level 2 the definition appears at the same level but the value list and the response codes
  // at level 1. Their texts are taken from the parts themselves, so the test fixes only the
  // array's own frame and order.
  const Case cases[] = {
      {0, ""},
      {1, "ARRAY{Definition:" + Text(definition.ToString(1)) + "}"},
      {2, "ARRAY{Definition:" + Text(definition.ToString(2)) +
              ", Label:Label, Help:H, TypeReference: coef, ValueList:" + Text(array.getcValueList()->ToString(1)) +
              ", ResponseCodes:" + Text(array.getcResponseCodes()->ToString(1)) + "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(Text(array.ToString(c.level)), c.expected);
  }
}

TEST(CDDArrayTest, XmlHasCountAndTypeReferenceAndHelpOnlyWhenSet) {
  CDDArray array = MakeArray(2);
  const std::string inner = Xml(*array.getcValueList()) + Xml(*array.getcResponseCodes());
  EXPECT_EQ(Xml(array),
            "<ARRAY LABEL = \"Label\" NUMBER_OF_ELEMENTS = \"2\" VARIABLE_REF = \"coef\">" + inner + "</ARRAY>");
  // The less-than sign must come out as a numeric reference, 60 being its character code.
  array.putHelp("a<b");
  EXPECT_EQ(Xml(array),
            "<ARRAY LABEL = \"Label\" HELP = \"a&#60;b\" NUMBER_OF_ELEMENTS = \"2\" VARIABLE_REF = \"coef\">" + inner +
                "</ARRAY>");
}

TEST(CDDArrayTest, FromStringIsNotImplementedAndTheSelfCheckSucceeds) {
  CDDArray array;
  try {
    array.FromString("x");
    ADD_FAILURE() << "no exception";
  } catch (const ECommonException& e) {
    EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
    EXPECT_EQ(Text(e.getErrorSource()), "CDDArray.FromString");
    EXPECT_EQ(Text(e.getErrorDescription()), "Method not yet implemented!");
  }
  std::ostringstream out;
  EXPECT_TRUE(CDDArray::TestObject(out));
  // Ties the test to the wording of the self-check's output, so the two have to change together.
  EXPECT_NE(out.str().find("Test equal objects ... Ok."), std::string::npos);
}
