// The item catalog and item access of the processing model: the registrations through which the
// attribute calculations hand over every item, the catalog build that follows the binding of the
// device package (definitions by kind, content indexes, data categories, host variables, unit
// table, relations), and the lazy "Get" operations that hand out items with their attributes
// evaluated.

#include <algorithm>
#include <memory>
#include <typeinfo>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/engine/ItemCatalog.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDCollection.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDItemArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// Availability time of the offline data set: its values never age.
constexpr int32_t kOfflineAvailability = -1000;

// 2003: a registration before the catalog build has created its maps. Same text as 1001.
[[noreturn]] void ThrowCatalogNotReady(const char* operation) {
  ThrowEngineNotInitialized("CProcessingModel", operation, DD_ENGINE_E_NO_EXPORT);
}

// The object typed as the class of `kind`, or null when it is of another kind or class.
CDDObject* AsKind(CDDObject* object, int32_t kind) {
  // A null object gives null, so a caller covers "nothing read" and "wrong kind" with one test, as
  // GetItemObject does on what ReadObject returned.
  if (!object) return nullptr;
  // The switch goes by the kind the caller expects, not by the kind the object reports. A kind
  // without a case here gives null for every object, so an item kind that is to pass through
  // GetItemObject needs its own line.
  switch (kind) {
    case i_ddoKVariableDef: return object->CastToVariable();
    case i_ddoKCommandDef: return object->CastToCommand();
    case i_ddoKMenuDef: return object->CastToMenu();
    case i_ddoKEditDisplayDef: return object->CastToEditDisplay();
    case i_ddoKMethodDef: return object->CastToMethod();
    case i_ddoKRefreshDef: return object->CastToRefresh();
    case i_ddoKUnitDef: return object->CastToUnit();
    case i_ddoKWriteAsOneDef: return object->CastToWriteAsOne();
    case i_ddoKArrayDef: return object->CastToArray();
    case i_ddoKCollectionDef: return object->CastToCollection();
    case i_ddoKItemArrayDef: return object->CastToItemArray();
    case i_ddoKConnectionDef: return object->CastToConnection();
    case i_ddoKBlockDef: return object->CastToBlock();
    case i_ddoKRecordDef: return object->CastToRecord();
    case i_ddoKDomainDef: return object->CastToDomain();
    case i_ddoKVariableListDef: return object->CastToVariableList();
    case i_ddoKProgramDef: return object->CastToProgram();
    case i_ddoKResponseCodesDef: return object->CastToResponseCodes();
    default: return nullptr;
  }
}

}  // namespace

// ---- registration ------------------------------------------------------------------------------------

void CProcessingModel::AddNewDDObject(CDDObject* newObject) { RegisterNewObject(newObject, nullptr); }

void CProcessingModel::AddNewDDObject(std::unique_ptr<CDDObject> newObject) {
  // The raw pointer is read in a statement of its own. Written inside the call, get() could run
  // after the move and return null, because the order in which arguments are evaluated is not
  // fixed.
  CDDObject* object = newObject.get();
  RegisterNewObject(object, std::move(newObject));
}

// Shared body of both AddNewDDObject overloads. An empty `owned` means that the caller keeps the
// object; otherwise `owned` holds the same object as `newObject`. If the online data set does not
// adopt it, `owned` destroys it on return, so the raw pointer must not be used after an owning
// call.
void CProcessingModel::RegisterNewObject(CDDObject* newObject, std::unique_ptr<CDDObject> owned) {
  RequireAttached("AddNewDDObject");
  CTraceScope trace(*this, "AddNewDDObject");
  trace.Line("In: NewObject = ", newObject);
  // Checked before either data set is touched, so a refused object is in neither of them.
  if (!newObject || !newObject->getcDefinition()) ThrowNotOfKind(nullptr, "OBJECT");
  // Offline goes first, while the object is still held by this call or by its caller. Once the
  // online data set has adopted it, this function no longer controls how long it lives.
  DataSetOf(DD_ACCESS_OFFLINE).AddNewObject(newObject);
  IDataSet& online = DataSetOf(DD_ACCESS_ONLINE);
  // The online data set sets the availability times on the object as it would on the one it
  // copies, so that keeping the object holds the same.
  auto* own = owned ? dynamic_cast<CDataSet*>(&online) : nullptr;
  // `own` is null in two cases: the caller kept the object, or the online data set is not a
  // CDataSet and so cannot adopt it. Both take the plain registration.
  if (own != nullptr)
    own->AdoptNewObject(std::move(owned));
  else
    online.AddNewObject(newObject);
  trace.Exit(1);
}

