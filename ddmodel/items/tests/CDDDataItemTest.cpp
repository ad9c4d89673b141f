/*
 * Checks a data item, which is either a constant with a value or a reference that may carry the
 * object it points to, and the list that holds such items. The tests build items through two
 * helpers or by hand, compare their text, XML and exact bytes, and read bytes back to compare with
 * ==. The kind ties the accessors together: storing a value or an object switches it, and it
 * decides what is copied, shown and written. The expected byte strings also pin the stored format,
 * so a changed field order or tag makes these tests fail.
 */
#include "ddmodel/items/CDDDataItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/tests/ItemTestCommon.h"

namespace {

// Bytes of an empty reference: signature, version, absent definition, absent path.
std::string EmptyReferenceBytes() { return Int32Bytes(0x20) + Int32Bytes(1) + Int32Bytes(0x1007) + Int32Bytes(0x1021); }

CDDDataItem ConstantItem(int32_t value, int32_t mask = 0) {
  CDDDataItem item;
  // No putKind call is needed, because putConstantValue itself switches the kind to constant. The
  // cast makes the variant an int, which the tests read back with getInt().
  item.putConstantValue(CDDCommonVariant(static_cast<int>(value)));
  item.putMask(mask);
  return item;
}

// A reference item naming the variable id/name, resolved to a small test object.
CDDDataItem ReferenceItem(int32_t id, const char* name, int32_t objectValue) {
  CDDDataItem item;
  // putKind has to come first. It drops any value and object the item holds, so after
  // putReferencedObject it would throw the object away again.
  item.putKind(i_dddiTReference);
  item.getReference()->putDefinition(CDDDefinition(id, name, i_ddoKVariableDef));
  // The object is copied, so a temporary will do. Its definition also goes into the reference,
  // which is why id and name match the line above.
  item.putReferencedObject(DefsTestItem(id, name, objectValue));
  return item;
}

}  // namespace

// ---- construction, text and XML ---------------------------------------------------------------------

TEST(CDDDataItemTest, DefaultItemIsUndefinedWithEmptyReference) {
  // A new item already has an empty reference, so the helpers can call through getReference()
  // without a null check. The value and the object start as null.
  const CDDDataItem item;
  EXPECT_EQ(item.getKind(), i_dddiTUndefined);
  EXPECT_EQ(item.getMask(), 0);
  EXPECT_FALSE(item.getIndex());
  EXPECT_FALSE(item.getInfo());
  ASSERT_NE(item.getcReference(), nullptr);
  EXPECT_EQ(item.getcReference()->getcDefinition(), nullptr);
  EXPECT_EQ(item.getcConstantValue(), nullptr);
  EXPECT_EQ(item.getcReferencedObject(), nullptr);
  EXPECT_EQ(item.getClassType(), 0x22);
  EXPECT_EQ(item.getClassVersion(), 1);
}

