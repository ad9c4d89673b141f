/*
 * Checks the concrete list and set classes for definitions and objects: their type numbers, XML
 * wrappers, key rules and binary round trips. Small helpers build the elements, which go into a
 * collection that is then looked at through its lookups, as XML text and as bytes read back into a
 * second collection. The byte offsets used here rely on the common start of the binary form:
 * signature, version and count, four bytes apiece, then the entries.
 */
#include "ddmodel/foundation/CDDCollections.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"

namespace {

std::string Xml(const CDDPersistent& object) {
  std::ostringstream out;
  object.ToXML(out);
  return out.str();
}

CDDDefinition Def(int32_t id, const char* name) { return CDDDefinition(id, name, i_ddoKVariableDef); }

// Gives the keys in iteration order, so comparing with a literal vector checks the order as well
// as the content.
template <class Set>
std::vector<int32_t> Keys(const Set& set) {
  std::vector<int32_t> keys;
  for (const auto& pair : set) keys.push_back(pair.first);
  return keys;
}

}  // namespace

// The type number also forms the first four bytes of the binary form, so a changed number no
// longer matches data written before.
TEST(CDDCollectionsTest, SignaturesAndWrappers) {
  EXPECT_EQ(CDDDefinitionList().getClassType(), 257);
  EXPECT_EQ(CDDVariableDefinitionSet().getClassType(), 518);
  EXPECT_EQ(CDDObjectSet().getClassType(), 521);
  EXPECT_EQ(CDDDefinitionSet().getClassType(), 528);
  EXPECT_EQ(CDDDefinitionSetSet().getClassType(), 531);
  EXPECT_EQ(CDDDefinitionSetSetSet().getClassType(), 533);

  EXPECT_EQ(Xml(CDDDefinitionList()), "<REFERENCE_LIST></REFERENCE_LIST>");
  // This set puts no element around its items, so an empty one gives no text at all.
  EXPECT_EQ(Xml(CDDDefinitionSet()), "");
  EXPECT_EQ(Xml(CDDVariableDefinitionSet()), "<REFERENCE_LIST></REFERENCE_LIST>");
  EXPECT_EQ(Xml(CDDObjectSet()), "<OBJECTS></OBJECTS>");
}

TEST(CDDCollectionsTest, DefinitionListKeepsOrderAndRoundTrips) {
  CDDDefinitionList list;
  list.Add(Def(3, "C"));
  list.Add(Def(1, "A"));
  // The position counts from 1, so B goes in front of C and the order becomes B, C, A.
  list.Add(Def(2, "B"), 1);
  EXPECT_EQ(Xml(list),
            "<REFERENCE_LIST><OBJECT_REF idref = \"B\"/><OBJECT_REF idref = \"C\"/><OBJECT_REF idref = "
            "\"A\"/></REFERENCE_LIST>");
  EXPECT_EQ(list.FindFirst(Def(0, "A")), 2);  // found by name

  CDDDefinitionList back;
  DeserializeFromBytes(SerializeToBytes(list), back);
  ASSERT_EQ(back.getCount(), 3);
  EXPECT_TRUE(back == list);
  // The id travels in the binary form, although the XML form refers to a definition by its name
  // only.
  EXPECT_EQ(back[0]->getID(), 2);

  // An element stored under another signature is refused.
  std::string bytes = SerializeToBytes(list);
  // Offset 12 follows signature, version and count, so this overwrites the signature of the first
  // element.
  bytes.replace(12, 4, Int32Bytes(0x20));
  EXPECT_THROW(DeserializeFromBytes(bytes, back), ESerializeException);
}

TEST(CDDCollectionsTest, DefinitionSetKeysByIdDuplicatesAndInsert) {
  CDDDefinitionSet set;
  set.Add(Def(5, "First"));
  // Add refuses a key already present and keeps the old element; Insert below replaces it under
  // the same key.
  ExpectError<ECommonException>([&] { set.Add(Def(5, "Second")); }, DD_E_INVALIDARG, "DDCommonSet.Add",
                                "Set Required unique key value!");
  EXPECT_STREQ(set.getItem(5)->getName().ptr(), "First");
  set.Insert(Def(5, "Second"));
  EXPECT_EQ(set.getCount(), 1);
  EXPECT_STREQ(set.getItem(5)->getName().ptr(), "Second");
  // Only the key taken from the element counts: the name differs from the stored one, and the
  // element is still found. Remove below works the same way.
  EXPECT_TRUE(set.IsInSet(Def(5, "Any")));
  EXPECT_FALSE(set.IsInSet(6));
  set.Remove(Def(5, "x"));
  EXPECT_EQ(set.getCount(), 0);
}

