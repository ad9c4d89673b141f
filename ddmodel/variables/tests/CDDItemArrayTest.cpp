/*
 * Checks a single array element, the keyed set and the plain list of elements, and the item array
 * that owns such a set. Element and Channels build the sample data; expected bytes are joined from
 * the serialized parts in stream order, and damaged streams are made by exchanging one part. An
 * array stores its elements under the index passed to putItem, which need not equal the element's
 * own value. Definition and element set may each be null, and that state has to survive writing,
 * reading and assignment.
 */
#include "ddmodel/variables/CDDItemArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/items/tests/ItemTestSupport.h"

namespace {

// The definition id is derived from the index: index 3 gives id 103 and index -2 gives id 98.
// Elements with different indexes thus differ in their definition too.
CDDElement Element(int32_t index, const char* name, const char* description = "", const char* help = "") {
  CDDElement element(index, VarDef(100 + index, name));
  element.putDescription(description);
  element.putHelp(help);
  return element;
}

// Exposes the protected comparison of the item class.
struct ItemArrayProbe : CDDItemArray {
  using CDDItemArray::CDDItemArray;
  using CDDItemArray::CompareTo;
};

// Returns a new array on each call with two elements whose keys equal their values. Help and label
// are both filled, so the text and XML forms show their optional parts.
CDDItemArray Channels() {
  CDDItemArray array(CDDDefinition(7, "channels", i_ddoKItemArrayDef));
  array.putLabel("Channels");
  array.putHelp("Pick one");
  array.putItem(1, Element(1, "ch1", "First"));
  array.putItem(2, Element(2, "ch2", "Second"));
  return array;
}

}  // namespace

// ---- CDDElement ---------------------------------------------------------------------------------

TEST(CDDElementTest, ConstructorKeepsItsOwnCopyOfTheDefinition) {
  CDDDefinition definition = VarDef(5, "ch");
  const CDDElement element(1, definition);
  // The original is overwritten after construction; had the element kept a reference or pointer,
  // it would now show "changed".
  definition = VarDef(6, "changed");
  ASSERT_NE(element.getcDefinition(), nullptr);
  EXPECT_EQ(Text(element.getcDefinition()->getName()), "ch");
  EXPECT_EQ(element.getValue(), 1);

  const CDDElement empty;
  EXPECT_EQ(empty.getValue(), 0);
  // A default element has a default definition and not a null one. Null arises only through
  // setDefinition or by copying or reading such an element.
  ASSERT_NE(empty.getcDefinition(), nullptr);
  EXPECT_TRUE(*empty.getcDefinition() == CDDDefinition());
}

TEST(CDDElementTest, BinaryForm) {
  const CDDElement element = Element(3, "ch3", "Third", "h");
  // The order is signature 38, version, value, definition, description, help.
  const std::string expected =
      Int32Bytes(38) + Int32Bytes(1) + Int32Bytes(3) + SerializeToBytes(VarDef(103, "ch3")) + Str("Third") + Str("h");
  EXPECT_EQ(SerializeToBytes(element), expected);
  CDDElement back;
  DeserializeFromBytes(expected, back);
  EXPECT_TRUE(back == element);

  CDDElement noDefinition = Element(4, "x");
  noDefinition.setDefinition(nullptr);
  const std::string bytes = SerializeToBytes(noDefinition);
  // A missing definition is written as the marker 0x1007 in its place, so the texts after it can
  // still be found.
  EXPECT_EQ(bytes, Int32Bytes(38) + Int32Bytes(1) + Int32Bytes(4) + Int32Bytes(0x1007) + Str("") + Str(""));
  // The target still holds the definition from the earlier read, so this also shows that the
  // marker clears it.
  DeserializeFromBytes(bytes, back);
  EXPECT_EQ(back.getcDefinition(), nullptr);
  EXPECT_TRUE(back == noDefinition);
}

