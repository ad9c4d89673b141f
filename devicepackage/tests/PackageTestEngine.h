#pragma once
// The real engine around the device package for the package's tests: hub, both data sets, the
// processing model (of the test's type) and the built-in library, with the engine's shared fakes
// (FakeBridge for the device, recording fakes for the other parts) and an in-memory registry.
// The package is bound in process (the objects linked into the test) or loaded from its shared
// library by path, as the object-model context does.

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/tests/EngineRig.h"
#include "ddmodel/engine/tests/FakeBridge.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/Exceptions.h"
#include "devicepackage/runtime/ItemRecords.h"
#include "devicepackage/runtime/PackageAttributeCalculation.h"

namespace packagetest {

// A processing model whose value reads fail on demand, as an engine error.
class FailingReadModel : public CProcessingModel {
public:
  bool failReads = false;
  CDDCommonVariant* ReadVariableValue(int32_t access, CDDDefinition* definition) override {
    if (failReads) throw ECommonException(DD_E_FAIL, CStrPP("test"), CStrPP("read failed"));
    return CProcessingModel::ReadVariableValue(access, definition);
  }
};

template <class Model = CProcessingModel>
struct PackageEngine : enginetest::EngineRig<FakeBridge, Model> {
  using Rig = enginetest::EngineRig<FakeBridge, Model>;

  // Binds a new in-process package calculation and builds the catalog.
  bool StartInProcess() {
    this->Build();
    this->AttachParts();
    const bool built =
        ModelPeer(*this->model).InitializeWithCalculation(devicepackage::CreateAttributeCalculation(), CStrPP());
    ModelPeer(*this->model).SetOwedItems(devicepackage::OwedItems());
    for (const std::string& report : this->reporter.evaluationErrors) setUpReports.push_back(report);
    this->reporter.evaluationErrors.clear();  // tests look at what happens after the set-up
    return built;
  }
  std::vector<std::string> setUpReports;

  // Loads the package library at `path` through the engine's binding and builds the catalog.
  bool StartFromLibrary(const std::string& path) {
    this->Build();
    this->hub->SetDeviceLibrary(CStrPP(path));
    return this->hub->InitProcessingModel();
  }

  // The package's calculation (in process only).
  devicepackage::PackageAttributeCalculation& Package() {
    return *dynamic_cast<devicepackage::PackageAttributeCalculation*>(ModelPeer(*this->model).GetPackageCalculation());
  }

  // A new copy of item `id`'s definition in the data set of `access`.
  std::unique_ptr<CDDDefinition> Definition(int32_t id, int32_t access = DD_ACCESS_OFFLINE) {
    return std::unique_ptr<CDDDefinition>(this->DataSet(access).DefinitionById(id));
  }

  // Item `id` as the engine hands it out with its attributes calculated (caller's copies).
  template <class T>
  std::unique_ptr<T> Get(int32_t access, int32_t id, T* (IProcessingModel::*get)(int32_t, CDDDefinition*)) {
    std::unique_ptr<CDDDefinition> definition = Definition(id, access);
    return std::unique_ptr<T>(definition ? (this->model.get()->*get)(access, definition.get()) : nullptr);
  }

  // The FDT state the DTM is in (7: online, the state in which transactions go to the device).
  void SetFDTState(int32_t state) {
    std::unique_ptr<CDDDefinition> definition(this->online.Definition(CStrPP("__BRV__FDTDTMState")));
    ModelPeer(*this->model).writeValueToStatus(DD_ACCESS_ONLINE, definition.get(), CDDCommonVariant(state));
  }

  // A copy of variable `id` as the data set of `access` holds it, and its value.
  std::unique_ptr<CDDVariable> StoredVariable(int32_t access, int32_t id) {
    std::unique_ptr<CDDDefinition> definition = Definition(id, access);
    return this->Stored(access, *definition);
  }
  CDDCommonVariant Held(int32_t access, int32_t id) { return *StoredVariable(access, id)->getValue(); }

  // Stores `value` as the current value of variable `id` in the data set of `access`, without the
  // error an earlier transaction left.
  void SetValue(int32_t access, int32_t id, const CDDCommonVariant& value) {
    std::unique_ptr<CDDDefinition> definition = Definition(id, access);
    std::unique_ptr<CDDObject> object(this->DataSet(access).ReadObject(*definition));
    CDDVariable* variable = object->CastToVariable();
    variable->putValue(value);
    variable->putAvailable(true);
    variable->putErrorCode(0);
    variable->putErrorText(CStrPP());
    DefinitionLockPtr lock = LockDefinitionScoped(this->DataSet(access), *definition);
    this->DataSet(access).StoreObject(lock.get(), variable);
  }
};

}  // namespace packagetest
