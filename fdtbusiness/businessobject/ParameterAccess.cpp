// The frame's offline parameter exchange (IDtmParameter) around the parameter document, and the
// frame's notice that the parameters changed elsewhere.

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/BusMasterPart.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/fdtxml/DeviceTypeFiles.h"
#include "fdtbusiness/fdtxml/Parameters.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "platform/text/ReplaceAll.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kSetParametersFailed = "Function \"SetParameters\" was Failed.";

// The business object as the parameter document asks it.
class ParametersOwner final : public IParametersOwner {
public:
  explicit ParametersOwner(clsFDT12BusinessObject& owner) : owner_(owner) {}
  int32_t StorageState() override { return owner_.StorageState(); }
  int32_t DataSetState() override { return owner_.DataSetState(); }

private:
  // Not owned; the adapter lives on the stack of GetParameters or SetParameters, within a call on
  // this same object.
  clsFDT12BusinessObject& owner_;
};

}  // namespace

// Guards GetParameters, SetParameters and OnParameterChanged alike; in any state not listed they
// do nothing and answer S_OK.
bool clsFDT12BusinessObject::IsParameterAccessAllowed() const {
  return fdtState_ == fdtConfigured || fdtState_ == fdtGoingOffline || fdtState_ == fdtOnline ||
         fdtState_ == fdtGoingOnline || fdtState_ == fdtCommunicationSet;
}

// Apart from a null pointer the method answers S_OK, and an empty string tells the caller that
// access was refused or an exception occurred.
HRESULT clsFDT12BusinessObject::GetParameters(const std::string& parameterPath, std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  if (!IsParameterAccessAllowed()) return S_OK;
  try {
    ComPtr<IDDContext> context = ComponentModel();
    ComPtr<ICDDMenu> exportMenu;
    ComPtr<IDDStatus> status;
    Check(context->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
    ComPtr<ICDDDefinition> definition;
    // The export menu is optional. Without the definition it stays null and the document is still
    // built.
    if (SUCCEEDED(status->get_Definition("__BRV__ExportedVariables", definition.ReleaseAndGetAddressOf())) &&
        definition) {
      ComPtr<IDDProcessingModel> model;
      Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
      Check(model->get_Menu(kOffline, definition.Get(), exportMenu.ReleaseAndGetAddressOf()));
    }
    // Declared before the parameter document, so that it is destroyed after it and the pointer
    // handed over stays valid.
    ParametersOwner owner(*this);
    clsParameters parameters;
    parameters.FDTBusinessObject(&owner);
    parameters.DDComponents(context.Get());
    parameters.DDMenu(exportMenu.Get());
    parameters.SetSchemaPath(schemaPath_);
    parameters.SetBusMasterConfigurationPart(busMasterConfigurationPart_);
    std::string document = parameters.GetParameters(parameterPath);
    // The bus master part travels in and out: the document starts from the stored part, and
    // whatever it holds afterwards is kept for the next call.
    busMasterConfigurationPart_ = parameters.BusMasterConfigurationPart();

    IDDInformation* information = GetContextObject();
    const std::string categories = ReadSupportedBusCategories(information);
    if (!categories.empty()) {
      const std::size_t begin = document.find("<fdt:BusCategories>");
      const std::string endTag = "</fdt:BusCategories>";
      const std::size_t end = document.find(endTag);
      // Replaces the first element including both tags. In
      // "A<fdt:BusCategories>x</fdt:BusCategories>B" begin is 1 and end is 21; the end tag has 20
      // characters, so the tail starts at 41 and the result is "A", the categories, "B". A missing
      // tag or a reversed pair leaves the document as it was.
      if (begin != std::string::npos && end != std::string::npos && end >= begin)
        document = document.substr(0, begin) + categories + document.substr(end + endTag.size());
    }
    // Runs after the replacement, so a placeholder inside the inserted categories is filled in
    // too.
    document = kv::ReplaceAll(document, "$(SUPPORTED_LANGUAGES)", GetSupportedLanguagesXml(information));
    *result = std::move(document);
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    result->clear();
  }
  return S_OK;
}

// Refusals and exceptions are answered with S_OK; the caller must look at the result to learn
// whether the parameters were taken over.
HRESULT clsFDT12BusinessObject::SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                                              VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  if (!IsParameterAccessAllowed()) return S_OK;
  if (IsObserverRole()) {
    kv::Discard(SendErrorMessage(kRoleTooLow));
    return S_OK;
  }
  try {
    ComPtr<IDDContext> context = ComponentModel();
    ParametersOwner owner(*this);
    clsParameters parameters;
    parameters.DDComponents(context.Get());
    parameters.FDTBusinessObject(&owner);
    parameters.SetSchemaPath(schemaPath_);
    parameters.SetBusMasterConfigurationPart(busMasterConfigurationPart_);
    // The lock goes back on every path, an error of the model or the frame included.
    DataSetLockScope lock(*this);
    // Without the lock nothing is imported and the answer stays VARIANT_FALSE.
    if (!lock.Held()) return S_OK;
    if (parameters.SetParameters(parameterPath, xmlDocument)) {
      // Stored before the lock scope ends, because giving the lock back can make the frame save,
      // and that save should find the new part.
      busMasterConfigurationPart_ = parameters.BusMasterConfigurationPart();
      *result = VARIANT_TRUE;
      // The parameters are already in at this point, so a failure here does not change the answer.
      kv::IgnoreFailed(kv::fdtbusiness::ParseBusMasterConfigurationPart(context.Get(), busMasterConfigurationPart_),
                       "ParseBusMasterConfigurationPart");
    } else {
      kv::Discard(SendErrorMessage(kSetParametersFailed));
    }
  } catch (const std::exception&) {
    // The answer reached so far stands.
    kv::IgnoreFailure();
  }
  return S_OK;
}

HRESULT clsFDT12BusinessObject::OnParameterChanged(const std::string&, const std::string& parameter) {
  if (parameter.empty()) return S_OK;
  // The reload is refused silently where SetParameters would refuse it; then nothing is marked.
  if (!IsParameterAccessAllowed() || IsObserverRole() || lock_.LockedByOther()) return S_OK;
  return Guarded([&] {
    ComPtr<IDDContext> context = ComponentModel();
    // Both statuses are told that their values are no longer available before the new document is
    // loaded. The null definition names no single variable.
    for (auto access : {kOffline, kOnline}) {
      ComPtr<IDDStatus> status;
      Check(context->get_Status(access, status.ReleaseAndGetAddressOf()));
      Check(status->SetVariableAvailable(nullptr, false));
    }
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The outcome of the reload is not passed on; the frame's notice is answered with S_OK either
    // way.
    kv::IgnoreFailed(SetParameters("FDT", parameter, &loaded), "SetParameters");
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness
