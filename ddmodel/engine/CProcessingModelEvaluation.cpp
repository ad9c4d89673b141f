// The inner evaluation operations of the processing model: an item object by its kind, the
// evaluated variable or array with its definition lock, and a value written into a data set
// without device access.

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/HeldVariable.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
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

// Throws on every path, so callers go on to dereference the object without a further check. A null
// definition gives an empty name in the text. With closeNameQuote set, a definition named Foo and
// the kind word ARRAY give "Foo" is not of type "ARRAY" or is not existent!; without it the quote
// after Foo is left out.
void ThrowNotOfKind(const CDDDefinition* definition, const char* kindWord, bool closeNameQuote) {
  CStrPP text("\"");
  text << (definition ? definition->getName() : CStrPP()) << (closeNameQuote ? "\"" : "") << " is not of type \""
       << kindWord << "\" or is not existent!";
  throw ECommonException(DD_ENGINE_E_NOT_FOUND, kDdEngineErrorSource, text);
}

// Remembers the previous object under evaluation and the counter's value at entry, then makes the
// definition the current one. Scopes may nest, since each one puts back what it found.
CProcessingModel::EvaluationScope::EvaluationScope(CProcessingModel& model, CDDDefinition* definition)
    : m_Model(model), m_Saved(model.m_ObjectUnderEvaluation), m_Counter(model.m_EvaluationCounter) {
  m_Model.m_ObjectUnderEvaluation = definition;
}

// Runs on exceptions too, so a calculation that throws does not leave its definition behind as the
// one under evaluation.
CProcessingModel::EvaluationScope::~EvaluationScope() { m_Model.m_ObjectUnderEvaluation = m_Saved; }

bool CProcessingModel::EvaluationScope::CounterUnchanged() const { return m_Counter == m_Model.m_EvaluationCounter; }

// Runs the package calculation first and the standard one second, so the standard one works on
// whatever the package one produced. Either may be absent. A calculation may change the object in
// place, return another one that takes its place, or return null, which keeps the present object.
// The returned pointer still belongs to the object parameter.
CDDObject* CProcessingModel::CalculateBoth(int32_t access, std::unique_ptr<CDDObject>& object,
                                           CDDDefinition* definition,
                                           CDDObject* (IBRVAttributeCalculation::*calculate)(int32_t, CDDObject*)) {
  if (m_PackageCalculation) {
    CDDObject* result = nullptr;
    bool noRead;
    {
      // The inner block ends the scope before relations are registered or the standard calculation
      // runs; the counter has to be compared while the scope still exists.
      EvaluationScope evaluating(*this, definition);
      result = (m_PackageCalculation.get()->*calculate)(access, object.get());
      noRead = evaluating.CounterUnchanged();
    }
    // The pointer comparison matters: resetting the unique_ptr to the pointer it already holds
    // would delete the object and keep a dangling pointer.
    if (result && result != object.get()) object.reset(result);
    if (result && m_RegisterAfterCalculation && noRead) RegisterRelations(access, object.get());
  }
  if (m_StandardCalculation) {
    CDDObject* result = (m_StandardCalculation.get()->*calculate)(access, object.get());
    if (result && result != object.get()) object.reset(result);
  }
  return object.get();
}

