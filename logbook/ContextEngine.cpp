// The logbook page's engine calls over the object-model context: every lookup through a new
// online status object, every engine call through a new engine object.
#include <utility>

#include "ddmodel/automation/ModelAccess.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/engine/EngineParts.h"
#include "logbook/Logbook.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::logbook {
namespace {

// The access type for each status lookup, variable read and method run in this file, so they all
// work on the same data.
constexpr auto kOnline = static_cast<i_enumDDAccessType>(0);
// The object that RunMethod reads and hands to the engine along with the method; the device
// description has to define this name.
constexpr const char* kMenu = "Page_logbook";

// A failed call raises its HRESULT; a missing object is reported as the run time does.
struct EngineFailure {
  [[noreturn]] static void Raise(HRESULT hr) { throw LogbookFailure{hr}; }
  [[noreturn]] static void RaiseMissing() {
    // The outcome of reporting is ignored on purpose: if the error text can't be set, the caller
    // still gets E_POINTER.
    kv::IgnoreFailed(kv::ReportError(E_POINTER, "KvStdControlsExt", "Object variable not set"), "ReportError");
    throw LogbookFailure{E_POINTER};
  }
};
using Calls = kv::automation::ModelCalls<EngineFailure>;
void Check(HRESULT hr) { Calls::Check(hr); }

class ContextEngine final : public LogbookEngine {
public:
  // Nothing is called yet. A null context is noticed only by the NotNull check in the first method
  // that uses it.
  explicit ContextEngine(IDDContext* context) : context_(context) {}

  std::string DeviceName() override {
    kv::ComPtr<IDDInformation> information;
    Check(Calls::NotNull(context_)->get_Information(information.ReleaseAndGetAddressOf()));
    std::string name;
    Check(Calls::NotNull(information)->get_DeviceName(&name));
    return name;
  }
  // The menu and the method are both resolved before the engine is asked for, so an undefined name
  // throws before anything runs. Success is judged by the HRESULT alone; the response is received
  // but not passed on.
  void RunMethod(const std::string& method) override {
    kv::ComPtr<ICDDObject> menu = Object(kMenu);
    kv::ComPtr<ICDDDefinition> definition = Definition(method);
    i_enumDDBuiltinResponses response = i_BI_SUCCESS;
    Check(Calls::NotNull(Model())->ExecuteMethod(kOnline, definition.Get(), menu.Get(), false, &response));
  }
  // Takes the value from the variable object of a new status, where ReadText asks the processing
  // model.
  int32_t IntValue(const std::string& variable) override {
    int32_t value = 0;
    Check(Calls::NotNull(Value(variable))->get_Int(&value));
    return value;
  }
  std::string TextValue(const std::string& variable) override {
    std::string value;
    Check(Calls::NotNull(Value(variable))->get_String(&value));
    return value;
  }
  // Needs only the definition, not the object: the model reads the value, which is then fetched as
  // a string.
  std::string ReadText(const std::string& variable) override {
    kv::ComPtr<ICDDDefinition> definition = Definition(variable);
    kv::ComPtr<ICDDCommonVariant> value;
    Check(Calls::NotNull(Model())->ReadVariableValue(kOnline, definition.Get(), value.ReleaseAndGetAddressOf()));
    std::string text;
    Check(Calls::NotNull(value)->get_String(&text));
    return text;
  }

private:
  kv::ComPtr<IDDStatus> Status() {
    kv::ComPtr<IDDStatus> status;
    Check(Calls::NotNull(context_)->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
    return status;
  }
  kv::ComPtr<IDDProcessingModel> Model() {
    kv::ComPtr<IDDProcessingModel> model;
    Check(Calls::NotNull(context_)->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
    return model;
  }
  // A name the device description does not define fails like any call.
  kv::ComPtr<ICDDDefinition> Definition(const std::string& name) {
    kv::ComPtr<ICDDDefinition> definition;
    // The temporary returned by Status lives until the end of this full expression, so the status
    // stays held during the call.
    Check(Calls::NotNull(Status())->get_Definition(name, definition.ReleaseAndGetAddressOf()));
    // The call can succeed and still give no definition. This turns that case into E_FAIL with the
    // name in the error text, so callers get a definition or an exception.
    if (!definition) {
      kv::IgnoreFailed(kv::ReportError(E_FAIL, "KvStdControlsExt", "DD-Object " + name + " not found"), "ReportError");
      throw LogbookFailure{E_FAIL};
    }
    return definition;
  }
  kv::ComPtr<ICDDObject> Object(const std::string& name) {
    kv::ComPtr<ICDDDefinition> definition = Definition(name);
    kv::ComPtr<ICDDObject> object;
    Check(Calls::NotNull(Status())->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    // Checked here so that callers may use the result directly, as Value does.
    return kv::ComPtr<ICDDObject>(Calls::NotNull(object));
  }
  // Goes from the name to the object, to its variable view, to the value. The result may still be
  // null, which is why IntValue and TextValue check it.
  kv::ComPtr<ICDDCommonVariant> Value(const std::string& name) {
    kv::ComPtr<ICDDVariable> variable;
    Check(Object(name)->get_CastToVariable(variable.ReleaseAndGetAddressOf()));
    kv::ComPtr<ICDDCommonVariant> value;
    Check(Calls::NotNull(variable)->get_Value(value.ReleaseAndGetAddressOf()));
    return value;
  }

  kv::ComPtr<IDDContext> context_;
};

}  // namespace

// Gives the engine out through its interface, so callers depend on LogbookEngine alone and the
// class stays local to this file.
std::shared_ptr<LogbookEngine> MakeContextEngine(IDDContext* context) {
  return std::make_shared<ContextEngine>(context);
}

}  // namespace kv::logbook
