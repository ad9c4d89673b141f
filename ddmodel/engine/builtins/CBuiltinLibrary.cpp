// The frame of the built-in method library: the life of one method run (binding, result, stop and
// retry flags, abort methods, keeping or restoring the run's changes), the trace scope of a
// built-in and the library's export.

#include "ddmodel/engine/builtins/CBuiltinLibrary.h"
#include "ddmodel/engine/EngineInternal.h"

#include <memory>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/trace/IgnoredFailure.h"

// Carries one method run from binding to teardown. Initialize binds the context, the access type,
// a copy of the run's object and the trace state, and the built-ins then reach the engine through
// that context. Definitions gathered in m_AccessedDefinitions are handed to the data set at the
// end: SaveValues keeps what has changed so far and starts an empty set, and the destructor
// restores what was reached afterwards. Abort and ProcessAbort run the registered abort methods
// and raise the stop flag, but they treat a failing abort method differently. The Alt entries only
// forward to their namesakes.
extern "C" IBRVBuiltinLibrary* GetBuiltinLibrary() { return new CBuiltinLibrary(); }

// ---- trace scope ----------------------------------------------------------------------------------

CBuiltinTraceScope::CBuiltinTraceScope(CBuiltinLibrary& library, const char* text)
    : CTraceScope(library.m_Context, library.m_TraceOn, text, library.m_TracedCallCount.get(), library.m_TraceLevel,
                  library.m_TraceInfoLevel) {}

// ---- construction, binding, end of the run ---------------------------------------------------------

CBuiltinLibrary::CBuiltinLibrary()
    : m_AbortMethods(std::make_unique<CDDDefinitionList>()),
      m_Arguments(std::make_unique<CVBCollection>()),
      m_AccessedDefinitions(std::make_unique<CDDDefinitionSet>()),
      m_TracedCallCount(std::make_unique<int32_t>(0)) {
  try {
    // Read into a local first, so a throw leaves both levels at their defaults of 1 and 0 rather
    // than setting just one of them.
    const EngineTraceSettings settings = ReadEngineTraceSettings();
    m_TraceLevel = settings.traceLevel;
    m_TraceInfoLevel = settings.traceInfoLevel;
  } catch (...) {
    // An unreadable registry leaves the defaults: the engine traces nothing.
    kv::IgnoreFailure();
  }
}

CBuiltinLibrary::~CBuiltinLibrary() {
  // After ResetContext, or without Initialize, nothing is restored, written back or shown.
  if (!m_Context) return;
  // Nothing may leave a destructor: a failure while restoring leaves the rest as it is, and the
  // object is still shown.
  try {
    // Restoring comes before the comparison below, which must see the data set without the unsaved
    // changes. It has its own try block so that a failure here does not skip showing the object.
    if (CDataSet* dataSet = RunDataSet()) dataSet->RestoreMethodObjects(m_AccessedDefinitions.get());
  } catch (...) {
    kv::IgnoreFailure();
  }
  try {
    const CDDDefinition* definition = m_ObjectCopy ? m_ObjectCopy->getcDefinition() : nullptr;
    IDataSet* dataSet = m_Context->GetDataSet(m_Access);
    if (definition && definition->getKind() == i_ddoKVariableDef && dataSet) {
      // The lookups use their own key, independent of the definition held inside m_ObjectCopy.
      const CDDDefinition key(*definition);
      std::unique_ptr<CDDObject> stored(dataSet->ReadObject(key));
      CDDVariable* copy = m_ObjectCopy->CastToVariable();
      CDDVariable* current = stored ? stored->CastToVariable() : nullptr;
      // Only a difference triggers the write-back: with 5 in the run's copy and 3 stored, the copy
      // is passed on, while with 5 in both the stored object is merely shown.
      if (copy && current && !(*copy == *current)) {
        EngineInvalidateVariable(m_Context, m_Access, *copy);
        // Show what the data set holds now, not the copy from before the write-back.
        stored.reset(dataSet->ReadObject(key));
      }
      // The second read can also come back null, and then nothing is shown.
      if (stored) {
        if (IBRVGUISink* gui = m_Context->GetGUI()) gui->ShowObject(m_Access, stored.get());
      }
    }
  } catch (...) {
    // As above: the run ends in any case.
    kv::IgnoreFailure();
  }
}