TEST(CDDElementTest, TextFormByLevel) {
  const CDDElement element = Element(3, "ch3", "Third", "h");
  EXPECT_EQ(Text(element.ToString(0)), "");
  // The definition is printed one level below the element, so at level 1 its label stands with
  // nothing after it. A null definition drops the label as well.
  EXPECT_EQ(Text(element.ToString(1)), "ELEMENT{Definition:}");
  EXPECT_EQ(Text(element.ToString(2)), "ELEMENT{Definition:DEFINITION{Name:ch3}, Value:3, Description:Third, Help:h}");
  CDDElement noDefinition = element;
  noDefinition.setDefinition(nullptr);
  EXPECT_EQ(Text(noDefinition.ToString(1)), "ELEMENT{}");
}

TEST(CDDElementTest, XmlForm) {
  struct Case {
    CDDElement element;
    const char* xml;
  };
  // The id attribute is the definition's name and index is the element's value. Empty description
  // or help leaves its attribute out, and negative indexes are written as they are.
  const Case cases[] = {
      {Element(2, "ch2"), "<ITEM_ARRAY_ELEMENT id = \"ch2\" index = \"2\"/>"},
      {Element(-1, "neg", "D", "H"),
       "<ITEM_ARRAY_ELEMENT id = \"neg\" index = \"-1\" DESCRIPTION = \"D\" HELP = \"H\"/>"},
      {Element(5, "esc", "a<b", ""), "<ITEM_ARRAY_ELEMENT id = \"esc\" index = \"5\" DESCRIPTION = \"a&#60;b\"/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Xml(c.element), c.xml);
  }
}

TEST(CDDElementTest, EqualityAndOrder) {
  const CDDElement base = Element(1, "a", "d", "h");
  EXPECT_TRUE(base == Element(1, "a", "d", "h"));
  CDDElement otherDefinition = base;
  // The definition is replaced separately because a changed index in Element would alter value and
  // definition at once.
  otherDefinition.putDefinition(VarDef(200, "b"));
  const CDDElement differing[] = {Element(2, "a", "d", "h"), Element(1, "a", "x", "h"), Element(1, "a", "d", "x"),
                                  otherDefinition};
  for (const CDDElement& other : differing) {
    EXPECT_FALSE(base == other) << Text(other.ToString(2));
  }
  // Only the value counts for the order, so two elements with value 1 and different names are
  // equivalent in it though not equal.
  EXPECT_TRUE(Element(-5, "a") < Element(1, "a"));
  EXPECT_FALSE(Element(1, "a") < Element(1, "b"));
}

TEST(CDDElementTest, AssignmentAndSetWithHeldPointer) {
  CDDElement target;
  CDDElement source = Element(4, "four", "d");
  source.setDefinition(nullptr);
  // Assignment has to work both ways: a null definition removes the target's, and the next
  // assignment must create one again.
  target = source;
  EXPECT_EQ(target.getcDefinition(), nullptr);
  target = Element(5, "five");
  ASSERT_NE(target.getcDefinition(), nullptr);
  CDDDefinition* held = target.getDefinition();
  // Passing the held pointer back must keep the object alive; the name is read through it
  // afterwards to show that.
  target.setDefinition(held);
  EXPECT_EQ(target.getDefinition(), held);
  EXPECT_EQ(Text(held->getName()), "five");

  const ECommonException e = CatchModelError([&] { target.FromString(""); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
  EXPECT_EQ(Text(e.getErrorSource()), "CDDElement.FromString");
}

// ---- element set and list -----------------------------------------------------------------------

TEST(CDDElementSetTest, BinaryFormInKeyOrderAndDamagedStreams) {
  CDDElementSet set;
  set.Add(Element(9, "nine"));
  set.Add(Element(-2, "minus"));
  // Key -2 was added last but comes first, since the set writes in key order. Each key stands
  // before its element.
  const std::string expected = Int32Bytes(0x216) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(-2) +
                               SerializeToBytes(Element(-2, "minus")) + Int32Bytes(9) +
                               SerializeToBytes(Element(9, "nine"));
  EXPECT_EQ(SerializeToBytes(set), expected);
  // This set writes its elements side by side with no outer tag, while the list below wraps them
  // in ITEM_ARRAY_ELEMENTS.
  EXPECT_EQ(Xml(set), Xml(Element(-2, "minus")) + Xml(Element(9, "nine")));
  CDDElementSet back;
  DeserializeFromBytes(expected, back);
  EXPECT_TRUE(back == set);

  const std::string element = SerializeToBytes(Element(1, "one"));
  // Keeps the element's bytes but replaces its leading signature 38 with 0x29, so the set must
  // refuse it before reading the element's fields.
  const std::string wrongSignature =
      Int32Bytes(0x216) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x29) + element.substr(4);
  ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrongSignature, back); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(Text(e.getErrorDescription()), "CDDCommonSet::Read(istream& stream)");

  // The count of 2 is honest but both entries use key 1, so the second is refused as a duplicate.
  const std::string twice =
      Int32Bytes(0x216) + Int32Bytes(1) + Int32Bytes(2) + Int32Bytes(1) + element + Int32Bytes(1) + element;
  e = CatchModelError([&] { DeserializeFromBytes(twice, back); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  EXPECT_EQ(Text(e.getErrorDescription()), "Set Required unique key value!");
}

TEST(CDDElementListTest, ListFormsAndWrongSignature) {
  CDDElementList list;
  list.Add(Element(9, "nine"));
  list.Add(Element(1, "one"));
  EXPECT_EQ(Xml(list),
            "<ITEM_ARRAY_ELEMENTS>" + Xml(Element(9, "nine")) + Xml(Element(1, "one")) + "</ITEM_ARRAY_ELEMENTS>");
  const std::string bytes = SerializeToBytes(list);
  // A list has no keys: the first element follows directly after signature, version and count. It
  // also keeps the order of adding, so value 9 stays first.
  EXPECT_EQ(bytes.substr(0, 12), Int32Bytes(0x105) + Int32Bytes(1) + Int32Bytes(2));
  CDDElementList back;
  DeserializeFromBytes(bytes, back);
  EXPECT_TRUE(back == list);
  EXPECT_EQ(back.getItem(0)->getValue(), 9);

  // The signature put here, 0x27, is 39, the number enumerators are written with. A valid
  // signature of another class must be refused just like an unknown one.
  const std::string wrong = Int32Bytes(0x105) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x27) +
                            SerializeToBytes(Element(1, "one")).substr(4);
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(wrong, back); });
  EXPECT_EQ(Text(e.getErrorDescription()), "CDDCommonList::Read(istream& stream)");
}

