#pragma once
// An engine for the tests of menu, edit-display, record and write-as-one editing: a real hub,
// data sets and processing model, the scripted bridge (FakeBridge) in front of a simulated device,
// recording fakes of the other parts, and an in-process package that registers the items a test
// gives and records every method it runs.
//
// Records are found by the command search like arrays (every command is a candidate), so that a
// record can be read and written whole.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/CommandFinder.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ItemTestEngine.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/variables/CDDType.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace edittest {

class EditingModel : public CProcessingModel {
public:
  CDDTransactionDef* FindReadCommand(int32_t access, CDDDefinition* definition, CDDTransactionDef* previous) override {
    if (!IsRecord(definition)) return CProcessingModel::FindReadCommand(access, definition, previous);
    return Finder(access).FindRead(definition, previous);
  }
  CDDTransactionDef* FindWriteCommand(int32_t access, CDDDefinition* definition, CDDTransactionDef* previous) override {
    if (!IsRecord(definition)) return CProcessingModel::FindWriteCommand(access, definition, previous);
    return Finder(access).FindWrite(definition, previous);
  }

private:
  static bool IsRecord(const CDDDefinition* definition) {
    return definition && definition->getKind() == i_ddoKRecordDef;
  }
  CCommandFinder Finder(int32_t access) {
    return CCommandFinder(GetEngineContext(), access, GetReplyIndex(), GetRequestIndex(), GetCommandDefinitions(),
                          GetCommandDefinitions());
  }
};

// Records every method run as "<method>:<object the method runs for>"; answers BI_SUCCESS.
class RecordingPackage : public itemtest::PassThroughCalculation {
public:
  std::vector<std::string> methodRuns;
  int32_t ExecuteMethod(int32_t, CDDMethod* method, CDDObject* object, bool) override {
    methodRuns.push_back(FakeObjectName(method) + ":" + FakeObjectName(object));
    return BI_SUCCESS;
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

struct EditingEngine {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  EngineCallLog log;
  FakeBridge bridge{&log};
  FakeErrorReporter reporter{&log};
  FakeGUISink gui{&log};
  FakeTracer tracer{&log};
  CDataSet offline{DD_ACCESS_OFFLINE};
  CDataSet online{DD_ACCESS_ONLINE};
  std::unique_ptr<EditingModel> model;
  std::unique_ptr<CEngineContext> hub;
  RecordingPackage* package = nullptr;  // owned by the model

  // What the package registers (give before Start).
  std::vector<std::unique_ptr<CDDObject>> items;
  struct Content {
    CDDDefinition command;
    int32_t transaction;
    bool reply;
    std::vector<CDDDefinition> carried;
  };
  std::vector<Content> contents;

  void Add(const CDDObject& item) { items.emplace_back(item.GetObjectCopy()); }
  void Carries(const CDDDefinition& command, int32_t transaction, bool reply, std::vector<CDDDefinition> carried) {
    contents.push_back({command, transaction, reply, std::move(carried)});
  }

  void Start() {
    model = std::make_unique<EditingModel>();
    hub = std::make_unique<CEngineContext>();
    hub->SetCommunication(&bridge);
    hub->SetErrorReporter(&reporter);
    hub->SetDataSet(DD_ACCESS_OFFLINE, &offline);
    hub->SetDataSet(DD_ACCESS_ONLINE, &online);
    hub->SetProcessingModel(model.get());
    hub->SetTracer(&tracer);
    hub->SetGUI(&gui);
    tracer.AttachContext(hub.get());
    reporter.AttachContext(hub.get());
    model->AttachContext(hub.get());
    bridge.AttachContext(hub.get());
    offline.AttachContext(hub.get());
    online.AttachContext(hub.get());
    gui.AttachContext(hub.get());
    package = new RecordingPackage();
    package->onInitialize = [this](IProcessingModel& m) {
      for (auto& item : items) m.AddNewDDObject(item.get());
      for (Content& content : contents) {
        CDDTransactionRef reference(content.transaction, content.command);
        CDDDefinitionSet set;
        for (const CDDDefinition& d : content.carried) set.Insert(d);
        if (content.reply)
          m.AddCommandReplyContentList(&reference, &set);
        else
          m.AddCommandRequestContentList(&reference, &set);
      }
    };
    model->InitializeWithCalculation(package, CStrPP());
    // The device is reached over the bus.
    std::unique_ptr<CDDDefinition> state(online.Definition(CStrPP("__BRV__FDTDTMState")));
    model->writeValueToStatus(DD_ACCESS_ONLINE, state.get(), CDDCommonVariant(int32_t{7}));
    gui.shown.clear();
    log.Clear();
  }

  ~EditingEngine() {
    if (model && model->GetEngineContext()) model->Disconnect();
    hub.reset();
    model.reset();
  }

  IDataSet& DataSet(int32_t access) { return access == DD_ACCESS_ONLINE ? static_cast<IDataSet&>(online) : offline; }

  std::unique_ptr<CDDVariable> Stored(int32_t access, const CDDDefinition& definition) {
    std::unique_ptr<CDDObject> object(DataSet(access).ReadObject(definition));
    if (!object || !object->CastToVariable()) return nullptr;
    return std::unique_ptr<CDDVariable>(object.release()->CastToVariable());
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