// Level 0 gives no text, level 1 the reference, level 2 the other fields too. The kind picks the
// middle field: constant (0) shows VALUE, while undefined (-1) and reference (1) both show
// VARIABLE, with {NULL} for a missing object.
TEST(CDDDataItemTest, TextByLevel) {
  CDDDataItem flagged = ConstantItem(7, 3);
  flagged.putIndex(true);
  const struct {
    const char* name;
    CDDDataItem item;
    int32_t level;
    const char* text;
  } cases[] = {
      {"default level 0", CDDDataItem(), 0, ""},
      {"default level 1", CDDDataItem(), 1, "DATAITEM{Reference:REFERENCE{}}"},
      {"default level 2", CDDDataItem(), 2,
       "DATAITEM{Reference:REFERENCE{}, Kind:-1, VARIABLE:{NULL}, Mask:0, Index:0, Info:0}"},
      {"constant", flagged, 2, "DATAITEM{Reference:REFERENCE{}, Kind:0, VALUE:7, Mask:3, Index:1, Info:0}"},
      {"reference with object", ReferenceItem(4, "v", 1), 2,
       "DATAITEM{Reference:REFERENCE{Definition:DEFINITION{Name:v}}, Kind:1, VARIABLE:TESTITEM{Definition:}, "
       "Mask:0, Index:0, Info:0}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.item.ToString(c.level).str(), c.text) << c.name;
  }
}

// A constant whose value was never put is accepted, but its forms differ: text shows {NULL}, XML
// writes 0, and the binary form writes the marker 0x1031 where the value would be.
TEST(CDDDataItemTest, ConstantItemWithoutValueShowsNullAndWritesZero) {
  CDDDataItem item;
  item.putKind(i_dddiTConstant);
  EXPECT_EQ(item.ToString(2).str(), "DATAITEM{Reference:REFERENCE{}, Kind:0, VALUE:{NULL}, Mask:0, Index:0, Info:0}");
  EXPECT_EQ(Xml(item),
            "<DATA_ITEM_SPECIFIER MASK = \"0\" INDEX = \"0\" INFO = \"0\"><IntegerListEntry>0</IntegerListEntry>"
            "</DATA_ITEM_SPECIFIER>");
  // It round-trips through the absent marker of the value.
  const std::string bytes = SerializeToBytes(item);
  // Field order is signature 0x22, version, kind, mask, one byte each for the index and info
  // flags, the value or its marker, then the reference. A constant writes its reference too, even
  // when that is empty.
  EXPECT_EQ(bytes, Int32Bytes(0x22) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(0) + Bytes({0, 0}) +
                       Int32Bytes(0x1031) + EmptyReferenceBytes());
  CDDDataItem back;
  DeserializeFromBytes(bytes, back);
  EXPECT_TRUE(back == item);
}

// The mask is written in decimal, so 0xF0 appears as 240. A constant gives its value as the inner
// element, while a reference gives the name from its definition, with the less-than sign turned
// into a numeric character reference.
TEST(CDDDataItemTest, XmlOfConstantAndReferenceItems) {
  CDDDataItem constant = ConstantItem(7, 0xF0);
  constant.putIndex(true);
  EXPECT_EQ(Xml(constant),
            "<DATA_ITEM_SPECIFIER MASK = \"240\" INDEX = \"1\" INFO = \"0\"><IntegerListEntry>7</IntegerListEntry>"
            "</DATA_ITEM_SPECIFIER>");
  CDDDataItem reference = ReferenceItem(4, "a<b", 1);
  reference.putInfo(true);
  EXPECT_EQ(Xml(reference),
            "<DATA_ITEM_SPECIFIER MASK = \"0\" INDEX = \"0\" INFO = \"1\"><OBJECT_REF idref = \"a&#60;b\"/>"
            "</DATA_ITEM_SPECIFIER>");
}

// Parsing from text is not supported. The call must raise the not-implemented error with the
// method's own name as source, not leave the item silently unchanged.
TEST(CDDDataItemTest, FromStringIsRefused) {
  CDDDataItem item;
  const ECommonException e = CatchModelError([&] { item.FromString("x"); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_NOTIMPL);
  EXPECT_EQ(e.getErrorSource().str(), "CDDDataItem.FromString");
  EXPECT_EQ(e.getErrorDescription().str(), "Method not yet implemented!");
}

// ---- accessors ----------------------------------------------------------------------------------------

TEST(CDDDataItemTest, PutKindDropsValueAndObjectButKeepsReference) {
  // The item goes from reference to constant and back to show which accessors discard data.
  // putConstantValue leaves the earlier object in place, whereas putKind clears both value and
  // object but spares the reference.
  CDDDataItem item = ReferenceItem(4, "v", 1);
  item.putConstantValue(CDDCommonVariant(5));
  // The constant accessor switches the kind but keeps the referenced object.
  EXPECT_EQ(item.getKind(), i_dddiTConstant);
  ASSERT_NE(item.getReferencedObject(), nullptr);
  // The text follows the kind and not what happens to be held, so VALUE is shown although an
  // object is still present.
  EXPECT_NE(item.ToString(2).str().find(", VALUE:5"), std::string::npos);

  item.putKind(i_dddiTReference);
  EXPECT_EQ(item.getConstantValue(), nullptr);
  EXPECT_EQ(item.getReferencedObject(), nullptr);
  ASSERT_NE(item.getReference()->getDefinition(), nullptr);
  EXPECT_EQ(item.getReference()->getDefinition()->getName().str(), "v");
}

// The set accessors keep the pointer they are given. When it is the one they already hold,
// releasing the old object before storing the new one would leave a dangling pointer, so the
// contents are read afterwards to show that they survived.
TEST(CDDDataItemTest, SetWithTheHeldPointerChangesNothing) {
  CDDDataItem item = ReferenceItem(4, "v", 9);
  CDDObject* object = item.getReferencedObject();
  item.setReferencedObject(object);
  ASSERT_EQ(item.getReferencedObject(), object);
  EXPECT_EQ(static_cast<DefsTestItem*>(object)->getValue(), 9);

  CDDReference* reference = item.getReference();
  item.setReference(reference);
  ASSERT_EQ(item.getReference(), reference);
  EXPECT_EQ(reference->getDefinition()->getName().str(), "v");

  // Putting a value does not drop the object, so the referenced object is still there for the last
  // put and cast below.
  item.putConstantValue(CDDCommonVariant(3));
  CDDCommonVariant* value = item.getConstantValue();
  item.setConstantValue(value);
  ASSERT_EQ(item.getConstantValue(), value);
  EXPECT_EQ(value->getInt(), 3);
  // put… of the held object itself copies it safely.
  item.putConstantValue(*item.getConstantValue());
  EXPECT_EQ(item.getConstantValue()->getInt(), 3);
  item.putReferencedObject(*item.getReferencedObject());
  EXPECT_EQ(static_cast<DefsTestItem*>(item.getReferencedObject())->getValue(), 9);
}

// Storing an object switches the kind to reference and passes the object's definition to the
// reference, which is created if it was null. The definition id is 12 after the first object and
// 13 after the second.
TEST(CDDDataItemTest, ReferencedObjectGivesItsDefinitionToTheReference) {
  CDDDataItem item;
  item.setReference(nullptr);
  // Without a reference one is made for the definition.
  item.setReferencedObject(new DefsTestItem(12, "pressure", 1));
  EXPECT_EQ(item.getKind(), i_dddiTReference);
  ASSERT_NE(item.getReference(), nullptr);
  ASSERT_NE(item.getReference()->getDefinition(), nullptr);
  EXPECT_EQ(item.getReference()->getDefinition()->getID(), 12);

  const DefsTestItem source(13, "temperature", 2);
  // put copies its argument, so the source may be const and local. set, used above with a new
  // object, keeps the very pointer it receives.
  item.putReferencedObject(source);
  EXPECT_NE(item.getReferencedObject(), &source);
  EXPECT_EQ(item.getReference()->getDefinition()->getID(), 13);
  EXPECT_TRUE(*item.getReferencedObject() == source);

  // Clearing the object does not clear the definition. The reference still names id 13, so an item
  // can go on naming something it has no object for.
  item.setReferencedObject(nullptr);
  EXPECT_EQ(item.getReferencedObject(), nullptr);
  EXPECT_EQ(item.getReference()->getDefinition()->getID(), 13);
}

// ---- copy, assignment and comparison -------------------------------------------------------------------

TEST(CDDDataItemTest, CopyTakesTheDataOfItsKindOnly) {
  // These steps build an item that holds more than its kind needs: setReferencedObject turns it
  // into a reference, then putConstantValue turns it back while the object stays. The copy must
  // leave that object behind.
  CDDDataItem constant = ConstantItem(7, 1);
  constant.setReferencedObject(new DefsTestItem(1, "x", 1));
  constant.putConstantValue(CDDCommonVariant(7));  // constant kind, object still held
  const CDDDataItem constantCopy(constant);
  EXPECT_EQ(constantCopy.getKind(), i_dddiTConstant);
  ASSERT_NE(constantCopy.getcConstantValue(), nullptr);
  EXPECT_EQ(constantCopy.getcConstantValue()->getInt(), 7);
  EXPECT_EQ(constantCopy.getcReferencedObject(), nullptr);

  const CDDDataItem reference = ReferenceItem(4, "v", 5);
  // The target starts with a value so that assignment has something to discard. It must also get
  // its own copy of the object, because two items releasing one shared pointer would free it
  // twice.
  CDDDataItem assigned = ConstantItem(1);
  assigned = reference;
  EXPECT_TRUE(assigned == reference);
  EXPECT_EQ(assigned.getcConstantValue(), nullptr);
  ASSERT_NE(assigned.getcReferencedObject(), nullptr);
  EXPECT_NE(assigned.getcReferencedObject(), reference.getcReferencedObject());

  // Source and target are now the same item. An assignment that cleared its fields before copying
  // would lose the data here.
  CDDDataItem& self = assigned;
  assigned = self;
  EXPECT_TRUE(assigned == reference);
}

TEST(CDDDataItemTest, ComparisonLooksAtEveryField) {
  // The base holds both a definition and an object, so the cases have something to alter in either
  // one.
  const CDDDataItem base = ReferenceItem(4, "v", 5);
  // A change can touch more than its name says: putKind also drops the object. Removing the object
  // leaves the definition alone, so that case differs in the object only.
  const struct {
    const char* name;
    std::function<void(CDDDataItem&)> change;
  } cases[] = {
      {"mask", [](CDDDataItem& i) { i.putMask(1); }},
      {"index flag", [](CDDDataItem& i) { i.putIndex(true); }},
      {"info flag", [](CDDDataItem& i) { i.putInfo(true); }},
      {"kind", [](CDDDataItem& i) { i.putKind(i_dddiTConstant); }},
      {"reference", [](CDDDataItem& i) { i.getReference()->putDefinition(CDDDefinition(5, "w", i_ddoKVariableDef)); }},
      {"no reference", [](CDDDataItem& i) { i.setReference(nullptr); }},
      {"object", [](CDDDataItem& i) { static_cast<DefsTestItem*>(i.getReferencedObject())->putValue(6); }},
      {"no object", [](CDDDataItem& i) { i.setReferencedObject(nullptr); }},
      {"constant value", [](CDDDataItem& i) { i.setConstantValue(new CDDCommonVariant(1)); }},
  };
  for (const auto& c : cases) {
    CDDDataItem changed(base);
    // The copy must start out equal, so that the inequality below can be put down to the change.
    // Both directions are compared because == could otherwise look at one operand's fields only.
    ASSERT_TRUE(changed == base) << c.name;
    c.change(changed);
    EXPECT_FALSE(changed == base) << c.name;
    EXPECT_FALSE(base == changed) << c.name;
  }
}

// ---- binary form ---------------------------------------------------------------------------------------

TEST(CDDDataItemTest, ReferenceItemWithoutObjectWritesAnEmptyObjectPointer) {
  // Without an object the item still ends with an object pointer: its signature 0x47 and version
  // 1, then 0x1000 for nothing inside.
  CDDDataItem item;
  item.putKind(i_dddiTReference);
  item.putMask(0x0F);
  item.putInfo(true);
  const std::string bytes = SerializeToBytes(item);
  EXPECT_EQ(bytes, Int32Bytes(0x22) + Int32Bytes(1) + Int32Bytes(1) + Int32Bytes(0x0F) + Bytes({0, 1}) +
                       EmptyReferenceBytes() + Int32Bytes(0x47) + Int32Bytes(1) + Int32Bytes(0x1000));
  // The target starts as a constant with value 3, so reading has to clear old contents and not
  // merely fill in what the stream holds.
  CDDDataItem back = ConstantItem(3);
  DeserializeFromBytes(bytes, back);
  EXPECT_EQ(back.getKind(), i_dddiTReference);
  EXPECT_EQ(back.getcReferencedObject(), nullptr);
  EXPECT_EQ(back.getcConstantValue(), nullptr);
  EXPECT_TRUE(back == item);
}

// For a constant the value sits between the flags and the reference, and no object pointer
// follows. The flag bytes {1, 0} mean index set and info clear.
TEST(CDDDataItemTest, ConstantItemWritesItsValue) {
  CDDDataItem item = ConstantItem(7, 2);
  item.putIndex(true);
  const std::string bytes = SerializeToBytes(item);
  EXPECT_EQ(bytes, Int32Bytes(0x22) + Int32Bytes(1) + Int32Bytes(0) + Int32Bytes(2) + Bytes({1, 0}) +
                       SerializeToBytes(CDDCommonVariant(7)) + EmptyReferenceBytes());
  CDDDataItem back;
  DeserializeFromBytes(bytes, back);
  EXPECT_TRUE(back == item);
  EXPECT_EQ(back.getcConstantValue()->getInt(), 7);
}

TEST(CDDDataItemTest, ReferencedObjectRoundTripsByItsSignature) {
  const CDDDataItem item = ReferenceItem(4, "v", 77);
  const std::string bytes = SerializeToBytes(item);
  // After the pointer's signature and version comes the object's complete form. The reader has to
  // recreate the right class from it, and the cast below relies on getting a DefsTestItem.
  const std::string objectPart = Int32Bytes(0x47) + Int32Bytes(1) + SerializeToBytes(*item.getcReferencedObject());
  EXPECT_EQ(bytes.substr(bytes.size() - objectPart.size()), objectPart);
  CDDDataItem back;
  DeserializeFromBytes(bytes, back);
  ASSERT_NE(back.getcReferencedObject(), nullptr);
  EXPECT_EQ(static_cast<const DefsTestItem*>(back.getcReferencedObject())->getValue(), 77);
  EXPECT_TRUE(back == item);
}

TEST(CDDDataItemTest, ReaderAcceptsAbsentMarkersAndRefusesOtherTags) {
  // head stops before the kind so that a case can choose it. reference adds kind 1, mask 0 and two
  // clear flags, and stops where the reference part must begin.
  const std::string head = Int32Bytes(0x22) + Int32Bytes(1);
  const std::string reference = head + Int32Bytes(1) + Int32Bytes(0) + Bytes({0, 0});
  // An absent object pointer (0x1047) is accepted.
  CDDDataItem item;
  DeserializeFromBytes(reference + EmptyReferenceBytes() + Int32Bytes(0x1047), item);
  EXPECT_EQ(item.getKind(), i_dddiTReference);
  EXPECT_EQ(item.getcReferencedObject(), nullptr);

  // Each stream is well formed up to one nested part and then has a foreign tag there. The
  // constant case puts 0x20, the signature of a reference, where the value or its marker 0x1031 is
  // expected.
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"reference tag", reference + Int32Bytes(0x21)},
      {"object pointer tag", reference + EmptyReferenceBytes() + Int32Bytes(0x12)},
      {"constant tag", head + Int32Bytes(0) + Int32Bytes(0) + Bytes({0, 0}) + Int32Bytes(0x20)},
  };
  for (const auto& c : bad) {
    CDDDataItem target;
    const ECommonException e = CatchModelError([&] { DeserializeFromBytes(c.bytes, target); });
    EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE) << c.name;
    EXPECT_EQ(e.getErrorDescription().str(), "Deserialize_Object") << c.name;
  }
  // A stream that ends inside the fields fails with the stream error.
  const std::string full = SerializeToBytes(ReferenceItem(4, "v", 1));
  // Signature, version, kind and mask take four bytes each. A cut at 10 therefore ends halfway
  // through the kind, 17 ends between the two flag bytes, and the last cut loses the object's
  // final byte.
  for (size_t cut : {size_t(10), size_t(17), full.size() - 1}) {
    CDDDataItem target;
    EXPECT_THROW(DeserializeFromBytes(full.substr(0, cut), target), ESerializeException) << cut;
  }
}

