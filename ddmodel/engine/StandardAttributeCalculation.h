#pragma once
// StandardAttributeCalculation: the library's own attribute calculation. It owns the system items
// of every device (SystemItems.h): Initialize creates them bare and registers them with the
// processing model; each per-kind operation fills in the attributes of a system item through the
// item's routine and passes every other object through untouched. The engine asks it after the
// device package's calculation, so it has the last word on system items only.
//
// A system item whose name the offline data set already knew when Initialize ran ("pre-existing":
// the device package defines an item of that name) is left to the package: its objects pass
// through unchanged and their validity is their own.
//
// Lives on the engine's thread; not re-entrant across threads.

#include <array>
#include <cstdint>
#include <memory>

#include "ddmodel/engine/IBRVAttributeCalculation.h"
#include "ddmodel/engine/SystemItems.h"

class CDDDefinition;
class CDDDefinitionSet;

class StandardAttributeCalculation : public IBRVAttributeCalculation {
public:
  StandardAttributeCalculation();
  // Frees the definitions of the system items and the pre-existing set; forgets the context.
  ~StandardAttributeCalculation() override;
  StandardAttributeCalculation(const StandardAttributeCalculation&) = delete;
  StandardAttributeCalculation& operator=(const StandardAttributeCalculation&) = delete;

  // Stores the context, fills the routine table and reads the AvailabilityReadOnly option.
  void Init(IEngineContext* context) override;
  bool IsReady() override { return true; }
  void ResetContext() override { m_Context = nullptr; }
  // Creates the system items and hands each to the processing model (a name the offline data set
  // already knows becomes pre-existing instead). Needs Init first (error 1001 otherwise).
  // Errors of the data set and the processing model reach the caller.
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
  // The menu's own validity for package items and pre-existing ones; true for system items.
  bool CalculateMenuValidity(int32_t access, CDDMenu* menu) override;
  CDDObject* CalculateMethod(int32_t access, CDDObject* object) override;
  // The method's own validity for package items and pre-existing ones; true for system items.
  bool CalculateMethodValidity(int32_t access, CDDMethod* method) override;
  // Runs the refresh method (RefreshDataSet); -1 for every other method. The abort flag is unused.
  int32_t ExecuteMethod(int32_t access, CDDMethod* method, CDDObject* object, bool isAbort) override;
  CDDObject* CalculateProgram(int32_t access, CDDObject* object) override;
  CDDObject* CalculateRecord(int32_t access, CDDObject* object) override;
  CDDObject* CalculateRefresh(int32_t access, CDDObject* object) override;
  CDDObject* CalculateUnit(int32_t access, CDDObject* object) override;
  CDDObject* CalculateVariable(int32_t access, CDDObject* object) override;
  // System variables are valid, except __BRV__RefreshOnConnect, which is valid when the device's
  // INTERFACEVERSION variable reads 1 (and communicates online to find out). Package items,
  // pre-existing items, the menu's number and unknown numbers: the variable's own validity.
  bool CalculateVariableValidity(int32_t access, CDDVariable* variable) override;
  CDDObject* CalculateVariableList(int32_t access, CDDObject* object) override;
  CDDObject* CalculateWriteAsOne(int32_t access, CDDObject* object) override;
  CDDObject* CalculateResponseCodes(int32_t access, CDDObject* object) override;

  // The routine shared by every per-kind operation: pre-existing items and positive identifiers
  // pass unchanged, system items get their attributes from their routine, and an identifier
  // without a routine (0, -10 to -12, below -39) passes unchanged too. A null object gives null.
  CDDObject* CalculateSystemObject(int32_t access, CDDObject* object);

  // ---- state, for the attribute routines ----
  IEngineContext* GetContext() const { return m_Context; }
  bool IsAvailabilityReadOnly() const { return m_AvailabilityReadOnly; }
  // The definition Initialize created for a system number (null when none).
  const CDDDefinition* GetSystemDefinition(int32_t number) const;
  bool IsPreExisting(const CDDDefinition& definition) const;

private:
  // The context, or error 1001 naming the operation.
  IEngineContext* RequireContext(const char* operation) const;
  void AddSystemObject(std::unique_ptr<CDDObject> object);
  bool InterfaceVersionIsOne(int32_t access);

  IEngineContext* m_Context = nullptr;
  bool m_AvailabilityReadOnly = false;
  std::array<SystemAttributeRoutine, kSystemItemTableSize> m_Routines{};
  std::array<std::unique_ptr<CDDDefinition>, kSystemItemTableSize> m_Definitions;
  std::unique_ptr<CDDDefinitionSet> m_PreExisting;
};

// The refresh method's run: with the Online access type every non-Local variable of the online
// data set is marked unavailable and not to be written, and every variable is shown to the user
// interfaces; a failure there makes the result BI_ABORT. Runs under a built-in library object from
// the context, whose result it returns (BI_SUCCESS when the context hands out none).
int32_t RefreshDataSet(int32_t access, CDDMethod* method, CDDObject* object, IEngineContext* context);

// Export of the library: a new standard calculation, owned by the caller (deleted through the
// interface). Its symbol carries C++ argument and result types, so it does not clash with a
// device package's plain export of the same name.
[[gnu::visibility("default")]] IBRVAttributeCalculation* GetAttributeCalculation();
