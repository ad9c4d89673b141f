// Command finding, transaction execution and the error information of executed transactions.
//
// A transaction runs in three phases: preparation binds every request and reply item to a current
// object and runs the pre-actions; the bus call (online, and only in FDT states that allow device
// traffic) hands it to the communication bridge; application stores request and reply in the data
// set, runs post-actions and relations and shows what changed. A failed bus call marks every
// variable and array of the transaction with the error instead.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <typeinfo>
#include <vector>

#include <boost/container/small_vector.hpp>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/CommandFinder.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/HeldVariable.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/ValueTexts.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDReference.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StringTable.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "ddmodel/items/CDDBlock.h"
#include "ddmodel/items/CDDCommand.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDResponseCode.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

namespace {

constexpr const char kFDTDTMStateName[] = "__BRV__FDTDTMState";

// String-table numbers of the DP-V1 error descriptions.
constexpr uint32_t kTextWriteError = 22000;
constexpr uint32_t kTextReadError = 22001;
constexpr uint32_t kTextCommunicationError = 22002;
// "The block stays out of service: a value of it is still owed to the device:" (the string table's).
constexpr uint32_t kTextHeldOutOfService = idOwedHeldOutOfService;

// FDT states in which the bus may be used: GoingOffline, Online, GoingOnline, CommunicationSet.
bool BusAllowed(int32_t state) { return state == 6 || state == 7 || state == 8 || state == 10; }

CDDTransaction* TransactionOf(CDDTransactionDef& transaction) {
  CDDTransactionSet* set = transaction.getTransactionSet();
  return set ? set->getItem(transaction.getTransNumber()) : nullptr;
}

int32_t KindOf(const CDDDefinition* definition) { return definition ? definition->getKind() : i_ddoKUndefined; }

bool IsReference(const CDDDataItem& item) { return item.getKind() == i_dddiTReference; }

// Stores a copy of the object under a fresh lock of its definition; nothing when the lock is
// refused (an outer operation works on the item). True when it was stored.
bool StoreLocked(CProcessingModel& model, IDataSet& dataSet, CDDObject& object) {
  const CDDDefinition* definition = object.getcDefinition();
  if (!definition) return false;
  DefinitionLockPtr token(dataSet.LockDefinition(*definition));
  if (!token) return false;
  model.StoreObjectInDataSet(&dataSet, token.get(), &object);
  return true;
}

// Values compared without letting a conversion error out: different types count as different.
bool SameValue(const CDDCommonVariant& a, const CDDCommonVariant& b) {
  try {
    return a == b;
  } catch (...) {
    return false;
  }
}

// The data set's state of every item a transaction stores, kept so that an error while storing
// puts every one of them back: a reply is applied whole or not at all. The data set hands over the
// objects the stores replace, so nothing is copied ahead of the stores.
class StoreRollback {
public:
  StoreRollback(CProcessingModel& model, IDataSet& dataSet, CDataSet& own)
      : m_Model(model), m_DataSet(dataSet), m_Own(own), m_Outer(own.KeepReplacedObjects(&m_Kept)) {}
  ~StoreRollback() { m_Own.KeepReplacedObjects(m_Outer); }
  StoreRollback(const StoreRollback&) = delete;
  StoreRollback& operator=(const StoreRollback&) = delete;

  void Restore() noexcept {
    m_Own.KeepReplacedObjects(m_Outer);
    for (auto& entry : m_Kept) {
      try {
        if (CDDObject* object = entry.second.getPtr()) StoreLocked(m_Model, m_DataSet, *object);
      } catch (...) {
        // Put back what can be put back.
        kv::IgnoreFailure();
      }
    }
  }

private:
  CProcessingModel& m_Model;
  IDataSet& m_DataSet;
  CDataSet& m_Own;
  CDDObjectSet m_Kept;
  CDDObjectSet* m_Outer;
};

// The object a data item refers to when the transaction stores it: a reference that is not an info
// item; null otherwise.
CDDObject* StoredItemObject(CDDDataItem& item) {
  return IsReference(item) && !item.getInfo() ? item.getReferencedObject() : nullptr;
}

// The members of a record object; null for other objects.
CDDMemberList* RecordMembersOf(CDDObject& object) {
  CDDRecord* record = object.CastToRecord();
  return record ? record->getMembers() : nullptr;
}

// Stores the request's, then the reply's items, whole or not at all: an error while storing puts
// back what was stored before. A reply never replaces a value that waits to be written (the
// user's, or one a post-read action set): the stored object stays, and the item takes a copy of it,
// so that the post-actions and relations see what the data set holds.
void StoreTransactionItems(CProcessingModel& model, IDataSet& dataSet, CDataSet& own, CDDDataItemList* request,
                           CDDDataItemList* reply) {
  StoreRollback rollback(model, dataSet, own);
  auto pendingCopy = [&](const CDDDefinition& definition) -> CDDObject* {
    CDDObject* stored = own.FindStoredObject(definition);
    const CDDObjectVariable* held = stored ? stored->CastToObjectVariable() : nullptr;
    return held && held->getToBeWritten() ? dataSet.ReadObject(definition) : nullptr;
  };
  auto storeItems = [&](CDDDataItemList* list, bool fromReply) {
    if (!list) return;
    for (CDDDataItem& item : *list) {
      CDDObject* object = StoredItemObject(item);
      if (!object) continue;
      if (CDDMemberList* members = RecordMembersOf(*object)) {
        for (CDDMember& member : *members) {
          CDDVariable* variable = member.getVariable();
          if (!variable || !variable->getcDefinition()) continue;
          if (fromReply) {
            std::unique_ptr<CDDObject> pending(pendingCopy(*variable->getcDefinition()));
            if (CDDVariable* kept = pending ? pending->CastToVariable() : nullptr) {
              pending.release();
              member.setVariable(kept);
              continue;
            }
          }
          variable->putToBeWritten(false);
          StoreLocked(model, dataSet, *variable);
        }
      } else if (CDDObjectVariable* value = object->CastToObjectVariable()) {
        if (!value->getcDefinition()) continue;
        if (fromReply) {
          if (CDDObject* kept = pendingCopy(*value->getcDefinition())) {
            item.setReferencedObject(kept);
            continue;
          }
        }
        value->putToBeWritten(false);
        StoreLocked(model, dataSet, *object);
      }
    }
  };
  try {
    storeItems(request, false);
    storeItems(reply, true);
  } catch (...) {
    rollback.Restore();
    throw;
  }
}

// After the post-actions: the data set's availability follows each item object's (a record's:
// each member variable's), and the items take the stored objects: a plain variable becomes a copy
// of the stored one in place, anything else is replaced by a copy.
void TakeStoredObjects(IDataSet& dataSet, CDataSet& own, CDDDataItemList& actionList) {
  // The stored object when the item's plain variable took it in place; otherwise a new copy of it.
  auto refresh = [&](CDDObjectVariable& value) -> CDDObject* {
    const CDDDefinition* definition = value.getcDefinition();
    if (!definition) return nullptr;
    dataSet.SetVariableAvailable(value.getAvailable(), definition);
    const CDDObject* stored = own.InspectObject(*definition);
    if (!stored) return nullptr;
    if (typeid(value) == typeid(CDDVariable) && typeid(*stored) == typeid(CDDVariable)) {
      static_cast<CDDVariable&>(value).CopyFrom(static_cast<const CDDVariable&>(*stored));
      return &value;
    }
    return stored->GetObjectCopy();
  };
  for (CDDDataItem& item : actionList) {
    CDDObject* object = StoredItemObject(item);
    if (!object) continue;
    if (CDDMemberList* members = RecordMembersOf(*object)) {
      for (CDDMember& member : *members) {
        CDDVariable* held = member.getVariable();
        if (!held) continue;
        CDDObject* taken = refresh(*held);
        if (taken == held) continue;
        std::unique_ptr<CDDObject> fresh(taken);
        if (CDDVariable* variable = fresh ? fresh->CastToVariable() : nullptr) {
          fresh.release();
          member.setVariable(variable);
        }
      }
    } else if (CDDObjectVariable* value = object->CastToObjectVariable()) {
      CDDObject* fresh = refresh(*value);
      if (fresh && fresh != value) item.setReferencedObject(fresh);
    }
  }
}

}  // namespace