// The caller gives the object up whichever branch runs. In the second branch the model is only
// lent a raw pointer, and the object is destroyed when this function returns, so that model must
// not hold on to the pointer.
void AdoptNewDDObject(IProcessingModel& model, std::unique_ptr<CDDObject> object) {
  // Only the engine's own class: a class derived from it may handle the registration itself.
  if (typeid(model) == typeid(CProcessingModel))
    static_cast<CProcessingModel&>(model).AddNewDDObject(std::move(object));
  else
    model.AddNewDDObject(object.get());
}

// Shared body of the request and reply registrations. `contents` is the map to fill and
// `operation` the public name under which the call appears in the trace and in the not-ready
// error.
void CProcessingModel::AddContentList(const char* operation, CDDDefinitionSetSetSet* contents,
                                      CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) {
  RequireAttached(operation);
  CTraceScope trace(*this, operation);
  trace.Line("In: TransactionRef = ", transactionRef);
  trace.Line("In: ContentList = ", contentList);
  // The map is null until BuildCatalog creates it. Testing it before the arguments makes a call
  // that comes too early report the missing catalog, whatever was passed.
  if (!contents) ThrowCatalogNotReady(operation);
  // The tests run from left to right, so the pointers are dereferenced only when both are set. A
  // list that PutTransactionContent refuses ends in the same error as a null argument.
  if (!transactionRef || !contentList || !PutTransactionContent(*contents, *transactionRef, *contentList))
    ThrowNotOfKind(nullptr, "COMMAND");
  trace.Exit(1);
}

// BuildCatalog runs BuildContentIndex over this map once, after the package calculation's
// Initialize, to make m_RequestIndex.
void CProcessingModel::AddCommandRequestContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) {
  AddContentList("AddCommandRequestContentList", m_RequestContents.get(), transactionRef, contentList);
}

void CProcessingModel::AddCommandReplyContentList(CDDTransactionRef* transactionRef, CDDDefinitionSet* contentList) {
  AddContentList("AddCommandReplyContentList", m_ReplyContents.get(), transactionRef, contentList);
}

void CProcessingModel::AddAttributeDependencyList(CDDDefinition* definition, CDDDefinitionSet* contentList) {
  RequireAttached("AddAttributeDependencyList");
  CTraceScope trace(*this, "AddAttributeDependencyList");
  trace.Line("In: Def = ", definition);
  trace.Line("In: ContentList = ", contentList);
  // The maps exist from the start of the catalog build on (the request contents stand for all).
  if (!m_RequestContents || !m_DependencyLists) ThrowCatalogNotReady("AddAttributeDependencyList");
  if (!definition || !contentList) ThrowNotOfKind(definition, "OBJECT");
  // The list is filed under the ID of the definition, not under the pointer, so another definition
  // object with the same ID leads to the same entry.
  m_DependencyLists->Add(definition->getID(), *contentList);
  trace.Exit(1);
}

// ---- binding a calculation made in process ---------------------------------------------------------