// The result, the flags, the abort methods and the accessed set are not reset here, so a second
// binding would inherit them. Use a fresh library object for each run.
void CBuiltinLibrary::Initialize(int32_t access, IEngineContext* context, const CDDDefinition* method,
                                 CDDObject* object) {
  m_Context = context;
  m_Access = access;
  m_ObjectCopy.reset();
  m_MethodDefinition.reset();
  if (object) {
    const CDDDefinition* definition = object->getcDefinition();
    if (definition && definition->getKind() == i_ddoKVariableDef) {
      IDataSet* dataSet = context ? context->GetDataSet(access) : nullptr;
      // A variable is read from the run's own data set instead of being copied from the caller's
      // object. Without a context or data set the run has no object copy.
      if (dataSet) m_ObjectCopy.reset(dataSet->ReadObject(*definition));
    } else {
      m_ObjectCopy.reset(object->GetObjectCopy());
    }
  }
  if (method) m_MethodDefinition = std::make_unique<CDDDefinition>(*method);
  m_TraceOn = false;
  if (!context) return;
  try {
    // Tracing is optional: a tracer that fails to answer leaves it off, and the run is still
    // bound.
    if (IBRVTracer* tracer = context->GetTracer()) m_TraceOn = tracer->IsConnected();
  } catch (...) {
    TraceCaughtFailure();
    m_TraceOn = false;
  }
}

void CBuiltinLibrary::ResetContext() { m_Context = nullptr; }

CDataSet* CBuiltinLibrary::RunDataSet() {
  if (!m_Context) return nullptr;
  // This is the address of a reference, so a null answer from this method means unbound and
  // nothing else.
  return &EngineInternalOf(m_Context, "RunDataSet").GetEngineDataSet(m_Access);
}

CDDDefinition* CBuiltinLibrary::LookUpDefinition(const CStrPP& name) {
  IDataSet* dataSet = m_Context ? m_Context->GetDataSet(m_Access) : nullptr;
  return dataSet ? dataSet->Definition(name) : nullptr;
}

// ---- abort methods ----------------------------------------------------------------------------------

bool CBuiltinLibrary::RunAbortMethods() {
  // Having no processing model counts as success, so Abort still goes on to set the stop flag.
  IProcessingModel* model = m_Context ? m_Context->GetProcessingModel() : nullptr;
  if (!model) return true;
  // An abort method may change the list (it runs with its own library object, but through the
  // engine): walk a copy.
  const CDDDefinitionList methods(*m_AbortMethods);
  try {
    for (const CDDDefinition& method : methods) {
      // ExecuteMethod takes a non-const pointer, so each call gets its own copy of the list entry.
      CDDDefinition definition(method);
      model->ExecuteMethod(m_Access, &definition, m_ObjectCopy.get(), false);
    }
  } catch (...) {
    TraceCaughtFailure();
    return false;
  }
  return true;
}

bool CBuiltinLibrary::Abort(bool showMessage) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod Abort");
  if (showMessage && m_Context) {
    if (IBRVGUISink* gui = m_Context->GetGUI()) {
      const CStrPP title = MessageTitle();
      gui->ShowUserMessage(i_ddmICritical, title, LoadText(idStrAbort), nullptr, CStrPP(), -1);
    }
  }
  // A failing abort method leaves the stop flag as it was and the caller gets false, whereas
  // ProcessAbort stops regardless.
  if (!RunAbortMethods()) {
    trace.Exit(2);
    return false;
  }
  m_StopFlag = true;
  trace.Exit(1);
  return true;
}

void CBuiltinLibrary::ProcessAbort() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod ProcessAbort");
  // The run asked to abort: it stops even when an abort method failed, since nobody would learn
  // of that failure otherwise.
  RunAbortMethods();
  m_StopFlag = true;
  trace.Exit(1);
}

bool CBuiltinLibrary::AddAbortMethod(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod AddAbortMethod");
  std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
  // Null covers both an unknown name and an unbound library; the two share exit 2.
  if (!definition) {
    trace.Exit(2);
    return false;
  }
  try {
    m_AbortMethods->Add(*definition);
  } catch (const ECommonException&) {
    trace.Exit(3);
    return false;
  }
  trace.Exit(1);
  return true;
}

bool CBuiltinLibrary::RemoveAbortMethod(const CStrPP& name) {
  CBuiltinTraceScope trace(*this, "BuiltinMethod RemoveAbortMethod");
  std::unique_ptr<CDDDefinition> definition(LookUpDefinition(name));
  if (!definition) {
    trace.Exit(2);
    return false;
  }
  const int32_t at = m_AbortMethods->FindFirst(*definition, -1);
  // One entry is removed per call, the first that matches.
  if (at >= 0) {
    m_AbortMethods->Remove(at);
    trace.Exit(1);
    return true;
  }
  // Level 0 lets the run continue unless the user cancels. An unknown name, by contrast, gets no
  // report above.
  ReportError(FormatText(LoadText(idErrMethodNotInList), CDDCommonVariant(name)), 0);
  trace.Exit(3);
  return false;
}

