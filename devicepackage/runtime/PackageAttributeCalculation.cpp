// The package's attribute calculation: routes, catalog creation, content and dependency lists.

#include "devicepackage/runtime/PackageAttributeCalculation.h"

#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/items/CDDResponseCode.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "devicepackage/runtime/KindRoutines.h"
#include "devicepackage/runtime/MethodFrame.h"
#include "devicepackage/runtime/PackageTexts.h"

namespace devicepackage {
namespace {

const char kPackageSource[] = "KvDevicePackage";
// Starts the report texts of Calculate, Validity and ExecuteMethod; exceptions raised here carry
// kPackageSource as their source instead.
const char kReportPrefix[] = ":   0,  0 : ";

// Answers 0 for a null object and for one without a definition. Catalog IDs start at 1 and
// negative IDs belong to system items, so callers can treat 0 as an illegal ID without a null
// check of their own.
int32_t IdOf(const CDDObject* object) {
  const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
  return definition ? definition->getID() : 0;
}

// Gives an empty name where IdOf gives 0, so that an error report can be put together even for a
// null object.
CStrPP NameOf(const CDDObject* object) {
  const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
  return definition ? definition->getName() : CStrPP();
}

// The order in which Initialize creates the kinds (units before the refresh relation).
constexpr enumDDObjectKind kCreationOrder[] = {
    i_ddoKVariableListDef, i_ddoKBlockDef,    i_ddoKConnectionDef, i_ddoKItemArrayDef,     i_ddoKArrayDef,
    i_ddoKRecordDef,       i_ddoKVariableDef, i_ddoKCommandDef,    i_ddoKMenuDef,          i_ddoKMethodDef,
    i_ddoKCollectionDef,   i_ddoKUnitDef,     i_ddoKRefreshDef,    i_ddoKResponseCodesDef,
};

// A bare model object of the entry's kind, made from its definition. A variable shares the class of
// its mask with the others of that mask (`sharedClass`, made by the first).
std::unique_ptr<CDDObject> MakeObject(const CatalogEntry& entry, const CDDDefinition& definition,
                                      std::shared_ptr<CDDVariableClass>& sharedClass) {
  switch (entry.kind) {
    case i_ddoKVariableDef: {
      auto variable = std::make_unique<CDDVariable>(definition);
      // The new type of its kind, which the variable shares with every other until it is filled.
      variable->shareNewTypeInfo(entry.type);
      // `sharedClass` refers to the slot of this mask in m_SharedClasses. It is empty only until
      // the first variable of the mask has been made: with three variables of mask 0x5, the first
      // sets flags 0 and 2 and fills the slot, and the other two adopt that class here.
      if (sharedClass) {
        variable->adoptClass(sharedClass);
        return variable;
      }
      // A new variable's flags are all clear: only the set ones are put.
      PackageAttributeCalculation::SetClassFlags(variable->getClass(), entry.classMask);
      // Writes through the reference into m_SharedClasses. The flags have to be set before this,
      // because later variables of the mask adopt the class without looking at their own mask.
      sharedClass = variable->classToShare();
      return variable;
    }
    case i_ddoKCommandDef: return std::make_unique<CDDCommand>(definition);
    case i_ddoKMenuDef: return std::make_unique<CDDMenu>(definition);
    case i_ddoKEditDisplayDef: return std::make_unique<CDDEditDisplay>(definition);
    case i_ddoKMethodDef: return std::make_unique<CDDMethod>(definition);
    case i_ddoKRefreshDef: return std::make_unique<CDDRefresh>(definition);
    case i_ddoKUnitDef: return std::make_unique<CDDUnit>(definition);
    case i_ddoKWriteAsOneDef: return std::make_unique<CDDWriteAsOne>(definition);
    case i_ddoKArrayDef: return std::make_unique<CDDArray>(definition);
    case i_ddoKCollectionDef: return std::make_unique<CDDCollection>(definition);
    case i_ddoKItemArrayDef: return std::make_unique<CDDItemArray>(definition);
    case i_ddoKConnectionDef: return std::make_unique<CDDConnection>(definition);
    // The record is not consulted at this point, so every block starts as i_ddbKPB.
    case i_ddoKBlockDef: return std::make_unique<CDDBlock>(definition, i_ddbKPB);
    case i_ddoKRecordDef: return std::make_unique<CDDRecord>(definition);
    case i_ddoKVariableListDef: return std::make_unique<CDDVariableList>(definition);
    case i_ddoKResponseCodesDef: return std::make_unique<CDDResponseCodes>(definition);
    // Raises instead of returning null, because MakeItem hands the result straight on to the
    // model. A kind added to kCreationOrder needs a case above, or Initialize ends with this
    // exception at the first item of that kind.
    default:
      throw ECommonException(DD_E_INVALIDARG, CStrPP(kPackageSource),
                             CStrPP("An item of a kind the package cannot make"));
  }
}

}  // namespace

PackageAttributeCalculation::PackageAttributeCalculation() = default;

PackageAttributeCalculation::~PackageAttributeCalculation() {
  // Frees the definitions in ascending ID while the other members still exist. Left to the
  // members' own destruction, which runs in reverse order of declaration, the shared classes and
  // fixed variables would go first.
  for (auto& definition : m_Definitions) definition.reset();
  m_Context = nullptr;
}

// Nothing here keeps the pointer, so the receiver owns the object. The interface's destructor is
// virtual, so deleting through the interface pointer also frees the definitions.
IBRVAttributeCalculation* CreateAttributeCalculation() { return new PackageAttributeCalculation(); }

// ---- services of the routines ---------------------------------------------------------------------------

IProcessingModel& PackageAttributeCalculation::Model(const char* operation) const {
  // Asked from the context on each call and not cached, so ResetContext takes effect at once. An
  // attached context can still have no model, and both cases end in the same exception.
  IProcessingModel* model = m_Context ? m_Context->GetProcessingModel() : nullptr;
  if (!model) ThrowEngineNotInitialized("PackageAttributeCalculation", operation);
  return *model;
}

const CDDDefinition* PackageAttributeCalculation::FindDefinition(int32_t id) const {
  // The range check comes before the cast: a negative ID turned into size_t would become a huge
  // index. Inside the range the answer is still null until MakeItem has filled the slot.
  return id >= 1 && id <= kLastItemId ? m_Definitions[static_cast<size_t>(id)].get() : nullptr;
}

CDDDefinition& PackageAttributeCalculation::Definition(int32_t id) const {
  const CDDDefinition* definition = FindDefinition(id);
  if (!definition) {
    CStrPP text("The package holds no definition of item ");
    text << static_cast<int>(id);
    throw ECommonException(DD_E_INVALIDARG, CStrPP(kPackageSource), text);
  }
  // Goes back to the table because FindDefinition answers a pointer to const. A const unique_ptr
  // still gives access to a changeable object, which is why this const method can return a plain
  // reference.
  return *m_Definitions[static_cast<size_t>(id)];
}

void PackageAttributeCalculation::ReportEvaluationError(const CStrPP& text) const {
  // Silent when there is no context or no reporter. The method itself throws nothing of its own,
  // so callers carry on after it and must choose their own return value.
  IBRVErrorReporter* reporter = m_Context ? m_Context->GetErrorReporter() : nullptr;
  if (reporter) reporter->EvaluationError(text);
}

PackageAttributeCalculation::FixedVariable& PackageAttributeCalculation::FixedVariableOf(const VariableRecord& record,
                                                                                         const CatalogEntry& entry) {
  // Keyed on the record's address, so a record must stay where it is. try_emplace adds an empty
  // entry only for a new key, and `made` tells whether it did. References to elements of an
  // unordered_map survive later insertions, so the caller may keep the result while other records
  // are added.
  auto [at, made] = m_FixedVariables.try_emplace(&record);
  FixedVariable& fixed = at->second;
  if (made) {
    fixed.label = CStrPP(WithTranslations(record.label, {record.id, TextField::Label}).c_str());
    if (record.help) fixed.help = CStrPP(WithTranslations(record.help, {record.id, TextField::Help}).c_str());
    if (record.constantUnit) fixed.constantUnit = CStrPP(record.constantUnit);
    // Uses find and not operator[], which would leave an empty slot in m_SharedClasses for an
    // unknown mask. This block runs once per record, so the catalog's variables must have been
    // made before the first call; otherwise the entry keeps a null class.
    if (auto shared = m_SharedClasses.find(entry.classMask); shared != m_SharedClasses.end()) {
      fixed.variableClass = shared->second;
    }
  }
  return fixed;
}

void PackageAttributeCalculation::SetClassFlags(CDDVariableClass* variableClass, uint32_t mask) {
  // Runs up to and including ddvCMax and only ever sets: mask 0x5 (binary 101) puts flags 0 and 2.
  // A flag that is already set but missing from the mask stays set, so a caller who wants exactly
  // the mask must start from cleared flags.
  for (int32_t flag = 0; flag <= ddvCMax; ++flag) {
    if (mask & (1u << flag)) variableClass->putClassInfo(static_cast<enumDDVariableClassType>(flag), true);
  }
}

void PackageAttributeCalculation::ResetVariableClass(CDDVariableClass* variableClass) {
  // Writes into the class in place. On a class that several variables share, the change would show
  // in all of them, so the variable needs a class of its own first.
  for (enumDDVariableClassType flag : {ddvCInput, ddvCOutput, ddvCContained, ddvCDynamic, ddvCDiagnostic, ddvCService,
                                       ddvCOperate, ddvCAlarm, ddvCTune, ddvCLocal}) {
    variableClass->putClassInfo(flag, false);
  }
}

void PackageAttributeCalculation::ResetMethodClass(CDDMethodClass* methodClass) {
  // The same ten flags in the same order as for variables, but from the separate enumeration of
  // method classes, so a change to one list has to be repeated in the other.
  for (enumDDMethodClass flag : {i_ddmCInput, i_ddmCOutput, i_ddmCContained, i_ddmCDynamic, i_ddmCDiagnostic,
                                 i_ddmCService, i_ddmCOperate, i_ddmCAlarm, i_ddmCTune, i_ddmCLocal}) {
    methodClass->putClassInfo(flag, false);
  }
}

void PackageAttributeCalculation::ResetVariableHandling(CDDVariable* variable) {
  variable->putHandling(ddvhTWrite, false);
  variable->putHandling(ddvhTRead, false);
}

// ---- Init and the routes ------------------------------------------------------------------------------

void PackageAttributeCalculation::Init(IEngineContext* context) {
  m_Context = context;
  // Clears the routes first, so that a second Init leaves no kind or record from the earlier one.
  m_Routes = {};
  // The kinds must be in place before the first call of `route`, which compares against them. The
  // catalog's IDs are used as indexes unchecked, so they have to lie within the table.
  for (const CatalogEntry& entry : Catalog()) m_Routes[static_cast<size_t>(entry.id)].kind = entry.kind;
  // Attaches a record only when the catalog lists its ID with the same kind, and silently drops it
  // otherwise. Calculate and ExecuteMethod depend on this: they cast the void pointer back by the
  // kind alone. If two records of a kind share an ID, the later one wins.
  auto route = [this](int32_t id, enumDDObjectKind kind, const void* record) {
    if (id >= 1 && id <= kLastItemId && m_Routes[static_cast<size_t>(id)].kind == kind) {
      m_Routes[static_cast<size_t>(id)].record = record;
    }
  };
  // The routes keep the addresses of the table elements, so the tables must live at least as long
  // as this object uses them.
  for (std::span<const VariableRecord> table : VariableRecordTables()) {
    for (const VariableRecord& record : table) route(record.id, i_ddoKVariableDef, &record);
  }
  for (const BlockRecord& record : BlockRecords()) route(record.id, i_ddoKBlockDef, &record);
  for (const CommandRecord& record : CommandRecords()) route(record.id, i_ddoKCommandDef, &record);
  for (const MenuRecord& record : MenuRecords()) route(record.id, i_ddoKMenuDef, &record);
  for (const MethodRecord& record : MethodRecords()) route(record.id, i_ddoKMethodDef, &record);
  for (const RelationRecord& record : RelationRecords()) {
    // Units and refresh relations share one record type, and a nonzero `unit` decides. A record
    // with unit 17 is routed as a unit and one with unit 0 as a refresh; if the catalog names the
    // other kind for that ID, the record is dropped.
    route(record.id, record.unit != 0 ? i_ddoKUnitDef : i_ddoKRefreshDef, &record);
  }
}

// ---- dispatch -----------------------------------------------------------------------------------------

CDDObject* PackageAttributeCalculation::Calculate(enumDDObjectKind kind, const char* operation, int32_t access,
                                                  CDDObject* object) {
  const int32_t id = IdOf(object);
  if (id < 0) return object;  // a system item: the engine's own calculation answers for it
  // The order of the tests matters: 0 and too large IDs are sorted out before the table is
  // indexed. An ID of another kind fails too, so a menu request for a variable's ID is reported
  // and the object goes back unchanged.
  if (id == 0 || id > kLastItemId || m_Routes[static_cast<size_t>(id)].kind != kind) {
    CStrPP text(kReportPrefix);
    text << "illegal object ID (" << operation << ") for object " << NameOf(object);
    ReportEvaluationError(text);
    return object;
  }
  const void* record = m_Routes[static_cast<size_t>(id)].record;
  // Init attaches records only to variables, blocks, commands, menus, methods, units and
  // refreshes. Items of other kinds, such as arrays and collections, always leave here unchanged
  // and without a report.
  if (!record) return object;  // an item whose record the package does not carry
  // Each cast of `record` is right only because the route's kind was matched above and Init stored
  // a record of that kind. When the object's own CastTo call answers null, the case breaks and the
  // object is returned as it came.
  switch (kind) {
    case i_ddoKVariableDef:
      if (CDDVariable* variable = object->CastToVariable()) {
        return FillVariable(*this, *static_cast<const VariableRecord*>(record), access, variable);
      }
      break;
    case i_ddoKBlockDef:
      if (CDDBlock* block = object->CastToBlock()) return FillBlock(*static_cast<const BlockRecord*>(record), block);
      break;
    case i_ddoKCommandDef:
      if (CDDCommand* command = object->CastToCommand()) {
        return FillCommand(*this, *static_cast<const CommandRecord*>(record), access, command);
      }
      break;
    case i_ddoKMenuDef:
      if (CDDMenu* menu = object->CastToMenu()) {
        return FillMenu(*this, *static_cast<const MenuRecord*>(record), access, menu);
      }
      break;
    case i_ddoKMethodDef:
      if (CDDMethod* method = object->CastToMethod()) {
        return FillMethod(*this, *static_cast<const MethodRecord*>(record), access, method);
      }
      break;
    case i_ddoKUnitDef:
      if (CDDUnit* unit = object->CastToUnit()) {
        return FillUnit(*this, *static_cast<const RelationRecord*>(record), unit);
      }
      break;
    case i_ddoKRefreshDef:
      if (CDDRefresh* refresh = object->CastToRefresh()) {
        return FillRefresh(*this, *static_cast<const RelationRecord*>(record), refresh);
      }
      break;
    default: break;
  }
  return object;
}

bool PackageAttributeCalculation::Validity(enumDDObjectKind kind, const char* operation, const CDDObject* object) {
  const int32_t id = IdOf(object);
  // Unlike an illegal ID, a system item gets its false without a report.
  if (id < 0) return false;  // a system item: answered by the engine's own calculation
  // Only the ID and the kind count. The record is not looked at, so an item without one is valid
  // as well.
  if (id >= 1 && id <= kLastItemId && m_Routes[static_cast<size_t>(id)].kind == kind) return true;
  CStrPP text(kReportPrefix);
  text << "illegal object ID (" << operation << ") for object " << NameOf(object);
  ReportEvaluationError(text);
  return false;
}

// This and the following Calculate methods differ only in the kind they demand and the operation
// text, which appears nowhere but in the report of an illegal ID.
CDDObject* PackageAttributeCalculation::CalculateArray(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKArrayDef, "calculate Array", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateBlock(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKBlockDef, "calculate Block", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateCollection(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKCollectionDef, "calculate Collection", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateCommand(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKCommandDef, "calculate Command", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateConnection(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKConnectionDef, "calculate Connection", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateDomain(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKDomainDef, "calculate Domain", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateEditDisplay(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKEditDisplayDef, "calculate EditDisplay", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateItemArray(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKItemArrayDef, "calculate ItemArray", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateMenu(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKMenuDef, "calculate Menu", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateMethod(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKMethodDef, "calculate Method", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateProgram(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKProgramDef, "calculate Program", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateRecord(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKRecordDef, "calculate Record", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateRefresh(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKRefreshDef, "calculate Refresh", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateUnit(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKUnitDef, "calculate Unit", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateVariable(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKVariableDef, "calculate Variable", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateVariableList(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKVariableListDef, "calculate VariableList", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateWriteAsOne(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKWriteAsOneDef, "calculate WriteAsOne", access, object);
}
CDDObject* PackageAttributeCalculation::CalculateResponseCodes(int32_t access, CDDObject* object) {
  return Calculate(i_ddoKResponseCodesDef, "calculate ResponseCodes", access, object);
}

// The access argument is ignored here and in the two methods below, as the answer depends on the
// item's ID alone.
bool PackageAttributeCalculation::CalculateVariableValidity(int32_t, CDDVariable* variable) {
  return Validity(i_ddoKVariableDef, "calculate Variable validity", variable);
}
bool PackageAttributeCalculation::CalculateMenuValidity(int32_t, CDDMenu* menu) {
  return Validity(i_ddoKMenuDef, "calculate Menu validity", menu);
}
bool PackageAttributeCalculation::CalculateMethodValidity(int32_t, CDDMethod* method) {
  return Validity(i_ddoKMethodDef, "calculate Method validity", method);
}

int32_t PackageAttributeCalculation::ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) {
  const int32_t id = IdOf(method);
  // The same -1 as for an illegal method, but without a report, so the result alone does not tell
  // the two apart.
  if (id < 0) return -1;  // a system method
  const Route* route = id >= 1 && id <= kLastItemId ? &m_Routes[static_cast<size_t>(id)] : nullptr;
  // Stricter than Calculate, which passes over a missing record in silence: without a record there
  // is no body to run, so it is reported as an error.
  if (!route || route->kind != i_ddoKMethodDef || !route->record) {
    ReportEvaluationError(CStrPP(kReportPrefix) << "illegal method ID (execute)");
    return -1;
  }
  return RunMethodBody(*this, *static_cast<const MethodRecord*>(route->record), access, method, object, isAbort);
}

// ---- the catalog ------------------------------------------------------------------------------------

void PackageAttributeCalculation::Initialize() {
  // Init must have run before, since the steps need its context and routes. The items come first
  // because both list steps look up definitions that MakeItem creates, and Definition raises for
  // an ID that has none. A catalog entry whose kind is not in kCreationOrder gets no definition.
  for (enumDDObjectKind kind : kCreationOrder) CreateItems(kind);
  CreateCommandContentLists();
  CreateAttributeDependencyLists();
}

void PackageAttributeCalculation::CreateItems(enumDDObjectKind kind) {
  // Goes through the whole catalog once per kind and does not sort, so the ascending ID within a
  // kind comes from the order of the catalog itself.
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind == kind) MakeItem(entry);
  }
}

void PackageAttributeCalculation::MakeItem(const CatalogEntry& entry) {
  auto& slot = m_Definitions[static_cast<size_t>(entry.id)];
  // The definition has to be in its slot before MakeObject runs, because the object is built from
  // a reference to it. It stays owned by this table while the object goes to the model. Filling a
  // slot again deletes its earlier definition, and pointers to that one end with it.
  slot = std::make_unique<CDDDefinition>(entry.id, CStrPP(entry.name), entry.kind);
  std::shared_ptr<CDDVariableClass> none;
  std::unique_ptr<CDDObject> object =
      MakeObject(entry, *slot, entry.kind == i_ddoKVariableDef ? m_SharedClasses[entry.classMask] : none);
  // When there is no model this raises, and the unique_ptr frees the object, while the definition
  // stays in the table.
  AdoptNewDDObject(Model("AddNewDDObject"), std::move(object));
}

void PackageAttributeCalculation::CreateCommandContentLists() {
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKCommandDef) continue;
    const auto* record = static_cast<const CommandRecord*>(m_Routes[static_cast<size_t>(entry.id)].record);
    CDDTransactionRef reference(0, Definition(entry.id));
    CDDDefinitionSet request;
    CDDDefinitionSet reply;
    if (record) {
      // A write command carries its items in the request, any other operation in the reply. With
      // items 12 and 15, a write gives request {12, 15} and an empty reply, and a read gives the
      // reverse.
      CDDDefinitionSet& carried = record->operation == i_ddcoTWrite ? request : reply;
      for (int32_t i = 0; i < ListLength(record->items); ++i) carried.Insert(Definition(record->items[i]));
    }
    // Both lists are added even when they are empty, so a command without a record is registered
    // too.
    Model("AddCommandRequestContentList").AddCommandRequestContentList(&reference, &request);
    Model("AddCommandReplyContentList").AddCommandReplyContentList(&reference, &reply);
  }
}

void PackageAttributeCalculation::CreateAttributeDependencyLists() {
  // Fetched once before the loop, so a missing model raises before any list is added.
  IProcessingModel& model = Model("AddAttributeDependencyList");
  for (const CatalogEntry& entry : Catalog()) {
    if (entry.kind != i_ddoKVariableDef) continue;
    // Stays empty: each variable is registered with a list that names no dependents.
    CDDDefinitionSet dependents;
    model.AddAttributeDependencyList(&Definition(entry.id), &dependents);
  }
}

}  // namespace devicepackage
