#pragma once
// An engine assembled as the object-model context assembles it (hub, data sets, processing model,
// recording fakes of the other parts), for the tests of the item catalog and of item access.
//
// ItemTestModel records the neighbouring operations that the catalog build and item access call
// (variables, units, refresh relations, methods) and then runs them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CEngineContext.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineOptions.h"
#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/tests/EngineFakes.h"
#include "ddmodel/engine/tests/EngineRig.h"
#include "ddmodel/engine/tests/ProcessingModelTestPeer.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/CDDMenu.h"
#include "ddmodel/items/CDDMethod.h"
#include "ddmodel/items/CDDRelation.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/registry/Registry.h"

namespace itemtest {

inline std::string Describe(const char* operation, int32_t access, const CDDDefinition* definition) {
  return std::string(operation) + "(" + std::to_string(access) + "," +
         (definition ? definition->getName().str() : std::string("null")) + ")";
}

class ItemTestModel : public CProcessingModel {
public:
  std::vector<std::string> calls;

  CDDVariable* GetVariable(int32_t access, CDDDefinition* definition) override {
    calls.push_back(Describe("GetVariable", access, definition));
    return CProcessingModel::GetVariable(access, definition);
  }
  CDDUnit* GetUnit(int32_t access, CDDDefinition* definition) override {
    calls.push_back(Describe("GetUnit", access, definition));
    return CProcessingModel::GetUnit(access, definition);
  }
  CDDRefresh* GetRefresh(int32_t access, CDDDefinition* definition) override {
    calls.push_back(Describe("GetRefresh", access, definition));
    return CProcessingModel::GetRefresh(access, definition);
  }
  bool ExecuteUnit(int32_t access, CDDDefinition* relation, CDDDefinition* variable) override {
    calls.push_back(Describe("ExecuteUnit", access, relation) + ":" + (variable ? variable->getName().str() : ""));
    return CProcessingModel::ExecuteUnit(access, relation, variable);
  }
  CDDMethod* GetMethod(int32_t access, CDDDefinition* definition) override {
    calls.push_back(Describe("GetMethod", access, definition));
    return CProcessingModel::GetMethod(access, definition);
  }
  int32_t ExecuteMethod(int32_t access, CDDDefinition* method, CDDObject* object, bool isAbort) override {
    calls.push_back(Describe("ExecuteMethod", access, method));
    return CProcessingModel::ExecuteMethod(access, method, object, isAbort);
  }

  // The recorded calls that begin with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
};

// Forwards to an attribute calculation (owned) and records every per-kind call as
// "<Operation>:<item name>"; hooks let a test act inside a calculation.
class RecordingCalculation : public IBRVAttributeCalculation {
public:
  explicit RecordingCalculation(IBRVAttributeCalculation* inner) : m_Inner(inner) {}

  std::vector<std::string>* log = nullptr;  // not owned; outlives the calculation
  // Runs before the inner calculation of every per-kind operation (operation name, object).
  std::function<void(const std::string&, CDDObject*)> onCalculate;
  // Answers menu validity instead of the inner calculation when set.
  std::function<bool(CDDMenu*)> menuValidity;

