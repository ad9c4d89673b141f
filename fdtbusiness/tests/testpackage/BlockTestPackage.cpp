// The block-structure test package: variables BT_n, PC_n, CL_n (n = 1..3; Local, read-only), the
// collections BLOCK_n with the members BlockType -> BT_n, ParentClass -> PC_n, Class -> CL_n, and
// the item array __BRV__BlockStructure with the elements 1..3 -> BLOCK_n. BT_n and CL_n are
// unsigned bytes; PC_n is an enumeration of 1, 2 and 250, so other numbers are not legal.
//
// It also has what the transmitter's package lacks for the connection check: the six identity
// pairs (expected and read, all Local so that a test sets both sides), INTERFACEVERSION (1, so
// __BRV__RefreshOnConnect is valid), ONLINE_VALUE (the only device variable, without a command:
// its availability shows whether a connect refreshed the online data set) and the method
// __BRV__ValidateDevice, which writes the value of VALIDATE_RESULT into the online
// __BRV__DTMOnlineState (21, the check's own state, accepts the device).

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDEnumerator.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// Ids are handed out in one unbroken run: variables 1..9, collections 10..12, the item array 13,
// the table's variables 14..28 and the method 29. Every later constant is derived from this count,
// and so are the range tests in Calculate.
constexpr int32_t kBlocks = 3;
constexpr int32_t kFirstCollection = 3 * kBlocks + 1;       // 10
constexpr int32_t kStructure = kFirstCollection + kBlocks;  // 13

// The variables after the block structure, all Local but ONLINE_VALUE; an enumerator's patterns
// are its descriptions.
struct LocalVariable {
  // The name under which the variable's definition is registered; LocalId searches by it too.
  const char* name;
  enumDDVariableType kind;
  // A non-null text decides that the default is a string, and number is then ignored.
  const char* text;  // default of a text variable
  int32_t number;    // default of a number
  // Filled only for an enumerator variable; elsewhere both pointers are null and are not looked
  // at.
  const char* enumerators[2];
  const char* label;  // empty: none
};
// The position in this table fixes the id, so an entry added or moved shifts the ids after it,
// including that of the method. The identity defaults are chosen in agreeing pairs, for example
// 0x302 on both profile revisions, and a test makes a mismatch by changing one side.
constexpr LocalVariable kLocals[] = {
    {"ONLINE_VALUE", ddvTInt, nullptr, 0, {}, ""},
    {"INTERFACEVERSION", ddvTUnsigned, nullptr, 1, {}, ""},
    {"VALIDATE_RESULT", ddvTInt, nullptr, 21, {}, ""},
    {"__BRV__device_man_id", ddvTInt, nullptr, 0x2A, {}, ""},
    {"__BRV__phys_device_man_id", ddvTInt, nullptr, 0x2A, {}, ""},
    {"__BRV__DD_device_id", ddvTEnumerator, nullptr, 1, {"A1*", "B2"}, ""},
    {"__BRV__phys_device_id", ddvTASCII, "A1X", 0, {}, ""},
    {"__BRV__profile_rev", ddvTInt, nullptr, 0x302, {}, ""},
    {"__BRV__phys_profile_rev", ddvTInt, nullptr, 0x302, {}, "Profile Revision"},
    {"__BRV__ident_number", ddvTUnsigned, nullptr, 0x4712, {}, ""},
    {"__BRV__phys_ident_number", ddvTInt, nullptr, 0x4712, {}, ""},
    {"__BRV__hardware_rev", ddvTASCII, "HW#", 0, {}, ""},
    {"__BRV__phys_hardware_rev", ddvTASCII, "HW1", 0, {}, ""},
    {"__BRV__software_rev", ddvTASCII, "V1.#", 0, {}, ""},
    {"__BRV__phys_software_rev", ddvTASCII, "V1.0", 0, {}, ""},
};
constexpr int32_t kFirstLocal = kStructure + 1;
// The method takes the id directly after the table: 14 + 15 entries = 29. It therefore also serves
// as the exclusive upper bound of the table's ids.
constexpr int32_t kValidateDevice = kFirstLocal + static_cast<int32_t>(std::size(kLocals));
constexpr int32_t kLastId = kValidateDevice;

// Resolves a name to its id at compile time, so that the constants below follow the table when it
// changes. ONLINE_VALUE is entry 0 and gets 14, VALIDATE_RESULT is entry 2 and gets 16.
constexpr int32_t LocalId(std::string_view name) {
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(kLocals)); ++i)
    if (name == kLocals[i].name) return kFirstLocal + i;
  // Ids start at 1, so 0 means that the table has no such name.
  return 0;
}
constexpr int32_t kOnlineValue = LocalId("ONLINE_VALUE");
constexpr int32_t kValidateResult = LocalId("VALIDATE_RESULT");
// kFields and kMembers run in parallel: the same index f gives the variable's name prefix and the
// name of the collection member that refers to it, so BT belongs to BlockType.
constexpr const char* kFields[] = {"BT", "PC", "CL"};
constexpr const char* kMembers[] = {"BlockType", "ParentClass", "Class"};