CDDTransactionDef* CProcessingModel::FindCommandTransaction(CTraceScope& trace, int32_t access,
                                                            CDDDefinition* definition, CDDTransactionDef* previous,
                                                            CommandSearch find) {
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDTransactionDef> result;
  const int32_t kind = KindOf(definition);
  if (kind == i_ddoKVariableDef || kind == i_ddoKRecordDef || kind == i_ddoKArrayDef) {
    const bool isArray = kind == i_ddoKArrayDef;
    CCommandFinder finder(m_EngineContext, access, m_ReplyIndex.get(), m_RequestIndex.get(),
                          isArray ? m_CommandDefinitions.get() : m_CommandsWithoutReply.get(),
                          isArray ? m_CommandDefinitions.get() : m_CommandsWithoutRequest.get());
    result.reset((finder.*find)(definition, previous));
  }
  if (result)
    trace.Line("Out: *pTrans = ", result.get());
  else
    trace.Line("Out: NULL = ", 0);
  trace.Exit(4);
  return result.release();
}

// Where an asynchronous start waits for the bridge: an end that arrives before the start returns
// marks it, so the start does not touch the released transaction.
struct CProcessingModel::AsyncStartRecord {
  CDDTransactionDef* transaction;
  bool ended;
  int32_t result;
  AsyncStartRecord* outer;
};

// ---- command finding ----------------------------------------------------------------------------------------

CDDTransactionDef* CProcessingModel::FindReadCommand(int32_t access, CDDDefinition* definition,
                                                     CDDTransactionDef* previous) {
  RequireAttached("FindReadCommand");
  CTraceScope trace(*this, "FindReadCommand");
  return FindCommandTransaction(trace, access, definition, previous, &CCommandFinder::FindRead);
}

CDDTransactionDef* CProcessingModel::FindWriteCommand(int32_t access, CDDDefinition* definition,
                                                      CDDTransactionDef* previous) {
  RequireAttached("FindWriteCommand");
  CTraceScope trace(*this, "FindWriteCommand");
  return FindCommandTransaction(trace, access, definition, previous, &CCommandFinder::FindWrite);
}

CDDDefinition* CProcessingModel::FindCommand(int32_t access, int32_t commandNumber) {
  RequireAttached("FindCommand");
  CTraceScope trace(*this, "FindCommand");
  trace.Line("In: Access = ", access);
  trace.Line("In: CommandNo = ", commandNumber);
  if (m_CommandDefinitions) {
    for (auto& entry : *m_CommandDefinitions) {
      CDDDefinition& definition = entry.second;
      CDDDefinition probe(definition);
      std::unique_ptr<CDDCommand> command(GetSafeCommand(access, &probe));
      if (command && command->getAddressKind() == i_ddcTNumber && command->getNumber() == commandNumber) {
        trace.Line("Out: (PAIR_SECOND(comdef)) = ", &definition);
        trace.Exit(1);
        return &definition;
      }
    }
  }
  trace.Line("Out: NULL = ", 0);
  trace.Exit(2);
  return nullptr;
}

// ---- transaction execution ----------------------------------------------------------------------------------

