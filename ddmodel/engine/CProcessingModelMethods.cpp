// Methods and actions of the processing model: device-description methods and programs with their
// attributes, running a method through the attribute calculations, and the action lists that
// variables, arrays and records attach to reads and writes.

#include <memory>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDNamedVariant.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDDataItem.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDDomain.h"
#include "ddmodel/variables/CDDObjectVariable.h"
#include "ddmodel/variables/CDDRecord.h"
#include "ddmodel/variables/CDDVariable.h"

namespace {

// The caller's named parameters travel with the method object. An empty list counts as none, so
// that a plain definition does not wipe the parameters the stored method carries.
void CopyNamedParameters(const CDDDefinition& from, CDDObject& method) {
  const CDDNamedVariantList* parameters = from.getcNamedParameters();
  // A method object without a definition has nowhere to keep parameters and is left unchanged.
  if (parameters && parameters->getCount() > 0 && method.getDefinition()) {
    method.getDefinition()->putNamedParameters(*parameters);
  }
}

// Which action list of a variable or array an operation runs.
using ActionListOf = CDDDefinitionList* (CDDObjectVariable::*)();
using ConstActionListOf = const CDDDefinitionList* (CDDObjectVariable::*)() const;

// One action list of an item as ExecuteActions takes it. A list that is still the item's default
// (empty, not allocated) is handed over as `spare`, an empty list, so that running the actions does
// not give every item it looks at lists of its own.
CDDDefinitionList* ActionsOf(CDDObjectVariable& item, ActionListOf get, ConstActionListOf peek,
                             CDDDefinitionList& spare) {
  // The comparison is by address: a list that is still the shared default instance was never
  // allocated. The const getter is used for the test, so that looking does not create a list.
  // `spare` belongs to the caller and has to outlive the use of the returned pointer.
  if ((std::as_const(item).*peek)() == &DefaultOwned<CDDDefinitionList>::DefaultInstance()) return &spare;
  return (item.*get)();
}

}  // namespace

// ---- methods and programs -----------------------------------------------------------------------------

CDDObject* CProcessingModel::GetEvaluatedItem(int32_t access, CDDDefinition* definition, CTraceScope& trace,
                                              const char* kindWord, bool isMethod) {
  // Shared body of GetMethod and GetProgram: read, return early if evaluated or locked, otherwise
  // calculate, store and show. The trace of the caller is passed in, so the lines appear under the
  // public operation's name. The result is never null, because failures throw, and it belongs to
  // the caller.
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> object(definition ? dataSet.ReadObject(*definition) : nullptr);
  const bool ofKind = object && (isMethod ? object->CastToMethod() != nullptr : object->CastToProgram() != nullptr);
  // A null definition, an unknown item and an item of the other kind all end here, so the code
  // below can dereference both pointers.
  if (!ofKind) ThrowNotOfKind(definition, kindWord, true);

  if (object->getAttributesAvailable()) {
    // The caller's parameters are put on the returned object on all three ways out, so they do not
    // depend on whether the method had been evaluated before.
    if (isMethod) CopyNamedParameters(*definition, *object);
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(1);
    return object.release();
  }
  DefinitionLockPtr lock(dataSet.LockDefinition(*definition));
  // The definition is already being evaluated further up the call chain. Returning the object as
  // read ends the recursion.
  if (!lock) {
    if (isMethod) CopyNamedParameters(*definition, *object);
    trace.Line("Out: *pObj = ", object.get());
    trace.Exit(2);
    return object.release();
  }

  if (isMethod) {
    CalculateBoth(access, object, definition, &IBRVAttributeCalculation::CalculateMethod);
    // Cast only now, since CalculateBoth is given the unique_ptr and an earlier pointer might be
    // out of date.
    CDDMethod* method = object->CastToMethod();
    if (!method) ThrowNotOfKind(definition, kindWord, true);
    bool valid = false;
    {
      EvaluationScope scope(*this, definition);
      // GetMethodValidity reads the method again from the data set. The result of this evaluation
      // is not stored yet, so it finds attributes that are not available and calculates the
      // validity instead of returning a stored one.
      valid = GetMethodValidity(access, method->getDefinition());
      method->putValidity(valid);
      if (m_RegisterAfterCalculation && scope.CounterUnchanged()) RegisterRelations(access, method);
    }
  } else {
    // Programs have no validity step; the calculation is all there is to evaluate.
    CalculateBoth(access, object, definition, &IBRVAttributeCalculation::CalculateProgram);
    if (!object->CastToProgram()) ThrowNotOfKind(definition, kindWord, true);
  }
  // Set before the store, so that later requests find the stored item evaluated and take the first
  // way out.
  object->putAttributesAvailable(true);
  StoreObjectInDataSet(&dataSet, lock.get(), object.get());
  lock.reset();
  // Done after the store, so the parameters of this one call are not on the object when it is
  // stored.
  if (isMethod) CopyNamedParameters(*definition, *object);
  if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, object.get());
  trace.Line("Out: *pObj = ", object.get());
  trace.Exit(3);
  return object.release();
}

