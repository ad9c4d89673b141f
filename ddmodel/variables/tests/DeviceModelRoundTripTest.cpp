// A small device model taken through its stored bytes, as a reader of those bytes relies on it:
// items of every kind the model describes go into an object set, the set is written to a memory
// stream and read back on another thread from a copy of the bytes; every item must come back as
// the class it was written as and equal to its original. Then the run-time records of the
// value-bearing items carry a snapshot of their state onto the copies, whose values, display
// texts and legality checks must follow.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/tests/DefsTestSupport.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/tests/ItemTestCommon.h"
#include "ddmodel/items/tests/SampleDeviceModel.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

using namespace samplemodel;

// ---- helpers --------------------------------------------------------------------------------------

std::string XmlOf(const CDDObject& item) {
  std::ostringstream out;
  item.ObjectToXML(out);
  return out.str();
}

// The number is printed in hexadecimal, followed by the error's source and description. The
// reading thread keeps this text in ReadBack, because the exception itself ends inside that
// thread.
std::string ErrorText(const ECommonException& e) {
  std::ostringstream out;
  out << std::hex << e.getErrorNumber() << " " << Text(e.getErrorSource()) << ": " << Text(e.getErrorDescription());
  return out.str();
}

// The item as the class its definition's kind names (null when the cast refuses it).
CDDObject* CastByKind(CDDObject& item, enumDDObjectKind kind) {
  // A kind without a case gives null, and the comparison with the item itself in
  // EveryItemComesBackAsItsClassAndEqual then fails. A new kind in kItems therefore needs its case
  // here.
  switch (kind) {
    case i_ddoKVariableDef: return item.CastToVariable();
    case i_ddoKCommandDef: return item.CastToCommand();
    case i_ddoKMenuDef: return item.CastToMenu();
    case i_ddoKArrayDef: return item.CastToArray();
    case i_ddoKCollectionDef: return item.CastToCollection();
    case i_ddoKRecordDef: return item.CastToRecord();
    case i_ddoKDomainDef: return item.CastToDomain();
    case i_ddoKVariableListDef: return item.CastToVariableList();
    case i_ddoKProgramDef: return item.CastToProgram();
    default: return nullptr;
  }
}

// What the reading thread leaves behind. The initial values mean "not reached": consumed stays -1
// and set stays null when the signature is wrong or reading throws, and error is filled when one
// of the two handlers caught something.
struct ReadBack {
  int32_t signature = 0;
  std::streamoff consumed = -1;
  std::unique_ptr<CDDObjectSet> set;
  std::string error;
};

// Reads an object set from the block on a thread of its own, as a second apartment would.
ReadBack ReadSetOnOtherThread(const std::string& block) {
  ReadBack result;
  // The lambda works on the caller's block and result by reference, which holds because join comes
  // before the return. Exceptions are turned into text inside it, since one that leaves a thread
  // function ends the whole process.
  std::thread reader([&block, &result] {
    try {
      CDDIMemoryStream stream(block.data(), block.size());
      result.signature = ReadClassSignature(stream);
      // A wrong signature ends the read with an empty error text and no set. SetUp tells this case
      // apart by checking the signature before the set pointer.
      if (result.signature != CDDObjectSet::ClassType) return;
      auto set = std::make_unique<CDDObjectSet>();
      set->Deserialize(stream);
      result.consumed = stream.tellg();
      // The set is handed over after Deserialize has returned, so a half-read set is destroyed
      // with the lambda and never reaches the tests.
      result.set = std::move(set);
    } catch (const ECommonException& e) {
      result.error = ErrorText(e);
    } catch (const std::exception& e) {
      result.error = e.what();
    }
  });
  reader.join();
  return result;
}

// Opens a fresh stream at the offset, so each call is independent of the others. The offset must
// not exceed the block size, because the unsigned subtraction for the remaining length would wrap.
int32_t Int32At(const std::string& block, std::size_t offset) {
  CDDIMemoryStream stream(block.data() + offset, block.size() - offset);
  return ReadInt32(stream);
}

CDDObject* ItemOf(CDDObjectSet& set, int32_t id) {
  CDDObjectPtr* ptr = set.getItem(id);
  // A null entry and an entry whose pointer holds no object both come out as null, so one check by
  // the caller covers both.
  return ptr != nullptr ? ptr->getPtr() : nullptr;
}

