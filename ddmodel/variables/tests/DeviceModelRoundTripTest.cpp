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
#include <stdexcept>
#include <memory>
#include <sstream>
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
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// ---- identities of the model ----------------------------------------------------------------------

constexpr int32_t kIntId = 1001;
constexpr int32_t kFloatId = 1002;
constexpr int32_t kEnumId = 1003;
constexpr int32_t kStringId = 1004;
constexpr int32_t kDateId = 1005;
constexpr int32_t kRecordId = 2001;
constexpr int32_t kCollectionId = 2002;
constexpr int32_t kArrayId = 2003;
constexpr int32_t kVariableListId = 2004;
constexpr int32_t kDomainId = 2005;
constexpr int32_t kProgramId = 2006;
constexpr int32_t kCommandId = 3001;
constexpr int32_t kMenuId = 3002;

// Items the model refers to without holding them.
const CDDDefinition kConnectionDef(4001, "dp_connection", i_ddoKConnectionDef);
const CDDDefinition kMethodDef(4002, "zero_adjust", i_ddoKMethodDef);
const CDDDefinition kResponseCodesDef(4003, "common_codes", i_ddoKResponseCodesDef);

CDDObject* BuildIntVariable(const CDDDefinition& d);
CDDObject* BuildFloatVariable(const CDDDefinition& d);
CDDObject* BuildEnumVariable(const CDDDefinition& d);
CDDObject* BuildStringVariable(const CDDDefinition& d);
CDDObject* BuildDateVariable(const CDDDefinition& d);
CDDObject* BuildRecord(const CDDDefinition& d);
CDDObject* BuildCollection(const CDDDefinition& d);
CDDObject* BuildArray(const CDDDefinition& d);
CDDObject* BuildVariableList(const CDDDefinition& d);
CDDObject* BuildDomain(const CDDDefinition& d);
CDDObject* BuildProgram(const CDDDefinition& d);
CDDObject* BuildCommand(const CDDDefinition& d);
CDDObject* BuildMenu(const CDDDefinition& d);

struct ItemRow {
  int32_t id;
  const char* name;
  enumDDObjectKind kind;
  enumSignatureClassType signature;  // the class the item is stored and read back as
  CDDObject* (*build)(const CDDDefinition&);
};

const ItemRow kItems[] = {
    {kIntId, "temperature_int", i_ddoKVariableDef, i_enumDDVariableSign, &BuildIntVariable},
    {kFloatId, "pressure_float", i_ddoKVariableDef, i_enumDDVariableSign, &BuildFloatVariable},
    {kEnumId, "sensor_type", i_ddoKVariableDef, i_enumDDVariableSign, &BuildEnumVariable},
    {kStringId, "tag_string", i_ddoKVariableDef, i_enumDDVariableSign, &BuildStringVariable},
    {kDateId, "calibration_date", i_ddoKVariableDef, i_enumDDVariableSign, &BuildDateVariable},
    {kRecordId, "sensor_record", i_ddoKRecordDef, i_enumDDRecordSign, &BuildRecord},
    {kCollectionId, "sensor_collection", i_ddoKCollectionDef, i_enumDDCollectionSign, &BuildCollection},
    {kArrayId, "linearisation_table", i_ddoKArrayDef, i_enumDDArraySign, &BuildArray},
    {kVariableListId, "process_values", i_ddoKVariableListDef, i_enumDDVariableListSign, &BuildVariableList},
    {kDomainId, "firmware_domain", i_ddoKDomainDef, i_enumDDDomainSign, &BuildDomain},
    {kProgramId, "self_test_program", i_ddoKProgramDef, i_enumDDProgramSign, &BuildProgram},
    {kCommandId, "read_pressure_cmd", i_ddoKCommandDef, i_enumDDCommandSign, &BuildCommand},
    {kMenuId, "main_menu", i_ddoKMenuDef, i_enumDDMenuSign, &BuildMenu},
};

const ItemRow& RowOf(int32_t id) {
  for (const ItemRow& row : kItems)
    if (row.id == id) return row;
  throw std::logic_error("no such item in the model table");
}

CDDDefinition DefOf(int32_t id) {
  const ItemRow& row = RowOf(id);
  return CDDDefinition(row.id, row.name, row.kind);
}