bool CProcessingModel::InitializeWithCalculation(IBRVAttributeCalculation* calculation, const CStrPP& deviceLibrary) {
  // Ownership is taken before the first check that can throw, so the calculation is deleted on
  // every failing path, including the one where another calculation is already bound.
  std::unique_ptr<IBRVAttributeCalculation> owned(calculation);
  RequireAttached("InitializeAttributeCalculation");
  CTraceScope trace(*this, "InitializeAttributeCalculation");
  trace.Line("In: strDeviceLibrary = ", deviceLibrary);
  // Refused before DeleteCatalog runs, so a second binding leaves the existing catalog as it is.
  if (m_PackageCalculation) ThrowAlreadyInitialized();
  if (!owned) {
    CStrPP text("The attribute calculation of \"");
    text << deviceLibrary << "\" could not be created!";
    throw ECommonException(DD_ENGINE_E_NO_EXPORT, kDdEngineErrorSource, text);
  }
  DeleteCatalog();
  // The member is set before the build because BuildCatalog, GetMenuValidity and ExecuteMethod
  // reach the calculation through m_PackageCalculation.
  m_PackageCalculation = std::move(owned);
  m_PackageCalculation->Init(m_EngineContext);
  // BuildCatalog has no return other than true. A failure in the build arrives as an exception and
  // leaves this function before the Out line is traced.
  const bool result = BuildCatalog(deviceLibrary);
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

// ---- catalog build ---------------------------------------------------------------------------------------

bool CProcessingModel::BuildCatalog(const CStrPP& deviceLibrary) {
  IDataSet& offline = DataSetOf(DD_ACCESS_OFFLINE);

  // The three maps must exist before Initialize runs: AddContentList and
  // AddAttributeDependencyList throw the not-ready error while they are null. Creating them anew
  // also drops the content of an earlier build.
  m_DependencyLists = std::make_unique<CDDDefinitionSetSet>();
  m_RequestContents = std::make_unique<CDDDefinitionSetSetSet>();
  m_ReplyContents = std::make_unique<CDDDefinitionSetSetSet>();

  // The calculation registers its items and content lists here. The steps below read what it
  // registered, so none of them can move above this line.
  m_PackageCalculation->Initialize();

  // The model takes ownership of the sets that DefinitionSet returns. They are fetched before the
  // other steps because the data category table needs the variables, the content indexes the
  // commands, and the two relation passes at the end the units and refreshes.
  m_VariableDefinitions.reset(offline.DefinitionSet(i_ddoKVariableDef));
  m_CommandDefinitions.reset(offline.DefinitionSet(i_ddoKCommandDef));
  m_RefreshDefinitions.reset(offline.DefinitionSet(i_ddoKRefreshDef));
  m_UnitDefinitions.reset(offline.DefinitionSet(i_ddoKUnitDef));

  BuildDataCategoryTable(deviceLibrary);
  BindOwedItems(deviceLibrary);
  // Also initializes the standard calculation, which ExecuteMethod uses further down, so it has to
  // come before the unit table method is run.
  InitializeHostVariables();
  offline.SetVariableAvailable(true, nullptr);

  // BuildContentIndex receives this set by reference, so it has to be allocated before the call.
  // The reply side below follows the same pattern with a set of its own.
  m_CommandsWithoutRequest = std::make_unique<CDDDefinitionSet>();
  m_RequestIndex = BuildContentIndex(*m_CommandDefinitions, *m_RequestContents, *m_CommandsWithoutRequest);
  m_CommandsWithoutReply = std::make_unique<CDDDefinitionSet>();
  m_ReplyIndex = BuildContentIndex(*m_CommandDefinitions, *m_ReplyContents, *m_CommandsWithoutReply);

  // The device package may fill the unit table with a method of its own.
  if (std::unique_ptr<CDDDefinition> unitTable{offline.Definition(CStrPP("__BRV__init_unit_table"))}) {
    // The returned method is not used. The call evaluates the attributes and stores them, and
    // ExecuteMethod then fetches the method again for itself.
    std::unique_ptr<CDDMethod> method(GetMethod(DD_ACCESS_OFFLINE, unitTable.get()));
    // The answer is not looked at, so a method that is invalid or reports an error does not stop
    // the build.
    ExecuteMethod(DD_ACCESS_OFFLINE, unitTable.get(), nullptr, false);
  }

  InitUnitRelations();

  // Every refresh relation is evaluated once, which registers it with its trigger variables.
  for (auto& entry : *m_RefreshDefinitions) {
    std::unique_ptr<CDDRefresh> refresh(GetRefresh(DD_ACCESS_OFFLINE, &entry.second));
  }

  // Comes last because the steps above evaluate items and write values into the offline data set.
  // The flag is cleared once all of that is done, so the build itself does not count as a
  // modification.
  offline.PutModified(false);
  return true;
}

// Takes the table from the package if it exports one, otherwise builds it here. For a library
// named "dev" the function looked up is "dev::GetAttributeCalcDataCategory". Needs
// m_VariableDefinitions, so it runs after the definition sets are fetched.
void CProcessingModel::BuildDataCategoryTable(const CStrPP& deviceLibrary) {
  GetAttributeCalcDataCategoryFunc supply = nullptr;
  if (deviceLibrary.Len() > 0) {
    CStrPP identifier(deviceLibrary);
    identifier << "::GetAttributeCalcDataCategory";
    try {
      supply = ResolveLibraryFunctionAs<GetAttributeCalcDataCategoryFunc>(identifier, m_LoadedModules);
    } catch (...) {
      supply = nullptr;  // the package supplies no table: the engine builds its own
    }
  }
  if (supply) {
    // Preset to null, so a package function that sets nothing falls through to the engine's own
    // table instead of leaving a wild pointer behind.
    uint16_t* table = nullptr;
    int32_t count = 0;
    supply(&table, &count);
    if (table) {
      SetPackageDataCategoryTable(table, count);
      return;
    }
  }

  // The engine's own table: GSD variables category 3.
  std::unique_ptr<CDDDefinitionSet> all(DataSetOf(DD_ACCESS_OFFLINE).DefinitionSet(i_ddoKUndefined));
  // The set is fetched only for its count and is freed on return; a missing set counts as 0
  // definitions.
  std::vector<uint16_t> table = BuildOwnDataCategoryTable(all ? all->getCount() : 0, m_VariableDefinitions.get());
  SetOwnDataCategoryTable(std::move(table));
}

void CProcessingModel::BindOwedItems(const CStrPP& deviceLibrary) {
  // Cleared first, so each early return below leaves nothing owed, even if an earlier package had
  // declared items.
  m_Owed.Bind({}, 0);
  if (deviceLibrary.Len() == 0) return;
  // The function type cannot be deduced from the name argument, so callers state it through
  // operator(). Func has to be a pointer type, because an export that cannot be resolved is
  // answered with nullptr.
  const auto resolve = [&]<class Func>(const char* name) -> Func {
    CStrPP identifier(deviceLibrary);
    identifier << "::" << name;
    try {
      return ResolveLibraryFunctionAs<Func>(identifier, m_LoadedModules);
    } catch (...) {
      return nullptr;  // an optional export the package does not have
    }
  };
  const auto supply = resolve.operator()<GetOwedItemsFunc>("GetOwedItems");
  if (!supply) return;  // the package declares none: it owes the device nothing
  // The presets stand for "nothing declared" if the package function leaves its outputs alone.
  const PackageOwedItem* items = nullptr;
  int32_t count = 0;
  supply(&items, &count);
  // The put-back method is optional: without this export the items are bound with the ID 0.
  const auto putBack = resolve.operator()<GetPutBackMethodFunc>("GetPutBackMethod");
  // A null array or a count of 0 or less keeps the empty binding made at the top. The test also
  // guards the cast: a count of -1 would turn into the largest size_t value. The span only refers
  // to the package's array and does not own it.
  if (items && count > 0)
    m_Owed.Bind(std::span<const PackageOwedItem>(items, static_cast<size_t>(count)), putBack ? putBack() : 0);
}

bool CProcessingModel::InitializeHostVariables() {
  RequireAttached("InitializeHostVariables");
  CTraceScope trace(*this, "InitializeHostVariables");
  IDataSet& offline = DataSetOf(DD_ACCESS_OFFLINE);
  IDataSet& online = DataSetOf(DD_ACCESS_ONLINE);

  // The standard calculation is optional. It is initialized before the lookups below, so a host
  // variable that it registers can be found by them.
  if (m_StandardCalculation) {
    m_StandardCalculation->Init(m_EngineContext);
    m_StandardCalculation->Initialize();
  }

  // The availability times of the online data set come from their host variables; offline
  // values never age.
  struct Availability {
    const char* name;
    int32_t* id;
    // A pointer to member, so the same setter can be called first on the online and then on the
    // offline data set.
    void (IDataSet::*set)(int32_t);
  };
  const Availability availabilities[] = {
      {"__BRV__DynAvailability", &m_DynamicAvailabilityId, &IDataSet::SetDynamicAvailability},
      {"__BRV__StaticAvailability", &m_StaticAvailabilityId, &IDataSet::SetStaticAvailability},
  };
  for (const Availability& availability : availabilities) {
    std::unique_ptr<CDDDefinition> definition(offline.Definition(CStrPP(availability.name)));
    // Without the host variable the stored ID and the availability times of both data sets stay as
    // they were.
    if (!definition) continue;
    *availability.id = definition->getID();
    // The value is read from the offline data set although it sets the time of the online one. If
    // no variable comes back, the online time is left alone, while the offline time is still set
    // to kOfflineAvailability.
    std::unique_ptr<CDDVariable> variable(GetVariable(DD_ACCESS_OFFLINE, definition.get()));
    if (variable) (online.*availability.set)(variable->getValue()->getLong());
    (offline.*availability.set)(kOfflineAvailability);
  }

  if (std::unique_ptr<CDDDefinition> lockState{offline.Definition(CStrPP("__BRV__DATASETLOCKSTATE"))}) {
    // The variable itself is not used; it is fetched so that its attributes are evaluated before
    // the two writes.
    std::unique_ptr<CDDVariable> variable(GetVariable(DD_ACCESS_OFFLINE, lockState.get()));
    // The value 0 goes to both data sets, so both start from the same lock state after the build.
    const CDDCommonVariant unlocked(0);
    writeValueToStatus(DD_ACCESS_OFFLINE, lockState.get(), unlocked);
    writeValueToStatus(DD_ACCESS_ONLINE, lockState.get(), unlocked);
  }
  trace.Exit(1);
  return true;
}

// Evaluates each unit relation once per data set, with everything it refers to, and then executes
// it. For a relation with a unit variable and a reread set of one variable and one record, the
// calls per data set are GetUnit, GetVariable for the unit variable, GetVariable for the member
// and ExecuteUnit.
void CProcessingModel::InitUnitRelations() {
  if (!m_UnitDefinitions) return;
  for (auto& entry : *m_UnitDefinitions) {
    CDDDefinition* relation = &entry.second;
    // The two data sets hold objects of their own, so evaluating a relation in one does nothing
    // for the other.
    for (const int32_t access : {DD_ACCESS_ONLINE, DD_ACCESS_OFFLINE}) {
      std::unique_ptr<CDDUnit> unit(GetUnit(access, relation));
      if (!unit) continue;
      CDDDefinition* unitVariable = unit->getUnit();
      // A relation without unit variable has no unit to pass on.
      if (!unitVariable) continue;
      // Fetched for the evaluation alone. The getter hands over an object that the caller owns, so
      // it is deleted at once; deleting a null result does nothing.
      delete GetVariable(access, unitVariable);
      // Each variable and array of the reread set is evaluated with the getter of its kind;
      // other kinds (records) are left to the relation itself.
      if (CDDVariableDefinitionSet* reread = unit->getReread()) {
        for (auto& member : *reread) {
          CDDDefinition* target = &member.second;
          if (target->getKind() == i_ddoKVariableDef)
            delete GetVariable(access, target);
          else if (target->getKind() == i_ddoKArrayDef)
            delete GetArray(access, target);
        }
      }
      // Runs after the unit variable and the variables and arrays of the reread set were fetched,
      // so it finds them evaluated.
      ExecuteUnit(access, relation, unitVariable);
    }
  }
}

// ---- item access ------------------------------------------------------------------------------------------

CDDObject* CProcessingModel::GetItemObject(int32_t access, CDDDefinition* definition, const ItemGetSpec& spec) {
  // Shared body of most getters. It reads the object, returns it at once if its attributes are
  // already evaluated, and otherwise locks the definition, calculates, stores the result and shows
  // it. The three ways out differ in the exit number that the spec supplies. The caller owns the
  // returned object, which is never null: failures throw.
  RequireAttached(spec.operation);
  CTraceScope trace(*this, spec.operation);
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  if (!definition) ThrowNotOfKind(nullptr, spec.kindWord, spec.closeNameQuote);

  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(*definition));
  if (!AsKind(object.get(), spec.kind)) ThrowNotOfKind(definition, spec.kindWord, spec.closeNameQuote);

  // The quick way out: neither a lock nor a calculation is needed for an item evaluated earlier.
  if (object->getAttributesAvailable()) {
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(spec.exitAvailable);
    return object.release();
  }
  // The lock stops endless recursion. If calculating A fetches B and B in turn fetches A, the
  // inner request for A gets no token and returns the object as stored.
  DefinitionLockPtr token(dataSet.LockDefinition(*definition));
  if (!token) {
    // Evaluated further up this call chain: the stored attributes are all there is.
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(spec.exitLocked);
    return object.release();
  }

  if (spec.mode == ItemGetMode::Menu) {
    // The validity is worked out first, on an object that GetMenuValidity reads for itself. An
    // invalid menu skips the calculation and keeps its other attributes as read, but is still
    // marked as evaluated and stored below.
    const bool valid = GetMenuValidity(access, definition);
    if (valid) CalculateBoth(access, object, definition, spec.calculate);
    // Cast after the calculation and not before: CalculateBoth is given the unique_ptr itself, so
    // a pointer taken earlier might no longer be the current object.
    CDDMenu* menu = object->CastToMenu();
    if (!menu) ThrowNotOfKind(definition, spec.kindWord, spec.closeNameQuote);
    menu->putValidity(valid);
    menu->putAccess(static_cast<enumDDAccessType>(access));
  } else if (spec.mode == ItemGetMode::Silent) {
    // The scope ends with this branch, so the kind check, the store and the GUI call below run
    // outside it.
    SilentReporterScope silent(m_EngineContext->GetErrorReporter());
    CalculateBoth(access, object, definition, spec.calculate);
  } else {
    CalculateBoth(access, object, definition, spec.calculate);
  }
  // Checked again after the calculation, so an object of another kind never reaches the data set.
  if (!AsKind(object.get(), spec.kind)) ThrowNotOfKind(definition, spec.kindWord, spec.closeNameQuote);

  // Set before the store, so that the stored object carries the flag. Otherwise the next request
  // would calculate the item again.
  object->putAttributesAvailable(true);
  StoreObjectInDataSet(&dataSet, token.get(), object.get());
  // The lock is given back only after the store, and before the GUI is called, so the definition
  // is no longer locked while ShowObject runs.
  token.reset();
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, object.get());
  trace.Line("Out: *pObj = ", object.get());
  trace.Exit(spec.exitEvaluated);
  return object.release();
}

