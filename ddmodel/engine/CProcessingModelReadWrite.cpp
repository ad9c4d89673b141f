// Reads and writes of variables, variable lists and arrays: the lazy variable getter with its unit
// text, the synchronous read loop over the read commands that carry an item, the asynchronous
// read, the write of a value (stored, then sent at once online) and the array element access.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/HeldVariable.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/SystemItems.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"
#include "platform/loop/FiberQueue.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

constexpr const char kReservedPrefix[] = "__BRV__";
constexpr const char kBusAddressName[] = "__BRV__BusAddress";
constexpr const char kStorageStateName[] = "__BRV__STORAGESTATE";
constexpr const char kDataSetStateName[] = "__BRV__DATASETSTATE";
constexpr int32_t kStorageStateTransient = 0;
constexpr int32_t kDataSetStateValidModified = 1;

// A copy of the variable stored for the definition; 2002 when the data set holds none.
std::unique_ptr<CDDVariable> StoredVariable(IDataSet& dataSet, const CDDDefinition& definition) {
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(definition));
  if (!object || !object->CastToVariable()) ThrowNotOfKind(&definition, "VARIABLE");
  return std::unique_ptr<CDDVariable>(object.release()->CastToVariable());
}

// A copy of the array stored for the definition; 2002 when the data set holds none.
std::unique_ptr<CDDArray> StoredArray(IDataSet& dataSet, const CDDDefinition& definition) {
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(definition));
  if (!object || !object->CastToArray()) ThrowNotOfKind(&definition, "ARRAY");
  return std::unique_ptr<CDDArray>(object.release()->CastToArray());
}

// The variable stored for the definition, in place (see CDataSet::InspectObject); 2002 when the data
// set holds none.
CDDVariable& InspectedVariable(CDataSet& dataSet, const CDDDefinition& definition) {
  CDDObject* object = dataSet.InspectObject(definition);
  CDDVariable* variable = object ? object->CastToVariable() : nullptr;
  if (!variable) ThrowNotOfKind(&definition, "VARIABLE");
  return *variable;
}

// The variable stored for the definition, or null (no 2002: callers fall back to it).
std::unique_ptr<CDDVariable> StoredVariableOrNull(IDataSet& dataSet, const CDDDefinition& definition) {
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(definition));
  if (!object || !object->CastToVariable()) return nullptr;
  return std::unique_ptr<CDDVariable>(object.release()->CastToVariable());
}

void Show(IEngineContext* context, int32_t access, CDDObject* object) {
  if (IBRVGUISink* gui = context->GetGUI()) gui->ShowObject(access, object);
}

// The definition is in the reading set for the lifetime of the mark, so that a nested read of the
// same item does not start a second command search. Removed also when an exception passes.
class ReadingMark {
public:
  ReadingMark(CDDDefinitionSet& set, const CDDDefinition& definition) : m_Set(set), m_Id(definition.getID()) {
    m_Set.Insert(definition);
  }
  ~ReadingMark() { Release(); }
  ReadingMark(const ReadingMark&) = delete;
  ReadingMark& operator=(const ReadingMark&) = delete;
  void Release() {
    if (m_Active) m_Set.Remove(m_Id);
    m_Active = false;
  }

private:
  CDDDefinitionSet& m_Set;
  int32_t m_Id;
  bool m_Active = true;
};

// Unit variables that name each other (directly or in a ring) would make the unit step of the
// getters recurse for ever; a variable whose unit step is already running further up the call
// chain skips it. All engine objects live on one thread.
struct UnitStepKey {
  const void* model;
  int32_t id;
};
thread_local std::vector<UnitStepKey> t_UnitSteps;

class UnitStepGuard {
public:
  UnitStepGuard(const void* model, int32_t id) {
    for (const UnitStepKey& key : t_UnitSteps) {
      if (key.model == model && key.id == id) return;
    }
    t_UnitSteps.push_back({model, id});
    m_Entered = true;
  }
  ~UnitStepGuard() {
    if (m_Entered) t_UnitSteps.pop_back();
  }
  UnitStepGuard(const UnitStepGuard&) = delete;
  UnitStepGuard& operator=(const UnitStepGuard&) = delete;
  bool Entered() const { return m_Entered; }

private:
  bool m_Entered = false;
};

// Exact, case-sensitive comparison of two texts.
bool SameText(const CStrPP& a, const CStrPP& b) {
  return std::string_view(a.ptr(), static_cast<size_t>(a.Len())) ==
         std::string_view(b.ptr(), static_cast<size_t>(b.Len()));
}

// The failed result BI_ERROR, traced with the exit number.
int32_t TraceBiError(CTraceScope& trace, int32_t exit) {
  trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
  trace.Exit(exit);
  return BI_ERROR;
}

// The result of a started transaction, traced with the exit number.
int32_t TraceStarted(CTraceScope& trace, int32_t result, int32_t exit) {
  trace.Line("Out: result = ", result);
  trace.Exit(exit);
  return result;
}

// An asynchronous read marks an object that is not of class Diagnostic not available, also in the
// data set, so that whatever the data set holds is read again.
void MarkToBeReadAgain(IDataSet& dataSet, CDDDefinition* definition, CDDObjectVariable& object) {
  if (object.HasClass(ddvCDiagnostic)) return;
  object.putAvailable(false);
  dataSet.SetVariableAvailable(false, definition);
}

