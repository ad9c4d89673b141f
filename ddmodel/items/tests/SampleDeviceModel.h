/*
 * Builds thirteen linked items with fixed content, so a test can write a whole model, read it back
 * and compare. One table ties each id to a name, kind, class signature and builder; RowOf() and
 * DefOf() look ids up there, and builders use DefOf() to refer to other items by definition
 * instead of building them. BuildModel() walks the table, calls each builder and hands the new
 * object to the set. Builders return raw pointers, so a direct caller must take ownership.
 */
#pragma once
// A small device model with items of every kind the model describes, each built by its own
// builder: the sample that tests and the fuzz targets' seeds write and read back.

#include <cstring>
#include <memory>
#include <stdexcept>

#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDReference.h"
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
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace samplemodel {

// ---- identities of the model ----------------------------------------------------------------------

inline constexpr int32_t kIntId = 1001;
// Ids must stay distinct, because RowOf() returns the first match and a later row with the same id
// would be out of reach.
inline constexpr int32_t kFloatId = 1002;
inline constexpr int32_t kEnumId = 1003;
inline constexpr int32_t kStringId = 1004;
inline constexpr int32_t kDateId = 1005;
inline constexpr int32_t kRecordId = 2001;
inline constexpr int32_t kCollectionId = 2002;
inline constexpr int32_t kArrayId = 2003;
inline constexpr int32_t kVariableListId = 2004;
inline constexpr int32_t kDomainId = 2005;
inline constexpr int32_t kProgramId = 2006;
inline constexpr int32_t kCommandId = 3001;
inline constexpr int32_t kMenuId = 3002;

// Items the model refers to without holding them.
inline const CDDDefinition kConnectionDef(4001, "dp_connection", i_ddoKConnectionDef);
// These have no row in the table, so DefOf(4002) would throw. Builders use the constants directly.
inline const CDDDefinition kMethodDef(4002, "zero_adjust", i_ddoKMethodDef);
inline const CDDDefinition kResponseCodesDef(4003, "common_codes", i_ddoKResponseCodesDef);

// Declared ahead because the table below takes the builders' addresses, while the builders in turn
// need the table through DefOf().
inline CDDObject* BuildIntVariable(const CDDDefinition& d);
inline CDDObject* BuildFloatVariable(const CDDDefinition& d);
inline CDDObject* BuildEnumVariable(const CDDDefinition& d);
inline CDDObject* BuildStringVariable(const CDDDefinition& d);
inline CDDObject* BuildDateVariable(const CDDDefinition& d);
inline CDDObject* BuildRecord(const CDDDefinition& d);
inline CDDObject* BuildCollection(const CDDDefinition& d);
inline CDDObject* BuildArray(const CDDDefinition& d);
inline CDDObject* BuildVariableList(const CDDDefinition& d);
inline CDDObject* BuildDomain(const CDDDefinition& d);
inline CDDObject* BuildProgram(const CDDDefinition& d);
inline CDDObject* BuildCommand(const CDDDefinition& d);
inline CDDObject* BuildMenu(const CDDDefinition& d);

// One row holds what is needed to create an item and to check the class it is read back as. A new
// item needs an id, a builder and a row here; without the row, BuildModel() leaves it out.
struct ItemRow {
  int32_t id;
  const char* name;
  enumDDObjectKind kind;
  enumSignatureClassType signature;  // the class the item is stored and read back as
  // Returns a new object that the caller owns. The definition is passed in, so id, name and kind
  // are written down once, in the table.
  CDDObject* (*build)(const CDDDefinition&);
};

// The five variables share one kind and one signature, so neither can identify an item; the id
// does. The row order is also the order in which BuildModel() adds items.
inline const ItemRow kItems[] = {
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

// An unknown id throws instead of giving a default row, so a mistyped reference between items
// stops the build at once.
inline const ItemRow& RowOf(int32_t id) {
  for (const ItemRow& row : kItems)
    if (row.id == id) return row;
  throw std::logic_error("no such item in the model table");
}

// Makes a fresh definition from the row without running the builder, so items can refer to each
// other in any order.
inline CDDDefinition DefOf(int32_t id) {
  const ItemRow& row = RowOf(id);
  return CDDDefinition(row.id, row.name, row.kind);
}

// The date kinds carry the device's raw octets in the bytes of a Double: day, month, year - 1900.
inline CDDCommonVariant DateValue(int day, int month, int year) {
  // The five octets not listed are zero. DateValue(1, 2, 2003) gives 1, 2, 103. One octet for the
  // year limits it to 1900 to 2155; other years would wrap.
  const unsigned char octets[8] = {static_cast<unsigned char>(day), static_cast<unsigned char>(month),
                                   static_cast<unsigned char>(year - 1900)};
  double raw = 0;
  // Copies the bit pattern without converting it. The number the Double then shows has no meaning
  // as a date, and arithmetic on it would destroy the octets.
  std::memcpy(&raw, octets, sizeof raw);
  return CDDCommonVariant(raw);
}

// ---- one builder per item -------------------------------------------------------------------------

inline CDDResponseCodeSpecifier EmbeddedCodes(int32_t value, const char* description) {
  // Gives a specifier that carries its code itself, with the value and description as parameters
  // so that each user's code can be told apart. The other form, used by the variable list and the
  // domain, names a shared definition instead.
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

inline CDDObject* BuildIntVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTInt);
  type.putSize(2);
  // Takes the highest range index and not a count: 0 goes with the single range 0 to 100 here, and
  // 1 with two ranges in the float variable.
  type.putMaxRangeNo(0);
  type.putMinMaxValue(0, CDDCommonVariant(0), CDDCommonVariant(100));
  type.putDisplayFormat("%04d");
  type.putEditFormat("%d");
  // The default of 20 and the current value of 21 differ on purpose of comparison: were one stored
  // in place of the other, a round trip would show it.
  type.putDefaultValue(CDDCommonVariant(20));
  v->putTypeInfo(type);
  v->putLabel("Temperature|de|Temperatur");
  // Contains angle brackets, an ampersand and quotes, characters that XML output has to escape.
  v->putHelp("Process temperature <sensor 1> & \"ambient\"");
  // The literal is split because C is a hexadecimal digit: written together, the escape would run
  // on as \xB0C. The two bytes are the degree sign in UTF-8.
  v->putConstantUnit(
      "\xC2\xB0"
      "C");
  v->putResponseCodes(EmbeddedCodes(3, "Value out of range"));
  v->putReadTimeOut(500);
  v->putValue(CDDCommonVariant(21));
  return v;
}

inline CDDObject* BuildFloatVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTFloat);
  type.putMaxRangeNo(1);
  // The ranges -1 to 0 and 1 to 400 leave a gap between them, so they cannot be merged into one.
  // The value 1.5 lies in the second.
  type.putMinMaxValue(0, CDDCommonVariant(-1.0f), CDDCommonVariant(0.0f));
  type.putMinMaxValue(1, CDDCommonVariant(1.0f), CDDCommonVariant(400.0f));
  type.putScalingFactor(10.0);
  type.putDisplayFormat("6.2f");
  v->putTypeInfo(type);
  v->putLabel("Pressure");
  v->putConstantUnit("bar");
  // Switches write handling off, so the variable differs from the others in its handling as well.
  v->putHandling(ddvhTWrite, false);
  CDDDefinitionList actions;
  actions.Add(kMethodDef);
  v->putPostReadActions(actions);
  v->putValue(CDDCommonVariant(1.5f));
  return v;
}