int32_t CProcessingModel::ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) {
  RequireAttached("ExecuteTransaction");
  CTraceScope trace(*this, "ExecuteTransaction");
  trace.Line("In: Access = ", access);
  trace.Line("In: Trans = ", transaction);
  if (!transaction || !PrepareTransaction(access, transaction)) {
    trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
    trace.Exit(1);
    return BI_ERROR;
  }
  // A write whose pre-write actions aborted (e.g. the user cancelled) is not sent and not applied;
  // the user interfaces learn that the started transaction stopped.
  if (transaction->getOperation() == i_ddcoTWrite && transaction->getCommunicationResult() == BI_ABORT) {
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->CommunicationSignal(i_csStopped, transaction);
    trace.Line("Out: BI_ABORT = ", static_cast<int32_t>(BI_ABORT));
    trace.Exit(5);
    return BI_ABORT;
  }

  const bool bus = access == DD_ACCESS_ONLINE && BusAllowed(GetFDTDTMState(DD_ACCESS_ONLINE));
  if (bus && RefusePutBackWhileOwed(access, *transaction)) {
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->CommunicationSignal(i_csStopped, transaction);
    trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
    trace.Exit(6);
    return BI_ERROR;
  }
  if (bus) {
    CCommunicationBridge* bridge = m_EngineContext->GetCommunication();
    const bool done = bridge && bridge->ExecuteTransaction(DD_ACCESS_ONLINE, transaction);
    if (!done) {
      // A failure always reports a failure, also when the bridge left the result at success.
      if (!bridge) transaction->putCommunicationResult(BI_NO_DEVICE);
      if (transaction->getCommunicationResult() == BI_SUCCESS) transaction->putCommunicationResult(BI_ERROR);
      HandleTransactionFailure(DD_ACCESS_ONLINE, transaction);
      // Nothing is applied: the user interfaces learn that the started transaction stopped.
      if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->CommunicationSignal(i_csStopped, transaction);
      const int32_t result = transaction->getCommunicationResult();
      trace.Line("Out: Trans.getCommunicationResult() = ", result);
      trace.Exit(4);
      return result;
    }
  }

  if (!ApplyTransaction(access, transaction, bus)) {
    trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
    trace.Exit(2);
    return BI_ERROR;
  }
  trace.Line("Out: BI_SUCCESS = ", static_cast<int32_t>(BI_SUCCESS));
  trace.Exit(3);
  return BI_SUCCESS;
}

int32_t CProcessingModel::AsyncExecuteTransactionStart(int32_t access, CDDTransactionDef* transaction) {
  // The transaction is handed over: released here unless the bridge takes it.
  std::unique_ptr<CDDTransactionDef> owned(transaction);
  RequireAttached("AsyncExecuteTransactionStart");
  CTraceScope trace(*this, "AsyncExecuteTransactionStart");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pTrans = ", transaction);
  int32_t result = BI_ERROR;
  if (transaction) {
    PrepareTransaction(access, transaction);
    CCommunicationBridge* bridge = m_EngineContext->GetCommunication();
    if (bridge && bridge->IsOnline()) {
      if (access == DD_ACCESS_OFFLINE) {
        result = BI_COMM_ERR;
      } else if (RefusePutBackWhileOwed(access, *transaction)) {
        result = BI_ERROR;
      } else {
        AsyncStartRecord record{transaction, false, BI_SUCCESS, m_AsyncStarts};
        m_AsyncStarts = &record;
        // Starts on fibers may end in another order than they began (one waits for a connect while
        // another starts): the record leaves the list wherever it stands in it.
        const auto unlink = [&] {
          AsyncStartRecord** link = &m_AsyncStarts;
          while (*link && *link != &record) link = &(*link)->outer;
          if (*link) *link = record.outer;
        };
        bool started = false;
        try {
          started = bridge->AsyncExecuteTransaction(access, transaction);
        } catch (...) {
          unlink();
          if (record.ended) owned.release();  // already released by its end
          throw;
        }
        unlink();
        if (started || record.ended) owned.release();
        if (record.ended)
          result = record.result;
        else
          result = started ? static_cast<int32_t>(transaction->getCommunicationResult()) : BI_COMM_ERR;
      }
    } else {
      result = access == DD_ACCESS_OFFLINE ? BI_COMM_ERR : BI_NO_DEVICE;
    }
  }
  trace.Line("Out: result = ", result);
  trace.Exit(3);
  return result;
}

int32_t CProcessingModel::AsyncExecuteTransactionEnd(int32_t access, CDDTransactionDef* transaction) {
  std::unique_ptr<CDDTransactionDef> owned(transaction);
  return EndAsyncTransaction(access, transaction, transaction);
}

int32_t CProcessingModel::EndAsyncTransaction(int32_t access, CDDTransactionDef* transaction,
                                              const CDDTransactionDef* started) {
  RequireAttached("AsyncExecuteTransactionEnd");
  CTraceScope trace(*this, "AsyncExecuteTransactionEnd");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pTrans = ", transaction);
  if (!transaction) {
    trace.Line("Out: response = ", static_cast<int32_t>(BI_ERROR));
    trace.Exit(1);
    return BI_ERROR;
  }
  AsyncStartRecord* start = m_AsyncStarts;
  while (start && start->transaction != started) start = start->outer;
  if (start) start->ended = true;

  if (transaction->getCommunicationResult() == BI_SUCCESS) {
    ApplyTransaction(access, transaction, access == DD_ACCESS_ONLINE);
  } else {
    // Ended by a failure (no device, time-out, a refusal, an answer the communication side could
    // not take): as after a failed synchronous bus call, nothing the reply may hold is stored and
    // every variable of the transaction carries the failure, so that none passes for a fresh
    // reading. The user interfaces are shown those variables and learn that the transaction ended.
    std::vector<int32_t> marked = HandleTransactionFailure(access, transaction);
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) {
      ShowStoredObjects(*gui, access, marked);
      gui->CommunicationSignal(i_csFinished, transaction);
    }
  }
  const int32_t result = transaction->getCommunicationResult();
  if (start) start->result = result;
  trace.Line("Out: response = ", result);
  trace.Exit(1);
  return result;
}

int32_t EndKeptAsyncTransaction(IProcessingModel& model, int32_t access, CDDTransactionDef& ended,
                                std::unique_ptr<CDDTransactionDef> started) {
  // Only the engine's own class: a class derived from it may take the transaction over itself.
  if (typeid(model) == typeid(CProcessingModel))
    return static_cast<CProcessingModel&>(model).EndAsyncTransaction(access, &ended, started.get());
  *started = ended;
  return model.AsyncExecuteTransactionEnd(access, started.release());
}

int32_t CProcessingModel::GetFDTDTMState(int32_t access) {
  DataSetOf(access);  // the not-attached guard
  CDataSet& dataSet = EngineInternal("GetFDTDTMState").GetEngineDataSet(access);
  static const CStrPP kName(kFDTDTMStateName);
  const CDDObject* named = dataSet.FindStoredObjectByName(kName);
  if (!named || !named->getcDefinition()) return 0;
  CDDDefinition definition(*named->getcDefinition());
  // Looked at in place; a copy only when the value must be read first.
  CDDObject* stored = dataSet.InspectObject(definition);
  CDDVariable* variable = stored ? stored->CastToVariable() : nullptr;
  if (!variable) return 0;
  std::unique_ptr<CDDVariable> read;
  if (!variable->PeekAvailable()) {
    read.reset(ReadVariable(access, &definition));
    if (read) variable = read.get();
  }
  try {
    return variable->getFilledValue().getLong();
  } catch (const ECommonException&) {
    return 0;
  }
}