// Variable id of field f (0..2) of block n (1..3).
constexpr int32_t VariableId(int32_t n, int32_t f) { return 3 * (n - 1) + f + 1; }

// Fixed package data with no state behind it. The manufacturer and device numbers equal the
// defaults of __BRV__device_man_id (0x2A) and __BRV__ident_number (0x4712) in the table above.
class Information : public IPackageInformation {
public:
  int32_t EDDType() const override { return 1; }
  int32_t ManufacturerID() const override { return 0x2A; }
  int32_t ManufacturerIconID() const override { return 0; }
  int32_t ManufacturerLogoID() const override { return 0; }
  CStrPP ManufacturerName() const override { return CStrPP("KvTest"); }
  int32_t DeviceID() const override { return 0x4712; }
  int32_t DeviceIconID() const override { return 0; }
  int32_t DeviceIconImage() const override { return 0; }
  CStrPP DeviceName() const override { return CStrPP("KvTest Block Structure V01.00"); }
  CStrPP DeviceDescription() const override { return CStrPP("Pressure"); }
  int32_t DeviceVersion() const override { return 1; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  CStrPP StandardMenuEntry(int32_t) const override { return CStrPP(); }
  CStrPP AdditionalMenuEntryList() const override { return CStrPP(); }
  CStrPP AdditionalMenuEntry(const CStrPP&) const override { return CStrPP(); }
  CStrPP StandardAttributeName(int32_t) const override { return CStrPP(); }
  CStrPP DataPath() const override { return CStrPP(); }
  CStrPP ServerName() const override { return CStrPP(); }
  CStrPP CompilerVersion() const override { return CStrPP("1.0"); }
  CStrPP ProductVersion() const override { return CStrPP("1.0"); }
  CStrPP DDLVersion() const override { return CStrPP("1.0"); }
  CStrPP TechnicalDescription() const override { return CStrPP("Block structure test package"); }
  CStrPP CompilationTime() const override { return CStrPP("2000-01-01 00:00:00"); }
};

// Describes the package's objects to the engine in two stages. The constructor makes the
// definitions and Initialize registers a bare object for each; types, defaults, members and
// elements are filled in only when the engine calls one of the Calculate methods. Init has to come
// before Initialize or a method run, because both use the context without testing it.
class Calculation : public IBRVAttributeCalculation {
public:
  Calculation() {
    // One slot more than there are ids, so that an id is its own index; slot 0 stays null.
    definitions_.resize(kLastId + 1);
    for (int32_t n = 1; n <= kBlocks; ++n) {
      for (int32_t f = 0; f < 3; ++f) {
        // Block 2 with field 1 gives 3 * 1 + 1 + 1 = 5, the variable PC_2.
        const int32_t id = VariableId(n, f);
        definitions_[id] = std::make_unique<CDDDefinition>(
            id, CStrPP((std::string(kFields[f]) + "_" + std::to_string(n)).c_str()), i_ddoKVariableDef);
      }
      const int32_t id = kFirstCollection + n - 1;
      definitions_[id] =
          std::make_unique<CDDDefinition>(id, CStrPP(("BLOCK_" + std::to_string(n)).c_str()), i_ddoKCollectionDef);
    }
    definitions_[kStructure] =
        std::make_unique<CDDDefinition>(kStructure, CStrPP("__BRV__BlockStructure"), i_ddoKItemArrayDef);
    // The bound is exclusive, so the loop covers 14..28; the method's definition is made
    // separately below because it has another kind.
    for (int32_t id = kFirstLocal; id < kValidateDevice; ++id)
      definitions_[id] = std::make_unique<CDDDefinition>(id, CStrPP(kLocals[id - kFirstLocal].name), i_ddoKVariableDef);
    definitions_[kValidateDevice] =
        std::make_unique<CDDDefinition>(kValidateDevice, CStrPP("__BRV__ValidateDevice"), i_ddoKMethodDef);
  }