// ---- values of the value-bearing items ------------------------------------------------------------

using Values = std::vector<CDDCommonVariant>;

// A variable yields one value and an array one per element in index order. An item that is neither
// yields an empty list.
Values ValuesOf(CDDObjectVariable& item) {
  if (CDDVariable* variable = item.CastToVariable()) return {*variable->getValuePlain()};
  Values values;
  if (CDDArray* array = item.CastToArray())
    for (int32_t i = 0; i < array->getNumberOfElements(); ++i) values.push_back(*array->getcItem(i));
  return values;
}

void PutValues(CDDObjectVariable& item, const Values& values) {
  if (CDDVariable* variable = item.CastToVariable()) {
    // A variable takes the first value of the list, and at(0) throws std::out_of_range if the list
    // is empty.
    variable->putValue(values.at(0));
  } else if (CDDArray* array = item.CastToArray()) {
    // The element count is set before the items, so the array ends up exactly as long as the list.
    // The later values of the array case shrink it from four elements to one.
    array->putNumberOfElements(static_cast<int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) array->putItem(static_cast<int32_t>(i), values[i]);
  }
}

std::string Describe(const Values& values) {
  std::string text;
  for (const CDDCommonVariant& v : values)
    text += "[" + std::to_string(v.getVariantType()) + ":" + Text(v.ToString(1)) + "]";
  return text;
}

// Length and variant type are compared before the values, so the same number held in another type
// counts as different. Two empty lists are the same.
bool SameValues(const Values& a, const Values& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].getVariantType() != b[i].getVariantType()) return false;
    try {
      if (!(a[i] == b[i])) return false;
    } catch (const ECommonException&) {
      // A comparison that throws counts as unequal, so the caller gets a normal test failure with
      // both lists described.
      return false;
    }
  }
  return true;
}

// The recorded and later values of a case must differ, because the test expects the copy to hold
// the former while the original already holds the latter.
struct RecordCase {
  int32_t id;
  Values recorded;      // put on the original before its record is written
  Values later;         // put on the original after its record is written
  const char* display;  // text the copy shows for the recorded value (null: not a variable)
};

// The display texts check the formatting as well as the value: 42 must appear as 0042, and 3.25 as
// 32.50 with a leading blank, which is ten times the stored number. The enumeration value 2 must
// appear as its text, Gauge.
std::vector<RecordCase> RecordCases() {
  return {
      {kIntId, {CDDCommonVariant(42)}, {CDDCommonVariant(99)}, "0042"},
      {kFloatId, {CDDCommonVariant(3.25f)}, {CDDCommonVariant(7.5f)}, " 32.50"},
      {kEnumId, {CDDCommonVariant(2)}, {CDDCommonVariant(3)}, "Gauge"},
      {kStringId, {CDDCommonVariant("PT-7")}, {CDDCommonVariant("XX-9")}, "PT-7"},
      {kDateId, {DateValue(24, 12, 2021)}, {DateValue(5, 6, 2022)}, "24-12-2021"},
      {kArrayId,
       {CDDCommonVariant(1.25), CDDCommonVariant(2.5), CDDCommonVariant(3.75), CDDCommonVariant(5.0)},
       {CDDCommonVariant(9.0)},
       nullptr},
  };
}

struct LegalityCase {
  int32_t id;
  CDDCommonVariant value;
  bool legal;
};

// The integer rows probe both ends of the range: 0 and 100 are legal, -1 and 101 are not. The
// enumeration rows set the known values 2 and 3 against 0 and 7. They are run against the copies,
// so limits and entries lost in the stream would show.
std::vector<LegalityCase> LegalityCases() {
  return {
      {kIntId, CDDCommonVariant(50), true},  {kIntId, CDDCommonVariant(0), true},
      {kIntId, CDDCommonVariant(100), true}, {kIntId, CDDCommonVariant(101), false},
      {kIntId, CDDCommonVariant(-1), false}, {kEnumId, CDDCommonVariant(2), true},
      {kEnumId, CDDCommonVariant(3), true},  {kEnumId, CDDCommonVariant(0), false},
      {kEnumId, CDDCommonVariant(7), false},
  };
}

