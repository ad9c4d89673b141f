#pragma once
// The parts of one engine around a real hub, plugged in and attached in the order the object-model
// context uses: an in-memory registry (tracing off unless TraceOn), recording fakes of the
// neighbouring parts, both data sets and a processing model of the test's own type.

#include <cstdint>
#include <memory>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace enginetest {

template <class Bridge, class Model>
struct EngineRig {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  EngineCallLog log;
  Bridge bridge{&log};
  FakeErrorReporter reporter{&log};
  FakeGUISink gui{&log};
  FakeTracer tracer{&log};
  CDataSet offline{DD_ACCESS_OFFLINE};
  CDataSet online{DD_ACCESS_ONLINE};
  std::unique_ptr<Model> model;
  std::unique_ptr<CEngineContext> hub;

  EngineRig() = default;
  EngineRig(const EngineRig&) = delete;
  EngineRig& operator=(const EngineRig&) = delete;
  ~EngineRig() {
    if (model && model->GetEngineContext()) model->Disconnect();
    hub.reset();
    model.reset();
  }

  // Switches call tracing on (engine calls, the given info level) for a model built afterwards.
  void TraceOn(uint32_t infoLevel) {
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceLevel", kv::RegValue::Dword(0x41));
    registry.SetValue(HKEY_LOCAL_MACHINE, kDebugTracerKey, "TraceInfoLevel", kv::RegValue::Dword(infoLevel));
    tracer.connected = true;
  }

  // Creates the model and the hub and plugs every part in.
  void Build() {
    model = std::make_unique<Model>();
    hub = std::make_unique<CEngineContext>();
    hub->SetCommunication(&bridge);
    hub->SetErrorReporter(&reporter);
    hub->SetDataSet(DD_ACCESS_OFFLINE, &offline);
    hub->SetDataSet(DD_ACCESS_ONLINE, &online);
    hub->SetProcessingModel(model.get());
    hub->SetTracer(&tracer);
    hub->SetGUI(&gui);
  }

  // Attaches every part to the hub (no device package library is loaded).
  void AttachParts() {
    tracer.AttachContext(hub.get());
    reporter.AttachContext(hub.get());
    model->AttachContext(hub.get());
    bridge.AttachContext(hub.get());
    offline.AttachContext(hub.get());
    online.AttachContext(hub.get());
    gui.AttachContext(hub.get());
  }

  IDataSet& DataSet(int32_t access) { return access == DD_ACCESS_ONLINE ? static_cast<IDataSet&>(online) : offline; }

  // A copy of the stored variable (null when there is none).
  std::unique_ptr<CDDVariable> Stored(int32_t access, const CDDDefinition& definition) {
    std::unique_ptr<CDDObject> object(DataSet(access).ReadObject(definition));
    if (!object || !object->CastToVariable()) return nullptr;
    return std::unique_ptr<CDDVariable>(object.release()->CastToVariable());
  }
};

}  // namespace enginetest