// The date kinds carry the device's raw octets in the bytes of a Double: day, month, year - 1900.
CDDCommonVariant DateValue(int day, int month, int year) {
  const unsigned char octets[8] = {static_cast<unsigned char>(day), static_cast<unsigned char>(month),
                                   static_cast<unsigned char>(year - 1900)};
  double raw = 0;
  std::memcpy(&raw, octets, sizeof raw);
  return CDDCommonVariant(raw);
}

// ---- one builder per item -------------------------------------------------------------------------

CDDResponseCodeSpecifier EmbeddedCodes(int32_t value, const char* description) {
  CDDResponseCode code(value);
  code.putKind(ddrcTDATA_ENTRY_ERROR);
  code.putDescription(description);
  code.putHelp("Check the value range");
  CDDResponseCodeSet set;
  set.Add(code);
  CDDResponseCodeSpecifier specifier;
  specifier.putResponseCodeSet(set);
  return specifier;
}

CDDObject* BuildIntVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTInt);
  type.putSize(2);
  type.putMaxRangeNo(0);
  type.putMinMaxValue(0, CDDCommonVariant(0), CDDCommonVariant(100));
  type.putDisplayFormat("%04d");
  type.putEditFormat("%d");
  type.putDefaultValue(CDDCommonVariant(20));
  v->putTypeInfo(type);
  v->putLabel("Temperature|de|Temperatur");
  v->putHelp("Process temperature <sensor 1> & \"ambient\"");
  v->putConstantUnit("\xC2\xB0" "C");
  v->putResponseCodes(EmbeddedCodes(3, "Value out of range"));
  v->putReadTimeOut(500);
  v->putValue(CDDCommonVariant(21));
  return v;
}

CDDObject* BuildFloatVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTFloat);
  type.putMaxRangeNo(1);
  type.putMinMaxValue(0, CDDCommonVariant(-1.0f), CDDCommonVariant(0.0f));
  type.putMinMaxValue(1, CDDCommonVariant(1.0f), CDDCommonVariant(400.0f));
  type.putScalingFactor(10.0);
  type.putDisplayFormat("6.2f");
  v->putTypeInfo(type);
  v->putLabel("Pressure");
  v->putConstantUnit("bar");
  v->putHandling(ddvhTWrite, false);
  CDDDefinitionList actions;
  actions.Add(kMethodDef);
  v->putPostReadActions(actions);
  v->putValue(CDDCommonVariant(1.5f));
  return v;
}

CDDObject* BuildEnumVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTEnumerator);
  CDDEnumeratorSet entries;
  const char* const descriptions[] = {"Absolute", "Gauge", "Differential"};
  for (int32_t value = 1; value <= 3; ++value) {
    CDDEnumerator entry(value);
    entry.putDescription(descriptions[value - 1]);
    entry.putHelp(CStrPP("Measuring principle ") << value);
    entries.Add(entry);
  }
  type.putEnumeratorSet(entries);
  v->putTypeInfo(type);
  v->putLabel("Sensor type");
  v->putValue(CDDCommonVariant(1));
  return v;
}

CDDObject* BuildStringVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTASCII);
  type.putSize(8);
  type.putDefaultValue(CDDCommonVariant("UNNAMED-DEVICE"));  // cut to the size
  v->putTypeInfo(type);
  v->putLabel("Tag");
  v->putValue(CDDCommonVariant("PT-100"));
  return v;
}

CDDObject* BuildDateVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTDate);
  v->putTypeInfo(type);
  v->putLabel("Calibration date");
  v->putValue(DateValue(1, 2, 2003));
  return v;
}

CDDObject* BuildRecord(const CDDDefinition& d) {
  auto* record = new CDDRecord(d);
  record->putLabel("Sensor");
  record->putHelp("Sensor data");
  CDDMemberList members;
  const struct {
    const char* ident;
    int32_t id;
  } kMembers[] = {{"TEMP", kIntId}, {"PRESSURE", kFloatId}, {"TYPE", kEnumId}};
  for (const auto& m : kMembers) {
    CDDMember member(m.ident);
    member.putDefinition(DefOf(m.id));
    member.putDescription(CStrPP("Member ") << m.ident);
    members.Add(member);
  }
  record->putMembers(members);
  record->putResponseCodes(EmbeddedCodes(5, "Record rejected"));
  return record;
}