TEST(CDDCollectionsTest, DefinitionSetAndVariableDefinitionSetShareTheBody) {
  CDDDefinitionSet plain;
  CDDVariableDefinitionSet variables;
  // Added as 9, 2, 4 but written as 2, 4, 9, since number keys iterate in ascending order.
  for (const CDDDefinition& d : {Def(9, "Z"), Def(2, "B"), Def(4, "D")}) {
    plain.Add(d);
    variables.Add(d);
  }
  const std::string a = SerializeToBytes(plain);
  const std::string b = SerializeToBytes(variables);
  EXPECT_EQ(a.substr(0, 4), Int32Bytes(528));
  EXPECT_EQ(b.substr(0, 4), Int32Bytes(518));
  EXPECT_EQ(a.substr(4), b.substr(4));
  EXPECT_EQ(a.substr(8, 8), Int32Bytes(3) + Int32Bytes(2));  // count, then the smallest key first

  const std::string inner = "<OBJECT_REF idref = \"B\"/><OBJECT_REF idref = \"D\"/><OBJECT_REF idref = \"Z\"/>";
  EXPECT_EQ(Xml(plain), inner);
  EXPECT_EQ(Xml(variables), "<REFERENCE_LIST>" + inner + "</REFERENCE_LIST>");

  CDDVariableDefinitionSet back;
  // Reading replaces the content, so key 100 must be gone afterwards.
  back.Add(Def(100, "Old"));
  DeserializeFromBytes(b, back);
  EXPECT_EQ(Keys(back), (std::vector<int32_t>{2, 4, 9}));
  EXPECT_TRUE(back == variables);
}

TEST(CDDCollectionsTest, SetsOfSetsTakeKeysFromTheCallerOnly) {
  CDDDefinitionSet inner;
  inner.Add(Def(1, "A"));
  CDDDefinitionSetSet sets;
  sets.Add(7, inner);
  sets.Add(3, CDDDefinitionSet());
  EXPECT_EQ(Keys(sets), (std::vector<int32_t>{3, 7}));

  CDDDefinitionSetSetSet outer;
  outer.Add(1, sets);

  const char* source = "ExtractKey";
  const char* text = "Use function Add(key, value).";
  // These forms would need a key made from the element. The key maker throws instead, before
  // anything is stored or removed, which the counts after the loop confirm.
  const std::function<void()> refused[] = {
      [&] { sets.Add(inner); }, [&] { sets.Insert(inner); }, [&] { sets.Remove(inner); }, [&] { sets.IsInSet(inner); },
      [&] { outer.Add(sets); }, [&] { outer.Insert(sets); }, [&] { outer.Remove(sets); }, [&] { outer.IsInSet(sets); },
  };
  for (const auto& action : refused) {
    ExpectError<ECommonException>(action, DD_E_ACCESSDENIED, source, text);
  }
  EXPECT_EQ(sets.getCount(), 2);
  EXPECT_EQ(outer.getCount(), 1);

  EXPECT_TRUE(sets.IsInSet(7));
  // The search goes by content, not by address: the empty set under key 3 does not equal inner, so
  // the one under 7 is found.
  EXPECT_NE(sets.FindItem(&inner), sets.getEnd());
  EXPECT_EQ(sets.FindItem(&inner)->first, 7);

  CDDDefinitionSetSetSet back;
  DeserializeFromBytes(SerializeToBytes(outer), back);
  EXPECT_TRUE(back == outer);
  ASSERT_NE(back.getItem(1), nullptr);
  EXPECT_EQ(Keys(*back.getItem(1)), (std::vector<int32_t>{3, 7}));
  EXPECT_STREQ(back.getItem(1)->getItem(7)->getItem(1)->getName().ptr(), "A");
  EXPECT_STREQ(outer.ToString(1).ptr(), "SET{Count:1}");
}

TEST(CDDCollectionsTest, ObjectSetKeysByDefinitionIdAndHoldsCopies) {
  CDDObjectSet set;
  // The values are twice the ids, so the item with id 20 holds 40, which is checked again after
  // the round trip.
  for (int32_t id : {30, 10, 20}) {
    set.Add(CDDObjectPtr(new DefsTestItem(id, "Item", id * 2)));
  }
  EXPECT_EQ(Keys(set), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(Xml(set), "<OBJECTS><ID>Item</ID><ID>Item</ID><ID>Item</ID></OBJECTS>");

  CDDObjectPtr given(new DefsTestItem(40, "Given", 1));
  set.Add(given);
  ASSERT_NE(set.getItem(40), nullptr);
  EXPECT_NE(set.getItem(40)->getcPtr(), given.getcPtr());  // a copy of the held object
  static_cast<DefsTestItem*>(given.getPtr())->putValue(99);
  EXPECT_EQ(static_cast<const DefsTestItem*>(set.getItem(40)->getcPtr())->getValue(), 1);

  EXPECT_THROW(set.Add(CDDObjectPtr(new DefsTestItem(10, "Dup", 0))), ECommonException);
  EXPECT_THROW(set.Add(CDDObjectPtr()), ECommonException);  // no object, no key
  // Three items from the loop and the one with id 40; the two refused calls added nothing.
  EXPECT_EQ(set.getCount(), 4);

  CDDObjectSet back;
  DeserializeFromBytes(SerializeToBytes(set), back);
  EXPECT_EQ(Keys(back), (std::vector<int32_t>{10, 20, 30, 40}));
  // The cast succeeds only if reading rebuilt the concrete class behind the object pointer.
  const auto* read = dynamic_cast<const DefsTestItem*>(back.getItem(20)->getcPtr());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->getValue(), 40);
  // Object pointers compare by identity: the read set holds other objects.
  EXPECT_FALSE(back == set);
  EXPECT_TRUE(set == set);
}