CDDObject* CProcessingModel::getObject(int32_t access, CDDDefinition* definition) {
  RequireAttached("getObject");
  CTraceScope trace(*this, "getObject");
  trace.Line("In: Access = ", access);
  trace.Line("In: *pDef = ", definition);
  CDDObject* object = nullptr;
  // A null definition counts as the undefined kind, so it ends in the default branch and yields
  // null instead of an exception.
  switch (definition ? definition->getKind() : i_ddoKUndefined) {
    case i_ddoKVariableDef: object = GetVariable(access, definition); break;
    case i_ddoKCommandDef: object = GetCommand(access, definition); break;
    case i_ddoKMenuDef: object = GetMenu(access, definition); break;
    case i_ddoKEditDisplayDef: object = GetEditDispaly(access, definition); break;
    case i_ddoKMethodDef: object = GetMethod(access, definition); break;
    case i_ddoKRefreshDef: object = GetRefresh(access, definition); break;
    case i_ddoKUnitDef: object = GetUnit(access, definition); break;
    case i_ddoKWriteAsOneDef: object = GetWriteAsOne(access, definition); break;
    case i_ddoKArrayDef: object = GetArray(access, definition); break;
    case i_ddoKCollectionDef: object = GetCollection(access, definition); break;
    case i_ddoKItemArrayDef: object = GetItemArray(access, definition); break;
    case i_ddoKConnectionDef: object = GetConnection(access, definition); break;
    case i_ddoKBlockDef: object = GetBlock(access, definition); break;
    case i_ddoKRecordDef: object = GetRecord(access, definition); break;
    case i_ddoKDomainDef: object = GetDomain(access, definition); break;
    case i_ddoKVariableListDef: object = GetVariableList(access, definition); break;
    case i_ddoKProgramDef: object = GetProgram(access, definition); break;
    case i_ddoKResponseCodesDef: object = GetResponseCodes(access, definition); break;
    default: break;  // transaction definitions and unknown kinds have no getter
  }
  trace.Line("Out: *pObj = ", object);
  trace.Exit(3);
  return object;
}

// Gives up ownership: the caller must delete the returned variable and keeps the lock in token.
CDDVariable* CProcessingModel::getVariableBody(int32_t access, CDDDefinition* definition,
                                               std::unique_ptr<CDefinitionLock>& token) {
  return FindVariableBody(access, definition, token).Take().release();
}

// Finds the variable, locks its definition and calculates the attributes only if they are not yet
// available. On return token holds the lock, or is empty if none was granted. The result either
// refers to the object inside the data set or owns a separate copy, which is why it is wrapped in
// HeldVariable.
HeldVariable CProcessingModel::FindVariableBody(int32_t access, CDDDefinition* definition,
                                                std::unique_ptr<CDefinitionLock>& token) {
  RequireAttached("getVariableBody");
  CTraceScope trace(*this, "getVariableBody");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  token.reset();
  if (!definition) ThrowNotOfKind(nullptr, "VARIABLE");
  IDataSet& dataSet = DataSetOf(access);
  // The engine's own data set is looked at in place; one of another make hands out a copy.
  CDataSet* own = EngineDataSetOrNull(dataSet);
  std::unique_ptr<CDDObject> copy;
  CDDObject* stored = own ? own->InspectObject(*definition) : nullptr;
  if (!own) copy.reset(dataSet.ReadObject(*definition));
  CDDObject* found = own ? stored : copy.get();
  if (!found || !found->CastToVariable()) ThrowNotOfKind(definition, "VARIABLE");

  // Locking changes no stored object: the one found stays in place.
  token.reset(dataSet.LockDefinition(*definition));
  // Call this at most once, because it empties copy in the case of a foreign data set. The static
  // cast is valid since CastToVariable was checked above.
  const auto held = [&] {
    CDDVariable* variable = found->CastToVariable();
    if (!own) return HeldVariable::Owning(std::unique_ptr<CDDVariable>(static_cast<CDDVariable*>(copy.release())));
    return HeldVariable::InPlace(*variable);
  };
  // Without a lock nothing is calculated or stored; the variable goes out as found, even if its
  // attributes are not available.
  if (!token) {
    trace.Line("Out: *result = ", found);
    trace.Exit(1);
    return held();
  }
  if (found->getAttributesAvailable()) {
    trace.Exit(2);
    return held();
  }

  // The attributes are calculated on a copy, which is stored. The validity is calculated on this
  // copy: the calculation of the attributes that follows replaces what it may change (the validity,
  // put again below).
  if (!copy) copy.reset(stored->GetObjectCopy());
  // An invalid variable skips the attribute calculation but is still marked as available and
  // stored, so a later call that finds it returns early.
  const bool valid = VariableValidity(access, definition, copy->CastToVariable());
  if (valid) {
    CalculateBoth(access, copy, definition, &IBRVAttributeCalculation::CalculateVariable);
    if (!copy->CastToVariable()) ThrowNotOfKind(definition, "VARIABLE");
  }
  // The pointer is fetched only now because CalculateBoth may have replaced the object in copy.
  CDDVariable* variable = copy->CastToVariable();
  variable->putValidity(valid);
  variable->putAttributesAvailable(true);
  StoreObjectInDataSet(&dataSet, token.get(), variable);
  trace.Line("Out: *result = ", variable);
  trace.Exit(3);
  // Ownership passes from copy to the returned holder; without the release both would delete the
  // same variable.
  copy.release();
  return HeldVariable::Owning(std::unique_ptr<CDDVariable>(variable));
}