CDDObject* BuildCollection(const CDDDefinition& d) {
  auto* collection = new CDDCollection(d);
  collection->putLabel("Linearisation");
  collection->putHelp("Tables of the sensor");
  CDDSubType chain(i_ddoKArrayDef);
  chain.putSubType(CDDSubType(i_ddoKVariableDef));
  collection->putSubType(chain);
  CDDMemberSet members;
  CDDMember table("TABLE");
  table.putDefinition(DefOf(kArrayId));
  table.putHelp("Points");
  members.Add(table);
  collection->putMemberSet(members);
  return collection;
}

CDDObject* BuildArray(const CDDDefinition& d) {
  auto* array = new CDDArray(d);
  array->putLabel("Linearisation table");
  const CDDDefinition elementDef(4004, "table_point", i_ddoKVariableDef);
  array->putType(elementDef);
  auto* element = new CDDVariable(elementDef);
  element->putTypeInfo(CDDType(ddvTFloat));
  array->setTypeVariable(element);
  array->putNumberOfElements(3);
  for (int32_t i = 0; i < 3; ++i) array->putItem(i, CDDCommonVariant(0.5 * (i + 1)));
  return array;
}

CDDObject* BuildVariableList(const CDDDefinition& d) {
  auto* list = new CDDVariableList(d);
  CDDMemberSet members;
  const struct {
    const char* ident;
    int32_t id;
  } kMembers[] = {{"PV", kFloatId}, {"TAG", kStringId}};
  for (const auto& m : kMembers) {
    CDDMember member(m.ident);
    member.putDefinition(DefOf(m.id));
    members.Add(member);
  }
  list->putMembers(members);
  CDDResponseCodeSpecifier codes;
  codes.putDefinition(kResponseCodesDef);
  list->putResponseCodes(codes);
  return list;
}

CDDObject* BuildDomain(const CDDDefinition& d) {
  auto* domain = new CDDDomain(d);
  domain->putHandling(ddvhTWrite, false);
  CDDResponseCodeSpecifier codes;
  codes.putDefinition(kResponseCodesDef);
  domain->putResponseCodes(codes);
  domain->putAttributesAvailable(true);
  return domain;
}

CDDObject* BuildProgram(const CDDDefinition& d) {
  auto* program = new CDDProgram(d);
  CDDArgumentList arguments;
  CDDArgument byValue;
  byValue.putValue(CDDCommonVariant(7));
  arguments.Add(byValue);
  CDDArgument byVariable;
  byVariable.putVariableDef(DefOf(kIntId));
  arguments.Add(byVariable);
  program->putArguments(arguments);
  program->putResponseCodes(EmbeddedCodes(6, "Program failed"));
  return program;
}

CDDObject* BuildCommand(const CDDDefinition& d) {
  // A command addressed by slot stores no number: built as the reader builds it (default number),
  // so that its text form, which shows the number, compares whole.
  auto* command = new CDDCommand();
  command->putDefinition(d);
  command->putOperation(i_ddcoTRead);
  command->putSlot(CDDSlot(1));
  command->putIndex(CDDIndex(20));
  command->putConnection(kConnectionDef);
  command->setModule("PressureModule");
  command->putResponseCodes(EmbeddedCodes(4, "Device busy"));

  CDDDataItemList request;
  CDDDataItem constant;
  constant.putConstantValue(CDDCommonVariant(0x55));
  constant.putMask(0xFF);
  request.Add(constant);
  CDDDataItemList reply;
  for (int32_t id : {kFloatId, kEnumId}) {
    CDDDataItem item;
    item.putReference(CDDReference(DefOf(id)));
    item.putInfo(id == kEnumId);
    reply.Add(item);
  }
  CDDTransaction transaction(0);
  transaction.putRequest(request);
  transaction.putReply(reply);
  transaction.putResponseCodes(EmbeddedCodes(2, "Transaction warning"));
  CDDTransactionSet transactions;
  transactions.Add(transaction);
  command->putTransactionSet(transactions);
  return command;
}