  // The context is borrowed: it is kept as a plain pointer until ResetContext and not deleted
  // here.
  void Init(IEngineContext* context) override { context_ = context; }
  bool IsReady() override { return true; }
  void ResetContext() override { context_ = nullptr; }
  void Initialize() override {
    IProcessingModel* model = context_->GetProcessingModel();
    // Starts at 1 because slot 0 holds no definition.
    for (int32_t id = 1; id <= kLastId; ++id) {
      const CDDDefinition& def = *definitions_[id];
      std::unique_ptr<CDDObject> object;
      if (def.getKind() == i_ddoKVariableDef) {
        auto variable = std::make_unique<CDDVariable>(def);
        // A provisional type for every variable; Calculate replaces it with the real type, size
        // and default.
        variable->setTypeInfo(new CDDType(ddvTUnsigned));
        // Sets the Local class on every variable except ONLINE_VALUE, which gets false and so
        // remains the one device variable.
        variable->getClass()->putClassInfo(ddvCLocal, id != kOnlineValue);
        object = std::move(variable);
      } else if (def.getKind() == i_ddoKCollectionDef) {
        object = std::make_unique<CDDCollection>(def);
      } else if (def.getKind() == i_ddoKMethodDef) {
        object = std::make_unique<CDDMethod>(def);
      } else {
        // Only the item array is left for this branch. A definition of a further kind added in the
        // constructor would also end up here and needs a branch of its own.
        object = std::make_unique<CDDItemArray>(def);
      }
      // The model is handed a plain pointer while the unique_ptr keeps ownership, so this object
      // is destroyed at the end of the pass.
      model->AddNewDDObject(object.get());
    }
  }