CDDArray* CProcessingModel::GetArray(int32_t access, CDDDefinition* definition) {
  RequireAttached("GetArray");
  CTraceScope trace(*this, "GetArray");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  DefinitionLockPtr token;
  std::unique_ptr<CDDArray> array(getArrayBody(access, definition, token));

  // The unit text reaches the returned copy only; the stored array stays as evaluated.
  if (CDDDefinition* unitVariable = array->getUnitVariable(); unitVariable && array->getVariableUnit().Len() == 0) {
    // The token from getArrayBody is still held here, so if fetching the unit variable leads back
    // to this array, that inner request finds the definition locked.
    std::unique_ptr<CDDVariable> unit(GetVariable(access, unitVariable));
    if (unit) {
      // An unavailable unit variable makes the returned array unavailable too. Its display string
      // is taken over all the same.
      if (!unit->getAvailable()) array->putAvailable(false);
      array->putVariableUnit(unit->getDisplayString());
    }
  }
  // The token is set only if getArrayBody locked the definition for this call. An array that came
  // back without one is returned without being shown.
  if (token) {
    token.reset();
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, array.get());
  }
  trace.Line("Out: *pObj = ", array.get());
  trace.Exit(1);
  return array.release();
}

CDDBlock* CProcessingModel::GetBlock(int32_t access, CDDDefinition* definition) {
  // The spec holds what sets this getter apart: name, expected kind, word for the error text and
  // calculation step. GetItemObject throws unless the object is of that kind, so the cast on the
  // result cannot lose the object by returning null.
  static const ItemGetSpec spec{"GetBlock", i_ddoKBlockDef, "BLOCK", &IBRVAttributeCalculation::CalculateBlock};
  return GetItemObject(access, definition, spec)->CastToBlock();
}

