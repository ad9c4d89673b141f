#pragma once
// An engine assembled around the test package, for the engine's tests: a real hub, real data sets
// and a real processing model with recording fakes for the context server's parts. The package is
// loaded from the shared library at `packagePath` through the engine's own library binding
// (SetDeviceLibrary, then InitializeAttributeCalculation).
//
// Where the catalog build does not bring the package's items into the data sets, the harness puts
// them there itself (the same bare objects the package's Initialize registers), so that item
// operations can be tested on their own.

#include <gtest/gtest.h>

#include <memory>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/testpackage/TestPackage.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/Exceptions.h"

namespace testpackage {

// Adds the package's bare items to both data sets (through an in-process copy of the package).
inline void AddItemsToDataSets(IDataSet& offline, IDataSet& online) {
  // A processing model whose registrations only store the items.
  class StoringModel : public CProcessingModel {
  public:
    StoringModel(IDataSet& offline, IDataSet& online) : m_Offline(offline), m_Online(online) {}
    void AddNewDDObject(CDDObject* object) override {
      m_Offline.AddNewObject(object);
      m_Online.AddNewObject(object);
    }
    void AddCommandRequestContentList(CDDTransactionRef*, CDDDefinitionSet*) override {}
    void AddCommandReplyContentList(CDDTransactionRef*, CDDDefinitionSet*) override {}
    void AddAttributeDependencyList(CDDDefinition*, CDDDefinitionSet*) override {}

  private:
    IDataSet& m_Offline;
    IDataSet& m_Online;
  };
  class StoringContext : public IEngineContext {
  public:
    StoringContext(IProcessingModel& model, IDataSet& offline, IDataSet& online)
        : m_Model(model), m_Offline(offline), m_Online(online) {}
    IBRVBuiltinLibrary* GetBuiltinLibrary(int32_t) override { return nullptr; }
    IProcessingModel* GetProcessingModel() override { return &m_Model; }
    IDataSet* GetDataSet(int32_t access) override { return access != 0 ? &m_Offline : &m_Online; }
    CCommunicationBridge* GetCommunication() override { return nullptr; }
    IBRVGUISink* GetGUI() override { return nullptr; }
    IBRVErrorReporter* GetErrorReporter() override { return nullptr; }
    IBRVTracer* GetTracer() override { return nullptr; }
    const CStrPP& GetLanguage() override { return m_Language; }
    void SetLanguage(const CStrPP& language) override { m_Language = language; }

  private:
    IProcessingModel& m_Model;
    IDataSet& m_Offline;
    IDataSet& m_Online;
    CStrPP m_Language{"en"};
  };
  StoringModel model(offline, online);
  StoringContext context(model, offline, online);
  std::unique_ptr<IBRVAttributeCalculation> calculation(CreateCalculation());
  calculation->Init(&context);
  calculation->Initialize();
  calculation->ResetContext();
}

class TestPackageEngine {
public:
  explicit TestPackageEngine(const char* packagePath)
      : bridge(&log),
        gui(&log),
        reporter(&log),
        tracer(&log),
        online(CreateOnlineDataSet()),
        offline(CreateOfflineDataSet()),
        hub(CreateEngineContext()),
        model(new CProcessingModel()) {
    hub->SetCommunication(&bridge);
    hub->SetErrorReporter(&reporter);
    hub->SetDataSet(DD_ACCESS_OFFLINE, offline.get());
    hub->SetDataSet(DD_ACCESS_ONLINE, online.get());
    hub->SetProcessingModel(model.get());
    hub->SetTracer(&tracer);
    hub->SetGUI(&gui);
    hub->SetDeviceLibrary(CStrPP(packagePath));
    try {
      catalogBuilt = hub->InitProcessingModel();
    } catch (const ECommonException&) {
      catalogBuilt = false;  // a catalog build that is not complete yet; the items are added below
    }
    if (!Definition(DD_ACCESS_OFFLINE, "RUN_LOG")) AddItemsToDataSets(*offline, *online);
    // Tests look at what happens after the set-up.
    log.Clear();
    gui.shown.clear();
    reporter.evaluationErrors.clear();
    reporter.objectErrors.clear();
  }
  ~TestPackageEngine() {
    try {
      if (hub) hub->Disconnect();
    } catch (...) {
      ADD_FAILURE() << "the engine failed to disconnect";  // the test that used it shows the fault
    }
  }
  TestPackageEngine(const TestPackageEngine&) = delete;
  TestPackageEngine& operator=(const TestPackageEngine&) = delete;

  IDataSet& DataSet(int32_t access) { return access == DD_ACCESS_ONLINE ? *online : *offline; }
  // A new copy of the definition named `name` in the data set of `access`, or null.
  std::unique_ptr<CDDDefinition> Definition(int32_t access, const char* name) {
    return std::unique_ptr<CDDDefinition>(DataSet(access).Definition(CStrPP(name)));
  }
  // A new copy of the stored object named `name`, or null.
  std::unique_ptr<CDDObject> Stored(int32_t access, const char* name) {
    std::unique_ptr<CDDDefinition> definition = Definition(access, name);
    return std::unique_ptr<CDDObject>(definition ? DataSet(access).ReadObject(*definition) : nullptr);
  }

  EngineCallLog log;
  FakeCommunicationBridge bridge;
  FakeGUISink gui;
  FakeErrorReporter reporter;
  FakeTracer tracer;
  std::unique_ptr<IDataSet> online;
  std::unique_ptr<IDataSet> offline;
  // The hub goes after the model: each releases the package module it loaded, the model first.
  std::unique_ptr<IEngineContextControl> hub;
  std::unique_ptr<CProcessingModel> model;
  bool catalogBuilt = false;
};

}  // namespace testpackage