// ---- the test -------------------------------------------------------------------------------------

class DeviceModelRoundTripTest : public ::testing::Test {
protected:
  void SetUp() override {
    original = BuildModel();
    // The set framed with its signature and version, copied into a block of the test's own.
    block = SerializeToBytes(original);
    readBack = ReadSetOnOtherThread(block);
    // The error text comes first, since after an exception the signature or set check would fail
    // without naming the cause. A fatal failure in SetUp keeps the test body from running, so the
    // tests can use readBack.set without checking it.
    ASSERT_TRUE(readBack.error.empty()) << readBack.error;
    ASSERT_EQ(readBack.signature, i_enumDDObjectSetSign);
    ASSERT_NE(readBack.set, nullptr);
  }

  // Serves as the yardstick for the copies. GoogleTest builds a new fixture for each test, so the
  // record test may change these items without touching the others.
  CDDObjectSet original;
  std::string block;
  ReadBack readBack;
};

TEST_F(DeviceModelRoundTripTest, StoredBytesFrameTheSetAndItsFirstItem) {
  // Seven 32-bit numbers are read below, the last at offset 24, so 24 + 4 = 28 bytes must be
  // there.
  ASSERT_GE(block.size(), 28u);
  EXPECT_EQ(Int32At(block, 0), i_enumDDObjectSetSign);
  EXPECT_EQ(Int32At(block, 4), 1);  // class version
  EXPECT_EQ(Int32At(block, 8), static_cast<int32_t>(std::size(kItems)));
  // Lowest key first: the key, the object pointer's frame, then the item's own frame.
  EXPECT_EQ(Int32At(block, 12), kIntId);
  EXPECT_EQ(Int32At(block, 16), i_enumDDObjectPtrSign);
  EXPECT_EQ(Int32At(block, 20), 1);
  EXPECT_EQ(Int32At(block, 24), i_enumDDVariableSign);
  // The reader takes the whole block, no more and no less.
  EXPECT_EQ(readBack.consumed, static_cast<std::streamoff>(block.size()));
}

TEST_F(DeviceModelRoundTripTest, EveryItemComesBackAsItsClassAndEqual) {
  CDDObjectSet& copies = *readBack.set;
  ASSERT_EQ(copies.getCount(), static_cast<int32_t>(std::size(kItems)));

  // Starting at the smallest value lets the first key pass, and the strict comparison rejects a
  // repeated key as well as a falling one.
  int32_t previousKey = INT32_MIN;
  for (const auto& pair : copies) {
    EXPECT_GT(pair.first, previousKey) << "keys out of order";
    previousKey = pair.first;
  }

  for (const ItemRow& row : kItems) {
    SCOPED_TRACE(row.name);
    CDDObject* before = ItemOf(original, row.id);
    CDDObject* after = ItemOf(copies, row.id);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(after, nullptr) << "item missing after reading";
    // Different addresses show that the comparisons below do not set an object against itself.
    EXPECT_NE(before, after);

    // Applied to the dereferenced pointers, typeid gives the run-time class, so an item rebuilt as
    // a base class is noticed.
    EXPECT_EQ(typeid(*after), typeid(*before));
    EXPECT_EQ(after->getClassType(), row.signature);
    ASSERT_NE(after->getcDefinition(), nullptr);
    EXPECT_EQ(after->getcDefinition()->getID(), row.id);
    EXPECT_EQ(Text(after->getcDefinition()->getName()), row.name);
    EXPECT_EQ(after->getcDefinition()->getKind(), row.kind);
    // The cast must return the item itself. A refused cast gives null and fails here.
    EXPECT_EQ(CastByKind(*after, row.kind), after);
    EXPECT_EQ(after->getAttributesAvailable(), before->getAttributesAvailable());

    // Both orders are compared, so an operator that overlooks a difference from one side is still
    // caught by the other.
    EXPECT_TRUE(*after == *before);
    EXPECT_TRUE(*before == *after);
    // The text and XML forms show fields that equality leaves out (the command's module, ...).
    EXPECT_EQ(Text(after->ToString(3)), Text(before->ToString(3)));
    EXPECT_EQ(XmlOf(*after), XmlOf(*before));
  }
}

