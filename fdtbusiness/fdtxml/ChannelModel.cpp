/*
 * Reads and writes single variables of the device model's offline data set by name. Every public
 * function first runs Lookup, which gathers the status, the processing model and the variable's
 * definition, and then goes on through the model or the variable object. A missing variable is no
 * error: reads come back unset and writes do nothing but trace. Once a variable is found, a
 * failing step of a write is raised through Check.
 */
#include "fdtbusiness/fdtxml/ChannelModel.h"

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness::channelmodel {

namespace {

// Plain int is accepted under either setting; unsigned and enumerator variables need WholeNumbers.
bool Accepted(i_enumDDVariableType kind, IntegerKinds kinds) {
  if (kind == i_ddvTInt) return true;
  return kinds == IntegerKinds::WholeNumbers && (kind == i_ddvTUnsigned || kind == i_ddvTEnumerator);
}

// A set definition implies that status and model are set too, so the functions below test the
// definition alone before they use the others.
struct Found {
  ComPtr<IDDStatus> status;
  ComPtr<IDDProcessingModel> model;
  ComPtr<ICDDDefinition> definition;
};

// The offline status, the processing model and the variable's definition; no definition when the
// context or the model lacks it.
Found Lookup(IDDContext* context, const std::string& name) {
  Found found;
  if (!context) return found;
  // A failure here or at the model returns an entirely empty result, so that no half-filled one is
  // used.
  if (FAILED(context->get_Status(kOffline, found.status.ReleaseAndGetAddressOf())) || !found.status) return {};
  if (FAILED(context->get_ProcessingModel(found.model.ReleaseAndGetAddressOf())) || !found.model) return {};
  if (FAILED(found.status->get_Definition(name, found.definition.ReleaseAndGetAddressOf()))) found.definition = nullptr;
  return found;
}

ComPtr<ICDDVariable> OfflineVariable(const Found& found) {
  ComPtr<ICDDVariable> variable;
  if (!found.definition ||
      FAILED(found.model->get_Variable(kOffline, found.definition.Get(), variable.ReleaseAndGetAddressOf())))
    return nullptr;
  // Null covers a missing definition as well as a variable the model cannot deliver.
  return variable;
}

std::optional<int32_t> LongOf(ICDDCommonVariant* value) {
  int32_t number = 0;
  // A value that cannot be given as a long is unset and not 0, which lets callers choose their own
  // default.
  if (!value || FAILED(value->get_Long(&number))) return std::nullopt;
  return number;
}

// The context is used without a test: callers get here only after finding a variable, which needs
// a context. Without a user interface nothing is shown.
void Show(IDDContext* context, ICDDObject* object) {
  ComPtr<IDDGUI> gui;
  if (object && SUCCEEDED(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
    kv::IgnoreFailed(gui->ShowObject(kOffline, object), "ShowObject");
}

void Emit(const Tracer& trace, const std::string& text) {
  // An empty tracer is allowed; the dummy channel passes one.
  if (trace) trace(text);
}

}  // namespace

std::optional<int32_t> ReadOfflineLong(IDDContext* context, const std::string& name) {
  const Found found = Lookup(context, name);
  ComPtr<ICDDVariable> variable = OfflineVariable(found);
  ComPtr<ICDDCommonVariant> value;
  // Goes through the variable object, whereas ReadVariableValueLong hands the definition to the
  // model and needs no variable object.
  if (!variable || FAILED(variable->get_Value(value.ReleaseAndGetAddressOf()))) return std::nullopt;
  return LongOf(value.Get());
}

std::optional<int32_t> ReadVariableValueLong(IDDContext* context, const std::string& name) {
  const Found found = Lookup(context, name);
  ComPtr<ICDDCommonVariant> value;
  if (!found.definition ||
      FAILED(found.model->ReadVariableValue(kOffline, found.definition.Get(), value.ReleaseAndGetAddressOf())))
    return std::nullopt;
  return LongOf(value.Get());
}

void AssignInteger2DDVar(IDDContext* context, const std::string& name, int32_t value, bool show, const Tracer& trace,
                         IntegerKinds kinds) {
  const std::string named = "VarName=" + name + ", value= " + std::to_string(value);
  const Found found = Lookup(context, name);
  if (ComPtr<ICDDVariable> variable = OfflineVariable(found)) {
    ComPtr<ICDDType> type;
    i_enumDDVariableType kind{};
    if (SUCCEEDED(variable->get_TypeInfo(type.ReleaseAndGetAddressOf())) && type && SUCCEEDED(type->get_Kind(&kind)) &&
        Accepted(kind, kinds)) {
      // Three steps in fixed order: set the number on the variable, read it back as the model's
      // own variant, and hand that variant to WriteVariableValue. Reading before setting would
      // write the old value again.
      Check(variable->put_ValueAsVariant(Variant(static_cast<int16_t>(value))));
      ComPtr<ICDDCommonVariant> stored;
      Check(variable->get_Value(stored.ReleaseAndGetAddressOf()));
      i_enumDDBuiltinResponses response{};
      Check(found.model->WriteVariableValue(kOffline, found.definition.Get(), stored.Get(), &response));
      if (show) {
        ComPtr<ICDDObject> object;
        // The object is read again after the write, so the user interface gets the state that
        // includes the new value.
        if (SUCCEEDED(found.status->ReadObject(found.definition.Get(), object.ReleaseAndGetAddressOf())))
          Show(context, object.Get());
      }
    } else {
      Emit(trace, "AssignInteger2DDVar (wrong var type) " + named);
    }
  }
  // Also traced when the variable is missing or of a wrong kind, so this line proves the call and
  // not a write.
  Emit(trace, "AssignInteger2DDVar " + named);
}

void SetAttributesAvailable(IDDContext* context, const std::string& name, bool show, const Tracer& trace) {
  const Found found = Lookup(context, name);
  if (ComPtr<ICDDVariable> variable = OfflineVariable(found)) {
    // The variable lookup above serves as the test that the model has the variable; the call
    // itself works on the definition.
    Check(found.status->SetAttributesAvailable(found.definition.Get(), false));
    if (show) Show(context, variable.Get());
  }
  Emit(trace, "SetAttributesAvailable VarName=" + name + ", value= False");
}

}  // namespace kv::fdtbusiness::channelmodel
