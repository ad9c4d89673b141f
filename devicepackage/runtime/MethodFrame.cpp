/*
 * Runs the statements of a package method against the engine's built-in library and offers them
 * steps that work by item ID. RunMethodBody sets up the library and the run; a stop travels as a
 * thrown int from the step that notices it to the handler there. Values changed for a while are
 * registered with the processing model before the write, and PutBack fetches them from it again.
 * Write marks are remembered in the run, because they must be set once more after the library is
 * gone.
 */
#include "devicepackage/runtime/MethodFrame.h"

#include <memory>

#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/items/BuiltinResponses.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDVariable.h"
#include "devicepackage/runtime/PackageAttributeCalculation.h"

namespace devicepackage {

CStrPP MethodRun::Name(int32_t id) const { return m_Package.Definition(id).getName(); }

void MethodRun::ReadCommand(int32_t id) {
  m_Library.ReadCommand(Name(id));
  CheckStop();
}

void MethodRun::WriteCommand(int32_t id) {
  m_Library.WriteCommand(Name(id));
  CheckStop();
}

// An abort run ignores the flag, so its statements are not cut short by the very stop that led to
// them.
bool MethodRun::StopRequested() { return m_Library.GetStopFlag() && !m_IsAbort; }

void MethodRun::Stop() {
  m_Library.Abort(false);
  // Ends the statements at once; RunMethodBody catches the int, whose value is not used.
  throw 0;
}

std::optional<CDDCommonVariant> MethodRun::Owed(const OwedItemRecord& item) const {
  IProcessingModel* model = Model();
  CDDCommonVariant value;
  // No model and nothing owed look the same to the caller.
  if (!model || !model->GetOwedValue(item.owed.device, &value)) return std::nullopt;
  return value;
}

bool MethodRun::Owe(const OwedItemRecord& item, const CDDCommonVariant& value) {
  IProcessingModel* model = Model();
  return model && model->OweValue(item.owed.device, value);
}

IProcessingModel* MethodRun::Model() const {
  IEngineContext* context = m_Package.Context();
  return context ? context->GetProcessingModel() : nullptr;
}

std::optional<CDDCommonVariant> MethodRun::ReadFromDevice(int32_t read, int32_t id) {
  IEngineContext* context = m_Package.Context();
  IDataSet* dataSet = context ? context->GetDataSet(m_Access) : nullptr;
  if (!dataSet) return std::nullopt;
  const CDDDefinition& definition = m_Package.Definition(id);
  dataSet->SetVariableToBeWritten(false, &definition);
  m_Library.ReadCommand(Name(read));
  // Tests the flag itself instead of calling CheckStop: the caller gets no value rather than an
  // exception, in an abort run too.
  if (m_Library.GetStopFlag()) return std::nullopt;
  std::unique_ptr<CDDObject> held(dataSet->ReadObject(definition));
  CDDVariable* variable = held ? held->CastToVariable() : nullptr;
  if (!variable) return std::nullopt;
  // Copied into the result before `held` frees the object that the variable belongs to.
  return *variable->getValue();
}

void MethodRun::Assign(int32_t id, const CDDCommonVariant& value) {
  // Floating values are narrowed to float; every other type goes through long to 32 bits.
  const enumVariantType type = value.getVariantType();
  if (type == i_vtFloat || type == i_vtDouble)
    m_Library.AssignFloatAlt(Name(id), static_cast<float>(value.getDouble()));
  else
    m_Library.AssignIntAlt(Name(id), static_cast<int32_t>(value.getLong()));
}

bool MethodRun::WriteForAWhile(const OwedItemRecord& item, const CDDCommonVariant& owed,
                               const CDDCommonVariant& value) {
  // Registered before the device is changed; if that is refused, nothing is written.
  if (!Owe(item, owed)) return false;
  Assign(item.owed.device, value);
  // Calls the library directly, because a stop thrown here would skip the second registration.
  m_Library.WriteCommand(Name(item.write));
  // A write the device took settles the item; this one does not give the device its value back.
  return Owe(item, owed);
}

void MethodRun::PutBack(const OwedItemRecord& item) {
  const std::optional<CDDCommonVariant> owed = Owed(item);
  if (!owed) return;
  if (item.via) {
    // The value stays owed during this detour, so a stop right after it loses nothing.
    if (!WriteForAWhile(item, *owed, CDDCommonVariant(static_cast<long>(*item.via)))) return;
    CheckStop();
  }
  Assign(item.owed.device, *owed);
  WriteCommand(item.write);
}

void MethodRun::MarkToBeWritten(int32_t id) {
  Mark(id);
  m_Marked.push_back(id);
}

void MethodRun::Mark(int32_t id) const {
  IEngineContext* context = m_Package.Context();
  if (IDataSet* dataSet = context ? context->GetDataSet(m_Access) : nullptr)
    dataSet->SetVariableToBeWritten(true, &m_Package.Definition(id));
}

// Repeats the marks only and leaves the list as it is.
void MethodRun::MarkAgain() const {
  for (int32_t id : m_Marked) Mark(id);
}

void MethodRun::CheckStop() {
  if (StopRequested()) Stop();
}

int32_t RunMethodBody(PackageAttributeCalculation& package, const MethodRecord& record, int32_t access,
                      CDDMethod* method, CDDObject* object, bool isAbort) {
  IEngineContext* context = package.Context();
  std::unique_ptr<IBRVBuiltinLibrary> library(context ? context->GetBuiltinLibrary(access) : nullptr);
  if (!library) {
    CStrPP text(":   0,  0 : no built-in library for method ");
    text << package.Definition(record.id).getName();
    package.ReportEvaluationError(text);
    return BI_ERROR;
  }
  library->Initialize(access, context, method ? method->getcDefinition() : nullptr, object);
  MethodRun run(package, *library, access, object, isAbort);
  try {
    // A stop leaves from here and also skips SaveValues.
    record.statements(run);
    if (record.saveValuesAtEnd) library->SaveValues();
  } catch (int) {
    library->SetResult(BI_ABORT);
  }
  // Must be read before the library is destroyed.
  const int32_t result = library->GetResult();
  library.reset();  // a stopped run's changes are put back here
  run.MarkAgain();
  return result;
}

}  // namespace devicepackage