TEST_F(DeviceModelRoundTripTest, NestedPartsSurviveTheRoundTrip) {
  CDDObjectSet& copies = *readBack.set;

  CDDVariable* text = ItemOf(copies, kStringId)->CastToVariable();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->getcTypeInfo()->getSize(), 8);
  // The default text has eight characters and so fills the size of 8 exactly; a copy that lost its
  // last character would differ.
  EXPECT_EQ(Text(text->getcTypeInfo()->getcDefaultValue()->getString()), "UNNAMED-");

  CDDVariable* integer = ItemOf(copies, kIntId)->CastToVariable();
  ASSERT_NE(integer, nullptr);
  // The expected unit is the degree sign in UTF-8, bytes C2 B0, followed by C. The literal is
  // split because a hexadecimal escape takes every hex digit after it, and the C would otherwise
  // be read as part of the B0 escape.
  EXPECT_EQ(Text(integer->getConstantUnit()),
            "\xC2\xB0"
            "C");

  CDDCollection* collection = ItemOf(copies, kCollectionId)->CastToCollection();
  ASSERT_NE(collection, nullptr);
  // Walks the nested type down to its end: array, then variable, then null. A level lost or added
  // while reading breaks one of these steps.
  ASSERT_NE(collection->getcSubType(), nullptr);
  EXPECT_EQ(collection->getcSubType()->getKind(), i_ddoKArrayDef);
  ASSERT_NE(collection->getcSubType()->getcSubType(), nullptr);
  EXPECT_EQ(collection->getcSubType()->getcSubType()->getKind(), i_ddoKVariableDef);
  EXPECT_EQ(collection->getcSubType()->getcSubType()->getcSubType(), nullptr);

  CDDRecord* record = ItemOf(copies, kRecordId)->CastToRecord();
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->getcMembers(), nullptr);
  ASSERT_EQ(record->getcMembers()->getCount(), 3);
  // Indexes start at zero, so 2 is the last of the three members. Its definition must still refer
  // to the enumeration item.
  EXPECT_EQ(Text(record->getcMembers()->getcItem(2)->getIdent()), "TYPE");
  EXPECT_EQ(record->getcMembers()->getcItem(2)->getcDefinition()->getID(), kEnumId);

  CDDArray* array = ItemOf(copies, kArrayId)->CastToArray();
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->getcTypeVariable(), nullptr);
  EXPECT_EQ(array->getcTypeVariable()->getcTypeInfo()->getKind(), ddvTFloat);

  CDDCommand* command = ItemOf(copies, kCommandId)->CastToCommand();
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(Text(command->getModule()), "PressureModule");
  EXPECT_EQ(command->getAddressKind(), i_ddcTSlot);
  ASSERT_NE(command->getcTransactionSet(), nullptr);
  const CDDTransaction* transaction = command->getcTransactionSet()->getcItem(0);
  ASSERT_NE(transaction, nullptr);
  ASSERT_NE(transaction->getcReply(), nullptr);
  ASSERT_EQ(transaction->getcReply()->getCount(), 2);
  EXPECT_EQ(transaction->getcReply()->getcItem(1)->getcReference()->getcDefinition()->getID(), kEnumId);

  CDDMenu* menu = ItemOf(copies, kMenuId)->CastToMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->getcMenuItems(), nullptr);
  ASSERT_EQ(menu->getcMenuItems()->getCount(), 2);
  const CDDMenuItem* entry = menu->getcMenuItems()->getcItem(0);
  ASSERT_NE(entry->getcObject(), nullptr);
  EXPECT_EQ(entry->getcObject()->getClassType(), i_enumDDVariableSign);
  // One qualification that is set and one that is not are checked, so neither dropping the flags
  // nor setting them all would pass.
  EXPECT_TRUE(entry->getQualification(ddmiqTReadOnly));
  EXPECT_FALSE(entry->getQualification(ddmiqTHidden));
}