CDDCollection* CProcessingModel::GetCollection(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetCollection", i_ddoKCollectionDef, "COLLECTION",
                                &IBRVAttributeCalculation::CalculateCollection};
  return GetItemObject(access, definition, spec)->CastToCollection();
}

CDDObject* CProcessingModel::GetCollectionMember(int32_t access, CDDCollection* collection, const CStrPP& ident) {
  // A null collection and an unknown name both end up as a null definition, which the general
  // MemberObject reports as a missing member.
  return MemberObject("GetCollectionMember", "In: CollectionObject = ", access, collection,
                      collection ? collection->getMemberSet() : nullptr, ident);
}

CDDObject* CProcessingModel::MemberObject(const char* operation, const char* containerLabel, int32_t access,
                                          const CDDObject* container, CDDMemberSet* members, const CStrPP& ident) {
  CDDMember* member = members ? members->getItem(ident) : nullptr;
  return MemberObject(operation, containerLabel, access, container, member ? member->getDefinition() : nullptr, &ident);
}

CDDObject* CProcessingModel::MemberObject(const char* operation, const char* containerLabel, int32_t access,
                                          const CDDObject* container, const CDDDefinition* definition,
                                          const CStrPP* ident, int32_t index) {
  RequireAttached(operation);
  CTraceScope trace(*this, operation);
  trace.Line("In: Access = ", access);
  trace.Line(containerLabel, container);
  if (ident)
    trace.Line("In: Ident = ", *ident);
  else
    trace.Line("In: Index = ", index);
  // The error names the member through its container: for a container "C" it is "C.x" when a name
  // was given and "C[3]" when index 3 was. A null container leaves the part in front empty.
  if (!definition) {
    CStrPP name(container ? container->getDefinitionName() : CStrPP());
    if (ident)
      name << "." << *ident;
    else
      name << "[" << index << "]";
    ThrowNoMember(name);
  }
  // getObject takes a definition that it may change, so it works on a copy and the container's
  // entry stays as it is.
  CDDDefinition memberDefinition(*definition);
  CDDObject* object = getObject(access, &memberDefinition);
  trace.Line("Out: *pObj = ", object);
  trace.Exit(1);
  return object;
}