// The unit variable whose text an asynchronous read takes; one not yet available is first stored
// without its own unit variable and read. Null when there is none.
std::unique_ptr<CDDVariable> UnitForAsyncRead(CProcessingModel& model, int32_t access, IDataSet& dataSet,
                                              CDDDefinition& unitDefinition) {
  std::unique_ptr<CDDVariable> u(model.GetVariable(access, &unitDefinition));
  if (!u) u = StoredVariableOrNull(dataSet, unitDefinition);
  if (u && !u->getAvailable()) {
    u->setUnitVariable(nullptr);
    DefinitionLockPtr lock(dataSet.LockDefinition(unitDefinition));
    if (lock) dataSet.StoreObject(lock.get(), u.get());
    lock.reset();
    std::unique_ptr<CDDVariable> read(model.ReadVariable(access, &unitDefinition));
    u = StoredVariableOrNull(dataSet, unitDefinition);
  }
  return u;
}

// The old and the new value differ in type or in value.
bool ValueChanged(const CDDCommonVariant& before, const CDDCommonVariant& after) {
  if (before.getVariantType() != after.getVariantType()) return true;
  try {
    return !(before == after);
  } catch (...) {
    return true;
  }
}

}  // namespace

// The start of an asynchronous read may first read its unit variable synchronously, with a connect
// on demand: started on the thread's own stack, it runs on a fiber of the thread's loop, so that
// this wait never nests under its caller (a frame waiting nested on the DTM would hold it until its
// own time-out). A start that waits is taken at once (BI_SUCCESS, as a started read answers) and
// goes on there; its end reaches the user interfaces as any read's does, by the object shown.
// Starts run one at a time in the order they were called: one called while another waits on its
// fiber is taken at once and runs after it, on that fiber (run ahead, it would find the unit
// still unread and the value's read could end before the earlier one's).
int32_t CProcessingModel::StartInCallOrder(CDDDefinition* definition, const InOrderStart& start) {
  if (!kv::MessageLoop::Current() || !definition) return start(definition, StartPhase::Now);
  if (!m_AsyncStartQueue) m_AsyncStartQueue = std::make_unique<kv::FiberQueue>();
  if (m_AsyncStartQueue->WouldQueue()) {
    if (const int32_t refused = start(definition, StartPhase::Queue); refused != BI_SUCCESS) return refused;
    kv::Discard(m_AsyncStartQueue->Run(
        [start, queued = CDDDefinition(*definition)]() mutable { kv::Discard(start(&queued, StartPhase::Queued)); }));
    return BI_SUCCESS;
  }
  struct Start {
    explicit Start(const CDDDefinition& d) : definition(d) {}
    CDDDefinition definition;  // the caller's may be gone once the start waits
    int32_t result = BI_SUCCESS;
  };
  auto state = std::make_shared<Start>(*definition);
  const bool ended =
      m_AsyncStartQueue->RunOrThrow([state, start] { state->result = start(&state->definition, StartPhase::Now); });
  return ended ? state->result : BI_SUCCESS;
}

void CProcessingModel::TakeUnitOnRead(int32_t access, IDataSet& dataSet, CDDObjectVariable& object,
                                      CDDDefinition& unitDefinition) {
  if (object.getVariableUnit().Len() == 0) {
    std::optional<CStrPP> unitText;  // set when the unit variable is available
    LookAtVariable(access, &unitDefinition, [&](HeldVariable& u) {
      if (u->PeekAvailable()) unitText = u.Readable().getDisplayString();
    });
    if (unitText) {
      object.putVariableUnit(*unitText);
    } else {
      object.setUnitVariable(nullptr);
      object.putAvailable(false);
    }
  } else {
    std::unique_ptr<CDDVariable> u(StoredVariableOrNull(dataSet, unitDefinition));
    if (!u || !u->getAvailable()) u.reset(ReadVariable(access, &unitDefinition));
    if (u) {
      const CStrPP shown = u->getDisplayString();
      if (!SameText(shown, object.getVariableUnit())) RecalcToUnit(shown, &object);
    }
  }
}

// ---- variables ---------------------------------------------------------------------------------------------

CDDVariable* CProcessingModel::GetVariable(int32_t access, CDDDefinition* definition) {
  std::unique_ptr<CDDVariable> variable;
  LookAtVariable(access, definition, [&](HeldVariable& held) { variable = held.Take(); });
  return variable.release();
}

void CProcessingModel::LookAtVariable(int32_t access, CDDDefinition* definition, const VariableLook& look) {
  RequireAttached("GetVariable");
  CTraceScope trace(*this, "GetVariable");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  DefinitionLockPtr token;
  HeldVariable variable(FindVariableBody(access, definition, token));

  if (variable->getUnitVariable()) {
    UnitStepGuard guard(this, definition->getID());
    if (guard.Entered()) {
      // The unit step calls the engine, which may change the stored variable: a copy is held.
      CDDDefinition* unitDefinition = variable.Own().getUnitVariable();
      bool unitAvailable = false;
      CStrPP unitText;
      LookAtVariable(access, unitDefinition, [&](HeldVariable& u) {
        unitAvailable = u->PeekAvailable();
        unitText = u.Readable().getDisplayString();
      });
      if (variable->getVariableUnit().Len() == 0) {
        if (!unitAvailable) variable->putAvailable(false);
        variable->putVariableUnit(unitText);
        IDataSet& dataSet = DataSetOf(access);
        DefinitionLockPtr fresh;
        CDefinitionLock* lock = token.get();
        if (!lock) {
          fresh.reset(dataSet.LockDefinition(*definition));
          lock = fresh.get();
        }
        if (lock) dataSet.StoreObject(lock, variable.get());
      } else if (unitAvailable && !SameText(unitText, variable->getVariableUnit())) {
        // The unit changed: both are read again; the value is converted when it is read.
        IDataSet& dataSet = DataSetOf(access);
        dataSet.SetVariableAvailable(false, unitDefinition);
        dataSet.SetVariableAvailable(false, definition);
        variable->putAvailable(false);
      }
    }
  }

  if (token) {
    token.reset();
    // Relations may store the variable: what is handed out and shown is what it held before.
    if (HasPendingRelations(*definition)) variable.Own();
    RunPendingRelations(access, definition);
    look(variable);
    // The out line names the variable after it was shown, which the user interfaces may store anew.
    if (trace.LinesOn()) variable.Own();
    ShowHeld(access, variable);
  } else {
    look(variable);
  }
  trace.Line("Out: *pObj = ", variable.get());
  trace.Exit(1);
}