// Follows the same course as FindVariableBody, but always works on a copy from ReadObject and has
// no validity step. The caller owns the returned array.
CDDArray* CProcessingModel::getArrayBody(int32_t access, CDDDefinition* definition,
                                         std::unique_ptr<CDefinitionLock>& token) {
  RequireAttached("getArrayBody");
  CTraceScope trace(*this, "getArrayBody");
  trace.Line("In: Access = ", access);
  trace.Line("In: Definition = ", definition);
  token.reset();
  if (!definition) ThrowNotOfKind(nullptr, "ARRAY");
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> copy(dataSet.ReadObject(*definition));
  if (!copy || !copy->CastToArray()) ThrowNotOfKind(definition, "ARRAY");

  token.reset(dataSet.LockDefinition(*definition));
  if (!token) {
    trace.Line("Out: *result = ", copy.get());
    trace.Exit(1);
    return copy.release()->CastToArray();
  }
  if (copy->getAttributesAvailable()) {
    trace.Exit(2);
    return copy.release()->CastToArray();
  }

  CalculateBoth(access, copy, definition, &IBRVAttributeCalculation::CalculateArray);
  CDDArray* array = copy->CastToArray();
  if (!array) ThrowNotOfKind(definition, "ARRAY");
  // Set before storing, so that the stored array carries the flag and the next call can skip the
  // calculation.
  array->putAttributesAvailable(true);
  StoreObjectInDataSet(&dataSet, token.get(), array);
  trace.Line("Out: *result = ", array);
  trace.Exit(2);
  copy.release();
  return array;
}

// A null definition, or one whose object is missing or not a variable, changes nothing and raises
// no error here.
void CProcessingModel::writeValueToStatus(int32_t access, CDDDefinition* definition, const CDDCommonVariant& value) {
  RequireAttached("writeValueToStatus");
  CTraceScope trace(*this, "writeValueToStatus");
  IDataSet& dataSet = DataSetOf(access);
  std::unique_ptr<CDDObject> copy(definition ? dataSet.ReadObject(*definition) : nullptr);
  CDDVariable* variable = copy ? copy->CastToVariable() : nullptr;
  trace.Line("In: Access = ", access);
  trace.Line("In: *pDef = ", definition);
  trace.ValueLine("In: Value = ", variable, &value);

  if (variable) {
    variable->putIsChecked(true);
    // A comparison that throws counts as a difference, so the new value is then stored.
    bool differs = true;
    try {
      differs = !(*variable->getValue() == value);
    } catch (...) {
      differs = true;
    }
    // Writing 5 to an available variable that already holds 5 stores nothing; writing 7, or
    // writing 5 while it is unavailable, does.
    if (!variable->getAvailable() || differs) {
      variable->putAvailable(true);
      // Only variables with write handling that are not of the local class are marked for writing.
      variable->putToBeWritten(variable->getHandling(ddvhTWrite) && !variable->HasClass(ddvCLocal));
      variable->putValue(value);
      // The lock lives only for this block, so it is gone before the user interface is called.
      DefinitionLockPtr token(dataSet.LockDefinition(*definition));
      StoreObjectInDataSet(&dataSet, token.get(), variable);
    }
    // The user interface is told even when the value was unchanged and nothing was stored.
    if (IBRVGUISink* gui = m_EngineContext->GetGUI()) gui->ShowObject(access, variable);
  }
  trace.Exit(3);
}