namespace {

// A fresh evaluation of a record with the variables of its members, of an array with its type
// variable, or of a variable; null for other kinds.
CDDObject* EvaluateItemObject(CProcessingModel& model, int32_t access, CDDDefinition& definition) {
  switch (definition.getKind()) {
    case i_ddoKRecordDef: {
      std::unique_ptr<CDDRecord> record(model.GetRecord(access, &definition));
      if (record && record->getMembers()) {
        for (CDDMember& member : *record->getMembers()) {
          if (CDDDefinition* memberDefinition = member.getDefinition())
            member.setVariable(model.GetVariable(access, memberDefinition));
        }
      }
      return record.release();
    }
    case i_ddoKArrayDef: {
      std::unique_ptr<CDDArray> array(model.GetArray(access, &definition));
      if (array && array->getType()) {
        CDDDefinition type(*array->getType());
        array->setTypeVariable(model.GetVariable(access, &type));
      }
      return array.release();
    }
    case i_ddoKVariableDef: return model.GetVariable(access, &definition);
    default: return nullptr;
  }
}

}  // namespace

bool CProcessingModel::PrepareTransaction(int32_t access, CDDTransactionDef* transaction) {
  if (!transaction) return false;
  CDDTransaction* t = TransactionOf(*transaction);
  CDDDataItemList* request = t ? t->getRequest() : nullptr;
  CDDDataItemList* reply = t ? t->getReply() : nullptr;

  // 1. The index values chosen by the command finder reach the data set first.
  if (request) {
    for (CDDDataItem& item : *request) {
      if (!IsReference(item) || !item.getIndex()) continue;
      CDDObject* object = item.getReferencedObject();
      CDDVariable* variable = object ? object->CastToVariable() : nullptr;
      if (!variable || !variable->getDefinition()) continue;
      CDDDefinition definition(*variable->getDefinition());
      const CDDCommonVariant value(*variable->getValue());
      WriteVariableValue(access, &definition, value);
    }
  }

  // Whether an item's value must come from the device first: not when its unit variable is about
  // to be written with the unit the value already has; without a unit variable not for info items.
  auto mustRead = [&](CDDObjectVariable& object, const CDDDataItem& item) {
    CDDDefinition* unitDefinition = object.getUnitVariable();
    if (!unitDefinition) return !item.getInfo();
    CDDDefinition unit(*unitDefinition);
    bool written = false;  // the unit variable is about to be written with the value's unit
    LookAtVariable(access, &unit, [&](HeldVariable& unitVariable) {
      written =
          unitVariable->getToBeWritten() && FormatVariableValue(unitVariable.Readable()) == object.getVariableUnit();
    });
    return !written;
  };

  // 2. Request objects.
  if (request) {
    for (CDDDataItem& item : *request) {
      CDDDefinition* referenced = IsReference(item) ? item.getReferencedDefinition() : nullptr;
      if (!referenced) continue;
      CDDDefinition definition(*referenced);
      switch (definition.getKind()) {
        case i_ddoKRecordDef: {
          if (!item.getReferencedObject()) item.setReferencedObject(GetRecord(access, &definition));
          CDDRecord* record = item.getReferencedObject() ? item.getReferencedObject()->CastToRecord() : nullptr;
          if (record && record->getMembers()) {
            for (CDDMember& member : *record->getMembers()) {
              if (CDDDefinition* memberDefinition = member.getDefinition())
                member.setVariable(GetVariable(access, memberDefinition));
            }
          }
          break;
        }
        case i_ddoKArrayDef: {
          if (!item.getReferencedObject()) item.setReferencedObject(GetArray(access, &definition));
          CDDArray* array = item.getReferencedObject() ? item.getReferencedObject()->CastToArray() : nullptr;
          if (!array) break;
          if (array->getType()) {
            CDDDefinition type(*array->getType());
            array->setTypeVariable(GetVariable(access, &type));
          }
          if (!array->getAvailable() && mustRead(*array, item)) {
            if (CDDArray* read = ReadArray(access, &definition)) item.setReferencedObject(read);
          }
          break;
        }
        case i_ddoKVariableDef: {
          if (!item.getReferencedObject()) item.setReferencedObject(GetVariable(access, &definition));
          CDDVariable* variable = item.getReferencedObject() ? item.getReferencedObject()->CastToVariable() : nullptr;
          if (variable && !variable->getAvailable() && mustRead(*variable, item)) {
            if (CDDVariable* read = ReadVariable(access, &definition)) item.setReferencedObject(read);
          }
          break;
        }
        default: break;
      }
    }
  }

  // 3. Reply objects: a copy of the request's object of the same item, else a current one.
  if (reply) {
    for (CDDDataItem& item : *reply) {
      if (!IsReference(item)) continue;
      item.setReferencedObject(nullptr);
      CDDDefinition* referenced = item.getReferencedDefinition();
      if (!referenced) continue;
      CDDObject* requestObject = nullptr;
      if (request) {
        for (CDDDataItem& requestItem : *request) {
          CDDDefinition* requestDefinition = IsReference(requestItem) ? requestItem.getReferencedDefinition() : nullptr;
          if (requestDefinition && *requestDefinition == *referenced) {
            requestObject = requestItem.getReferencedObject();
            break;
          }
        }
      }
      if (requestObject) {
        item.putReferencedObject(*requestObject);
        continue;
      }
      // The reference stays as it is until the item takes the fresh object.
      item.setReferencedObject(EvaluateItemObject(*this, access, *referenced));
      CDDObject* object = item.getReferencedObject();
      CDDObjectVariable* value = object && !object->CastToRecord() ? object->CastToObjectVariable() : nullptr;
      if (value && !value->getValidity()) ReportObjectError(m_EngineContext, access, object, kObjectErrorNotValid);
    }
  }

  // 4. Pre-actions; their result becomes the communication result but does not stop the run.
  int32_t result = transaction->getCommunicationResult();
  if (transaction->getOperation() == i_ddcoTWrite)
    result = ExecutePreWrites(access, request);
  else if (transaction->getOperation() == i_ddcoTRead)
    result = ExecutePreReads(access, reply);
  transaction->putCommunicationResult(static_cast<enumDDBuiltinResponses>(result));

  // 5. The request sends the values as the pre-actions left them.
  if (request) {
    for (CDDDataItem& item : *request) {
      if (!IsReference(item) || !item.getReferencedObject()) continue;
      const CDDDefinition* held = item.getReferencedObject()->getcDefinition();
      if (!held) continue;
      CDDDefinition definition(*held);
      if (CDDObject* fresh = EvaluateItemObject(*this, access, definition)) item.setReferencedObject(fresh);
    }
  }

  // 6. A slot given by a variable becomes the variable's value.
  if (transaction->getAddressKind() == i_ddcTSlot) {
    CDDSlot* slot = transaction->getSlot();
    if (slot && slot->getType() == i_ddiTName && slot->getVariable()) {
      CDDDefinition slotVariable(*slot->getVariable());
      std::unique_ptr<CDDCommonVariant> value(ReadVariableValue(access, &slotVariable));
      if (value) slot->putNumber(value->getLong());
    }
  }

  // 7. Response codes given by reference: the command's, the transaction's, the request objects'.
  if (!transaction->getResponseCodesObjects()) transaction->setVariableResponseCodes(new CDDObjectSet);
  CDDObjectSet& codes = *transaction->getResponseCodesObjects();
  auto addCodes = [&](const CDDResponseCodeSpecifier* specifier) {
    if (!specifier || specifier->getKind() != ddrcsTReference || !specifier->getcDefinition()) return;
    CDDDefinition definition(*specifier->getcDefinition());
    codes.Insert(CDDObjectPtr(GetResponseCodes(access, &definition)));
  };
  addCodes(transaction->getcResponseCodes());
  if (t) addCodes(t->getcResponseCodes());
  if (request) {
    for (CDDDataItem& item : *request) {
      CDDObject* object = IsReference(item) ? item.getReferencedObject() : nullptr;
      if (!object) continue;
      if (CDDRecord* record = object->CastToRecord())
        addCodes(record->getResponseCodes());
      else if (CDDObjectVariable* value = object->CastToObjectVariable())
        addCodes(value->getcResponseCodes());
    }
  }

  // 8.
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->CommunicationSignal(i_csStarted, transaction);
  return true;
}