CDDObject* BuildMenu(const CDDDefinition& d) {
  auto* menu = new CDDMenu(d);
  menu->putLabel("Main menu");
  menu->putHelp("Device settings");
  menu->putStyle(ddmsTDialog);
  menu->putAccess(i_ddmaTOffline);
  menu->putReview(true);

  CDDMenuItemList entries;
  CDDMenuItem withObject(DefOf(kIntId));
  std::unique_ptr<CDDObject> shown(BuildIntVariable(DefOf(kIntId)));
  withObject.putObject(*shown);
  withObject.putQualification(ddmiqTReadOnly, true);
  withObject.putDescription("Temperature entry");
  entries.Add(withObject);
  CDDMenuItem byDefinition(DefOf(kArrayId));
  byDefinition.putQualification(ddmiqTDisplayValue, true);
  entries.Add(byDefinition);
  menu->putMenuItems(entries);

  CDDDefinitionList actions;
  actions.Add(kMethodDef);
  menu->putPreEditActions(actions);
  return menu;
}

// ---- helpers --------------------------------------------------------------------------------------

std::string Text(const CStrPP& s) { return s.str(); }

std::string XmlOf(const CDDObject& item) {
  std::ostringstream out;
  item.ObjectToXML(out);
  return out.str();
}

std::string ErrorText(const ECommonException& e) {
  std::ostringstream out;
  out << std::hex << e.getErrorNumber() << " " << Text(e.getErrorSource()) << ": " << Text(e.getErrorDescription());
  return out.str();
}

