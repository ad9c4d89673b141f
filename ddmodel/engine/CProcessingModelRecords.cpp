// Record and write-as-one editing of the processing model: records are read and written as a
// whole, and both records and write-as-one relations are edited element by element (start, enter,
// execute, exit, end), the element being edited kept in the entered-object record.

#include <memory>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDEditDisplay.h"
#include "ddmodel/items/CDDTransactionDef.h"
#include "ddmodel/variables/CDDArray.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"
#include "ddmodel/variables/CDDVariableList.h"

namespace {

// A definition in the reading set for the lifetime of the guard.
class ReadingGuard {
public:
  // The insert and the removal are both unconditional, so a guard is made only for a definition
  // not yet in the set. A second guard for the same definition would take out the outer guard's
  // entry when it ends.
  ReadingGuard(CDDDefinitionSet& set, const CDDDefinition& definition) : m_Set(set), m_Id(definition.getID()) {
    m_Set.Insert(definition);
  }
  ~ReadingGuard() { m_Set.Remove(m_Id); }
  ReadingGuard(const ReadingGuard&) = delete;
  ReadingGuard& operator=(const ReadingGuard&) = delete;

private:
  // Held by reference, so the set has to outlive the guard.
  CDDDefinitionSet& m_Set;
  // The id is copied, so the removal does not depend on the definition object still existing.
  int32_t m_Id;
};

// The stored record (a copy), or null.
std::unique_ptr<CDDRecord> StoredRecord(IDataSet& dataSet, const CDDDefinition& definition) {
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(definition));
  // An object of another kind counts as no record and is freed here.
  if (!object || !object->CastToRecord()) return nullptr;
  // The cast was tested above, so the pointer given up by release() comes back non-null as the
  // record and keeps a single owner.
  return std::unique_ptr<CDDRecord>(object.release()->CastToRecord());
}

// Marks a variable checked and to be written, on the object and in the data set.
void MarkCheckedForWrite(IDataSet& dataSet, CDDObjectVariable& variable) {
  // The object's own flags are set even when it has no definition; the data set can be told only
  // when there is a definition to address it by.
  variable.putIsChecked(true);
  variable.putToBeWritten(true);
  if (const CDDDefinition* definition = variable.getcDefinition()) {
    dataSet.SetVariableIsChecked(true, definition);
    dataSet.SetVariableToBeWritten(true, definition);
  }
}

}  // namespace

// ---- records ----------------------------------------------------------------------------------------

CDDRecord* CProcessingModel::GetRecord(int32_t access, CDDDefinition* definition) {
  // Returns a record the caller owns. A null definition, or one with no stored record behind it,
  // ends in ThrowNotOfKind, and the code after those checks relies on it not returning.
  RequireAttached("GetRecord");
  CTraceScope trace(*this, "GetRecord");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  if (!definition) ThrowNotOfKind(definition, "RECORD", true);
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> object(dataSet.ReadObject(*definition));
  if (!object || !object->CastToRecord()) ThrowNotOfKind(definition, "RECORD", true);

  // Attributes worked out earlier are reused, so neither a lock nor a calculation is needed.
  if (object->getAttributesAvailable()) {
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(1);
    return object.release()->CastToRecord();
  }
  // Without the lock the record is returned as read: nothing is calculated or stored, and its
  // attributes stay marked as not available.
  DefinitionLockPtr token(dataSet.LockDefinition(*definition));
  if (!token) {
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(2);
    return object.release()->CastToRecord();
  }
  CalculateBoth(access, object, definition, &IBRVAttributeCalculation::CalculateRecord);
  // The calculation is given the owning pointer itself and can replace or clear the object, so the
  // kind is tested again before use.
  if (!object || !object->CastToRecord()) ThrowNotOfKind(definition, "RECORD", true);
  // The flag has to be set before the store. The stored record then carries it, and the next
  // GetRecord takes the short way out instead of calculating again.
  object->putAttributesAvailable(true);
  StoreObjectInDataSet(&dataSet, token.get(), object.get());
  token.reset();
  trace.Line("Out: *pObj = ", object.get());
  trace.Exit(3);
  return object.release()->CastToRecord();
}

