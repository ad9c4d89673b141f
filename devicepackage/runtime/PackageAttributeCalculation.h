#pragma once
// The device package's attribute calculation: creates the catalog's items in the engine, and
// routes every request of the engine by item ID to the routine of the item's kind with the item's
// record (KindRoutines.h).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/foundation/SharedText.h"
#include "devicepackage/runtime/ItemRecords.h"

class CDDDefinition;
class CDDType;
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
  // The definition table entry (null before Initialize and outside 1 to 422).
  const CDDDefinition* FindDefinition(int32_t id) const;
  // Reports an evaluation error while a context is attached (the reporter's answer is ignored).
  void ReportEvaluationError(const CStrPP& text) const;

  // What the calculation of a variable gives it that follows from its record alone: made by the
  // kind routine at the first calculation from the record, then shared by every variable calculated
  // from it (nobody writes to these: a variable that is changed gets a copy of its own first). They
  // are keyed on the record, its catalog entry (class mask) and, for the type, the outcome of the
  // record's choices' conditions; the records and the catalog never change, so nothing can make
  // them stale. What depends on the data (ranges read from other items, conditional handling) is
  // not kept.
  struct FixedVariable {
    CSharedText label;
    CSharedText help;          // empty when the record has none
    CSharedText constantUnit;  // empty when the record has none
    // The class of the record's mask as a new variable has it (null before the catalog is made).
    std::shared_ptr<CDDVariableClass> variableClass;
    // The type by the outcome of the record's choices (element n: choice n held; empty for a
    // record without choices), with the range 0 without bounds where the record reads one.
    std::map<std::vector<bool>, std::shared_ptr<CDDType>> types;
  };
  FixedVariable& FixedVariableOf(const VariableRecord& record, const CatalogEntry& entry);

  // Clear the ten class flags every callback sets anew (Input, Output, Contained, Dynamic,
  // Diagnostic, Service, Operate, Alarm, Tune, Local, in this order); the other nine stay.
  static void ResetVariableClass(CDDVariableClass* variableClass);
  static void ResetMethodClass(CDDMethodClass* methodClass);
  // Sets the class flags of a catalog entry's mask (bit n: flag n); the others stay as they are.
  static void SetClassFlags(CDDVariableClass* variableClass, uint32_t mask);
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
  std::unordered_map<const VariableRecord*, FixedVariable> m_FixedVariables;
  // The class of each class mask of the catalog, as a new variable has it (see FixedVariable).
  std::map<uint32_t, std::shared_ptr<CDDVariableClass>> m_SharedClasses;
};

// A new attribute calculation of the package (the object the export GetAttributeCalculation hands out).
IBRVAttributeCalculation* CreateAttributeCalculation();

}  // namespace devicepackage