void CProcessingModel::UpdateReplyUnits(CDDDataItemList* reply) {
  if (!reply) return;
  for (CDDDataItem& item : *reply) {
    CDDObject* object = IsReference(item) ? item.getReferencedObject() : nullptr;
    CDDObjectVariable* value = object && !object->CastToRecord() ? object->CastToObjectVariable() : nullptr;
    if (!value || !value->getUnitVariable()) continue;
    const CDDDefinition& unit = *value->getUnitVariable();
    for (CDDDataItem& unitItem : *reply) {
      if (&unitItem == &item || !IsReference(unitItem)) continue;
      CDDDefinition* carried = unitItem.getReferencedDefinition();
      CDDObject* unitObject = unitItem.getReferencedObject();
      CDDVariable* unitVariable = unitObject ? unitObject->CastToVariable() : nullptr;
      if (carried && unitVariable && *carried == unit) {
        value->putVariableUnit(unitVariable->getDisplayString());
        break;
      }
    }
  }
}

// The items a transaction stores, by id in the order first met (the user interfaces learn of them
// in id order), and the values their variables held before, for the relations. Looked at in place
// in the engine's data set: nothing here is kept beyond the transaction.
struct CProcessingModel::AppliedItems {
  explicit AppliedItems(CDataSet& dataSet) : own(dataSet) {}

  // The reply's items with their record members, then the request's items the reply does not
  // carry (such a request variable no longer waits to be written); a request record's members are
  // not added themselves.
  void Collect(CDDDataItemList* request, CDDDataItemList* reply) {
    if (reply) {
      for (CDDDataItem& item : *reply) {
        CDDObject* object = StoredItemObject(item);
        if (!object) continue;
        Add(*object);
        if (CDDMemberList* members = RecordMembersOf(*object)) {
          for (CDDMember& member : *members) {
            if (member.getVariable()) Add(*member.getVariable());
          }
        }
      }
    }
    if (request) {
      for (CDDDataItem& item : *request) {
        CDDObject* object = StoredItemObject(item);
        const CDDDefinition* definition = (object ? object->getcDefinition() : nullptr);
        if (!definition) continue;
        if (CDDMemberList* members = RecordMembersOf(*object)) {
          if (IsNew(definition->getID())) continue;
          Add(*object);
          for (CDDMember& member : *members) {
            const CDDDefinition* memberDefinition =
                (member.getVariable() ? member.getVariable()->getcDefinition() : nullptr);
            if (memberDefinition && IsNew(memberDefinition->getID())) KeepOld(*memberDefinition);
          }
        } else if (CDDObjectVariable* value = object->CastToObjectVariable()) {
          // An item the reply carries too is stored from the reply.
          if (!IsNew(definition->getID())) {
            value->putToBeWritten(false);
            Add(*object);
          }
        }
      }
    }
  }

  // Whether the variable's stored value differs from the one it held before the transaction (a
  // variable that held none counts as changed).
  bool Changed(const CDDDefinition& definition) const {
    CDDObject* now = own.InspectObject(definition);
    const CDDVariable* stored = now ? now->CastToVariable() : nullptr;
    const int32_t id = definition.getID();
    const auto before =
        std::find_if(oldValues.begin(), oldValues.end(), [id](const auto& entry) { return entry.first == id; });
    const bool hadValue = before != oldValues.end() && before->second.has_value();
    return !stored || !hadValue || !SameValue(stored->getFilledValue(), *before->second);
  }