void CProcessingModel::ShowHeld(int32_t access, HeldVariable& variable) {
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  if (!gui) return;
  if (!variable.IsInPlace()) {
    gui->ShowObject(access, variable.get());
    return;
  }
  // Held in place only in the engine's own data set, unchanged since it was found there.
  CDataSet& own = *EngineDataSetOrNull(DataSetOf(access));
  own.LendStored(*variable, [&](CDDObject& object) { gui->ShowObject(access, &object); });
}

bool CProcessingModel::GetVariableValidity(int32_t access, CDDDefinition* definition) {
  return VariableValidity(access, definition, nullptr);
}

bool CProcessingModel::VariableValidity(int32_t access, CDDDefinition* definition, CDDVariable* stored) {
  RequireAttached("GetVariableValidity");
  CTraceScope trace(*this, "GetVariableValidity");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  if (!definition) ThrowNotOfKind(nullptr, "VARIABLE");
  std::unique_ptr<CDDVariable> read;
  if (!stored) {
    // The stored variable is looked at in place; only a calculation of its validity works on a copy.
    CDDVariable& held = InspectedVariable(EngineInternal("GetVariableValidity").GetEngineDataSet(access), *definition);
    if (held.getAttributesAvailable()) {
      const bool result = held.getValidity();
      trace.Line("Out: result = ", result);
      trace.Exit(1);
      return result;
    }
    read.reset(held.GetObjectCopy()->CastToVariable());
    stored = read.get();
  }

  bool result = stored->getValidity();
  if (!stored->getAttributesAvailable()) {
    if (m_PackageCalculation) {
      bool valid;
      bool noRead;
      {
        EvaluationScope evaluating(*this, definition);
        valid = m_PackageCalculation->CalculateVariableValidity(access, stored);
        noRead = evaluating.CounterUnchanged();
      }
      stored->putValidity(valid);
      if (m_RegisterAfterCalculation && noRead) RegisterRelations(access, stored);
    }
    result = m_StandardCalculation ? m_StandardCalculation->CalculateVariableValidity(access, stored)
                                   : stored->getValidity();
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

CDDVariable* CProcessingModel::ReadVariable(int32_t access, CDDDefinition* definition) {
  RequireAttached("ReadVariable");
  CTraceScope trace(*this, "ReadVariable");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  AdvanceEvaluationCounter();
  DefinitionLockPtr token;
  std::unique_ptr<CDDVariable> copy(getVariableBody(access, definition, token));
  IDataSet& dataSet = DataSetOf(access);

  // A read made while an item's attributes are calculated makes that item depend on it: on another
  // item's value, and on its own (an enumeration that offers what the variable holds).
  if (m_RecordDependencies && m_ObjectUnderEvaluation) {
    CDataSet& own = EngineInternal("ReadVariable").GetEngineDataSet(access);
    const bool itself = m_ObjectUnderEvaluation->getID() == definition->getID();
    if (!itself && copy->HasClass(ddvCDynamic)) own.AddDynamicDependency(*m_ObjectUnderEvaluation, *definition);
    own.AddValueDependency(*m_ObjectUnderEvaluation, *definition);
  }

  if (!token) {
    trace.Line("Out: *pVarObj = ", copy.get());
    trace.Exit(1);
    return copy.release();
  }

  if (CDDDefinition* unit = copy->getUnitVariable()) {
    UnitStepGuard guard(this, definition->getID());
    if (guard.Entered()) {
      CDDDefinition unitDefinition(*unit);
      TakeUnitOnRead(access, dataSet, *copy, unitDefinition);
    }
  }

  if (m_ReadingSet->IsInSet(definition->getID())) {
    dataSet.StoreObject(token.get(), copy.get());
    token.reset();
    trace.Line("Out: *pVarObj = ", copy.get());
    trace.Exit(2);
    return copy.release();
  }

  if (access != DD_ACCESS_ONLINE) {
    // Offline the data set is the device: the value is simply there.
    copy->putAvailable(true);
    StoreObjectInDataSet(&dataSet, token.get(), copy.get());
    dataSet.SetVariableAvailable(true, definition);
    token.reset();
    trace.Line("Out: *pVarObj = ", copy.get());
    trace.Exit(6);
    return copy.release();
  }

  if (!copy->getValidity()) ReportObjectError(m_EngineContext, access, copy.get(), kObjectErrorNotValid);
  ReadingMark reading(*m_ReadingSet, *definition);
  if (copy->HasClass(ddvCDiagnostic)) copy->putAvailable(false);
  StoreObjectInDataSet(&dataSet, token.get(), copy.get());
  token.reset();

  const bool fromDevice = !copy->HasClass(ddvCLocal) && copy->getHandling(ddvhTRead) &&
                          (copy->getErrorCode() != 0 || !copy->getAvailable()) && !copy->getToBeWritten();
  if (fromDevice) {
    // Every read command that carries the variable is tried in turn until one makes it available.
    CDataSet& own = EngineInternal("ReadVariable").GetEngineDataSet(access);
    std::unique_ptr<CDDTransactionDef> previous;
    for (;;) {
      DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
      std::unique_ptr<CDDTransactionDef> command(FindReadCommand(access, definition, previous.get()));
      previous.reset();
      if (!command || !InspectedVariable(own, *definition).getHandling(ddvhTRead)) {
        copy = StoredVariable(dataSet, *definition);
        ReportObjectError(m_EngineContext, access, copy.get(), kObjectErrorCannotRead);
        lock.reset();
        reading.Release();
        Show(m_EngineContext, access, copy.get());
        trace.Line("Out: *pVarObj = ", copy.get());
        trace.Exit(2);
        return copy.release();
      }
      lock.reset();
      ExecuteTransaction(access, command.get());
      if (InspectedVariable(own, *definition).getAvailablePlain()) break;
      previous = std::move(command);
    }
  }

  // A copy only of a variable that is not available, for the report and the calculation.
  copy.reset();
  LookAtVariable(access, definition, [&](HeldVariable& held) {
    if (!held->getAvailablePlain()) copy = held.Take();
  });
  if (copy) {
    ReportObjectError(m_EngineContext, access, copy.get(), kObjectErrorCannotRead);
    std::unique_ptr<CDDObject> object(copy.release());
    CalculateBoth(access, object, definition, &IBRVAttributeCalculation::CalculateVariable);
  }
  copy.reset();

  reading.Release();
  RunPendingRelations(access, definition);
  copy = StoredVariable(dataSet, *definition);
  Show(m_EngineContext, access, copy.get());
  trace.Line("Out: *pVarObj = ", copy.get());
  trace.Exit(5);
  return copy.release();
}

CDDCommonVariant* CProcessingModel::ReadVariableValue(int32_t access, CDDDefinition* definition) {
  RequireAttached("ReadVariableValue");
  CTraceScope trace(*this, "ReadVariableValue");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDVariable> variable(ReadVariable(access, definition));
  auto* value = new CDDCommonVariant(*variable->getValue());
  trace.ValueLine("Out: *pValue = ", variable.get(), value);
  trace.Exit(1);
  return value;
}

int32_t CProcessingModel::AsyncReadVariable(int32_t access, CDDDefinition* original) {
  return StartInCallOrder(original, [this, access](CDDDefinition* definition, StartPhase phase) -> int32_t {
    RequireAttached("AsyncReadVariable");
    CTraceScope trace(*this, "AsyncReadVariable");
    trace.Line("In: Access = ", access);
    trace.Line("In: Definition = ", definition);
    DefinitionLockPtr token;
    // Looked at in place until the unit step; a copy where the steps change or store the variable
    // (a queued start, one reported as not valid).
    HeldVariable held(FindVariableBody(access, definition, token));
    if (phase != StartPhase::Now || !held->getValidity()) held.Own();
    if (const int32_t refused = AsyncReadRefusal(access, definition, token, *held)) return TraceBiError(trace, refused);
    IDataSet& dataSet = DataSetOf(access);
    if (const auto ends = QueuedStartStep(phase, access, dataSet, definition, token, *held)) return *ends;
    if (held->getToBeWritten() && !held->HasClass(ddvCLocal) && held->getHandling(ddvhTRead)) {
      // A value waiting to be written (the user's, or one a post-read action set) is what the
      // device is about to hold: it stays pending and available, and the read is done at once.
      token.reset();
      if (!held->getAvailablePlain()) dataSet.SetVariableAvailable(true, definition);
      std::unique_ptr<CDDVariable> copy(StoredVariable(dataSet, *definition));
      Show(m_EngineContext, access, copy.get());
      trace.Line("Out: result = ", static_cast<int32_t>(BI_SUCCESS));
      trace.Exit(6);
      return BI_SUCCESS;
    }
    // In place, this marks the stored variable, as the data set then does.
    MarkToBeReadAgain(dataSet, definition, *held);
    if (held->HasClass(ddvCLocal) || !held->getHandling(ddvhTRead) || held->PeekAvailable() || held->getToBeWritten()) {
      token.reset();
      return TraceBiError(trace, 5);
    }

    // The unit step calls the engine: the held variable is not looked at afterwards.
    if (const CDDDefinition* unit = held->getUnitVariable()) {
      CDDDefinition unitDefinition(*unit);
      if (held->getVariableUnit().Len() == 0) {
        const std::unique_ptr<CDDVariable> u(UnitForAsyncRead(*this, access, dataSet, unitDefinition));
      } else {
        bool unitAvailable = true;
        LookAtVariable(access, &unitDefinition, [&](HeldVariable& u) { unitAvailable = u->PeekAvailable(); });
        if (!unitAvailable) std::unique_ptr<CDDVariable> read(ReadVariable(access, &unitDefinition));
      }
    }

    std::unique_ptr<CDDTransactionDef> command(FindReadCommand(access, definition, nullptr));
    // Looked at in place: a copy only for the read that does not start, which shows it.
    const CDDVariable& stored =
        InspectedVariable(EngineInternal("AsyncReadVariable").GetEngineDataSet(access), *definition);
    if (stored.PeekAvailable() || !command || !stored.getHandling(ddvhTRead)) {
      std::unique_ptr<CDDVariable> copy(StoredVariable(dataSet, *definition));
      return AsyncReadNotStarted(trace, access, token, command, *copy);
    }
    token.reset();
    RunPendingRelations(access, definition);
    return TraceStarted(trace, AsyncExecuteTransactionStart(access, command.release()), 4);
  });
}

void CProcessingModel::ApplyChangeMarks(CDDDefinition* definition) {
  const CStrPP name = definition->getName();
  if (!SameText(name, CStrPP(kBusAddressName)) && SameText(name.Left(7), CStrPP(kReservedPrefix))) return;
  IDataSet& offline = DataSetOf(DD_ACCESS_OFFLINE);
  std::unique_ptr<CDDDefinition> storage(offline.Definition(CStrPP(kStorageStateName)));
  if (storage) writeValueToStatus(DD_ACCESS_OFFLINE, storage.get(), CDDCommonVariant(kStorageStateTransient));
  std::unique_ptr<CDDDefinition> state(offline.Definition(CStrPP(kDataSetStateName)));
  if (state) writeValueToStatus(DD_ACCESS_OFFLINE, state.get(), CDDCommonVariant(kDataSetStateValidModified));
}

void CProcessingModel::RunValueRelations(int32_t access, CDDDefinition* definition, bool changed) {
  if (changed)
    ExecuteRelations(access, definition);
  else
    ExecuteUnitRelation(access, definition);
}

bool CProcessingModel::IsAvailabilityTime(const CDDDefinition& definition) const {
  const int32_t id = definition.getID();
  return id == (m_DynamicAvailabilityId != 0 ? m_DynamicAvailabilityId : -sysDynAvailability) ||
         id == (m_StaticAvailabilityId != 0 ? m_StaticAvailabilityId : -sysStaticAvailability);
}

void CProcessingModel::SetAvailabilityTime(const CDDDefinition& definition, const CDDCommonVariant& value) {
  if (!IsAvailabilityTime(definition)) return;
  const int32_t id = definition.getID();
  const int32_t dynamicId = m_DynamicAvailabilityId != 0 ? m_DynamicAvailabilityId : -sysDynAvailability;
  int32_t time = 0;
  try {
    time = value.getLong();
  } catch (...) {
    return;  // not a number: the legality check of the write reports it
  }
  IDataSet& online = DataSetOf(DD_ACCESS_ONLINE);
  if (id == dynamicId)
    online.SetDynamicAvailability(time);
  else
    online.SetStaticAvailability(time);
}

void CProcessingModel::RestoreAfterFailedWrite(int32_t access, CDDDefinition* definition, const CDDVariable& before) {
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDVariable> now(StoredVariableOrNull(dataSet, *definition));
  if (!now) return;
  // Only a value that came from the device stays available; the error code and text that the
  // failed transaction left are kept for the caller.
  const bool deviceValue = before.getAvailablePlain() && !before.getToBeWritten();
  now->putValue(*before.getcValuePlain());
  now->putLastSetTime(before.getLastSetTime());
  now->putAvailablePlain(deviceValue);
  now->putToBeWritten(false);
  now->putIsChecked(before.getIsChecked());
  DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
  if (lock) StoreObjectInDataSet(&dataSet, lock.get(), now.get());
  lock.reset();
  dataSet.SetVariableToBeWritten(false, definition);
  if (!deviceValue) dataSet.SetVariableAvailable(false, definition);
}

void CProcessingModel::ReportWriteRefused(CDDTransactionDef& command, const CDDDefinition& definition) {
  IBRVErrorReporter* reporter = m_EngineContext->GetErrorReporter();
  CDDTransactionSet* transactions = command.getTransactionSet();
  CDDTransaction* transaction = transactions ? transactions->getItem(command.getTransNumber()) : nullptr;
  CDDDataItemList* request = transaction ? transaction->getRequest() : nullptr;
  if (!reporter || !request) return;
  for (CDDDataItem& item : *request) {
    if (item.getKind() != i_dddiTReference) continue;
    CDDObject* object = item.getReferencedObject();
    if (!object || !object->getcDefinition()) continue;
    if (object->CastToVariable() || object->CastToArray()) {
      if (*object->getcDefinition() == definition) {
        CDDObjectVariable* carried = object->CastToObjectVariable();
        reporter->ObjectError(object, kObjectErrorWriteRefused, carried ? carried->getErrorText() : CStrPP());
      }
    } else if (CDDRecord* record = object->CastToRecord(); record && record->getMembers()) {
      // A record that carries the variable: each of its members is reported.
      bool carries = *object->getcDefinition() == definition;
      for (CDDMember& member : *record->getMembers()) {
        if (member.getcDefinition() && *member.getcDefinition() == definition) carries = true;
      }
      if (!carries) continue;
      for (CDDMember& member : *record->getMembers()) {
        if (CDDVariable* variable = member.getVariable())
          reporter->ObjectError(variable, kObjectErrorWriteRefused, variable->getErrorText());
      }
    }
  }
}

int32_t CProcessingModel::WriteVariableValue(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value) {
  RequireAttached("WriteVariableValue");
  CTraceScope trace(*this, "WriteVariableValue");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  int32_t result = BI_SUCCESS;
  std::unique_ptr<CDDVariable> v(GetVariable(access, definition));
  trace.ValueLine("In: Value = ", v.get(), &value);
  IDataSet& dataSet = DataSetOf(access);

  SetAvailabilityTime(*definition, value);
  if (!v->getValidity()) ReportObjectError(m_EngineContext, access, v.get(), kObjectErrorNotValid);

  const bool legal = v->IsLegalValue(&value, ddvTUndefined);
  const bool local = v->HasClass(ddvCLocal);
  if (!local && v->getHandling(ddvhTWrite) && legal) {
    const CDDCommonVariant old(*v->getValue());
    std::unique_ptr<CDDVariable> before;
    if (access == DD_ACCESS_ONLINE) before = StoredVariableOrNull(dataSet, *definition);
    v->putValue(value);
    v->putAvailable(true);
    v->putToBeWritten(true);
    writeValueToStatus(access, definition, value);

    if (access == DD_ACCESS_ONLINE) {
      std::unique_ptr<CDDTransactionDef> command(FindWriteCommand(DD_ACCESS_ONLINE, definition, nullptr));
      if (!command) {
        ReportObjectError(m_EngineContext, DD_ACCESS_ONLINE, v.get(), kObjectErrorCannotWrite);
        if (before) RestoreAfterFailedWrite(DD_ACCESS_ONLINE, definition, *before);
        dataSet.SetVariableToBeWritten(false, definition);
        v->putToBeWritten(false);
        Show(m_EngineContext, DD_ACCESS_ONLINE, v.get());
        trace.Line("Out: BI_ABORT = ", static_cast<int32_t>(BI_ABORT));
        trace.Exit(2);
        return BI_ABORT;
      }
      result = ExecuteTransaction(DD_ACCESS_ONLINE, command.get());
      if (result != BI_SUCCESS) {
        if (before) RestoreAfterFailedWrite(DD_ACCESS_ONLINE, definition, *before);
        // An abort (a pre-write action stopped the write, the user cancelled) is no device error.
        if (result != BI_ABORT) ReportWriteRefused(*command, *definition);
      }
    } else {
      const bool changed = ValueChanged(old, value);
      if (changed) ApplyChangeMarks(definition);
      RunValueRelations(access, definition, changed);
    }
  } else if (legal) {
    // A Local or read-only variable takes the value without device access.
    result = StoreWithoutDevice(access, dataSet, definition, v, value, nullptr);
  } else {
    ReportObjectError(m_EngineContext, access, v.get(), kObjectErrorWriteRefused);
    dataSet.SetVariableToBeWritten(false, definition);
    result = BI_ERROR;
  }

  v.reset();
  ExecuteAttributeDependecies(access, definition);
  std::unique_ptr<CDDVariable> shown(StoredVariable(dataSet, *definition));
  Show(m_EngineContext, access, shown.get());
  trace.Line("Out: response = ", result);
  trace.Exit(3);
  return result;
}

int32_t CProcessingModel::StoreLocalValue(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value) {
  RequireAttached("StoreLocalValue");
  // A traced write keeps its trace lines.
  if (m_TraceOn || definition == nullptr) return WriteVariableValue(access, definition, value);
  CDataSet& dataSet = EngineInternal("StoreLocalValue").GetEngineDataSet(access);
  // What the write path would learn by evaluating the variable, seen in place: its attributes are
  // calculated and it has no unit variable (so GetVariable would hand out the stored variable as
  // it is), it is Local and valid and takes the value (so the write stores it without device
  // access), and nobody holds its lock.
  CDDObject* object = dataSet.InspectObject(*definition);
  CDDVariable* held = object != nullptr ? object->CastToVariable() : nullptr;
  if (held == nullptr || typeid(*held) != typeid(CDDVariable) || !held->getAttributesAvailable() ||
      held->getcUnitVariable() != nullptr || !held->HasClass(ddvCLocal) || !held->getValidity() ||
      dataSet.IsDefinitionLocked(*definition) || !held->IsLegalValue(&value, ddvTUndefined))
    return WriteVariableValue(access, definition, value);

  // The write path's local store, with the variable as GetVariable hands it out: made in the stored
  // variable itself, unless relations waiting for it or an availability time (which marks variables)
  // may change it before the store, which then takes the copy GetVariable made before them.
  std::optional<int32_t> result;
  if (!HasPendingRelations(*definition) && !IsAvailabilityTime(*definition))
    result = StoreLocalInPlace(access, dataSet, definition, *held, value);
  if (!result) {
    std::unique_ptr<CDDVariable> v(static_cast<CDDVariable*>(held->GetObjectCopy()));
    RunPendingRelations(access, definition);
    SetAvailabilityTime(*definition, value);
    result = StoreWithoutDevice(access, dataSet, definition, v, value, &dataSet);
  }
  ExecuteAttributeDependecies(access, definition);
  // The stored variable itself is shown, lent for the call.
  dataSet.Lend(*definition, [&](CDDObject& shown) { Show(m_EngineContext, access, &shown); });
  return *result;
}

int32_t CProcessingModel::StoreWithoutDevice(int32_t access, IDataSet& dataSet, CDDDefinition* definition,
                                             std::unique_ptr<CDDVariable>& v, const CDDCommonVariant& value,
                                             CDataSet* adopting) {
  const CDDCommonVariant old(*v->getValue());
  v->putValue(value);
  DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
  if (!lock) {
    ReportObjectError(m_EngineContext, access, v.get(), kObjectErrorWriteRefused);
    dataSet.SetVariableToBeWritten(false, definition);
    return BI_ERROR;
  }
  if (adopting != nullptr) {
    const bool toBeWritten = v->getToBeWritten();
    const int32_t stored = adopting->AdoptObject(lock.get(), std::move(v));
    AfterStore(dataSet, stored, definition, stored != 1 && toBeWritten);
  } else {
    StoreObjectInDataSet(&dataSet, lock.get(), v.get());
  }
  lock.reset();
  return AfterStoreWithoutDevice(access, dataSet, definition, old, value);
}

std::optional<int32_t> CProcessingModel::StoreLocalInPlace(int32_t access, CDataSet& dataSet, CDDDefinition* definition,
                                                           CDDVariable& held, const CDDCommonVariant& value) {
  // The value the copy would answer (the data set stores no Null value in place).
  const CDDCommonVariant old(*held.getcValuePlain());
  const bool toBeWritten = held.getToBeWritten();
  DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
  const std::optional<int32_t> stored = lock ? dataSet.StoreValueInPlace(lock.get(), held, value) : std::nullopt;
  if (!stored) return std::nullopt;
  AfterStore(dataSet, *stored, definition, *stored != 1 && toBeWritten);
  lock.reset();
  return AfterStoreWithoutDevice(access, dataSet, definition, old, value);
}

int32_t CProcessingModel::AfterStoreWithoutDevice(int32_t access, IDataSet& dataSet, CDDDefinition* definition,
                                                  const CDDCommonVariant& old, const CDDCommonVariant& value) {
  const bool changed = ValueChanged(old, value);
  if (changed && access == DD_ACCESS_OFFLINE) ApplyChangeMarks(definition);
  RunValueRelations(access, definition, changed);
  dataSet.SetVariableIsChecked(true, definition);
  return BI_SUCCESS;
}

int32_t StoreLocalValue(IProcessingModel& model, int32_t access, CDDDefinition* definition,
                        const CDDCommonVariant& value) {
  // Only the engine's own class: a class derived from it may write in a way of its own.
  if (typeid(model) == typeid(CProcessingModel))
    return static_cast<CProcessingModel&>(model).StoreLocalValue(access, definition, value);
  return model.WriteVariableValue(access, definition, value);
}

int32_t CProcessingModel::StoreVariable(int32_t access, CDDVariable* variable) {
  RequireAttached("StoreVariable");
  if (!variable || !variable->getDefinition()) return 0;
  CDDDefinition definition(*variable->getDefinition());
  IDataSet& dataSet = DataSetOf(access);
  DefinitionLockPtr lock(dataSet.LockDefinition(definition));
  if (!lock) return 0;
  dataSet.StoreObject(lock.get(), variable);
  lock.reset();
  SetAvailabilityTime(definition, *variable->getValue());
  ExecuteAttributeDependecies(access, &definition);
  return 0;
}

// ---- variable lists ---------------------------------------------------------------------------------------

CDDVariableList* CProcessingModel::GetVariableList(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetVariableList", i_ddoKVariableListDef, "VARIABLE_LIST",
                                &IBRVAttributeCalculation::CalculateVariableList};
  return GetItemObject(access, definition, spec)->CastToVariableList();
}

CDDObject* CProcessingModel::GetVariableListMember(int32_t access, CDDVariableList* variableList, const CStrPP& ident) {
  return MemberObject("GetVariableListMember", "In: VariableListObject = ", access, variableList,
                      variableList ? variableList->getMembers() : nullptr, ident);
}

// ---- arrays ------------------------------------------------------------------------------------------------

CDDArray* CProcessingModel::ReadArray(int32_t access, CDDDefinition* definition) {
  RequireAttached("ReadArray");
  CTraceScope trace(*this, "ReadArray");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  DefinitionLockPtr token;
  std::unique_ptr<CDDArray> array(getArrayBody(access, definition, token));
  if (!token) {
    trace.Line("Out: *pArray = ", array.get());
    trace.Exit(1);
    return array.release();
  }
  IDataSet& dataSet = DataSetOf(access);

  if (CDDDefinition* unit = array->getUnitVariable()) {
    CDDDefinition unitDefinition(*unit);
    TakeUnitOnRead(access, dataSet, *array, unitDefinition);
  }

  if (access != DD_ACCESS_ONLINE || m_ReadingSet->IsInSet(definition->getID())) {
    dataSet.StoreObject(token.get(), array.get());
    token.reset();
    trace.Line("Out: *pArray = ", array.get());
    trace.Exit(2);
    return array.release();
  }

  if (!array->getValidity()) ReportObjectError(m_EngineContext, access, array.get(), kObjectErrorNotValid);
  ReadingMark reading(*m_ReadingSet, *definition);
  if (array->HasClass(ddvCDiagnostic)) array->putAvailable(false);
  StoreObjectInDataSet(&dataSet, token.get(), array.get());
  token.reset();

  const bool skip =
      array->HasClass(ddvCLocal) || (array->getAvailable() && array->getErrorCode() == 0) || array->getToBeWritten();
  if (!skip) {
    DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
    std::unique_ptr<CDDTransactionDef> command(FindReadCommand(access, definition, nullptr));
    std::unique_ptr<CDDTransactionDef> previous;
    bool read = false;
    while (command) {
      previous.reset();
      array.reset();
      lock.reset();
      ExecuteTransaction(access, command.get());
      array = StoredArray(dataSet, *definition);
      if (array->getAvailablePlain()) {
        command.reset();
        read = true;
        break;
      }
      previous = std::move(command);
      lock.reset(dataSet.LockDefinition(*definition));
      command.reset(FindReadCommand(access, definition, previous.get()));
    }
    if (!read) {
      if (!array) array = StoredArray(dataSet, *definition);
      ReportObjectError(m_EngineContext, access, array.get(), kObjectErrorCannotRead);
      lock.reset();
      reading.Release();
      Show(m_EngineContext, access, array.get());
      trace.Line("Out: *pArray = ", array.get());
      trace.Exit(2);
      return array.release();
    }
    array.reset(GetArray(access, definition));
    if (!array->getAvailablePlain()) {
      ReportObjectError(m_EngineContext, access, array.get(), kObjectErrorCannotRead);
      std::unique_ptr<CDDObject> object(array.release());
      CalculateBoth(access, object, definition, &IBRVAttributeCalculation::CalculateArray);
      if (!object->CastToArray()) ThrowNotOfKind(definition, "ARRAY");
      array.reset(object.release()->CastToArray());
    }
  }

  reading.Release();
  Show(m_EngineContext, access, array.get());
  trace.Line("Out: *pArray = ", array.get());
  trace.Exit(5);
  return array.release();
}

int32_t CProcessingModel::AsyncReadARRAY(int32_t access, CDDDefinition* original) {
  return StartInCallOrder(original, [this, access](CDDDefinition* definition, StartPhase phase) -> int32_t {
    RequireAttached("AsyncReadARRAY");
    CTraceScope trace(*this, "AsyncReadARRAY");
    trace.Line("In: Access = ", access);
    trace.Line("In: Definition = ", definition);
    DefinitionLockPtr token;
    std::unique_ptr<CDDArray> array(getArrayBody(access, definition, token));
    if (const int32_t refused = AsyncReadRefusal(access, definition, token, *array))
      return TraceBiError(trace, refused);
    IDataSet& dataSet = DataSetOf(access);
    if (const auto ends = QueuedStartStep(phase, access, dataSet, definition, token, *array)) return *ends;
    MarkToBeReadAgain(dataSet, definition, *array);
    if (array->HasClass(ddvCLocal) || array->getAvailable() || array->getToBeWritten()) {
      token.reset();
      return TraceBiError(trace, 6);
    }

    if (CDDDefinition* unit = array->getUnitVariable(); unit && array->getVariableUnit().Len() == 0) {
      CDDDefinition unitDefinition(*unit);
      std::unique_ptr<CDDVariable> u(UnitForAsyncRead(*this, access, dataSet, unitDefinition));
      if (u) array->putVariableUnit(u->getDisplayString());
    }

    std::unique_ptr<CDDTransactionDef> command(FindReadCommand(access, definition, nullptr));
    std::unique_ptr<CDDArray> copy(StoredArray(dataSet, *definition));
    if (copy->getAvailable() || !command) return AsyncReadNotStarted(trace, access, token, command, *copy);
    token.reset();
    return TraceStarted(trace, AsyncExecuteTransactionStart(access, command.release()), 5);
  });
}

std::optional<int32_t> CProcessingModel::QueuedStartStep(StartPhase phase, int32_t access, IDataSet& dataSet,
                                                         CDDDefinition* definition, DefinitionLockPtr& token,
                                                         CDDObjectVariable& object) {
  if (phase == StartPhase::Now) return std::nullopt;
  if (phase == StartPhase::Queue) {
    if (!object.getToBeWritten()) MarkToBeReadAgain(dataSet, definition, object);
    token.reset();
    return BI_SUCCESS;
  }
  if (!object.getAvailable() || object.getToBeWritten()) return std::nullopt;
  token.reset();
  Show(m_EngineContext, access, &object);
  return BI_ERROR;
}

int32_t CProcessingModel::AsyncReadRefusal(int32_t access, CDDDefinition* definition, DefinitionLockPtr& token,
                                           CDDObjectVariable& object) {
  if (!token) return 1;
  if (access != DD_ACCESS_ONLINE || m_ReadingSet->IsInSet(definition->getID())) {
    token.reset();
    return 2;
  }
  if (!object.getValidity()) ReportObjectError(m_EngineContext, access, &object, kObjectErrorNotValid);
  return 0;
}

int32_t CProcessingModel::AsyncReadNotStarted(CTraceScope& trace, int32_t access, DefinitionLockPtr& token,
                                              std::unique_ptr<CDDTransactionDef>& command, CDDObjectVariable& copy) {
  const bool available = copy.getAvailable();
  if (!available) ReportObjectError(m_EngineContext, access, &copy, kObjectErrorCannotRead);
  token.reset();
  command.reset();
  Show(m_EngineContext, access, &copy);
  return TraceBiError(trace, available ? 3 : 4);
}

CDDCommonVariant* CProcessingModel::GetArrayElement(int32_t access, CDDArray* array, int32_t index) {
  RequireAttached("GetArrayElement");
  CTraceScope trace(*this, "GetArrayElement");
  trace.Line("In: Access = ", access);
  trace.Line("In: ArrayObject = ", array);
  trace.Line("In: Index = ", index);
  if (!array || !array->getDefinition()) ThrowNotOfKind(nullptr, "ARRAY");
  CDDDefinition definition(*array->getDefinition());
  std::unique_ptr<CDDArray> current(GetArray(access, &definition));
  const CDDCommonVariant* item = current->getcItem(index);
  CDDCommonVariant* value = item ? new CDDCommonVariant(*item) : nullptr;
  trace.Line("Out: *pVar = ", value);
  trace.Exit(1);
  return value;
}

void CProcessingModel::SetArrayElement(int32_t access, CDDDefinition* definition, int32_t index,
                                       const CDDCommonVariant& value) {
  RequireAttached("SetArrayElement");
  CTraceScope trace(*this, "SetArrayElement");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  trace.Line("In: Index = ", index);
  trace.Line("In: Value = ", &value);
  std::unique_ptr<CDDArray> array(GetArray(access, definition));
  IDataSet& dataSet = DataSetOf(access);
  DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
  if (lock) {
    array->putItem(index, value);
    StoreObjectInDataSet(&dataSet, lock.get(), array.get());
    lock.reset();
  }
  Show(m_EngineContext, access, array.get());
  trace.Exit(1);
}

int32_t CProcessingModel::WriteArray(int32_t access, CDDDefinition* definition) {
  RequireAttached("WriteArray");
  CTraceScope trace(*this, "WriteArray");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDArray> array(GetArray(access, definition));
  CDDDefinition arrayDefinition(array->getDefinition() ? *array->getDefinition() : *definition);
  IDataSet& dataSet = DataSetOf(access);
  DefinitionLockPtr lock(dataSet.LockDefinition(arrayDefinition));
  if (!lock) {
    return TraceBiError(trace, 1);
  }
  StoreObjectInDataSet(&dataSet, lock.get(), array.get());
  lock.reset();

  std::unique_ptr<CDDTransactionDef> command(FindWriteCommand(access, &arrayDefinition, nullptr));
  if (!command) {
    ReportObjectError(m_EngineContext, access, array.get(), kObjectErrorCannotWrite);
    return TraceBiError(trace, 2);
  }
  // The caller learns what the transaction gave, a failure included.
  const int32_t result = ExecuteTransaction(access, command.get());
  command.reset();
  array.reset();
  if (result == BI_SUCCESS)
    trace.Line("Out: BI_SUCCESS = ", result);
  else
    trace.Line("Out: response = ", result);
  trace.Exit(4);
  return result;
}