// ---- CDDItemArray -------------------------------------------------------------------------------

TEST(CDDItemArrayTest, PutItemStoresUnderTheGivenIndex) {
  CDDItemArray array;
  EXPECT_EQ(array.getcDefinition()->getKind(), i_ddoKItemArrayDef);
  EXPECT_EQ(array.CastToItemArray(), &array);
  // The key comes from the argument and not from the element: value 3 is found under index 4, and
  // looking up 3 gives null.
  array.putItem(4, Element(3, "three", "first"));
  ASSERT_NE(array.getItem(4), nullptr);
  EXPECT_EQ(array.getItem(4)->getValue(), 3);
  EXPECT_EQ(array.getItem(3), nullptr);
  EXPECT_EQ(array.getItem(-1), nullptr);

  // Putting at a taken index does not replace the element. The set's Add raises its error and the
  // first one stays.
  const ECommonException e = CatchModelError([&] { array.putItem(4, Element(4, "four", "second")); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_INVALIDARG);
  EXPECT_EQ(Text(e.getErrorSource()), "DDCommonSet.Add");
  EXPECT_EQ(array.getCount(), 1);
  EXPECT_EQ(Text(array.getcItem(4)->getDescription()), "first");

  // Negative indexes are ordinary keys, so -1 cannot serve as a sign for "not found"; a null
  // result does that.
  array.putItem(-1, Element(-1, "negative"));
  ASSERT_NE(array.getItem(-1), nullptr);
  EXPECT_EQ(array.getCount(), 2);
}

TEST(CDDItemArrayTest, EqualityAndCompareTo) {
  const ItemArrayProbe base(CDDDefinition(7, "channels", i_ddoKItemArrayDef));
  // The variants are copies of base with one change each, so changing them must not reach back
  // into base.
  ItemArrayProbe otherHelp(base);
  otherHelp.putHelp("different");
  EXPECT_FALSE(base == otherHelp);
  EXPECT_FALSE(base.CompareTo(otherHelp));

  ItemArrayProbe otherLabel(base);
  otherLabel.putLabel("different");
  EXPECT_FALSE(base == otherLabel);
  ItemArrayProbe otherElements(base);
  otherElements.putItem(1, Element(1, "one"));
  EXPECT_FALSE(base == otherElements);

  const ItemArrayProbe same(base);
  EXPECT_TRUE(base.CompareTo(same));
  // Id and name match and only the kind differs, which is enough because the definition is part of
  // the comparison.
  const ItemArrayProbe wrongKind(CDDDefinition(7, "channels", i_ddoKCollectionDef));
  EXPECT_FALSE(base.CompareTo(wrongKind));
}

TEST(CDDItemArrayTest, AssignmentKeepsTargetChangeLevelsAndFlag) {
  CDDItemArray source = Channels();
  source.putChangeLevel(8);
  source.putAttributesAvailable(true);
  CDDItemArray target;
  target.putChangeLevel(1);
  target.putItem(99, Element(99, "gone"));
  target = source;
  EXPECT_TRUE(target == source);
  // The target's old element at 99 must vanish, as assignment replaces the set and does not merge.
  EXPECT_EQ(target.getItem(99), nullptr);
  // Assignment leaves the target's change level and flag alone, but the copy constructor below
  // takes over the change level: 8 in the copy against 1 here. Equality looks at neither.
  EXPECT_EQ(target.getChangeLevel(), 1);
  EXPECT_FALSE(target.getAttributesAvailable());
  // Different addresses with equal content: each array owns its set, so later changes to one do
  // not show in the other.
  EXPECT_NE(target.getElementSet(), source.getElementSet());

  CDDItemArray copy(source);
  EXPECT_EQ(copy.getChangeLevel(), 8);
  EXPECT_TRUE(copy == source);

  CDDElementSet* held = target.getElementSet();
  // Setting the pointer already held must keep the set and its two elements.
  target.setElementSet(held);
  EXPECT_EQ(target.getElementSet(), held);
  EXPECT_EQ(target.getCount(), 2);
}

TEST(CDDItemArrayTest, TextForms) {
  const CDDItemArray array = Channels();
  EXPECT_EQ(Text(array.ToString(0)), "");
  EXPECT_EQ(Text(array.ToString(1)), "ITEM_ARRAY{Definition:DEFINITION{Name:channels}}");
  EXPECT_EQ(Text(array.ToString(2)),
            "ITEM_ARRAY{Definition:DEFINITION{Name:channels, Kind:10}, Label:Channels, Help:Pick one, "
            "Elements:SET{Count:2}}");
  // The elements appear from level 3 (set at level 2, elements at level 1).
  EXPECT_NE(
      Text(array.ToString(3)).find("Elements:SET{Count:2, Items:map{ELEMENT{Definition:}, ELEMENT{Definition:}}}"),
      std::string::npos);
  // Each step inward costs one level: array 4, set 3, element 2, definition 1. That is just enough
  // for the definition's name to appear.
  EXPECT_NE(Text(array.ToString(4)).find("Items:map{ELEMENT{Definition:DEFINITION{Name:ch1}, Value:1"),
            std::string::npos);
}

TEST(CDDItemArrayTest, XmlForm) {
  CDDItemArray array = Channels();
  EXPECT_EQ(Xml(array),
            "<ITEM_ARRAY LABEL = \"Channels\" HELP = \"Pick one\">" + Xml(*array.getcElementSet()) + "</ITEM_ARRAY>");
  array.putHelp("");
  // The array takes over the new set. An empty set adds nothing between the tags, and an empty
  // help drops its attribute.
  array.setElementSet(new CDDElementSet());
  EXPECT_EQ(Xml(array), "<ITEM_ARRAY LABEL = \"Channels\"></ITEM_ARRAY>");

  const ECommonException e = CatchModelError([&] { array.FromString(""); });
  EXPECT_EQ(Text(e.getErrorSource()), "CDDItemArray.FromString");
}

TEST(CDDItemArrayTest, BinaryFormAndObjectPointerRoundTrip) {
  const CDDItemArray array = Channels();
  // The element set comes last, after label and help, so the checks below can work on the final
  // four bytes.
  const std::string expected = Int32Bytes(40) + Int32Bytes(1) + SerializeToBytes(*array.getcDefinition()) + Bytes({0}) +
                               Str("Channels") + Str("Pick one") + SerializeToBytes(*array.getcElementSet());
  EXPECT_EQ(SerializeToBytes(array), expected);

  const CDDObjectPtr pointer(array.GetObjectCopy());
  // The target pointer is empty, so the class must be found from the stream; the cast then
  // confirms that an item array was created.
  CDDObjectPtr back;
  DeserializeFromBytes(SerializeToBytes(pointer), back);
  ASSERT_NE(back.getPtr(), nullptr);
  CDDItemArray* read = back.getPtr()->CastToItemArray();
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(*read == array);

  CDDItemArray noSet = Channels();
  noSet.setElementSet(nullptr);
  const std::string bytes = SerializeToBytes(noSet);
  // The marker for a missing set is the set's signature 0x216 plus 0x1000.
  EXPECT_EQ(bytes.substr(bytes.size() - 4), Int32Bytes(0x1216));
  CDDItemArray readNoSet;
  DeserializeFromBytes(bytes, readNoSet);
  EXPECT_EQ(readNoSet.getcElementSet(), nullptr);
  // Without a set, count and lookup must answer 0 and null and not follow the null pointer.
  EXPECT_EQ(readNoSet.getCount(), 0);
  EXPECT_EQ(readNoSet.getItem(1), nullptr);
  readNoSet.putItem(1, Element(1, "one"));  // a set is made for the first element
  EXPECT_EQ(readNoSet.getCount(), 1);

  // Swaps the final marker for 0x215, one below the set's signature, so the failure lies in the
  // last field while label and help are still valid.
  const std::string damaged = bytes.substr(0, bytes.size() - 4) + Int32Bytes(0x215);
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(damaged, readNoSet); });
  EXPECT_EQ(Text(e.getErrorDescription()), "Deserialize_Object");
}

TEST(CDDItemArraySelfCheckTest, SelfChecksPass) {
  const char* base = std::getenv("KV_TEST_OUTPUT_DIR");
  // Uses a subfolder of its own, so its files stay apart from those of the domain and program self
  // checks. It is created first, since the array's self check writes its XML file there.
  const auto folder =
      (base && *base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) / "item_array_test";
  std::filesystem::create_directories(folder);
  std::ostringstream out;
  EXPECT_TRUE(CDDElement::TestObject(out));
  EXPECT_TRUE(CDDItemArray::TestObject(out, CStrPP(folder.string().c_str())));
  // The printed report is searched as well as the return values, so an error line fails the test
  // even if the calls return true.
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "itemarray_test_xml.xml"));
}
