#pragma once
// The device package's attribute calculation: creates the catalog's items in the engine, and
// routes every request of the engine by item ID to the routine of the item's kind with the item's
// record (KindRoutines.h).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "devicepackage/runtime/ItemRecords.h"

class CDDBitEnumeratorSet;
class CDDDefinition;
class CDDEnumeratorSet;
class CDDVariable;
class CDDVariableClass;
class CDDMethodClass;
class CStrPP;
class IEngineContext;
class IProcessingModel;

namespace devicepackage {

class PackageAttributeCalculation : public IBRVAttributeCalculation {
public:
  PackageAttributeCalculation();
  // Deletes the definitions of the catalog.
  ~PackageAttributeCalculation() override;
  PackageAttributeCalculation(const PackageAttributeCalculation&) = delete;
  PackageAttributeCalculation& operator=(const PackageAttributeCalculation&) = delete;

  // IBRVAttributeCalculation
  void Init(IEngineContext* context) override;
  bool IsReady() override { return true; }
  void ResetContext() override { m_Context = nullptr; }
  void Initialize() override;
  CDDObject* CalculateArray(int32_t access, CDDObject* object) override;
  CDDObject* CalculateBlock(int32_t access, CDDObject* object) override;
  CDDObject* CalculateCollection(int32_t access, CDDObject* object) override;
  CDDObject* CalculateCommand(int32_t access, CDDObject* object) override;
  CDDObject* CalculateConnection(int32_t access, CDDObject* object) override;
  CDDObject* CalculateDomain(int32_t access, CDDObject* object) override;
  CDDObject* CalculateEditDisplay(int32_t access, CDDObject* object) override;
  CDDObject* CalculateItemArray(int32_t access, CDDObject* object) override;
  CDDObject* CalculateMenu(int32_t access, CDDObject* object) override;
  bool CalculateMenuValidity(int32_t access, CDDMenu* menu) override;
  CDDObject* CalculateMethod(int32_t access, CDDObject* object) override;
  bool CalculateMethodValidity(int32_t access, CDDMethod* method) override;
  int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) override;
  CDDObject* CalculateProgram(int32_t access, CDDObject* object) override;
  CDDObject* CalculateRecord(int32_t access, CDDObject* object) override;
  CDDObject* CalculateRefresh(int32_t access, CDDObject* object) override;
  CDDObject* CalculateUnit(int32_t access, CDDObject* object) override;
  CDDObject* CalculateVariable(int32_t access, CDDObject* object) override;
  bool CalculateVariableValidity(int32_t access, CDDVariable* variable) override;
  CDDObject* CalculateVariableList(int32_t access, CDDObject* object) override;
  CDDObject* CalculateWriteAsOne(int32_t access, CDDObject* object) override;
  CDDObject* CalculateResponseCodes(int32_t access, CDDObject* object) override;

  // ---- what the kind routines use ----
  // The engine context (null before Init and after ResetContext).
  IEngineContext* Context() const { return m_Context; }
  // The engine's processing model; without one raises ECommonException 1001 naming `operation`.
  IProcessingModel& Model(const char* operation) const;
  // The definition of item `id`; raises ECommonException when the catalog does not hold it yet.
  CDDDefinition& Definition(int32_t id) const;
  // The definition table entry (null before Initialize and outside 1 to 420).
  const CDDDefinition* FindDefinition(int32_t id) const;
  // Reports an evaluation error while a context is attached (the reporter's answer is ignored).
  void ReportEvaluationError(const CStrPP& text) const;

  // The enumerator sets of a variable for one outcome of its choices' conditions (element n: choice
  // n held; empty for a variable without choices): made once by the kind routine, then shared by every
  // type the variable is given with that outcome (nobody writes to them). The sets follow from the
  // record and the outcome alone, so nothing can make them stale.
  struct FixedEnumerators {
    std::shared_ptr<CDDEnumeratorSet> plain;
    std::shared_ptr<CDDBitEnumeratorSet> bits;
  };
  FixedEnumerators& FixedEnumeratorsOf(const VariableRecord& record, const std::vector<bool>& outcome) {
    return m_FixedEnumerators[{&record, outcome}];
  }

  // Clear the ten class flags every callback sets anew (Input, Output, Contained, Dynamic,
  // Diagnostic, Service, Operate, Alarm, Tune, Local, in this order); the other nine stay.
  static void ResetVariableClass(CDDVariableClass* variableClass);
  static void ResetMethodClass(CDDMethodClass* methodClass);
  // Clears write handling, then read handling.
  static void ResetVariableHandling(CDDVariable* variable);

private:
  // Where the requests for one item go: its kind and its record (null while the item has none).
  struct Route {
    enumDDObjectKind kind = i_ddoKUndefined;
    const void* record = nullptr;
  };

  // The calculate dispatch of one kind's operation.
  CDDObject* Calculate(enumDDObjectKind kind, const char* operation, int32_t access, CDDObject* object);
  // The validity dispatch: true for an item of the kind, false (reported) for any other ID.
  bool Validity(enumDDObjectKind kind, const char* operation, const CDDObject* object);
  // Creates the catalog items of one kind, in ascending ID.
  void CreateItems(enumDDObjectKind kind);
  void MakeItem(const CatalogEntry& entry);
  void CreateCommandContentLists();
  void CreateAttributeDependencyLists();

  IEngineContext* m_Context = nullptr;
  std::array<Route, kItemTableSize> m_Routes{};
  std::array<std::unique_ptr<CDDDefinition>, kItemTableSize> m_Definitions;
  std::map<std::pair<const VariableRecord*, std::vector<bool>>, FixedEnumerators> m_FixedEnumerators;
};

// A new attribute calculation of the package (the object the export GetAttributeCalculation hands out).
IBRVAttributeCalculation* CreateAttributeCalculation();

}  // namespace devicepackage