// Members are searched in list order and the first with an equal identifier wins. A null record, a
// record without members or an unknown identifier passes a null definition to MemberObject,
// together with the identifier that was looked for.
CDDObject* CProcessingModel::GetRecordMember(int32_t access, CDDRecord* record, const CStrPP& ident) {
  CDDMember* found = nullptr;
  if (CDDMemberList* members = record ? record->getMembers() : nullptr) {
    for (CDDMember& member : *members) {
      if (member.getIdent() == ident) {
        found = &member;
        break;
      }
    }
  }
  return MemberObject("GetRecordMember", "In: RecordObject = ", access, record,
                      found ? found->getDefinition() : nullptr, &ident);
}

// Tries one read command after another until one succeeds or none is left. Failure is not shown by
// a null result: it is reported through ReportObjectError, and the record as last known is still
// returned. The caller owns the result.
CDDRecord* CProcessingModel::ReadRecord(int32_t access, CDDDefinition* definition) {
  RequireAttached("ReadRecord");
  CTraceScope trace(*this, "ReadRecord");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);

  std::unique_ptr<CDDRecord> record(GetRecord(access, definition));
  // Only online access goes on to run commands. A record already in the reading set is being read
  // by an outer call, so its present state is returned; without this test, a read that needs the
  // same record again would recurse.
  if (access != DD_ACCESS_ONLINE || m_ReadingSet->IsInSet(definition->getID())) {
    trace.Line("Out: *pRecord = ", record.get());
    trace.Exit(2);
    return record.release();
  }

  IDataSet& dataSet = DataSetOf(access);
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  // Covers the whole command loop and the final GetRecord, and is undone on each return as well as
  // when an exception leaves the method.
  ReadingGuard reading(*m_ReadingSet, *definition);
  std::unique_ptr<CDDTransactionDef> previous;
  // The loop ends on a successful transaction or when FindReadCommand has nothing more to offer.
  // Example with two commands: the first pass has no previous command and finds the first; if it
  // fails, it is passed back as previous and the second is found; if that fails too, the third
  // pass finds none and reports the error.
  for (;;) {
    DefinitionLockPtr token(dataSet.LockDefinition(*definition));
    std::unique_ptr<CDDTransactionDef> command(FindReadCommand(access, definition, previous.get()));
    previous.reset();
    // The copy from before the loop may be outdated, so the stored one replaces it. If nothing is
    // stored, the older copy is kept, so there is still a record to report and return.
    if (std::unique_ptr<CDDRecord> stored = StoredRecord(dataSet, *definition)) record = std::move(stored);
    if (!command) {
      ReportObjectError(m_EngineContext, access, record.get(), kObjectErrorCannotRead);
      token.reset();
      if (gui) gui->ShowObject(access, record.get());
      trace.Line("Out: *pRecord = ", record.get());
      trace.Exit(2);
      return record.release();
    }
    // The definition lock covers only the search and the reading of the stored copy. It is given
    // up before the transaction runs, so it is not held during communication.
    token.reset();
    ExecuteTransaction(access, command.get());
    if (std::unique_ptr<CDDRecord> stored = StoredRecord(dataSet, *definition)) record = std::move(stored);
    if (command->getCommunicationResult() == BI_SUCCESS) break;
    // The next read command that carries the record is tried.
    previous = std::move(command);
  }

  // Fetched through GetRecord rather than taken from the stored copy, so that the attributes are
  // calculated again if the transaction left them unavailable.
  record.reset(GetRecord(access, definition));
  if (gui) gui->ShowObject(access, record.get());
  trace.Line("Out: *pRecord = ", record.get());
  trace.Exit(5);
  return record.release();
}