inline CDDObject* BuildEnumVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTEnumerator);
  CDDEnumeratorSet entries;
  const char* const descriptions[] = {"Absolute", "Gauge", "Differential"};
  // Values start at 1 and the array at 0, hence value - 1: value 2 takes "Gauge". Adding an entry
  // means changing both the array and the loop limit.
  for (int32_t value = 1; value <= 3; ++value) {
    CDDEnumerator entry(value);
    entry.putDescription(descriptions[value - 1]);
    // The number is appended to the text, giving "Measuring principle 2" for the second entry.
    entry.putHelp(CStrPP("Measuring principle ") << value);
    entries.Add(entry);
  }
  type.putEnumeratorSet(entries);
  v->putTypeInfo(type);
  v->putLabel("Sensor type");
  v->putValue(CDDCommonVariant(1));
  return v;
}

inline CDDObject* BuildStringVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTASCII);
  type.putSize(8);
  type.putDefaultValue(CDDCommonVariant("UNNAMED-DEVICE"));  // cut to the size
  v->putTypeInfo(type);
  v->putLabel("Tag");
  // Six characters fit the size of 8, whereas the default above has fourteen and does not.
  v->putValue(CDDCommonVariant("PT-100"));
  return v;
}

inline CDDObject* BuildDateVariable(const CDDDefinition& d) {
  auto* v = new CDDVariable(d);
  CDDType type(ddvTDate);
  v->putTypeInfo(type);
  v->putLabel("Calibration date");
  // Stored as the octets 1, 2 and 103 in a Double.
  v->putValue(DateValue(1, 2, 2003));
  return v;
}

