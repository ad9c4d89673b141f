#include "devicepackage/runtime/MethodFrame.h"

#include <memory>

#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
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

bool MethodRun::StopRequested() { return m_Library.GetStopFlag() && !m_IsAbort; }

void MethodRun::Stop() {
  m_Library.Abort(false);
  throw 0;
}

bool MethodRun::IsMarked(int32_t id) const {
  IEngineContext* context = m_Package.Context();
  IDataSet* dataSet = context ? context->GetDataSet(m_Access) : nullptr;
  return dataSet && dataSet->GetVariableToBeWritten(m_Package.Definition(id));
}

int32_t MethodRun::HeldValue(int32_t id) const {
  IEngineContext* context = m_Package.Context();
  IDataSet* dataSet = context ? context->GetDataSet(m_Access) : nullptr;
  std::unique_ptr<CDDObject> held(dataSet ? dataSet->ReadObject(m_Package.Definition(id)) : nullptr);
  CDDVariable* variable = held ? held->CastToVariable() : nullptr;
  return variable ? static_cast<int32_t>(variable->getValue()->getLong()) : 0;
}

void MethodRun::Mark(int32_t id, bool marked) {
  IEngineContext* context = m_Package.Context();
  if (IDataSet* dataSet = context ? context->GetDataSet(m_Access) : nullptr)
    dataSet->SetVariableToBeWritten(marked, &m_Package.Definition(id));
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
    record.statements(run);
    if (record.saveValuesAtEnd) library->SaveValues();
  } catch (int) {
    library->SetResult(BI_ABORT);
  }
  return library->GetResult();
}

}  // namespace devicepackage