CDDMethod* CProcessingModel::GetMethod(int32_t access, CDDDefinition* definition) {
  RequireAttached("GetMethod");
  CTraceScope trace(*this, "GetMethod");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  return GetEvaluatedItem(access, definition, trace, "METHOD", true)->CastToMethod();
}

CDDProgram* CProcessingModel::GetProgram(int32_t access, CDDDefinition* definition) {
  RequireAttached("GetProgram");
  CTraceScope trace(*this, "GetProgram");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  return GetEvaluatedItem(access, definition, trace, "PROGRAM", false)->CastToProgram();
}

bool CProcessingModel::GetMethodValidity(int32_t access, CDDDefinition* definition) {
  RequireAttached("GetMethodValidity");
  CTraceScope trace(*this, "GetMethodValidity");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  std::unique_ptr<CDDObject> object(definition ? DataSetOf(access).ReadObject(*definition) : nullptr);
  CDDMethod* method = object ? object->CastToMethod() : nullptr;
  if (!method) ThrowNotOfKind(definition, "METHOD", true);

  // Used as it is when the attributes are already evaluated. Otherwise the package's answer goes
  // onto the method first and the standard calculation, if there is one, decides the result.
  bool result = method->getValidity();
  if (!method->getAttributesAvailable()) {
    if (m_PackageCalculation) {
      EvaluationScope scope(*this, definition);
      method->putValidity(m_PackageCalculation->CalculateMethodValidity(access, method));
      if (m_RegisterAfterCalculation && scope.CounterUnchanged()) RegisterRelations(access, method);
    }
    result =
        m_StandardCalculation ? m_StandardCalculation->CalculateMethodValidity(access, method) : method->getValidity();
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

int32_t CProcessingModel::ExecuteMethod(int32_t access, CDDDefinition* methodDefinition, CDDObject* object,
                                        bool isAbort) {
  RequireAttached("ExecuteMethod");
  CTraceScope trace(*this, "ExecuteMethod");
  trace.Line("In: Access = ", access);
  trace.Line("In: Method = ", methodDefinition);
  trace.Line("In: Obj = ", object);
  trace.Line("In: IsAbort = ", isAbort);

  // A null or unknown definition throws here; BI_ERROR is the answer only for a method that exists
  // but does not run.
  std::unique_ptr<CDDMethod> method(GetMethod(access, methodDefinition));
  // A method that does not run answers BI_ERROR: it did not do its work.
  int32_t result = BI_ERROR;
  if (method->getValidity()) {
    CCommunicationBridge* bridge = m_EngineContext->GetCommunication();
    // The value -1 means that the method is not to be run.
    int32_t runAccess = -1;
    // With an online bridge the method's own access decides and the caller's is not used. Without
    // one, the method runs only if both are offline: a request with DD_ACCESS_ONLINE then ends in
    // BI_ERROR even for an offline method.
    if (bridge && bridge->IsOnline()) {
      runAccess = method->getAccess();
    } else if (access == DD_ACCESS_OFFLINE && method->getAccess() == i_ddmaTOffline) {
      runAccess = DD_ACCESS_OFFLINE;
    }
    if (runAccess != -1) {
      // The standard calculation runs only its own system methods; the package's answer is the
      // method's result.
      if (m_StandardCalculation) m_StandardCalculation->ExecuteMethod(runAccess, method.get(), object, isAbort);
      // Without a package calculation the result stays BI_ERROR, even if the standard calculation
      // was called.
      if (m_PackageCalculation) result = m_PackageCalculation->ExecuteMethod(runAccess, method.get(), object, isAbort);
    }
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

// ---- action lists ---------------------------------------------------------------------------------------

int32_t CProcessingModel::ExecuteActions(int32_t access, CDDDefinitionList* actions, CDDObject* object) {
  RequireAttached("ExecuteActions");
  CTraceScope trace(*this, "ExecuteActions");
  trace.Line("In: Access = ", access);
  trace.Line("In: Request = ", actions);
  trace.Line("In: Obj = ", object);
  // A null or empty list counts as success, so items without actions do not fail a request.
  int32_t result = BI_SUCCESS;
  if (actions) {
    // A method may change the object that holds the list: run a copy.
    const CDDDefinitionList list(*actions);
    for (const CDDDefinition& entry : list) {
      CDDDefinition definition(entry);
      // Each method overwrites the result, so the last one run decides: BI_ERROR followed by
      // BI_SUCCESS gives BI_SUCCESS. Only BI_ABORT ends the list early and is therefore always
      // passed on.
      result = ExecuteMethod(access, &definition, object, false);
      if (result == BI_ABORT) break;
    }
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

int32_t CProcessingModel::RunRequestActions(int32_t access, CDDDataItemList* request, CTraceScope& trace,
                                            ActionListSelector which, bool stopOnAbort) {
  // Both tables are indexed with the numeric value of the ActionListSelector, so their entries
  // must keep the same order as each other and as the enumerators.
  static const ActionListOf kLists[] = {&CDDObjectVariable::getPreWriteActions, &CDDObjectVariable::getPostWriteActions,
                                        &CDDObjectVariable::getPreReadActions, &CDDObjectVariable::getPostReadActions};
  static const ConstActionListOf kPeek[] = {
      &CDDObjectVariable::getcPreWriteActions, &CDDObjectVariable::getcPostWriteActions,
      &CDDObjectVariable::getcPreReadActions, &CDDObjectVariable::getcPostReadActions};
  const ActionListOf listOf = kLists[static_cast<int>(which)];
  const ConstActionListOf peekOf = kPeek[static_cast<int>(which)];
  int32_t result = BI_SUCCESS;
  // A null request is treated as an empty one and answers BI_SUCCESS.
  const int32_t count = request ? request->getCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    CDDDataItem* item = request->getItem(i);
    // Only items that refer to an object can have actions; the others are skipped without touching
    // the result.
    if (!item || item->getKind() != i_dddiTReference) continue;
    CDDObject* referenced = item->getReferencedObject();
    const CDDDefinition* definition = referenced ? referenced->getcDefinition() : nullptr;
    if (!definition) continue;

    switch (definition->getKind()) {
      case i_ddoKVariableDef:
      case i_ddoKArrayDef: {
        CDDObjectVariable* variable = referenced->CastToObjectVariable();
        if (variable) {
          // Lives in this block, and so until ExecuteActions has returned, because ActionsOf may
          // hand out its address.
          CDDDefinitionList spare;
          result = ExecuteActions(access, ActionsOf(*variable, listOf, peekOf, spare), referenced);
        }
        break;
      }
      case i_ddoKRecordDef: {
        // For a record, the lists of its members are run one after the other; the record is passed
        // to no action itself.
        CDDRecord* record = referenced->CastToRecord();
        CDDMemberList* members = record ? record->getMembers() : nullptr;
        for (int32_t m = 0; members && m < members->getCount(); ++m) {
          CDDMember* member = members->getItem(m);
          CDDVariable* variable = member ? member->getVariable() : nullptr;
          // Owns a variable that had to be fetched because the member carries none. It is declared
          // inside the loop, so the variable lives until its actions have run and is freed before
          // the next member.
          std::unique_ptr<CDDVariable> fetched;
          if (!variable && member && member->getDefinition()) {
            fetched.reset(GetVariable(access, member->getDefinition()));
            variable = fetched.get();
          }
          if (!variable) continue;
          CDDDefinitionList spare;
          result = ExecuteActions(access, ActionsOf(*variable, listOf, peekOf, spare), variable);
          // Leaves the member loop only. The result is still BI_ABORT, so the same test after the
          // switch then ends the whole request.
          if (stopOnAbort && result == BI_ABORT) break;
        }
        break;
      }
      default:
        // Other kinds run nothing and keep the result of the item before. Only the post-read pass
        // leaves a line about them in the trace.
        if (which == ActionListSelector::PostRead) {
          trace.Line("Out: \"Not supported communication object\" = ", "Not supported communication object");
        }
        break;
    }
    // Without stopOnAbort an abort ends just the list in which it occurred. The following items
    // still run, and their results replace BI_ABORT.
    if (stopOnAbort && result == BI_ABORT) break;
  }
  trace.Line("Out: result = ", result);
  trace.Exit(1);
  return result;
}

int32_t CProcessingModel::ExecutePreWrites(int32_t access, CDDDataItemList* request) {
  RequireAttached("ExecutePreWrites");
  CTraceScope trace(*this, "ExecutePreWrites");
  trace.Line("In: Access = ", access);
  trace.Line("In: Request = ", request);
  // Passes false, so an abort in one item's actions does not keep the remaining items from running
  // theirs.
  return RunRequestActions(access, request, trace, ActionListSelector::PreWrite, false);
}

int32_t CProcessingModel::ExecutePostWrites(int32_t access, CDDDataItemList* request) {
  RequireAttached("ExecutePostWrites");
  CTraceScope trace(*this, "ExecutePostWrites");
  trace.Line("In: Access = ", access);
  trace.Line("In: Request = ", request);
  return RunRequestActions(access, request, trace, ActionListSelector::PostWrite, false);
}

int32_t CProcessingModel::ExecutePreReads(int32_t access, CDDDataItemList* request) {
  RequireAttached("ExecutePreReads");
  CTraceScope trace(*this, "ExecutePreReads");
  trace.Line("In: Access = ", access);
  trace.Line("In: Request = ", request);
  return RunRequestActions(access, request, trace, ActionListSelector::PreRead, false);
}

int32_t CProcessingModel::ExecutePostReads(int32_t access, CDDDataItemList* request) {
  RequireAttached("ExecutePostReads");
  CTraceScope trace(*this, "ExecutePostReads");
  trace.Line("In: Access = ", access);
  trace.Line("In: Request = ", request);
  // The one pass of the four that stops at an abort: if the first of three variables answers
  // BI_ABORT, the post-read actions of the other two do not run and the caller receives BI_ABORT.
  return RunRequestActions(access, request, trace, ActionListSelector::PostRead, true);
}
