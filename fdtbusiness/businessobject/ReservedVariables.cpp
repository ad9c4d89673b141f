// The business object's reserved variables: the DTM state it publishes to the engine and the user
// interfaces through __BRV__ variables of the device model, the online state and the list of
// disabled functions.

#include <algorithm>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/shared/HostLocale.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"

namespace kv::fdtbusiness {

namespace {

// These variables live in the device model, not in members of the DTM, so reading or writing one
// needs a context. The state variables and the disabled functions are written to the offline data
// set only.
constexpr const char* kFdtStateVariable = "__BRV__FDTDTMState";
constexpr const char* kDataSetStateVariable = "__BRV__DATASETSTATE";
constexpr const char* kStorageStateVariable = "__BRV__STORAGESTATE";
constexpr const char* kDisabledFunctionsVariable = "__BRV__DISABLEDFUNCTIONIDS";

// What the steps of an access ignore: the definition lookup, obtaining the variable object, or
// nothing.
enum class Tolerate { Definition, Variable, Nothing };

// The definition of a variable in the status of a data set; null when the model lacks it.
ComPtr<ICDDDefinition> DefinitionOf(IDDContext* context, i_enumDDAccessType access, const std::string& name,
                                    bool tolerant) {
  // Both lookups sit in one try block, so a tolerant caller gets null when the data set's status
  // cannot be obtained as well as when the name is unknown. An intolerant caller can still get
  // null, when the calls succeed but hand back nothing, so callers test the pointer in either
  // case.
  ComPtr<ICDDDefinition> definition;
  try {
    ComPtr<IDDStatus> status;
    Check(context->get_Status(access, status.ReleaseAndGetAddressOf()));
    if (status) Check(status->get_Definition(name, definition.ReleaseAndGetAddressOf()));
  } catch (const AutomationError&) {
    if (!tolerant) throw;
    definition = nullptr;
  }
  return definition;
}

// Gets the variable object through the processing model, where DefinitionOf goes through the
// status. The definition must not be null here: the callers test it first.
ComPtr<ICDDVariable> VariableOf(IDDContext* context, i_enumDDAccessType access, ICDDDefinition* definition,
                                bool tolerant) {
  ComPtr<ICDDVariable> variable;
  try {
    Check(ModelOf(context)->get_Variable(access, definition, variable.ReleaseAndGetAddressOf()));
  } catch (const AutomationError&) {
    if (!tolerant) throw;
    variable = nullptr;
  }
  return variable;
}

// Puts the value into the variable and lets the engine store it (relations, user interfaces).
void StoreValue(IDDContext* context, i_enumDDAccessType access, ICDDDefinition* definition, ICDDVariable* variable,
                const Variant& value) {
  // The order matters: the raw value goes into the variable first, then comes back as the
  // ICDDCommonVariant that WriteVariableValue takes. Putting the value alone would not pass it to
  // the engine. A failure of one of the three calls raises, whatever the caller tolerates.
  Check(variable->put_ValueAsVariant(value));
  ComPtr<ICDDCommonVariant> stored;
  Check(variable->get_Value(stored.ReleaseAndGetAddressOf()));
  i_enumDDBuiltinResponses result{};
  Check(ModelOf(context)->WriteVariableValue(access, definition, stored.Get(), &result));
}

// Tolerance covers a single step. With Tolerate::Definition a failed name lookup ends quietly, but
// a failure to get the variable raises; with Tolerate::Variable it is the other way round. A step
// that succeeds with null ends the write quietly in each mode.
void WriteVariable(IDDContext* context, i_enumDDAccessType access, const std::string& name, const Variant& value,
                   Tolerate tolerate) {
  ComPtr<ICDDDefinition> definition = DefinitionOf(context, access, name, tolerate == Tolerate::Definition);
  if (!definition) return;
  ComPtr<ICDDVariable> variable = VariableOf(context, access, definition.Get(), tolerate == Tolerate::Variable);
  if (variable) StoreValue(context, access, definition.Get(), variable.Get(), value);
}

// The value of a variable; nullopt when the model lacks it.
std::optional<Variant> ReadVariable(IDDContext* context, i_enumDDAccessType access, const std::string& name,
                                    Tolerate tolerate) {
  // The same two steps and tolerances as WriteVariable. The result keeps two cases apart: nullopt
  // when there is no definition or variable, and an empty Variant when the variable exists but has
  // no value object.
  ComPtr<ICDDDefinition> definition = DefinitionOf(context, access, name, tolerate == Tolerate::Definition);
  if (!definition) return std::nullopt;
  ComPtr<ICDDVariable> variable = VariableOf(context, access, definition.Get(), tolerate == Tolerate::Variable);
  if (!variable) return std::nullopt;
  ComPtr<ICDDCommonVariant> value;
  Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
  Variant v;
  if (value) Check(value->get_ValueAsVariant(&v));
  return v;
}

// For members that use context_ directly and do not make a model on demand. The pointer returned
// is borrowed from the ComPtr passed in and counts no reference of its own.
IDDContext* Required(const ComPtr<IDDContext>& context) {
  // As the run time reports an object that is not set.
  if (!context) throw AutomationError(91, kBusinessObjectSource, "Object variable or With block variable not set");
  return context.Get();
}

// Missing and empty values both become 0, so callers cannot tell them from a stored 0. The
// conversion works on a copy because ChangeType alters its object; a value that does not convert
// to VT_I4 raises.
int32_t AsLong(const std::optional<Variant>& value) {
  if (!value) return 0;
  Variant v = *value;
  if (v.IsEmpty()) return 0;
  Check(v.ChangeType(VT_I4));
  return v.I4();
}

}  // namespace

// Goes through ComponentModel(), which makes the model when there is none yet, unlike
// WriteOfflineVariable. A name the model does not know is skipped without an error.
void clsFDT12BusinessObject::SetReservedVariable(const std::string& name, const Variant& value) {
  ComPtr<IDDContext> context = ComponentModel();
  WriteVariable(context.Get(), kOffline, name, value, Tolerate::Definition);
}

// The 16-bit 0 stands in only when the definition or variable is missing. A variable without a
// value object gives an empty Variant, which is why CopySetting passes the answer through AsLong.
Variant clsFDT12BusinessObject::GetReservedVariable(const std::string& name) {
  ComPtr<IDDContext> context = ComponentModel();
  return ReadVariable(context.Get(), kOffline, name, Tolerate::Definition).value_or(Variant(int16_t{0}));
}

// Needs an existing context_ and raises error 91 without one. WriteProperties therefore calls
// ComponentModel() before it touches the storage state.
void clsFDT12BusinessObject::WriteOfflineVariable(const std::string& name, const Variant& value) {
  WriteVariable(Required(context_), kOffline, name, value, Tolerate::Variable);
}

void clsFDT12BusinessObject::WriteOnlineVariable(const std::string& name, const Variant& value) {
  WriteVariable(Required(context_), kOnline, name, value, Tolerate::Variable);
}

// Answers 0 when the variable cannot be obtained or is empty; a failed definition lookup raises.
// WriteProperties saves this number as PROP_DATASETSTATE.
int32_t clsFDT12BusinessObject::DataSetState() {
  return AsLong(ReadVariable(Required(context_), kOffline, kDataSetStateVariable, Tolerate::Variable));
}

void clsFDT12BusinessObject::SetDataSetState(int32_t state) {
  WriteOfflineVariable(kDataSetStateVariable, Variant(state));
}

// WriteProperties compares this with 0, its transient state, so a variable that cannot be obtained
// or is empty counts as transient.
int32_t clsFDT12BusinessObject::StorageState() {
  return AsLong(ReadVariable(Required(context_), kOffline, kStorageStateVariable, Tolerate::Variable));
}

void clsFDT12BusinessObject::SetStorageState(int32_t state) {
  WriteOfflineVariable(kStorageStateVariable, Variant(state));
}

// An access of 0 selects the data set numbered 0 and any other number the one numbered 1, so 5
// reads the same as 1. It calls the model's ReadVariable where the helpers above use get_Variable,
// and a missing definition, variable or value gives 0.
int32_t clsFDT12BusinessObject::GetOnlineState(int32_t access) {
  ComPtr<IDDContext> context = ComponentModel();
  const auto data = static_cast<i_enumDDAccessType>(access == 0 ? 0 : 1);
  ComPtr<ICDDDefinition> definition = DefinitionOf(context.Get(), data, kOnlineStateName, false);
  if (!definition) return 0;
  ComPtr<ICDDVariable> variable;
  Check(ModelOf(context.Get())->ReadVariable(data, definition.Get(), variable.ReleaseAndGetAddressOf()));
  if (!variable) return 0;
  ComPtr<ICDDCommonVariant> value;
  Check(variable->get_Value(value.ReleaseAndGetAddressOf()));
  int32_t state = 0;
  if (value) Check(value->get_Int(&state));
  // Only the low 16 bits are kept, with their sign: a stored 65535 comes back as -1.
  return static_cast<int16_t>(state);
}

// One value object, taken from the offline variable, is written to both data sets so that they
// hold the same state. The offline write comes first; if it fails, it raises and the online data
// set is not written.
void clsFDT12BusinessObject::SetOnlineState(int32_t state) {
  ComPtr<IDDContext> context = ComponentModel();
  ComPtr<ICDDDefinition> definition = DefinitionOf(context.Get(), kOffline, kOnlineStateName, false);
  if (!definition) return;
  ComPtr<ICDDVariable> variable = VariableOf(context.Get(), kOffline, definition.Get(), false);
  if (!variable) return;
  Check(variable->put_ValueAsVariant(Variant(state)));
  ComPtr<ICDDCommonVariant> stored;
  Check(variable->get_Value(stored.ReleaseAndGetAddressOf()));
  i_enumDDBuiltinResponses result{};
  ComPtr<IDDProcessingModel> model = ModelOf(context.Get());
  Check(model->WriteVariableValue(kOffline, definition.Get(), stored.Get(), &result));
  Check(model->WriteVariableValue(kOnline, definition.Get(), stored.Get(), &result));
}

// The member is set before the model is written and keeps the new state even if that write fails.
// Without a context only the member changes; no model is made for it.
HRESULT clsFDT12BusinessObject::put_FDTDTMState(int32_t state) {
  return Guarded([&] {
    fdtState_ = state;
    if (context_) WriteVariable(context_.Get(), kOffline, kFdtStateVariable, Variant(state), Tolerate::Nothing);
    return S_OK;
  });
}

// StorageState() runs before the assignment, so on failure the caller's number stays as it was.
HRESULT clsFDT12BusinessObject::get_StorageState(int32_t* state) {
  if (!state) return E_POINTER;
  return Guarded([&] {
    *state = StorageState();
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::put_StorageState(int32_t state) {
  return Guarded([&] {
    SetStorageState(state);
    return S_OK;
  });
}

// ---- settings copied into the model when it is configured

void clsFDT12BusinessObject::CopySetting(const char* variable, const char* setting) {
  // The model's present value is passed along with the setting's name, and the model is written
  // only on a difference: with 3 in the model, a setting of 5 writes 5 and a setting of 3 writes
  // nothing. A setting that does not convert to VT_I4 raises.
  const int32_t current = AsLong(GetReservedVariable(variable));
  Variant stored = GetDtmSetting(setting, Variant(current));
  Check(stored.ChangeType(VT_I4));
  if (stored.I4() != current) SetReservedVariable(variable, Variant(stored.I4()));
}

void clsFDT12BusinessObject::UpdateReconnectRetryNo() { CopySetting("__BRV__RECONNECTRETRYNO", "ReconnectRetryNo"); }

// The offline definition serves both data sets. A null variable skips just that data set, while a
// failed call raises and ends the loop, so an offline failure leaves the online value unwritten.
void clsFDT12BusinessObject::SetHostLocale(IDDContext* context) {
  const Variant nation(static_cast<int16_t>(HostGeoId()));
  ComPtr<ICDDDefinition> definition = DefinitionOf(context, kOffline, "__BRV__HostLocale", false);
  if (!definition) return;
  for (const auto access : {kOffline, kOnline}) {
    ComPtr<ICDDVariable> variable = VariableOf(context, access, definition.Get(), false);
    if (variable) StoreValue(context, access, definition.Get(), variable.Get(), nation);
  }
}

// ---- disabled functions

void clsFDT12BusinessObject::DisableFunction(int32_t functionId) {
  // The catalogue is changed first, and its answer decides whether the list is published, so a
  // call it answers with false causes no write to the model.
  if (catalog_.Disable(functionId)) PublishDisabledFunctions();
}

void clsFDT12BusinessObject::EnableFunction(int32_t functionId) {
  if (catalog_.Enable(functionId)) PublishDisabledFunctions();
}

// Writes the whole list as one text and replaces the earlier one. It needs an existing context, as
// WriteOfflineVariable does.
void clsFDT12BusinessObject::PublishDisabledFunctions() {
  WriteOfflineVariable(kDisabledFunctionsVariable, Variant(DisabledFunctionsText()));
}

}  // namespace kv::fdtbusiness
