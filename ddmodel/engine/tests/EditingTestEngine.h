#pragma once
// An engine for the tests of menu, edit-display, record and write-as-one editing: a real hub,
// data sets and processing model, the scripted bridge (FakeBridge) in front of a simulated device,
// recording fakes of the other parts, and an in-process package that registers the items a test
// gives and records every method it runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/EngineRig.h"
#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace edittest {

// Records every method run as "<method>:<object the method runs for>"; answers methodResult.
class RecordingPackage : public itemtest::PassThroughCalculation {
public:
  std::vector<std::string> methodRuns;
  int32_t methodResult = BI_SUCCESS;
  int32_t ExecuteMethod(int32_t, CDDMethod* method, CDDObject* object, bool) override {
    methodRuns.push_back(FakeObjectName(method) + ":" + FakeObjectName(object));
    return methodResult;
  }
};

// An Int variable that may be read and written.
inline CDDVariable Variable(int32_t id, const char* name, int32_t value, bool local = false) {
  CDDVariable variable(CDDDefinition(id, CStrPP(name), i_ddoKVariableDef));
  auto* type = new CDDType(ddvTInt);
  type->putSize(4);
  variable.setTypeInfo(type);
  variable.putValue(CDDCommonVariant(value));
  variable.putHandling(ddvhTRead, true);
  variable.putHandling(ddvhTWrite, true);
  if (local) variable.getClass()->putClassInfo(ddvCLocal, true);
  return variable;
}

inline CDDMethod Method(int32_t id, const char* name, enumDDAccessType access = i_ddmaTOnline) {
  CDDMethod method(CDDDefinition(id, CStrPP(name), i_ddoKMethodDef));
  method.putAccess(access);
  return method;
}

inline CDDDefinitionList Actions(std::initializer_list<CDDDefinition> methods) {
  CDDDefinitionList list;
  for (const CDDDefinition& method : methods) list.Add(method);
  return list;
}

struct EditingEngine : bridgetest::PackageItems, enginetest::EngineRig<FakeBridge, CProcessingModel> {
  RecordingPackage* package = nullptr;  // owned by the model

  void Start() {
    Build();
    AttachParts();
    package = new RecordingPackage();
    package->onInitialize = [this](IProcessingModel& m) { RegisterWith(m); };
    ModelPeer(*model).InitializeWithCalculation(package, CStrPP());
    // The device is reached over the bus.
    std::unique_ptr<CDDDefinition> state(online.Definition(CStrPP("__BRV__FDTDTMState")));
    ModelPeer(*model).writeValueToStatus(DD_ACCESS_ONLINE, state.get(), CDDCommonVariant(int32_t{7}));
    gui.shown.clear();
    log.Clear();
  }

  int32_t StoredInt(int32_t access, const CDDDefinition& definition) {
    return Stored(access, definition)->getValue()->getLong();
  }
  // The names of the objects passed to one user-interface operation, in order.
  std::vector<std::string> Seen(const std::string& operation) const {
    std::vector<std::string> names;
    for (const auto& s : gui.shown) {
      if (s.operation == operation) names.push_back(s.name);
    }
    return names;
  }
  // Bus calls of one operation (i_ddcoTRead / i_ddcoTWrite).
  std::vector<FakeBridge::Call> BusCalls(int32_t operation) const {
    std::vector<FakeBridge::Call> out;
    for (const auto& call : bridge.calls) {
      if (call.operation == operation) out.push_back(call);
    }
    return out;
  }
  // The tracer's run-time errors.
  std::vector<std::string> RuntimeErrors() const {
    std::vector<std::string> out;
    for (const auto& e : tracer.errors) {
      if (e.rfind("RuntimeError:", 0) == 0) out.push_back(e);
    }
    return out;
  }
};

}  // namespace edittest