CDDConnection* CProcessingModel::GetConnection(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetConnection", i_ddoKConnectionDef, "CONNECTION",
                                &IBRVAttributeCalculation::CalculateConnection};
  return GetItemObject(access, definition, spec)->CastToConnection();
}

CDDCommand* CProcessingModel::GetCommand(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetCommand", i_ddoKCommandDef, "COMMAND", &IBRVAttributeCalculation::CalculateCommand};
  return GetItemObject(access, definition, spec)->CastToCommand();
}

// Differs from GetCommand in that the calculation runs under a SilentReporterScope. Both store
// into the same data set, so a command evaluated by one is found evaluated by the other.
CDDCommand* CProcessingModel::GetSafeCommand(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{
      "GetSafeCommand",   i_ddoKCommandDef, "COMMAND", &IBRVAttributeCalculation::CalculateCommand, 1, 2, 3,
      ItemGetMode::Silent};
  return GetItemObject(access, definition, spec)->CastToCommand();
}

CDDDomain* CProcessingModel::GetDomain(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetDomain", i_ddoKDomainDef, "DOMAIN", &IBRVAttributeCalculation::CalculateDomain};
  return GetItemObject(access, definition, spec)->CastToDomain();
}

CDDEditDisplay* CProcessingModel::GetEditDispaly(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetEditDispaly", i_ddoKEditDisplayDef, "EDIT_DISPLAY",
                                &IBRVAttributeCalculation::CalculateEditDisplay};
  return GetItemObject(access, definition, spec)->CastToEditDisplay();
}