void CBuiltinLibrary::RemoveAllAbortMethods() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod RemoveAllAbortMethods");
  // The old list is destroyed, so a pointer taken earlier from GetAbortMethods is no longer valid.
  // RunAbortMethods is not disturbed because it walks a copy.
  m_AbortMethods = std::make_unique<CDDDefinitionList>();
  trace.Exit(1);
}

// ---- keeping the run's changes ------------------------------------------------------------------

int32_t CBuiltinLibrary::SaveValues() {
  CBuiltinTraceScope trace(*this, "BuiltinMethod SaveValues");
  CDataSet* dataSet = RunDataSet();
  if (!dataSet) {
    trace.Exit(2);
    return 0;
  }
  // This points into m_ObjectCopy and dangles once that is replaced below, so it must not be used
  // after the move.
  const CDDDefinition* objectDefinition = m_ObjectCopy ? m_ObjectCopy->getcDefinition() : nullptr;
  dataSet->KeepMethodObjects(m_AccessedDefinitions.get(), objectDefinition);
  // Replace the set only after KeepMethodObjects has used it. If the run reached A and B before
  // this call and only C after it, the destructor restores just C.
  m_AccessedDefinitions = std::make_unique<CDDDefinitionSet>();
  if (objectDefinition) {
    std::unique_ptr<CDDObject> stored(dataSet->ReadObject(CDDDefinition(*objectDefinition)));
    // If the object cannot be read back, the run keeps its previous copy and nothing is shown.
    if (stored) {
      m_ObjectCopy = std::move(stored);
      if (IBRVGUISink* gui = m_Context->GetGUI()) gui->ShowObject(m_Access, m_ObjectCopy.get());
    }
  }
  trace.Exit(1);
  // The answer is 0 with or without a data set; only the trace exit tells the two apart.
  return 0;
}

// ---- second entries ---------------------------------------------------------------------------------

int32_t CBuiltinLibrary::SetCommStatusAlt(int32_t mask, int32_t handling) { return SetCommStatus(mask, handling); }
// Second entries add no checks or tracing of their own, so a change made in the namesake reaches
// both slots.
int32_t CBuiltinLibrary::SetDeviceStatusAlt(int32_t mask, int32_t handling) { return SetDeviceStatus(mask, handling); }
int32_t CBuiltinLibrary::SetAllRespCodeAlt(int32_t handling) { return SetAllRespCode(handling); }
int32_t CBuiltinLibrary::SetNoDeviceAlt(int32_t handling) { return SetNoDevice(handling); }
int32_t CBuiltinLibrary::SetRespCodeAlt(int32_t responseCode, int32_t handling) {
  return SetRespCode(responseCode, handling);
}
bool CBuiltinLibrary::AssignDoubleAlt(const CStrPP& name, double value) { return AssignDouble(name, value); }
bool CBuiltinLibrary::AssignFloatAlt(const CStrPP& name, float value) { return AssignFloat(name, value); }
double CBuiltinLibrary::FloatValueAlt(const CStrPP& name) { return FloatValue(name); }
bool CBuiltinLibrary::AssignIntAlt(const CStrPP& name, int32_t value) { return AssignInt(name, value); }
int32_t CBuiltinLibrary::IntValueAlt(const CStrPP& name) { return IntValue(name); }
bool CBuiltinLibrary::AssignLongAlt(const CStrPP& name, int32_t value) { return AssignLong(name, value); }
int32_t CBuiltinLibrary::LongValueAlt(const CStrPP& name) { return LongValue(name); }
bool CBuiltinLibrary::AssignStrAlt(const CStrPP& name, const CStrPP& value) { return AssignStr(name, value); }
bool CBuiltinLibrary::AssignVarAlt(const CStrPP& destination, const CStrPP& source) {
  return AssignVar(destination, source);
}
// Through AssignArrayValue, a pointer value is refused here too, with a type error at level 2 and
// the answer false.
bool CBuiltinLibrary::AssignArrayValueAlt(const CStrPP& name, int32_t index, const CDDCommonVariant& value) {
  return AssignArrayValue(name, index, value);
}