  void Init(IEngineContext* context) override { m_Inner->Init(context); }
  bool IsReady() override { return m_Inner->IsReady(); }
  void ResetContext() override { m_Inner->ResetContext(); }
  void Initialize() override { m_Inner->Initialize(); }
  CDDObject* CalculateArray(int32_t a, CDDObject* o) override {
    return Run("CalculateArray", a, o, &I::CalculateArray);
  }
  CDDObject* CalculateBlock(int32_t a, CDDObject* o) override {
    return Run("CalculateBlock", a, o, &I::CalculateBlock);
  }
  CDDObject* CalculateCollection(int32_t a, CDDObject* o) override {
    return Run("CalculateCollection", a, o, &I::CalculateCollection);
  }
  CDDObject* CalculateCommand(int32_t a, CDDObject* o) override {
    return Run("CalculateCommand", a, o, &I::CalculateCommand);
  }
  CDDObject* CalculateConnection(int32_t a, CDDObject* o) override {
    return Run("CalculateConnection", a, o, &I::CalculateConnection);
  }
  CDDObject* CalculateDomain(int32_t a, CDDObject* o) override {
    return Run("CalculateDomain", a, o, &I::CalculateDomain);
  }
  CDDObject* CalculateEditDisplay(int32_t a, CDDObject* o) override {
    return Run("CalculateEditDisplay", a, o, &I::CalculateEditDisplay);
  }
  CDDObject* CalculateItemArray(int32_t a, CDDObject* o) override {
    return Run("CalculateItemArray", a, o, &I::CalculateItemArray);
  }
  CDDObject* CalculateMenu(int32_t a, CDDObject* o) override { return Run("CalculateMenu", a, o, &I::CalculateMenu); }
  bool CalculateMenuValidity(int32_t a, CDDMenu* menu) override {
    Note("CalculateMenuValidity", menu);
    return menuValidity ? menuValidity(menu) : m_Inner->CalculateMenuValidity(a, menu);
  }
  CDDObject* CalculateMethod(int32_t a, CDDObject* o) override {
    return Run("CalculateMethod", a, o, &I::CalculateMethod);
  }
  bool CalculateMethodValidity(int32_t a, CDDMethod* m) override { return m_Inner->CalculateMethodValidity(a, m); }
  int32_t ExecuteMethod(int32_t a, CDDMethod* m, CDDObject* o, bool abort) override {
    return m_Inner->ExecuteMethod(a, m, o, abort);
  }
  CDDObject* CalculateProgram(int32_t a, CDDObject* o) override {
    return Run("CalculateProgram", a, o, &I::CalculateProgram);
  }
  CDDObject* CalculateRecord(int32_t a, CDDObject* o) override {
    return Run("CalculateRecord", a, o, &I::CalculateRecord);
  }
  CDDObject* CalculateRefresh(int32_t a, CDDObject* o) override {
    return Run("CalculateRefresh", a, o, &I::CalculateRefresh);
  }
  CDDObject* CalculateUnit(int32_t a, CDDObject* o) override { return Run("CalculateUnit", a, o, &I::CalculateUnit); }
  CDDObject* CalculateVariable(int32_t a, CDDObject* o) override {
    return Run("CalculateVariable", a, o, &I::CalculateVariable);
  }
  bool CalculateVariableValidity(int32_t a, CDDVariable* v) override {
    return m_Inner->CalculateVariableValidity(a, v);
  }
  CDDObject* CalculateVariableList(int32_t a, CDDObject* o) override {
    return Run("CalculateVariableList", a, o, &I::CalculateVariableList);
  }
  CDDObject* CalculateWriteAsOne(int32_t a, CDDObject* o) override {
    return Run("CalculateWriteAsOne", a, o, &I::CalculateWriteAsOne);
  }
  CDDObject* CalculateResponseCodes(int32_t a, CDDObject* o) override {
    return Run("CalculateResponseCodes", a, o, &I::CalculateResponseCodes);
  }

private:
  using I = IBRVAttributeCalculation;
  void Note(const char* operation, CDDObject* object) {
    if (log) log->push_back(std::string(operation) + ":" + FakeObjectName(object));
  }
  CDDObject* Run(const char* operation, int32_t access, CDDObject* object,
                 CDDObject* (I::*calculate)(int32_t, CDDObject*)) {
    Note(operation, object);
    if (onCalculate) onCalculate(operation, object);
    return (m_Inner.get()->*calculate)(access, object);
  }
  std::unique_ptr<IBRVAttributeCalculation> m_Inner;
};

// Passes every object through untouched (a package without items of its own).
class PassThroughCalculation : public IBRVAttributeCalculation {
public:
  // Runs in Initialize with the processing model (the package's registrations).
  std::function<void(IProcessingModel&)> onInitialize;

  void Init(IEngineContext* context) override { m_Context = context; }
  bool IsReady() override { return true; }
  void ResetContext() override { m_Context = nullptr; }
  void Initialize() override {
    if (onInitialize) onInitialize(*m_Context->GetProcessingModel());
  }
  CDDObject* CalculateArray(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateBlock(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateCollection(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateCommand(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateConnection(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateDomain(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateEditDisplay(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateItemArray(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateMenu(int32_t, CDDObject* o) override { return o; }
  bool CalculateMenuValidity(int32_t, CDDMenu* menu) override { return menu->getValidity(); }
  CDDObject* CalculateMethod(int32_t, CDDObject* o) override { return o; }
  bool CalculateMethodValidity(int32_t, CDDMethod*) override { return true; }
  int32_t ExecuteMethod(int32_t, CDDMethod*, CDDObject*, bool) override { return -1; }
  CDDObject* CalculateProgram(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRecord(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateRefresh(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateUnit(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateVariable(int32_t, CDDObject* o) override { return o; }
  bool CalculateVariableValidity(int32_t, CDDVariable* v) override { return v->getValidity(); }
  CDDObject* CalculateVariableList(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateWriteAsOne(int32_t, CDDObject* o) override { return o; }
  CDDObject* CalculateResponseCodes(int32_t, CDDObject* o) override { return o; }

private:
  IEngineContext* m_Context = nullptr;
};

// The parts of one engine, plugged into a real hub in the order the object-model context uses.
// The registry is an in-memory one (tracing off unless a test sets it before Build).
struct ItemTestEngine : enginetest::EngineRig<FakeCommunicationBridge, ItemTestModel> {
  // Attaches every part without a device package library (for in-process calculations).
  void AttachWithoutLibrary() { AttachParts(); }

  // Builds, attaches and binds an in-process calculation (taken over), building the catalog.
  bool StartInProcess(IBRVAttributeCalculation* calculation) {
    Build();
    AttachParts();
    return ModelPeer(*model).InitializeWithCalculation(calculation, CStrPP());
  }
};

}  // namespace itemtest
