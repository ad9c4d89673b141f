/*
 * Picks the unit text for a variable or array by trying the variable unit first and the constant
 * unit second. ShownUnit hands both item types to UnitOf, which for an online view first asks
 * UnitVariableSet whether the variable unit counts.
 */
#include "ddmodel/context/ShownUnit.h"

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/EngineParts.h"

namespace kv::context {

namespace {

template <class Itf>
std::string UnitOf(Itf* item, IDDStatus* online) {
  if (!item) return {};
  std::string unit;
  kv::ComPtr<ICDDDefinition> unitVariable;
  // A null online short-circuits the lookup, so the variable unit is then read without any check.
  const bool fromDevice = !online || (SUCCEEDED(item->get_UnitVariable(unitVariable.ReleaseAndGetAddressOf())) &&
                                      UnitVariableSet(online, unitVariable.Get()));
  if (fromDevice && FAILED(item->get_VariableUnit(&unit))) unit.clear();
  // Reached with an empty unit when the variable unit was skipped, failed or was itself empty.
  if (unit.empty() && FAILED(item->get_ConstantUnit(&unit))) unit.clear();
  return unit;
}

}  // namespace

kv::ComPtr<IDDStatus> OnlineStatus(IDDContext* context) {
  kv::ComPtr<IDDStatus> status;
  if (context && FAILED(context->get_Status(i_ddmaTOnline, status.ReleaseAndGetAddressOf()))) status = nullptr;
  return status;
}

bool UnitVariableSet(IDDStatus* online, ICDDDefinition* unitVariable) {
  if (!online || !unitVariable) return true;
  kv::ComPtr<ICDDObject> object;
  kv::ComPtr<ICDDVariable> variable;
  if (FAILED(online->ReadObject(unitVariable, object.ReleaseAndGetAddressOf())) || !object ||
      FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf())) || !variable)
    return true;
  int32_t lastSet = 0;
  // A last set time of 0 means no value yet; a failed read counts as set.
  return FAILED(variable->get_LastSetTime(&lastSet)) || lastSet != 0;
}

std::string ShownUnit(ICDDVariable* variable, IDDStatus* online) { return UnitOf(variable, online); }
std::string ShownUnit(ICDDArray* array, IDDStatus* online) { return UnitOf(array, online); }

}  // namespace kv::context