// Stores the record first, then runs the write command found for it. BI_ERROR is returned if the
// lock is refused or no command exists; otherwise the result is that of the transaction. Unlike
// ReadRecord, it tries a single command and does not go on to another after a failure.
int32_t CProcessingModel::WriteRecord(int32_t access, CDDDefinition* definition) {
  RequireAttached("WriteRecord");
  CTraceScope trace(*this, "WriteRecord");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);

  std::unique_ptr<CDDRecord> record(GetRecord(access, definition));
  IDataSet& dataSet = DataSetOf(access);
  {
    // The inner block ends the lock before the command is looked up and executed.
    DefinitionLockPtr token(dataSet.LockDefinition(*definition));
    if (!token) {
      trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
      trace.Exit(1);
      return BI_ERROR;
    }
    StoreObjectInDataSet(&dataSet, token.get(), record.get());
  }
  // The null argument means there is no previous command, so the search starts from the beginning.
  std::unique_ptr<CDDTransactionDef> command(FindWriteCommand(access, definition, nullptr));
  if (!command) {
    ReportObjectError(m_EngineContext, access, record.get(), kObjectErrorCannotWrite);
    trace.Line("Out: BI_ERROR = ", static_cast<int32_t>(BI_ERROR));
    trace.Exit(2);
    return BI_ERROR;
  }
  // A failed transaction is the caller's to know: its result is passed on.
  const int32_t result = ExecuteTransaction(access, command.get());
  trace.Line("Out: result = ", result);
  trace.Exit(4);
  return result;
}

// Prepares a record for editing by giving its members their variables, which EnterRecordObject
// later needs: it refuses a member that holds none. The members are filled with GetVariable, not
// ReadVariable. The caller owns the returned record.
CDDRecord* CProcessingModel::StartRecord(int32_t access, CDDDefinition* definition) {
  RequireAttached("StartRecord");
  CTraceScope trace(*this, "StartRecord");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDRecord> record(GetRecord(access, definition));
  if (CDDMemberList* members = record->getMembers()) {
    for (CDDMember& member : *members) {
      // A member without a definition cannot be looked up and keeps what it holds.
      if (!member.getDefinition()) continue;
      CDDDefinition memberDefinition(*member.getDefinition());
      member.setVariable(GetVariable(access, &memberDefinition));
    }
  }
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, record.get());
  trace.Line("Out: *pRecord = ", record.get());
  trace.Exit(1);
  return record.release();
}

// The common part of entering an element, for records and write-as-one relations alike. The
// variable must have a definition, which both callers check first. The result belongs to the
// caller and may be null, in which case the caller keeps the variable it has.
std::unique_ptr<CDDVariable> CProcessingModel::EnterMemberVariable(int32_t access, CDDVariable& variable, int32_t index,
                                                                   const CDDObject& container) {
  m_EnteredObject->Enter(access, variable, index, container);
  // Marked before the variable is read again: the caller swaps the old object for the fresh one,
  // so a mark set on the old object alone would be lost with it.
  MarkCheckedForWrite(DataSetOf(access), variable);
  CDDDefinition definition(*variable.getDefinition());
  std::unique_ptr<CDDVariable> fresh(ReadVariable(access, &definition));
  if (fresh) {
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
  }
  return fresh;
}