  // The ids of the new-object set (to be shown in id order).
  std::span<int32_t> NewItems() { return {newItems.data(), newItems.size()}; }

private:
  bool IsNew(int32_t id) const { return std::find(newItems.begin(), newItems.end(), id) != newItems.end(); }
  void KeepOld(const CDDDefinition& definition) {
    CDDObject* stored = own.InspectObject(definition);
    if (!stored) return;
    const CDDVariable* variable = stored->CastToVariable();
    std::optional<CDDCommonVariant> value;
    if (variable) value = variable->getFilledValue();
    const int32_t id = definition.getID();
    auto held = std::find_if(oldValues.begin(), oldValues.end(), [id](const auto& entry) { return entry.first == id; });
    if (held != oldValues.end())
      held->second = std::move(value);
    else
      oldValues.emplace_back(id, std::move(value));
  }
  void Add(CDDObject& object) {
    const CDDDefinition* definition = object.getcDefinition();
    if (!definition) return;
    if (!IsNew(definition->getID())) newItems.push_back(definition->getID());
    KeepOld(*definition);
  }

  CDataSet& own;
  // Held inside the object up to the few items a transaction usually carries.
  static constexpr std::size_t kInlineItems = 8;
  boost::container::small_vector<int32_t, kInlineItems> newItems;  // ids
  boost::container::small_vector<std::pair<int32_t, std::optional<CDDCommonVariant>>, kInlineItems>
      oldValues;  // a value for variables only
};

bool CProcessingModel::ApplyTransaction(int32_t access, CDDTransactionDef* transaction, bool fromDevice) {
  if (!transaction) return false;
  // 1. Response codes onto the item objects.
  SetErrorInformation(access, transaction);

  IDataSet& dataSet = DataSetOf(access);
  CDDTransaction* t = TransactionOf(*transaction);
  CDDDataItemList* request = t ? t->getRequest() : nullptr;
  CDDDataItemList* reply = t ? t->getReply() : nullptr;
  const int32_t operation = transaction->getOperation();

  // 2. The items the transaction stores and the values their variables held before.
  CDataSet& own = EngineInternal("ApplyTransaction").GetEngineDataSet(access);
  AppliedItems items(own);
  items.Collect(request, reply);

  // 4 (before anything is stored, so that nothing can fail between the stores). Unit texts from
  // unit variables carried by the same reply.
  UpdateReplyUnits(reply);

  // 3 and 5. Request, then reply, stored whole or not at all.
  StoreTransactionItems(*this, dataSet, own, request, reply);
  if (fromDevice && operation == i_ddcoTWrite && request) SettleOwedItems(*request);

  // 6 and 7. Post-actions and relations. An error there does not stop the application: the
  // availability, the user interfaces and the end signal follow, then the error passes on.
  std::exception_ptr failure;
  CDDDataItemList* actionList = nullptr;
  if (operation == i_ddcoTWrite || operation == i_ddcoTRead) {
    actionList = operation == i_ddcoTWrite ? request : reply;
    try {
      const int32_t post =
          operation == i_ddcoTWrite ? ExecutePostWrites(access, request) : ExecutePostReads(access, reply);
      if (transaction->getCommunicationResult() == BI_SUCCESS)
        transaction->putCommunicationResult(static_cast<enumDDBuiltinResponses>(post));
      if (actionList) RunAppliedRelations(access, items, *actionList);
    } catch (...) {
      failure = std::current_exception();
    }
  }

  // 8. The data set's availability follows the objects'; the items take the stored objects.
  if (actionList) TakeStoredObjects(dataSet, own, *actionList);

  // 9 and 10.
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) {
    ShowStoredObjects(*gui, access, items.NewItems());
    gui->CommunicationSignal(i_csFinished, transaction);
  }
  if (failure) std::rethrow_exception(failure);
  return true;
}

void CProcessingModel::SettleOwedItems(CDDDataItemList& request) {
  if (m_Owed.Empty()) return;
  for (CDDDataItem& item : request) {
    const CDDDefinition* written = IsReference(item) ? item.getReferencedDefinition() : nullptr;
    CDDObject* object = written ? item.getReferencedObject() : nullptr;
    const CDDObjectVariable* value = object ? object->CastToObjectVariable() : nullptr;
    if (value && value->getErrorCode() == 0) m_Owed.Settle(written->getID());
  }
}

std::optional<std::pair<int32_t, int32_t>> CProcessingModel::WriteBlockOf(int32_t device) {
  std::unique_ptr<CDDDefinition> definition(DataSetOf(DD_ACCESS_ONLINE).DefinitionById(device));
  if (!definition) return std::nullopt;
  std::unique_ptr<CDDTransactionDef> write(FindWriteCommand(DD_ACCESS_ONLINE, definition.get(), nullptr));
  // The transaction definition carries its command: the block it addresses.
  const CDDBlock* block = write && write->getAddressKind() == i_ddcTBlock ? write->getcBlock() : nullptr;
  if (!block) return std::nullopt;
  return std::pair<int32_t, int32_t>(block->getType(), block->getNumber());
}

std::optional<CStrPP> CProcessingModel::PutBackRefusal(int32_t device, const CDDCommonVariant& value) {
  if (m_Owed.Empty()) return std::nullopt;
  const std::optional<int32_t> waitsFor =
      m_Owed.PutBackWaitsFor(device, value, [this](int32_t id) { return WriteBlockOf(id); });
  if (!waitsFor) return std::nullopt;
  CStrPP text = LoadEngineText(kTextHeldOutOfService);
  std::unique_ptr<CDDDefinition> owed(DataSetOf(DD_ACCESS_ONLINE).DefinitionById(*waitsFor));
  std::unique_ptr<CDDVariable> variable(owed ? GetVariable(DD_ACCESS_ONLINE, owed.get()) : nullptr);
  const CStrPP language = m_EngineContext ? m_EngineContext->GetLanguage() : CStrPP("en");
  const CStrPP label = variable ? FilterLanguageText(variable->getLabel(), language) : CStrPP();
  text << " " << (label.Len() == 0 && owed ? owed->getName() : label);
  return text;
}