  // Only collections, item arrays, methods and variables are passed on to Calculate, since the
  // package defines no other kinds. The remaining overrides hand the object back as it came.
  CDDObject* CalculateArray(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateBlock(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateCollection(int32_t, CDDObject* o) override { return Calculate(o); }
  CDDObject* CalculateCommand(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateConnection(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateDomain(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateEditDisplay(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateItemArray(int32_t, CDDObject* o) override { return Calculate(o); }
  CDDObject* CalculateMenu(int32_t, CDDObject* o) override { return o; }
  bool CalculateMenuValidity(int32_t, CDDMenu*) override { return true; }
  CDDObject* CalculateMethod(int32_t, CDDObject* o) override { return Calculate(o); }
  bool CalculateMethodValidity(int32_t, CDDMethod*) override { return true; }
  int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject*, bool) override {
    // A null method or one with another id is ignored, and the result is 0 in that case too, so
    // the return value does not tell whether anything ran.
    if (!method || method->getcDefinition()->getID() != kValidateDevice) return 0;
    ValidateDevice(access);
    return 0;
  }
  CDDObject* CalculateProgram(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRecord(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRefresh(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateUnit(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateVariable(int32_t, CDDObject* o) override { return Calculate(o); }
  bool CalculateVariableValidity(int32_t, CDDVariable*) override { return true; }
  CDDObject* CalculateVariableList(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateWriteAsOne(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateResponseCodes(int32_t, CDDObject* o) override { return o; }

private:
  // __BRV__DTMOnlineState := VALIDATE_RESULT, both in the data set of the access type.
  void ValidateDevice(int32_t access) {
    IProcessingModel* model = context_->GetProcessingModel();
    // The state variable is not among this package's definitions, so it is looked up by name in
    // the data set instead of being taken from definitions_. The unique_ptr deletes the returned
    // definition.
    std::unique_ptr<CDDDefinition> state(context_->GetDataSet(access)->Definition(CStrPP("__BRV__DTMOnlineState")));
    // Without the state variable, or without a value to copy, the method ends quietly and writes
    // nothing.
    if (!state) return;
    std::unique_ptr<CDDCommonVariant> value(model->ReadVariableValue(access, definitions_[kValidateResult].get()));
    if (value) model->WriteVariableValue(access, state.get(), *value);
  }

  static void CalculateLocal(const LocalVariable& local, CDDVariable& variable) {
    CDDType type(local.kind);
    // Text gets 16 and every other kind 2, which is enough for the largest number in the table,
    // 0x4712.
    type.putSize(local.kind == ddvTASCII ? 16 : 2);
    if (local.kind == ddvTEnumerator) {
      CDDEnumeratorSet values;
      for (int32_t i = 0; i < 2; ++i) {
        // The two enumerators are numbered 1 and 2, so the default 1 of __BRV__DD_device_id
        // selects the pattern A1*, which fits the A1X on the device side.
        CDDEnumerator entry(i + 1);
        entry.putDescription(CStrPP(local.enumerators[i]));
        values.Add(entry);
      }
      type.putEnumeratorSet(values);
    }
    // The default has to be built with the variable's own kind of value: a string, an unsigned
    // long or a long. An enumerator takes the long branch, its default being the enumerator's
    // number.
    if (local.text)
      type.putDefaultValue(CDDCommonVariant(local.text));
    else if (local.kind == ddvTUnsigned)
      type.putDefaultValue(CDDCommonVariant(static_cast<unsigned long>(local.number)));
    else
      type.putDefaultValue(CDDCommonVariant(static_cast<long>(local.number)));
    variable.putTypeInfo(type);
    variable.putLabel(CStrPP(local.label));
    // Both directions are allowed, in contrast to the block variables below, so that a test can
    // set these values.
    variable.putHandling(ddvhTRead, true);
    variable.putHandling(ddvhTWrite, true);
  }

  CDDObject* Calculate(CDDObject* object) {
    // A null object or one without a definition gets id 0 and is returned unchanged by the range
    // test. Objects with ids above 29 are not this package's and are left alone as well, without
    // being marked available.
    const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
    const int32_t id = definition ? definition->getID() : 0;
    if (id <= 0 || id > kLastId) return object;
    // Tested before the id ranges because the method's id 29 also satisfies the next condition,
    // and that branch would leave its access unset.
    if (CDDMethod* method = object->CastToMethod()) {
      method->putAccess(i_ddmaTOnline);
    } else if (id >= kFirstLocal) {
      if (CDDVariable* variable = object->CastToVariable()) CalculateLocal(kLocals[id - kFirstLocal], *variable);
    } else if (CDDVariable* variable = object->CastToVariable()) {
      // Within each group of three the middle id is the PC variable: ids 2, 5 and 8 leave the
      // remainder 1, while 4 (BT_2) leaves 0 and 6 (CL_2) leaves 2.
      const bool parentClass = (id - 1) % 3 == 1;
      CDDType type(parentClass ? ddvTEnumerator : ddvTUnsigned);
      type.putSize(1);
      if (parentClass) {
        CDDEnumeratorSet values;
        for (int32_t value : {1, 2, 250}) {
          CDDEnumerator entry(value);
          entry.putDescription(CStrPP(std::to_string(value).c_str()));
          values.Add(entry);
        }
        type.putEnumeratorSet(values);
        // The default has to be one of the listed numbers, so it is 1 here and not the 0 used for
        // the other two fields.
        type.putDefaultValue(CDDCommonVariant(static_cast<long>(1)));
      } else {
        type.putDefaultValue(CDDCommonVariant(static_cast<unsigned long>(0)));
      }
      variable->putTypeInfo(type);
      variable->putLabel(definition->getName());
      // Neither read nor write handling is granted, so these variables differ from the table's
      // variables in this too.
      variable->putHandling(ddvhTRead, false);
      variable->putHandling(ddvhTWrite, false);
    } else if (CDDCollection* collection = object->CastToCollection()) {
      // Reverses the numbering of the constructor: id 11 gives block 2, whose members are the
      // variables 4, 5 and 6.
      const int32_t n = id - kFirstCollection + 1;
      CDDMemberSet members;
      for (int32_t f = 0; f < 3; ++f) {
        CDDMember member{CStrPP(kMembers[f])};
        member.putDefinition(*definitions_[VariableId(n, f)]);
        members.Add(member);
      }
      collection->putMemberSet(members);
      collection->putLabel(definition->getName());
    } else if (CDDItemArray* array = object->CastToItemArray()) {
      CDDElementSet elements;
      // The element numbers start at 1 while the collection ids start at 10, so element 3 refers
      // to id 12, BLOCK_3.
      for (int32_t n = 1; n <= kBlocks; ++n) elements.Add(CDDElement(n, *definitions_[kFirstCollection + n - 1]));
      array->putElementSet(elements);
    }
    // Reached only by the package's own objects, after their attributes have been put in place.
    object->putAttributesAvailable(true);
    return object;
  }

  IEngineContext* context_ = nullptr;
  // Owns the definitions, indexed by id. Members and elements are built from these entries, so the
  // constructor has to fill them before any calculation.
  std::vector<std::unique_ptr<CDDDefinition>> definitions_;
};

// One entry for each id and one for the unused 0, thirty in all and all zero; the size must follow
// kLastId.
uint16_t g_DataCategories[kLastId + 1] = {};

}  // namespace

// Keeps the entry points visible in the shared library even when it is built with hidden symbols,
// so that they can be found by name.
#define KV_BLOCK_PACKAGE_EXPORT __attribute__((visibility("default")))

extern "C" {
// C linkage keeps the plain name. Each call makes a new object and keeps no pointer to it, so the
// object's lifetime rests with the caller.
KV_BLOCK_PACKAGE_EXPORT IPackageInformation* GetInformation() { return new Information(); }
KV_BLOCK_PACKAGE_EXPORT IBRVAttributeCalculation* GetAttributeCalculation() { return new Calculation(); }
// Hands out the static table itself, not a copy, and its length 30. Either output may be null and
// is then skipped.
KV_BLOCK_PACKAGE_EXPORT void GetAttributeCalcDataCategory(uint16_t** table, int32_t* count) {
  if (table) *table = g_DataCategories;
  if (count) *count = kLastId + 1;
}
}