bool CProcessingModel::EnterRecordObject(int32_t access, CDDRecord* record, int32_t index) {
  RequireAttached("EnterRecordObject");
  CTraceScope trace(*this, "EnterRecordObject");
  trace.Line("In: Access = ", access);
  trace.Line("In: Record = ", record);
  trace.Line("In: Index = ", index);

  // The element entered before is left first, even if the new index then turns out to be unusable.
  // After a refused call the former element is therefore no longer being edited.
  m_EnteredObject->ExitCurrent();
  CDDMember* member = record && record->getMembers() ? record->getMembers()->getItem(index) : nullptr;
  CDDVariable* variable = member ? member->getVariable() : nullptr;
  // Catches a null record, a record without members, an index with no member, and a member that
  // has not been given a variable.
  if (!variable || !variable->getDefinition()) {
    ReportObjectError(m_EngineContext, access, record, kObjectErrorUnknownMenuItem);
    trace.Line("Out: result = ", false);
    trace.Exit(1);
    return false;
  }
  if (std::unique_ptr<CDDVariable> fresh = EnterMemberVariable(access, *variable, index, *record)) {
    // This replaces the object that the local variable pointer refers to, so that pointer must not
    // be used from here on.
    member->setVariable(fresh.release());
  }
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

// Takes over the edited value of the entered member. The item must match the element entered
// before; otherwise false is returned and nothing is written.
bool CProcessingModel::ExecuteRecordObject(int32_t access, CDDRecord* record, CDDObject* item, int32_t index) {
  RequireAttached("ExecuteRecordObject");
  CTraceScope trace(*this, "ExecuteRecordObject");

  // Owns the object that the entered pointer may refer to, so it has to live as long as that
  // pointer is used.
  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: Record = ", record, index, enteredCopy);
  if (!entered) return false;
  CDDVariable* variable = item ? item->CastToVariable() : nullptr;
  // The last argument tells whether the item is a variable at all. The lines below use the
  // variable without a null test and rely on this check to turn other items away.
  if (!IsExecutedElement(trace, "ExecuteRecordObject", item, entered, variable != nullptr)) return false;
  CDDDefinition definition(*variable->getDefinition());
  // The edit actions run before the write, so that a change they make to the variable is part of
  // the value written.
  ExecutePrePostEdits(access, variable->getPostEditActions(), variable);
  WriteVariableValue(access, &definition, *variable->getValue());
  std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
  if (fresh) {
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
    // A negative index stands for no position in the list: the variable is still written and
    // shown, but no member is updated and the fresh copy is freed.
    CDDMember* member = index >= 0 && record->getMembers() ? record->getMembers()->getItem(index) : nullptr;
    if (member) member->setVariable(fresh.release());
  }
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

// Ends the editing of one member without running actions or relations; those are run for the
// members by ExitRecord.
bool CProcessingModel::ExitRecordObject(int32_t access, CDDRecord* record, int32_t index) {
  RequireAttached("ExitRecordObject");
  CTraceScope trace(*this, "ExitRecordObject");

  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: Record = ", record, index, enteredCopy);
  if (!entered) return false;
  // Only a variable can be left this way. For another kind the entry is kept, since Release is not
  // reached.
  if (entered->getDefinitionKind() != i_ddoKVariableDef) {
    trace.Line("Out: result = ", false);
    trace.Exit(2);
    return false;
  }
  CDDDefinition definition(*entered->getcDefinition());
  std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
  if (fresh) {
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, fresh.get());
    CDDMember* member = index >= 0 && record->getMembers() ? record->getMembers()->getItem(index) : nullptr;
    if (member) member->setVariable(fresh.release());
  }
  // Comes last, so the early returns above leave the element entered.
  m_EnteredObject->Release();
  trace.Line("Out: result = ", true);
  trace.Exit(3);
  return true;
}

// Runs the post-edit actions and then the relations, member by member in list order. The record
// used here is a local copy that is freed on return, so the lasting effect comes from the actions
// and relations. The result is true whenever the method returns, which is why it is traced at the
// start.
bool CProcessingModel::ExitRecord(int32_t access, CDDDefinition* definition) {
  RequireAttached("ExitRecord");
  CTraceScope trace(*this, "ExitRecord");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  trace.Line("Out: result = ", true);

  std::unique_ptr<CDDRecord> record(GetRecord(access, definition));
  if (CDDMemberList* members = record->getMembers()) {
    for (CDDMember& member : *members) {
      if (!member.getDefinition()) continue;
      CDDDefinition memberDefinition(*member.getDefinition());
      std::unique_ptr<CDDVariable> variable(GetVariable(access, &memberDefinition));
      // The actions should work on a real value, so a variable that is not available yet is read
      // first. The read result takes the place of the first copy, even if it is null.
      if (variable && !variable->getAvailable()) variable.reset(ReadVariable(access, &memberDefinition));
      if (variable) ExecuteActions(access, variable->getPostEditActions(), variable.get());
      // Relations depend only on the definition, so they run even when no variable could be
      // obtained.
      ExecuteRelations(access, &memberDefinition);
      if (variable) member.setVariable(variable.release());
    }
  }
  trace.Exit(1);
  return true;
}

// ---- write-as-one relations -------------------------------------------------------------------------

CDDWriteAsOne* CProcessingModel::GetWriteAsOne(int32_t access, CDDDefinition* definition) {
  static const ItemGetSpec spec{"GetWriteAsOne",
                                i_ddoKWriteAsOneDef,
                                "WRITE_AS_ONE",
                                &IBRVAttributeCalculation::CalculateWriteAsOne,
                                1,
                                2,
                                3,
                                ItemGetMode::Plain,
                                true};
  // The cast result is owned by the caller, as StartWriteAsOne shows by putting it straight into a
  // unique_ptr.
  return GetItemObject(access, definition, spec)->CastToWriteAsOne();
}

CDDWriteAsOne* CProcessingModel::StartWriteAsOne(int32_t access, CDDDefinition* definition) {
  RequireAttached("StartWriteAsOne");
  CTraceScope trace(*this, "StartWriteAsOne");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDWriteAsOne> writeAsOne(GetWriteAsOne(access, definition));
  if (CDDVariableItemList* items = writeAsOne->getModified()) {
    for (CDDVariableItem& item : *items) {
      // Only variables are loaded here; items of another kind, or without a definition, are left
      // as they are.
      if (!item.getDefinition() || item.getDefinition()->getKind() != i_ddoKVariableDef) continue;
      CDDDefinition itemDefinition(*item.getDefinition());
      // A variable that is not valid at present is not read, only fetched with GetVariable, so the
      // item can still show it.
      std::unique_ptr<CDDVariable> variable(GetVariableValidity(access, &itemDefinition)
                                                ? ReadVariable(access, &itemDefinition)
                                                : GetVariable(access, &itemDefinition));
      if (variable) item.setVariable(variable.release());
    }
  }
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, writeAsOne.get());
  trace.Line("Out: *pWAO = ", writeAsOne.get());
  trace.Exit(1);
  return writeAsOne.release();
}