// The item as the class its definition's kind names (null when the cast refuses it).
CDDObject* CastByKind(CDDObject& item, enumDDObjectKind kind) {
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

CDDObjectSet BuildModel() {
  CDDObjectSet set;
  for (const ItemRow& row : kItems) set.Add(CDDObjectPtr(row.build(CDDDefinition(row.id, row.name, row.kind))));
  return set;
}

struct ReadBack {
  int32_t signature = 0;
  std::streamoff consumed = -1;
  std::unique_ptr<CDDObjectSet> set;
  std::string error;
};

// Reads an object set from the block on a thread of its own, as a second apartment would.
ReadBack ReadSetOnOtherThread(const std::string& block) {
  ReadBack result;
  std::thread reader([&block, &result] {
    try {
      CDDIMemoryStream stream(block.data(), block.size());
      result.signature = ReadClassSignature(stream);
      if (result.signature != CDDObjectSet::ClassType) return;
      auto set = std::make_unique<CDDObjectSet>();
      set->Deserialize(stream);
      result.consumed = stream.tellg();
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

int32_t Int32At(const std::string& block, std::size_t offset) {
  CDDIMemoryStream stream(block.data() + offset, block.size() - offset);
  return ReadInt32(stream);
}

CDDObject* ItemOf(CDDObjectSet& set, int32_t id) {
  CDDObjectPtr* ptr = set.getItem(id);
  return ptr != nullptr ? ptr->getPtr() : nullptr;
}

// ---- values of the value-bearing items ------------------------------------------------------------

using Values = std::vector<CDDCommonVariant>;

Values ValuesOf(CDDObjectVariable& item) {
  if (CDDVariable* variable = item.CastToVariable()) return {*variable->getValuePlain()};
  Values values;
  if (CDDArray* array = item.CastToArray())
    for (int32_t i = 0; i < array->getNumberOfElements(); ++i) values.push_back(*array->getcItem(i));
  return values;
}

void PutValues(CDDObjectVariable& item, const Values& values) {
  if (CDDVariable* variable = item.CastToVariable()) {
    variable->putValue(values.at(0));
  } else if (CDDArray* array = item.CastToArray()) {
    array->putNumberOfElements(static_cast<int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) array->putItem(static_cast<int32_t>(i), values[i]);
  }
}

std::string Describe(const Values& values) {
  std::string text;
  for (const CDDCommonVariant& v : values) text += "[" + std::to_string(v.getVariantType()) + ":" + Text(v.ToString(1)) + "]";
  return text;
}

bool SameValues(const Values& a, const Values& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].getVariantType() != b[i].getVariantType()) return false;
    try {
      if (!(a[i] == b[i])) return false;
    } catch (const ECommonException&) {
      return false;
    }
  }
  return true;
}

struct RecordCase {
  int32_t id;
  Values recorded;    // put on the original before its record is written
  Values later;       // put on the original after its record is written
  const char* display;  // text the copy shows for the recorded value (null: not a variable)
};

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

std::vector<LegalityCase> LegalityCases() {
  return {
      {kIntId, CDDCommonVariant(50), true},   {kIntId, CDDCommonVariant(0), true},
      {kIntId, CDDCommonVariant(100), true},  {kIntId, CDDCommonVariant(101), false},
      {kIntId, CDDCommonVariant(-1), false},  {kEnumId, CDDCommonVariant(2), true},
      {kEnumId, CDDCommonVariant(3), true},   {kEnumId, CDDCommonVariant(0), false},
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
    ASSERT_TRUE(readBack.error.empty()) << readBack.error;
    ASSERT_EQ(readBack.signature, i_enumDDObjectSetSign);
    ASSERT_NE(readBack.set, nullptr);
  }

  CDDObjectSet original;
  std::string block;
  ReadBack readBack;
};

TEST_F(DeviceModelRoundTripTest, StoredBytesFrameTheSetAndItsFirstItem) {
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
    EXPECT_NE(before, after);

    EXPECT_EQ(typeid(*after), typeid(*before));
    EXPECT_EQ(after->getClassType(), row.signature);
    ASSERT_NE(after->getcDefinition(), nullptr);
    EXPECT_EQ(after->getcDefinition()->getID(), row.id);
    EXPECT_EQ(Text(after->getcDefinition()->getName()), row.name);
    EXPECT_EQ(after->getcDefinition()->getKind(), row.kind);
    EXPECT_EQ(CastByKind(*after, row.kind), after);
    EXPECT_EQ(after->getAttributesAvailable(), before->getAttributesAvailable());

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
  EXPECT_EQ(Text(text->getcTypeInfo()->getcDefaultValue()->getString()), "UNNAMED-");

  CDDVariable* integer = ItemOf(copies, kIntId)->CastToVariable();
  ASSERT_NE(integer, nullptr);
  EXPECT_EQ(Text(integer->getConstantUnit()), "\xC2\xB0" "C");

  CDDCollection* collection = ItemOf(copies, kCollectionId)->CastToCollection();
  ASSERT_NE(collection, nullptr);
  ASSERT_NE(collection->getcSubType(), nullptr);
  EXPECT_EQ(collection->getcSubType()->getKind(), i_ddoKArrayDef);
  ASSERT_NE(collection->getcSubType()->getcSubType(), nullptr);
  EXPECT_EQ(collection->getcSubType()->getcSubType()->getKind(), i_ddoKVariableDef);
  EXPECT_EQ(collection->getcSubType()->getcSubType()->getcSubType(), nullptr);

  CDDRecord* record = ItemOf(copies, kRecordId)->CastToRecord();
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->getcMembers(), nullptr);
  ASSERT_EQ(record->getcMembers()->getCount(), 3);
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
  EXPECT_TRUE(entry->getQualification(ddmiqTReadOnly));
  EXPECT_FALSE(entry->getQualification(ddmiqTHidden));
}

TEST_F(DeviceModelRoundTripTest, RunTimeRecordsCarryTheRecordedStateOntoTheCopies) {
  CDDObjectSet& copies = *readBack.set;
  const std::vector<RecordCase> cases = RecordCases();

  struct Recorded {
    std::vector<char> bytes;
    std::unique_ptr<CDDObject> snapshot;  // the original as it was when recorded
  };
  std::vector<Recorded> records;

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
    records.push_back({std::vector<char>(stream.str(), stream.str() + stream.pcount()),
                       std::unique_ptr<CDDObject>(item->GetObjectCopy())});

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
    EXPECT_FALSE(*copy == *record.snapshot) << "the copy already holds the recorded state";

    CDDIMemoryStream stream(record.bytes.data(), record.bytes.size());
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
    EXPECT_EQ(variable->IsLegalValue(&c.value), c.legal) << RowOf(c.id).name << " " << Text(c.value.ToString(1));
  }
  // The recorded current values themselves are legal.
  for (int32_t id : {kIntId, kEnumId}) EXPECT_TRUE(ItemOf(copies, id)->CastToVariable()->IsLegalValue());
}

}  // namespace