TEST_F(DeviceModelRoundTripTest, RunTimeRecordsCarryTheRecordedStateOntoTheCopies) {
  CDDObjectSet& copies = *readBack.set;
  const std::vector<RecordCase> cases = RecordCases();

  // The snapshot is a separate copy because the original is changed again right after recording
  // and can no longer serve for comparison.
  struct Recorded {
    std::vector<char> bytes;
    std::unique_ptr<CDDObject> snapshot;  // the original as it was when recorded
  };
  std::vector<Recorded> records;

  // Raised before use, so the cases get 11, 12 and so on, and the second loop expects 11 plus the
  // index: the array, at index 5, must show 16. Different codes reveal a record applied to the
  // wrong item.
  int32_t errorCode = 10;
  for (const RecordCase& c : cases) {
    CDDObjectVariable* item = ItemOf(original, c.id)->CastToObjectVariable();
    ASSERT_NE(item, nullptr) << RowOf(c.id).name;
    PutValues(*item, c.recorded);
    item->putToBeWritten(true);
    item->putErrorCode(++errorCode);
    item->putAvailable(true);

    CDDOMemoryStream stream(4096, 4096);
    item->WriteObjectData(stream);
    // The length comes from pcount because the record is binary and may contain zero bytes. The
    // bytes are copied out since the stream ends with this pass of the loop. The snapshot is taken
    // here too, before the later values go in.
    records.push_back({std::vector<char>(stream.str(), stream.str() + stream.pcount()),
                       std::unique_ptr<CDDObject>(item->GetObjectCopy())});

    // Values, flags and error code are all moved away from the recorded state, so a copy that
    // shared state with its original could not pass.
    PutValues(*item, c.later);
    item->putToBeWritten(false);
    item->putErrorCode(0);
    item->putAvailablePlain(false);
  }

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RecordCase& c = cases[i];
    const Recorded& record = records[i];
    SCOPED_TRACE(RowOf(c.id).name);
    CDDObjectVariable* copy = ItemOf(copies, c.id)->CastToObjectVariable();
    ASSERT_NE(copy, nullptr);
    // Makes sure the equality checked at the end is brought about by ReadObjectData and was not
    // there before.
    EXPECT_FALSE(*copy == *record.snapshot) << "the copy already holds the recorded state";

    CDDIMemoryStream stream(record.bytes.data(), record.bytes.size());
    // The signature is taken off the stream first and ReadObjectData continues behind it, the same
    // order as in ReadSetOnOtherThread.
    ASSERT_EQ(ReadClassSignature(stream), RowOf(c.id).signature);
    try {
      copy->ReadObjectData(stream);
    } catch (const ECommonException& e) {
      FAIL() << ErrorText(e);
    }
    EXPECT_EQ(stream.tellg(), static_cast<std::streamoff>(record.bytes.size()));

    const Values held = ValuesOf(*copy);
    EXPECT_TRUE(SameValues(held, c.recorded)) << Describe(held) << " vs " << Describe(c.recorded);
    EXPECT_FALSE(SameValues(held, ValuesOf(*ItemOf(original, c.id)->CastToObjectVariable())));
    EXPECT_TRUE(copy->getToBeWritten());
    EXPECT_TRUE(copy->getAvailablePlain());
    EXPECT_EQ(copy->getErrorCode(), 11 + static_cast<int32_t>(i));
    const auto* snapshotItem = dynamic_cast<const CDDObjectVariable*>(record.snapshot.get());
    ASSERT_NE(snapshotItem, nullptr);
    // The time has to come from the record: it is compared with the snapshot's time, not with the
    // moment of reading.
    EXPECT_EQ(copy->getLastSetTime(), snapshotItem->getLastSetTime());
    EXPECT_TRUE(*copy == *record.snapshot);

    if (c.display != nullptr) {
      CDDVariable* variable = copy->CastToVariable();
      ASSERT_NE(variable, nullptr);
      EXPECT_EQ(Text(variable->getDisplayString()), c.display);
    }
  }

  for (const LegalityCase& c : LegalityCases()) {
    CDDVariable* variable = ItemOf(copies, c.id)->CastToVariable();
    ASSERT_NE(variable, nullptr);
    // The trial value is passed by address and not put into the variable, so the loop below can
    // still check the recorded values 42 and 2.
    EXPECT_EQ(variable->IsLegalValue(&c.value), c.legal) << RowOf(c.id).name << " " << Text(c.value.ToString(1));
  }
  // The recorded current values themselves are legal.
  for (int32_t id : {kIntId, kEnumId}) EXPECT_TRUE(ItemOf(copies, id)->CastToVariable()->IsLegalValue());
}

}  // namespace