// ---- list ----------------------------------------------------------------------------------------------

TEST(CDDDataItemListTest, AddPlacesItemsByPositionOrIndex) {
  // Position counts from 1, index from 0, and -1 means not given. With three items present,
  // position 4 and index 3 both name the place after the last item, so the new one lands at index
  // 3.
  const struct {
    const char* name;
    int32_t pos;
    int32_t index;
    int32_t expectedAt;
  } cases[] = {
      {"position 1 inserts at front", 1, -1, 0},
      {"position count+1 appends", 4, -1, 3},
      {"index count appends", -1, 3, 3},
      {"both -1 append", -1, -1, 3},
      {"index 1 inserts before the second", -1, 1, 1},
  };
  for (const auto& c : cases) {
    CDDDataItemList list;
    // The items hold 0, 1 and 2, so the 99 added next can be recognised wherever it lands.
    for (int32_t v = 0; v < 3; ++v) list.Add(ConstantItem(v), -1, -1);
    list.Add(ConstantItem(99), c.pos, c.index);
    ASSERT_EQ(list.getCount(), 4) << c.name;
    EXPECT_EQ(list.getcItem(c.expectedAt)->getcConstantValue()->getInt(), 99) << c.name;
  }
}

// An index past the end is treated differently by each accessor: getItem returns null, putItem
// does nothing, and the subscript operator throws. Removing an item that has no equal in the list
// also changes nothing.
TEST(CDDDataItemListTest, OutOfRangeAccessIsHarmless) {
  CDDDataItemList list;
  list.Add(ConstantItem(1), -1, -1);
  list.Add(ConstantItem(2), -1, -1);
  EXPECT_EQ(list.getItem(2), nullptr);
  list.putItem(2, ConstantItem(5));
  EXPECT_EQ(list.getCount(), 2);
  EXPECT_THROW((void)list[2], std::out_of_range);
  list.Remove(ConstantItem(9));
  EXPECT_EQ(list.getCount(), 2);
  list.Add(ConstantItem(1), -1, -1);
  // The values are now 1, 2, 1. A search from -1 finds index 0, while a search from 1 passes over
  // that one and finds the equal item at index 2.
  EXPECT_EQ(list.FindFirst(ConstantItem(1), -1), 0);
  EXPECT_EQ(list.FindFirst(ConstantItem(1), 1), 2);
}