inline CDDObject* BuildRecord(const CDDDefinition& d) {
  auto* record = new CDDRecord(d);
  record->putLabel("Sensor");
  record->putHelp("Sensor data");
  CDDMemberList members;
  // Each member pairs a name local to the record with an item's id. The member holds a definition
  // made by DefOf(), not the variable itself.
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

inline CDDObject* BuildCollection(const CDDDefinition& d) {
  auto* collection = new CDDCollection(d);
  collection->putLabel("Linearisation");
  collection->putHelp("Tables of the sensor");
  // The chain reads from the outside in: an array whose elements are variables. The outer kind has
  // to agree with the member below, which refers to the array item.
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

inline CDDObject* BuildArray(const CDDDefinition& d) {
  auto* array = new CDDArray(d);
  array->putLabel("Linearisation table");
  // Used for both the array's type and its element variable, so the two name the same item. Id
  // 4004 has no row in the table.
  const CDDDefinition elementDef(4004, "table_point", i_ddoKVariableDef);
  array->putType(elementDef);
  auto* element = new CDDVariable(elementDef);
  element->putTypeInfo(CDDType(ddvTFloat));
  // The element is handed over as a raw pointer and not deleted here.
  array->setTypeVariable(element);
  // The size is given before the items, and the loop fills indexes 0 to 2 with 0.5, 1.0 and 1.5.
  // The two threes must change together.
  array->putNumberOfElements(3);
  for (int32_t i = 0; i < 3; ++i) array->putItem(i, CDDCommonVariant(0.5 * (i + 1)));
  return array;
}

inline CDDObject* BuildVariableList(const CDDDefinition& d) {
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
  // Names the shared codes by definition, so this item covers the specifier form without embedded
  // codes.
  CDDResponseCodeSpecifier codes;
  codes.putDefinition(kResponseCodesDef);
  list->putResponseCodes(codes);
  return list;
}

inline CDDObject* BuildDomain(const CDDDefinition& d) {
  auto* domain = new CDDDomain(d);
  domain->putHandling(ddvhTWrite, false);
  CDDResponseCodeSpecifier codes;
  codes.putDefinition(kResponseCodesDef);
  domain->putResponseCodes(codes);
  domain->putAttributesAvailable(true);
  return domain;
}

inline CDDObject* BuildProgram(const CDDDefinition& d) {
  auto* program = new CDDProgram(d);
  // One argument carries the constant 7 and the other refers to a variable, which covers both ways
  // of passing an argument.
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

inline CDDObject* BuildCommand(const CDDDefinition& d) {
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

  // The parts are filled from the inside out: items into the request and reply lists, these into
  // the transaction, the transaction into the set and the set into the command.
  CDDDataItemList request;
  CDDDataItem constant;
  constant.putConstantValue(CDDCommonVariant(0x55));
  constant.putMask(0xFF);
  request.Add(constant);
  CDDDataItemList reply;
  for (int32_t id : {kFloatId, kEnumId}) {
    CDDDataItem item;
    item.putReference(CDDReference(DefOf(id)));
    // True for the sensor type and false for the pressure, so the reply holds both states of the
    // flag.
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

inline CDDObject* BuildMenu(const CDDDefinition& d) {
  auto* menu = new CDDMenu(d);
  menu->putLabel("Main menu");
  menu->putHelp("Device settings");
  menu->putStyle(ddmsTDialog);
  menu->putAccess(i_ddmaTOffline);
  menu->putReview(true);

  CDDMenuItemList entries;
  CDDMenuItem withObject(DefOf(kIntId));
  // The variable is built to be shown and passed by reference, so this pointer still owns it and
  // frees it on return. The menu item must not rely on this object afterwards.
  std::unique_ptr<CDDObject> shown(BuildIntVariable(DefOf(kIntId)));
  withObject.putObject(*shown);
  withObject.putQualification(ddmiqTReadOnly, true);
  withObject.putDescription("Temperature entry");
  entries.Add(withObject);
  // This entry has a definition but no object, the counterpart to the one above.
  CDDMenuItem byDefinition(DefOf(kArrayId));
  byDefinition.putQualification(ddmiqTDisplayValue, true);
  entries.Add(byDefinition);
  menu->putMenuItems(entries);

  CDDDefinitionList actions;
  actions.Add(kMethodDef);
  menu->putPreEditActions(actions);
  return menu;
}

// Every item of the model in an object set.
inline CDDObjectSet BuildModel() {
  CDDObjectSet set;
  // Each object goes straight from its builder into a CDDObjectPtr, so no raw pointer is left for
  // this function to delete.
  for (const ItemRow& row : kItems) set.Add(CDDObjectPtr(row.build(CDDDefinition(row.id, row.name, row.kind))));
  return set;
}

}  // namespace samplemodel