bool CProcessingModel::EnterWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) {
  RequireAttached("EnterWriteAsOneObject");
  CTraceScope trace(*this, "EnterWriteAsOneObject");
  trace.Line("In: Access = ", access);
  trace.Line("In: WAOne = ", writeAsOne);
  trace.Line("In: Index = ", index);

  // As with records, the former element is left before the new index is checked.
  m_EnteredObject->ExitCurrent();
  CDDVariableItemList* items = writeAsOne ? writeAsOne->getModified() : nullptr;
  CDDVariableItem* item = items ? items->getItem(index) : nullptr;
  CDDVariable* variable = item ? item->getVariable() : nullptr;
  if (!variable || !variable->getDefinition()) {
    ReportObjectError(m_EngineContext, access, writeAsOne, kObjectErrorUnknownMenuItem);
    trace.Line("Out: result = ", false);
    trace.Exit(1);
    return false;
  }
  // Has to come before the check for completeness, which looks at the variables the items hold
  // after the exchange.
  if (std::unique_ptr<CDDVariable> fresh = EnterMemberVariable(access, *variable, index, *writeAsOne)) {
    item->setVariable(fresh.release());
  }

  // Complete once every item carries the checked mark.
  bool complete = true;
  for (CDDVariableItem& entry : *items) {
    // An item without a variable does not hold completeness back. With three variables of which
    // two are marked, the relation is complete once the third is entered and carries its mark.
    if (entry.getcVariable() && !entry.getcVariable()->getIsChecked()) {
      complete = false;
      break;
    }
  }
  writeAsOne->putIsComplete(complete);
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

// Unlike ExecuteRecordObject, this accepts variables, arrays and records, each stored in its own
// way. An item of another kind that passes the match changes nothing and still gives true.
bool CProcessingModel::ExecuteWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, CDDObject* item,
                                               int32_t index) {
  RequireAttached("ExecuteWriteAsOneObject");
  CTraceScope trace(*this, "ExecuteWriteAsOneObject");

  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: WAOne = ", writeAsOne, index, enteredCopy);
  if (!entered) return false;
  if (!IsExecutedElement(trace, nullptr, item, entered)) return false;

  IDataSet& dataSet = DataSetOf(access);
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  CDDDefinition definition(*item->getcDefinition());
  if (CDDVariable* variable = item->CastToVariable()) {
    // The value goes to the data set; the group reaches the device with the next write of it.
    ExecutePrePostEdits(access, variable->getPostEditActions(), variable);
    writeValueToStatus(access, &definition, *variable->getValue());
    std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
    if (fresh) {
      if (gui) gui->ShowObject(access, fresh.get());
      CDDVariableItem* entry =
          index >= 0 && writeAsOne->getModified() ? writeAsOne->getModified()->getItem(index) : nullptr;
      if (entry) entry->setVariable(fresh.release());
    }
  } else if (CDDArray* array = item->CastToArray()) {
    ExecutePrePostEdits(access, array->getPostEditActions(), array);
    {
      DefinitionLockPtr token(dataSet.LockDefinition(definition));
      // If the lock is refused the array is not stored; it is still fetched again and shown below.
      if (token) StoreObjectInDataSet(&dataSet, token.get(), array);
    }
    std::unique_ptr<CDDArray> fresh(GetArray(access, &definition));
    if (fresh && gui) gui->ShowObject(access, fresh.get());
  } else if (CDDRecord* record = item->CastToRecord()) {
    {
      DefinitionLockPtr token(dataSet.LockDefinition(definition));
      if (token) StoreObjectInDataSet(&dataSet, token.get(), record);
    }
    // Called for loading the members and showing the record. The record it returns belongs to this
    // method and is not needed, so it is deleted at once.
    delete StartRecord(access, &definition);
  }
  trace.Line("Out: result = ", true);
  trace.Exit(2);
  return true;
}