bool CProcessingModel::RefusePutBackWhileOwed(int32_t access, CDDTransactionDef& transaction) {
  CDDTransaction* t = transaction.getOperation() == i_ddcoTWrite ? TransactionOf(transaction) : nullptr;
  CDDDataItemList* request = t ? t->getRequest() : nullptr;
  if (!request || m_Owed.Empty()) return false;
  for (CDDDataItem& item : *request) {
    const CDDDefinition* written = IsReference(item) ? item.getReferencedDefinition() : nullptr;
    CDDObject* object = written ? item.getReferencedObject() : nullptr;
    CDDObjectVariable* sent = object ? object->CastToObjectVariable() : nullptr;
    const CDDVariable* variable = object ? object->CastToVariable() : nullptr;
    if (!sent || !variable || !variable->getcValue()) continue;
    const std::optional<CStrPP> refusal = PutBackRefusal(written->getID(), *variable->getcValue());
    if (!refusal) continue;
    transaction.putCommunicationResult(BI_ERROR);
    MarkTransactionError(access, *refusal, BI_ERROR, sent);
    return true;
  }
  return false;
}

void CProcessingModel::RunAppliedRelations(int32_t access, const AppliedItems& items, CDDDataItemList& actionList) {
  auto relationsOf = [&](CDDVariable& variable) {
    // The item's own variable, which nothing changes while its relations run.
    CDDDefinition* definition = variable.getDefinition();
    if (!variable.getAvailable() || !definition) return;
    RunValueRelations(access, definition, items.Changed(*definition));
  };
  for (CDDDataItem& item : actionList) {
    CDDObject* object = StoredItemObject(item);
    if (!object) continue;
    if (CDDMemberList* members = RecordMembersOf(*object)) {
      for (CDDMember& member : *members) {
        if (member.getVariable()) relationsOf(*member.getVariable());
      }
    } else if (CDDVariable* variable = object->CastToVariable()) {
      relationsOf(*variable);
    } else if (CDDArray* array = object->CastToArray()) {
      if (array->getAvailable() && array->getcDefinition()) {
        CDDDefinition definition(*array->getcDefinition());
        RunValueRelations(access, &definition, true);
      }
    }
  }
}

std::vector<int32_t> CProcessingModel::HandleTransactionFailure(int32_t access, CDDTransactionDef* transaction) {
  std::vector<int32_t> marked;
  if (!transaction) return marked;
  CDDResponseCode code(transaction->getCommandResponseCode());
  DescribeCommandError(transaction->getOperation(), code);
  const int32_t result = transaction->getCommunicationResult();
  CDDTransaction* t = TransactionOf(*transaction);
  if (!t) return marked;
  for (CDDDataItemList* list : {t->getReply(), t->getRequest()}) {
    if (!list) continue;
    for (CDDDataItem& item : *list) {
      if (!IsReference(item) || item.getInfo()) continue;
      const int32_t kind = KindOf(item.getReferencedDefinition());
      if (kind != i_ddoKVariableDef && kind != i_ddoKArrayDef) continue;
      CDDObject* object = item.getReferencedObject();
      CDDObjectVariable* value = object ? object->CastToObjectVariable() : nullptr;
      if (!value) continue;
      const bool stored = result == BI_COMM_ERR
                              ? MarkTransactionError(access, code.getDescription(), BI_COMM_ERR, value)
                              : MarkTransactionError(access, value, result);
      const int32_t id = value->getcDefinition()->getID();
      if (stored && std::find(marked.begin(), marked.end(), id) == marked.end()) marked.push_back(id);
    }
  }
  return marked;
}

bool CProcessingModel::MarkTransactionError(int32_t access, CDDObjectVariable* object, int32_t code) {
  if (!object) return false;
  CStrPP text = object->getErrorText();
  switch (code) {
    case BI_NO_DEVICE: text = "NoDevice"; break;
    case BI_ABORT: text = "Abort"; break;
    case BI_ERROR: text = "Error"; break;
    default: break;
  }
  return MarkTransactionError(access, text, code, object);
}

bool CProcessingModel::MarkTransactionError(int32_t access, const CStrPP& text, int32_t code,
                                            CDDObjectVariable* object) {
  if (!object || !object->getcDefinition()) return false;
  object->putErrorCode(code);
  object->putErrorText(text);
  IDataSet& dataSet = DataSetOf(access);
  const CDDDefinition definition(*object->getcDefinition());
  // The stored object takes the error; whatever the failed reply left in the item's object is
  // not stored, so a failed transaction changes no value. An item that an outer operation holds
  // is neither stored nor marked: marked available without the error, its old value would pass
  // for a fresh reading.
  std::unique_ptr<CDDObject> stored(dataSet.ReadObject(definition));
  CDDObjectVariable* target = stored ? stored->CastToObjectVariable() : nullptr;
  if (!target) return false;
  target->putErrorCode(code);
  target->putErrorText(text);
  if (!StoreLocked(*this, dataSet, *stored)) return false;
  dataSet.SetVariableAvailable(true, &definition);
  return true;
}

void CProcessingModel::ShowStoredObjects(IBRVGUISink& gui, int32_t access, std::span<int32_t> ids) {
  CDataSet& own = EngineInternal("ShowStoredObjects").GetEngineDataSet(access);
  std::sort(ids.begin(), ids.end());
  // The user interfaces are shown the stored objects themselves, lent for the call.
  for (int32_t id : ids) {
    const CDDObject* stored = own.FindStoredObjectById(id);
    if (stored && stored->getcDefinition())
      own.Lend(*stored->getcDefinition(), [&](CDDObject& object) { gui.ShowObject(access, &object); });
  }
}

// ---- error information ----------------------------------------------------------------------------------------

CDDResponseCodes* CProcessingModel::GetResponseCodes(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetResponseCodes", i_ddoKResponseCodesDef, "RESPONSE_CODES",
                                &IBRVAttributeCalculation::CalculateResponseCodes};
  return GetItemObject(access, definition, spec)->CastToResponseCodes();
}

const CDDResponseCode* CProcessingModel::FindResponseCode(int32_t value, const CDDResponseCodeSpecifier* specifier,
                                                          const CDDObjectSet* responseCodeObjects) {
  if (!specifier) return nullptr;
  if (specifier->getKind() == ddrcsTEmbedded) {
    const CDDResponseCodeSet* set = specifier->getcResponseCodeSet();
    return set ? set->getcItem(value) : nullptr;
  }
  if (specifier->getKind() != ddrcsTReference || !specifier->getcDefinition() || !responseCodeObjects) return nullptr;
  const CDDObjectPtr* entry = responseCodeObjects->getcItem(specifier->getcDefinition()->getID());
  CDDObject* object = entry ? const_cast<CDDObjectPtr*>(entry)->getPtr() : nullptr;
  const CDDResponseCodes* codes = object ? object->CastToResponseCodes() : nullptr;
  return codes ? codes->getcResponseCode(value) : nullptr;
}