TEST(CDDDataItemListTest, FormsOfATwoItemList) {
  CDDDataItemList list;
  list.Add(ConstantItem(1), -1, -1);
  list.Add(ConstantItem(2), -1, -1);
  EXPECT_EQ(list.getClassType(), 0x103);
  // A list is its signature 0x103, version 1 and the count, followed by each item in its complete
  // form, signature included.
  EXPECT_EQ(SerializeToBytes(list), Int32Bytes(0x103) + Int32Bytes(1) + Int32Bytes(2) +
                                        SerializeToBytes(ConstantItem(1)) + SerializeToBytes(ConstantItem(2)));
  EXPECT_EQ(Xml(list), "<DATA_ITEM_LIST>" + Xml(ConstantItem(1)) + Xml(ConstantItem(2)) + "</DATA_ITEM_LIST>");
  // Items are printed one level below the list, so a list at level 2 shows its items at level 1.
  EXPECT_EQ(list.ToString(2).str(), "LIST{Count:2, Items:vector{" + ConstantItem(1).ToString(1).str() + ", " +
                                        ConstantItem(2).ToString(1).str() + "}}");
  // The same items in another order make a different list.
  CDDDataItemList reversed;
  reversed.Add(ConstantItem(2), -1, -1);
  reversed.Add(ConstantItem(1), -1, -1);
  EXPECT_FALSE(list == reversed);
  CDDDataItemList back;
  DeserializeFromBytes(SerializeToBytes(list), back);
  EXPECT_TRUE(back == list);
}