CDDItemArray* CProcessingModel::GetItemArray(int32_t access, CDDDefinition* definition) {
  // Exits: 3 attributes available, 1 lock refused, 2 evaluated.
  static const ItemGetSpec spec{
      "GetItemArray", i_ddoKItemArrayDef, "ITEM_ARRAY", &IBRVAttributeCalculation::CalculateItemArray, 3, 1, 2};
  return GetItemObject(access, definition, spec)->CastToItemArray();
}

CDDObject* CProcessingModel::GetItemArrayElement(int32_t access, CDDItemArray* itemArray, int32_t index) {
  // An index without an element gives a null definition. The null name passed on makes
  // MemberObject use the bracket form in the trace and the error.
  CDDElement* element = itemArray ? itemArray->getItem(index) : nullptr;
  return MemberObject("GetItemArrayElement", "In: ArrayObject = ", access, itemArray,
                      element ? element->getDefinition() : nullptr, nullptr, index);
}

CDDMenu* CProcessingModel::GetMenu(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetMenu", i_ddoKMenuDef,    "MENU", &IBRVAttributeCalculation::CalculateMenu, 1, 2,
                                3,         ItemGetMode::Menu};
  return GetItemObject(access, definition, spec)->CastToMenu();
}

bool CProcessingModel::GetMenuValidity(int32_t access, CDDDefinition* definition) {
  RequireAttached("GetMenuValidity");
  CTraceScope trace(*this, "GetMenuValidity");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  if (!definition) ThrowNotOfKind(nullptr, "MENU");
  // Works on an object of its own, takes no lock and stores nothing. When GetMenu is the caller,
  // it puts the result on the menu that it stores.
  std::unique_ptr<CDDObject> object(DataSetOf(access).ReadObject(*definition));
  CDDMenu* menu = object ? object->CastToMenu() : nullptr;
  if (!menu) ThrowNotOfKind(definition, "MENU");

  // Stands as the result if the attributes were evaluated before; otherwise it is replaced below.
  bool result = menu->getValidity();
  if (!menu->getAttributesAvailable()) {
    if (m_PackageCalculation) {
      // Declared outside the block so that the evaluation scope is closed before RegisterRelations
      // runs, while the counter is still read inside it.
      bool noRead;
      {
        EvaluationScope evaluating(*this, definition);
        // The package's answer is put on the menu first, so the standard calculation is handed a
        // menu that carries it.
        menu->putValidity(m_PackageCalculation->CalculateMenuValidity(access, menu));
        noRead = evaluating.CounterUnchanged();
      }
      if (m_RegisterAfterCalculation && noRead) RegisterRelations(access, menu);
    }
    // The standard calculation has the last word: if the package says false and the standard
    // calculation true, the result is true. Without a standard calculation the package's answer
    // stands, and without either one the stored validity does.
    result = m_StandardCalculation ? m_StandardCalculation->CalculateMenuValidity(access, menu) : menu->getValidity();
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}