CStrPP CProcessingModel::LoadEngineText(uint32_t number) {
  const CStrPP language = m_EngineContext ? m_EngineContext->GetLanguage() : CStrPP("en");
  return FilterLanguageText(LoadStdString(number), language);
}

void CProcessingModel::DescribeCommandError(int32_t operation, CDDResponseCode& responseCode) {
  const uint32_t a = static_cast<uint32_t>(responseCode.getValue());
  const uint32_t extension = (a >> 24) & 0xFF;
  const uint32_t decode = (a >> 16) & 0xFF;
  const uint32_t code1 = (a >> 8) & 0xFF;
  const uint32_t code2 = a & 0xFF;

  CStrPP text = LoadEngineText(operation == i_ddcoTRead    ? kTextReadError
                               : operation == i_ddcoTWrite ? kTextWriteError
                                                           : kTextCommunicationError);
  if (decode == 0x80)
    text << " (DP/DP E):\n";
  else if (decode == 0xFE)
    text << " (PROFIBUS-FMS):\n";
  else
    text << ":\n";

  const uint32_t errorClass = code1 >> 4;
  const uint32_t errorCode = code1 & 0x0F;
  if (errorClass >= 10 && errorClass <= 12)
    text << LoadEngineText(((errorClass | 0x60) << 8) | errorCode);
  else
    text << "User Specific";

  char bytes[16];
  if (a > 0xFFFFFF)
    std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", extension, decode, code1, code2);
  else
    std::snprintf(bytes, sizeof bytes, "%02X %02X %02X", decode, code1, code2);
  text << " (" << bytes << ")\"";

  responseCode.putDescription(text);
  responseCode.putKind(ddrcTMISC_ERROR);
}

void CProcessingModel::SetErrorInformation(int32_t access, CDDTransactionDef* transaction) {
  RequireAttached("SetErrorInformation");
  CTraceScope trace(*this, "SetErrorInformation");
  trace.Line("In: Access = ", access);
  trace.Line("In: Trans = ", transaction);
  if (!transaction) {
    trace.Exit(1);
    return;
  }
  // Value 0, as every item starts with (its shared default: storing it gives the item no code of its own).
  const CDDResponseCode& zero = DefaultOwned<CDDResponseCode>::DefaultInstance();
  const int32_t result = transaction->getCommunicationResult();
  // The command's code as an error; a successful transaction has no use for it.
  CDDResponseCode rc(transaction->getCommandResponseCode());
  if (result != BI_SUCCESS) DescribeCommandError(transaction->getOperation(), rc);

  CDDTransaction* t = TransactionOf(*transaction);
  CDDDataItemList* request = t ? t->getRequest() : nullptr;
  CDDDataItemList* reply = t ? t->getReply() : nullptr;
  const CDDObjectSet* objects = transaction->getcResponseCodesObjects();

  // Reports to the trace only: the error reporter is silent meanwhile.
  auto reportSilently = [&](CDDResponseCode& code) {
    IBRVErrorReporter* reporter = m_EngineContext->GetErrorReporter();
    SilentReporterScope silent(reporter);
    if (reporter) reporter->ResponseCodeError(transaction, &code);
  };

  if (result != BI_SUCCESS && result != BI_COMM_ERR) {
    auto mark = [&](CDDObjectVariable& value) {
      const CDDResponseCode* last = value.getcLastResponseCode();
      if (last && last->getValue() != 0) return;
      value.putLastResponseCode(rc);
      value.putAvailable(true);
    };
    for (CDDDataItemList* list : {reply, request}) {
      if (!list) continue;
      for (CDDDataItem& item : *list) {
        CDDObject* object = IsReference(item) ? item.getReferencedObject() : nullptr;
        if (!object) continue;
        if (CDDRecord* record = object->CastToRecord()) {
          if (!record->getMembers()) continue;
          for (CDDMember& member : *record->getMembers()) {
            if (member.getVariable()) mark(*member.getVariable());
          }
        } else if (CDDObjectVariable* value = object->CastToObjectVariable()) {
          mark(*value);
        }
      }
    }
    if (result == BI_ABORT) {
      if (IBRVTracer* tracer = m_EngineContext->GetTracer()) {
        try {
          tracer->ResponseCodeError(transaction, &rc);
        } catch (...) {
          // Tracing never disturbs the transaction.
          kv::IgnoreFailure();
        }
      }
    } else {
      reportSilently(rc);
    }
  } else {
    const CDDResponseCode* code =
        FindResponseCode(transaction->getCommandResponseCode(), transaction->getcResponseCodes(), objects);
    if (!code && t) code = FindResponseCode(transaction->getCommandResponseCode(), t->getcResponseCodes(), objects);
    if (!code && result == BI_COMM_ERR) code = &rc;

    const CDDResponseCode* lastOwn = nullptr;
    for (CDDDataItemList* list : {request, reply}) {
      if (!list) continue;
      for (CDDDataItem& item : *list) {
        CDDObject* object = IsReference(item) ? item.getReferencedObject() : nullptr;
        CDDObjectVariable* value = object && !object->CastToRecord() ? object->CastToObjectVariable() : nullptr;
        if (!value) continue;
        const CDDResponseCode* own =
            FindResponseCode(transaction->getCommandResponseCode(), value->getcResponseCodes(), objects);
        lastOwn = own;
        if (own) {
          value->putLastResponseCode(*own);
        } else if (code) {
          value->putLastResponseCode(*code);
        } else {
          value->putLastResponseCode(zero);
          value->putErrorCode(0);
          value->putErrorText(CStrPP());
        }
        value->putAvailable(true);
      }
    }

    const CDDResponseCode* report = nullptr;
    if (code)
      report = code->getKind() >= ddrcTDATA_ENTRY_ERROR ? code : nullptr;
    else if (lastOwn && lastOwn->getKind() >= ddrcTDATA_ENTRY_ERROR)
      report = lastOwn;
    if (report) {
      CDDResponseCode copy(*report);
      reportSilently(copy);
    }
  }
  trace.Exit(1);
}