TEST(CDDDataItemListTest, ReadRefusesAnElementOfAnotherClass) {
  // The count announces two items, but the second has the signature of a variant. Tags are checked
  // as elements are read, so the first item is already stored when the error is raised and the
  // count ends at 1.
  const std::string bytes = Int32Bytes(0x103) + Int32Bytes(1) + Int32Bytes(2) + SerializeToBytes(ConstantItem(1)) +
                            SerializeToBytes(CDDCommonVariant(1));
  CDDDataItemList list;
  const ECommonException e = CatchModelError([&] { DeserializeFromBytes(bytes, list); });
  EXPECT_EQ(e.getErrorNumber(), DD_E_SERIALIZE_SIGNATURE);
  EXPECT_EQ(e.getErrorDescription().str(), "CDDCommonList::Read(istream& stream)");
  EXPECT_EQ(list.getCount(), 1);
}

TEST(CDDDataItemTest, SelfCheckPasses) {
  // The built-in check reports through the stream as well as its result, so the text must contain
  // an Ok. and no Error.
  std::ostringstream out;
  EXPECT_TRUE(CDDDataItem::TestObject(out));
  EXPECT_NE(out.str().find("Ok."), std::string::npos);
  EXPECT_EQ(out.str().find("Error."), std::string::npos);
}