// Ends the editing of one item, with the work chosen by its kind. For variables and arrays the
// actions run first, then the relations, and only then is the object fetched again, so that what
// is shown includes their effects.
bool CProcessingModel::ExitWriteAsOneObject(int32_t access, CDDWriteAsOne* writeAsOne, int32_t index) {
  RequireAttached("ExitWriteAsOneObject");
  CTraceScope trace(*this, "ExitWriteAsOneObject");

  std::unique_ptr<CDDObject> enteredCopy;
  CDDObject* entered = FindEnteredElement(trace, access, "In: WAOne = ", writeAsOne, index, enteredCopy);
  if (!entered) return false;
  IBRVGUISink* gui = m_EngineContext->GetGUI();
  CDDDefinition definition(*entered->getcDefinition());
  const enumDDObjectKind kind = definition.getKind();
  if (kind == i_ddoKVariableDef || kind == i_ddoKArrayDef) {
    // The actions work on their own copy: the item's object is replaced below.
    std::unique_ptr<CDDObject> copy(entered->GetObjectCopy());
    CDDObjectVariable* value = copy->CastToObjectVariable();
    // A copy that is not an object variable has no actions of its own, so null is passed for them.
    ExecuteActions(access, value ? value->getPostEditActions() : nullptr, copy.get());
    ExecuteRelations(access, &definition);
    if (kind == i_ddoKVariableDef) {
      std::unique_ptr<CDDVariable> fresh(GetVariable(access, &definition));
      if (fresh) {
        if (gui) gui->ShowObject(access, fresh.get());
        CDDVariableItem* entry =
            index >= 0 && writeAsOne->getModified() ? writeAsOne->getModified()->getItem(index) : nullptr;
        if (entry) entry->setVariable(fresh.release());
      }
    } else {
      std::unique_ptr<CDDArray> fresh(GetArray(access, &definition));
      // An array is only shown again; the item in the list is not updated, as it is for a
      // variable.
      if (fresh && gui) gui->ShowObject(access, fresh.get());
    }
  } else if (kind == i_ddoKRecordDef) {
    // ExitRecord runs the actions and relations for the members itself, so none are run here.
    ExitRecord(access, &definition);
  }
  // Reached for each kind of element, unlike in ExitRecordObject, which keeps the entry when the
  // element is not a variable.
  m_EnteredObject->Release();
  trace.Line("Out: result = ", true);
  trace.Exit(3);
  return true;
}

// Leaving the relation as a whole changes nothing: the definition is only traced, and the actions
// and relations have their place in ExitWriteAsOneObject, item by item.
bool CProcessingModel::ExitWriteAsOne(int32_t access, CDDDefinition* definition) {
  RequireAttached("ExitWriteAsOne");
  CTraceScope trace(*this, "ExitWriteAsOne");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  trace.Line("Out: result = ", true);
  trace.Exit(1);
  return true;
}
