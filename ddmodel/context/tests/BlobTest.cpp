/*
 * Checks the byte forms in which model objects are marshalled: the typed form, which starts with
 * the class signature, and the object-pointer form, which puts eight bytes in front of it.
 * CheckRoundTrip writes an object, reads it back and compares the bytes of a second writing, so it
 * needs no comparison of fields. The other tests cover the marker for an absent object and damaged
 * blobs, which must raise an exception and not pass for that marker.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ddmodel/context/Blobs.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// Definitions made here share the number 7, so only name and kind tell them apart.
CDDDefinition BlobDef(const char* name, enumDDObjectKind kind) { return CDDDefinition(7, CStrPP(name), kind); }

DDBlob Typed(const CDDPersistent& object) {
  CMarshalBuffer buffer;
  buffer.Write(&object);
  return buffer.Release();
}

// Copies the bytes because a position in a blob need not be aligned for an int32_t. The caller
// must make sure that offset + 4 lies within the blob.
int32_t Int32At(const DDBlob& blob, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, blob.data() + offset, 4);
  return value;
}

// Writes `object` in the typed form, reads it back with the receiver of its class and checks that
// the copy writes the same bytes; for items also through the object-pointer form.
template <class T>
void CheckRoundTrip(const char* name, const T& object) {
  // Names the class in failure messages. A failed ASSERT only leaves this helper, so the test goes
  // on with the next class.
  SCOPED_TRACE(name);
  const DDBlob blob = Typed(object);
  // Has to stop the check, since the next line reads from the blob without testing its size.
  ASSERT_GE(blob.size(), 8u);
  EXPECT_EQ(Int32At(blob, 0), object.getClassType());
  CMarshalObject<T> receiver;
  ASSERT_TRUE(receiver.Read(blob));
  ASSERT_TRUE(receiver.Get());
  EXPECT_EQ(Typed(*receiver.Get()), blob);
  // Get lends the receiver's object while Copy gives one that the caller owns; both must write the
  // original bytes.
  std::unique_ptr<T> copy = receiver.Copy();
  ASSERT_TRUE(copy);
  EXPECT_EQ(Typed(*copy), blob);
  // Only classes derived from CDDObject have the object-pointer form. With if constexpr the branch
  // is not even instantiated for the others.
  if constexpr (std::is_base_of_v<CDDObject, T>) {
    const DDBlob pointerBlob = WriteObjectPtrBlob(&object);
    EXPECT_EQ(Int32At(pointerBlob, 0), 71);
    EXPECT_EQ(Int32At(pointerBlob, 4), 1);
    // The typed form follows the eight bytes unchanged, so a typed blob of 20 bytes becomes one of
    // 28.
    EXPECT_EQ(DDBlob(pointerBlob.begin() + 8, pointerBlob.end()), blob);
    // No class is named here, so the reader has to find it from the signature in the blob.
    std::unique_ptr<CDDObject> item = ReadObjectPtrBlob(pointerBlob);
    ASSERT_TRUE(item);
    EXPECT_EQ(WriteObjectPtrBlob(item.get()), pointerBlob);
  }
}

}  // namespace

TEST(BlobTest, EveryCarriedClassRoundTrips) {
  CDDVariable variable(BlobDef("PRESSURE", i_ddoKVariableDef));
  // Value, label and, further down, the result codes are set so that the comparison covers more
  // than freshly made objects.
  variable.putValue(CDDCommonVariant(1.5));
  variable.putLabel("Pressure|de|Druck");
  CDDMenu menu(BlobDef("MAIN_MENU", i_ddoKMenuDef));
  menu.putLabel("Main");
  CDDCommand command(BlobDef("READ_PRESSURE", i_ddoKCommandDef));
  CDDTransactionDef transaction(command, 0);
  transaction.putCommunicationResult(BI_COMM_ERR);
  transaction.putCommandResponseCode(0x1234);
  CDDDefinitionList definitions;
  definitions.Add(BlobDef("A", i_ddoKMethodDef));
  definitions.Add(BlobDef("B", i_ddoKMethodDef));
  CDDDataItemList items;
  CDDDataItem item;
  item.putReferencedObject(variable);
  // The lists and the set get entries too, so that their elements take part in the round trip.
  items.Add(item);
  CDDNamedVariantSet address;
  address.Insert(CDDNamedVariant(CStrPP("BusAddress"), CDDCommonVariant(126)));

  CheckRoundTrip("CDDDefinition", BlobDef("PRESSURE", i_ddoKVariableDef));
  CheckRoundTrip("CDDTransactionDef", transaction);
  CheckRoundTrip("CDDArray", CDDArray(BlobDef("SCALE_ARRAY", i_ddoKArrayDef)));
  CheckRoundTrip("CDDItemArray", CDDItemArray(BlobDef("ITEMS", i_ddoKItemArrayDef)));
  CheckRoundTrip("CDDCollection", CDDCollection(BlobDef("COLL", i_ddoKCollectionDef)));
  CheckRoundTrip("CDDEditDisplay", CDDEditDisplay(BlobDef("EDIT", i_ddoKEditDisplayDef)));
  CheckRoundTrip("CDDMenu", menu);
  CheckRoundTrip("CDDRecord", CDDRecord(BlobDef("RANGE", i_ddoKRecordDef)));
  CheckRoundTrip("CDDWriteAsOne", CDDWriteAsOne(BlobDef("WAO", i_ddoKWriteAsOneDef)));
  CheckRoundTrip("CDDVariable", variable);
  CheckRoundTrip("CDDVariableList", CDDVariableList(BlobDef("VL", i_ddoKVariableListDef)));
  CheckRoundTrip("CDDDefinitionList", definitions);
  CheckRoundTrip("CDDDataItemList", items);
  CheckRoundTrip("CDDCommonVariant", CDDCommonVariant(42));
  CheckRoundTrip("CDDBlock", CDDBlock(BlobDef("PB", i_ddoKBlockDef), i_ddbKPB));
  CheckRoundTrip("CDDConnection", CDDConnection(BlobDef("CONN", i_ddoKConnectionDef)));
  CheckRoundTrip("CDDCommand", command);
  CheckRoundTrip("CDDDomain", CDDDomain(BlobDef("DOM", i_ddoKDomainDef)));
  CheckRoundTrip("CDDMethod", CDDMethod(BlobDef("METH", i_ddoKMethodDef)));
  CheckRoundTrip("CDDProgram", CDDProgram(BlobDef("PROG", i_ddoKProgramDef)));
  CheckRoundTrip("CDDRefresh", CDDRefresh(BlobDef("REF", i_ddoKRefreshDef)));
  CheckRoundTrip("CDDUnit", CDDUnit(BlobDef("UNIT", i_ddoKUnitDef)));
  CheckRoundTrip("CDDNamedVariantSet", address);
}

TEST(BlobTest, AnAbsentObjectIsTheTwelveByteMarker) {
  const DDBlob& marker = AbsentObjectBlob();
  ASSERT_EQ(marker.size(), 12u);
  // The first eight bytes are the same head that CheckRoundTrip expects before an object; the last
  // four stand where an object's signature would be.
  EXPECT_EQ(marker, (DDBlob{71, 0, 0, 0, 1, 0, 0, 0, 0x00, 0x10, 0, 0}));
  EXPECT_EQ(WriteObjectPtrBlob(nullptr), marker);
  CMarshalBuffer buffer;
  buffer.Write(nullptr);
  // A null pointer written through the buffer gives the same marker, so both roads share one form
  // for an absent object.
  EXPECT_EQ(buffer.Bytes(), marker);
  EXPECT_FALSE(ReadObjectPtrBlob(marker));
  CMarshalObject<CDDMenu> menu;
  // Absence is reported by false and an empty receiver, not by an exception; the next test relies
  // on that difference.
  EXPECT_FALSE(menu.Read(marker));
  EXPECT_FALSE(menu.Get());
  CMarshalObject<CDDCommonVariant> value;
  EXPECT_FALSE(value.Read(marker));
}

TEST(BlobTest, DamagedBlobsAreRefusedNeverTakenForAbsentObjects) {
  CDDMenu menu(BlobDef("MAIN_MENU", i_ddoKMenuDef));
  const DDBlob typed = Typed(menu);
  const DDBlob pointer = WriteObjectPtrBlob(&menu);
  // One byte short and, below, one byte too long: the size has to match exactly.
  DDBlob truncated(typed.begin(), typed.end() - 1);
  DDBlob overLong = typed;
  overLong.push_back(0);
  // Starts from the valid marker and changes only the signature, so nothing else can cause the
  // refusal.
  DDBlob unknownItem = AbsentObjectBlob();
  unknownItem[8] = 0x99;  // an item signature no class has
  DDBlob pointerTruncated(pointer.begin(), pointer.end() - 3);
  DDBlob pointerOverLong = pointer;
  pointerOverLong.push_back(1);
  const DDBlob marker = AbsentObjectBlob();
  DDBlob markerOverLong = marker;
  markerOverLong.push_back(0);

  CMarshalObject<CDDMenu> asMenu;
  CMarshalObject<CDDVariable> asVariable;
  // Includes an empty blob and one of three bytes, too short even for a signature. The 13-byte
  // marker must not be read as the 12-byte one.
  for (const DDBlob& bad : {truncated, overLong, DDBlob{}, DDBlob{0x18, 0, 0}, markerOverLong}) {
    EXPECT_THROW(asMenu.Read(bad), ESerializeException) << bad.size();
    // A failed read must not leave a half-read object in the receiver.
    EXPECT_FALSE(asMenu.Get());
  }
  EXPECT_THROW(asVariable.Read(typed), ESerializeException);  // another class's signature
  // `typed` is a valid blob in the other form; without the eight bytes in front it must be refused
  // here.
  for (const DDBlob& bad : {unknownItem, pointerTruncated, pointerOverLong, typed, DDBlob{}, markerOverLong}) {
    EXPECT_THROW(ReadObjectPtrBlob(bad), ECommonException) << bad.size();
  }
  EXPECT_TRUE(asMenu.Read(typed));  // the receiver is usable after a failure
}
