// The compiled bodies of the test package's methods.
//
// A body follows the calling order of compiled method bodies: it gets a built-in library object
// from the hub and binds it to the run, does its work, checks the stop flag after each step that
// can stop it, ends with SaveValues and the result, turns any exception into BI_ABORT and deletes
// the library object. The few changes these bodies make (a trace in RUN_LOG, a counter) are
// written to the data set of the run's access type directly, so the bodies also run while the hub
// hands out no library object; MethodRun then keeps the result and the stop flag itself.

#include <memory>

#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IProcessingModel.h"
#include "ddmodel/engine/builtins/IBRVBuiltinLibrary.h"
#include "ddmodel/engine/tests/testpackage/TestPackageInternal.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/variables/CDDVariable.h"

namespace testpackage {
namespace {

class MethodRun {
public:
  MethodRun(IEngineContext& context, int32_t access, const CDDDefinition* method, CDDObject* object)
      : m_Context(context), m_Access(access), m_Library(context.GetBuiltinLibrary(access)) {
    if (m_Library) m_Library->Initialize(access, &context, method, object);
  }

  int32_t GetResult() { return m_Library ? m_Library->GetResult() : m_Result; }
  void SetResult(int32_t result) {
    if (m_Library) m_Library->SetResult(result);
    m_Result = result;
  }
  bool GetStopFlag() { return m_Stop || (m_Library && m_Library->GetStopFlag()); }
  void Abort() {
    if (m_Library) m_Library->Abort(false);
    m_Stop = true;
  }
  int32_t SaveValues() { return m_Library ? m_Library->SaveValues() : 0; }

  // Appends text to the variable RUN_LOG.
  void AppendToLog(const CStrPP& text) {
    Update(CStrPP("RUN_LOG"), [&](CDDVariable& variable) {
      const CDDCommonVariant* value = variable.getcValuePlain();
      CStrPP log = value->getVariantType() == i_vtString ? value->getString() : CStrPP();
      log << text;
      variable.putValue(CDDCommonVariant(log));
    });
  }

  // Adds 1 to the unsigned variable `name`.
  void Increment(const CStrPP& name) {
    Update(name, [](CDDVariable& variable) {
      const uint32_t value = variable.getValue()->getUnsignedLong();
      variable.putValue(CDDCommonVariant(static_cast<unsigned long>(value + 1)));
    });
  }

private:
  template <class F>
  void Update(const CStrPP& name, F change) {
    IDataSet* dataSet = m_Context.GetDataSet(m_Access);
    if (!dataSet) {
      ThrowPackageError("no data set");
    }
    std::unique_ptr<CDDDefinition> definition(dataSet->Definition(name));
    std::unique_ptr<CDDObject> object(definition ? dataSet->ReadObject(*definition) : nullptr);
    CDDVariable* variable = object ? object->CastToVariable() : nullptr;
    if (!variable) {
      ThrowPackageError("a variable of the test package is missing");
    }
    change(*variable);
    DefinitionLockPtr lock = LockDefinitionScoped(*dataSet, *definition);
    if (!lock) {
      m_Stop = true;  // somebody works on the variable: the method cannot go on
      return;
    }
    dataSet->StoreObject(lock.get(), variable);
  }

  IEngineContext& m_Context;
  int32_t m_Access;
  std::unique_ptr<IBRVBuiltinLibrary> m_Library;  // deleting it ends the run
  int32_t m_Result = BI_SUCCESS;
  bool m_Stop = false;
};

struct StopRequest {};

void Step(MethodRun& run, bool isAbort) {
  if (run.GetStopFlag() && !isAbort) {
    run.Abort();
    throw StopRequest{};
  }
}

}  // namespace

int32_t RunMethodBody(IEngineContext& context, int32_t access, int32_t methodId, const CDDDefinition* method,
                      CDDObject* object, bool isAbort) {
  MethodRun run(context, access, method, object);
  try {
    switch (methodId) {
      case kAppendA: run.AppendToLog(CStrPP("A")); break;
      case kAppendB: run.AppendToLog(CStrPP("B")); break;
      case kAbortMethod:
        run.AppendToLog(CStrPP("X"));
        run.SetResult(BI_ABORT);
        break;
      case kNoteObject: {
        const CDDDefinition* definition = object ? object->getcDefinition() : nullptr;
        run.AppendToLog((definition ? definition->getName() : CStrPP("-")) << ";");
        break;
      }
      case kOnlineMethod: run.AppendToLog(CStrPP("O")); break;
      case kInvalidMethod: run.AppendToLog(CStrPP("I")); break;
      case kIncrementCounter:
        if (isAbort) {
          run.AppendToLog(CStrPP("!"));
          break;
        }
        run.Increment(CStrPP("COUNTER"));
        Step(run, isAbort);
        run.AppendToLog(CStrPP("+"));
        break;
      default: ThrowPackageError("not a method of the test package");
    }
    Step(run, isAbort);
    run.SaveValues();
    return run.GetResult();
  } catch (...) {
    run.SetResult(BI_ABORT);
    return run.GetResult();
  }
}

}  // namespace testpackage
