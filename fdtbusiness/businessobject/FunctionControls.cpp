// The user-interface controls of the DTM's functions: which control serves a function
// (IDtmActiveXInformation), the controls' reports that they open and close (IActiveXCallBack per
// function, IGUIContCallBack per invoke identifier), and the functions the frame starts without a
// user interface (InvokeFunctionRequest).

#include <algorithm>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/FunctionList.h"
#include "fdtbusiness/businessobject/MemberAnswers.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/registry/Registry.h"
#include "platform/text/Trim.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

// The warning shown while a modal function's control is open ("%TITLE" is its label).
constexpr int32_t kWarningModalFunction = 11012;

// The identifier text as a 32-bit number, as the run time converts it.
std::optional<int32_t> ToLong(const std::string& text) {
  // Empty text is refused before the conversion; text that does not convert, such as abc, also
  // gives nullopt.
  if (text.empty()) return std::nullopt;
  Variant value(text);
  if (FAILED(value.ChangeType(VT_I4))) return std::nullopt;
  return value.I4();
}

}  // namespace

// Excludes four states and accepts the rest. This is wider than the test in InvokeFunctionRequest:
// fdtRunning passes here but not there.
bool clsFDT12BusinessObject::IsDtmUsable() const {
  return fdtState_ != fdtUp && fdtState_ != fdtNewCreated && fdtState_ != fdtDestroyed && fdtState_ != fdtZombie;
}

// Both fixed ranges include their ends. Any other identifier, such as 15 or 20000, is valid only
// when the catalog knows it as an SDK function, so the answer can change once the SDK functions
// are loaded.
bool clsFDT12BusinessObject::IsValidFunctionId(int32_t id) const {
  if ((id >= 0 && id <= 14) || (id >= 10000 && id <= 10010)) return true;
  return catalog_.IsSdkFunction(id);
}

// An empty text means that no control serves the identifier. Valid identifiers without a control
// of their own, such as 12, get the general container.
std::string clsFDT12BusinessObject::GetFunctionControlProgId(int32_t id) const {
  if (!IsValidFunctionId(id)) return {};
  if (id == 3 || id == 5) return "KvFdtContainer.ctrlCompare";
  if (id == 10000) return "KvFdtContainer.ctrlAbout";
  return "KvFdtContainer.ctrlGUIContainer";
}

// Gives nullopt when the document does not load or lacks the call element or its attribute. An
// attribute that is present but empty comes back as an empty string, so callers have to handle
// both cases.
std::optional<std::string> clsFDT12BusinessObject::FunctionIdText(const std::string& functionCall) const {
  clsXml document;
  document.SetSchemaPath(schemaPath_);
  if (!document.TryLoad(functionCall)) return std::nullopt;
  const xml::Element* call = document.GetFirstElement("FDT/FDTFunctionCall");
  if (!call) return std::nullopt;
  const std::string* id = call->FindAttribute("func:functionId");
  if (!id) return std::nullopt;
  return *id;
}

// ---- IDtmActiveXInformation

HRESULT clsFDT12BusinessObject::GetActiveXProgId(const std::string& functionCall, std::string* result) {
  if (!result) return E_POINTER;
  result->clear();
  if (!IsDtmUsable()) return S_OK;
  const std::optional<std::string> text = FunctionIdText(functionCall);
  // A missing or empty identifier is answered with an empty text and S_OK; only one that is not a
  // number is reported as an error.
  if (!text || text->empty()) return S_OK;
  const std::optional<int32_t> id = ToLong(*text);
  if (!id) return ReportError(DISP_E_TYPEMISMATCH, kBusinessObjectSource, "Type mismatch");
  if (!catalog_.List() && !IsValidFunctionId(*id)) {
    // An identifier outside the fixed ranges may name a configured function: read them once. A
    // context that cannot be made (already reported) leaves the identifier invalid.
    try {
      LoadSdkFunctions();
    } catch (const std::exception&) {
      kv::IgnoreFailure();
    }
  }
  *result = GetFunctionControlProgId(*id);
  return S_OK;
}

HRESULT clsFDT12BusinessObject::GetActiveXGuid(const std::string& functionCall, std::string* result) {
  if (!result) return E_POINTER;
  std::string progId;
  // The ProgID is resolved first, so the state and identifier rules of GetActiveXProgId hold here
  // as well. An empty ProgID or one without a CLSID entry in the registry gives an empty text with
  // S_OK.
  if (HRESULT hr = GetActiveXProgId(functionCall, &progId); FAILED(hr)) return hr;
  result->clear();
  if (progId.empty()) return S_OK;
  RegValue value;
  if (CurrentRegistry().GetValue(HKEY_CLASSES_ROOT, progId + "\\CLSID", "", value) != ERROR_SUCCESS) return S_OK;
  std::string guid = value.text;
  // The braces are cut off one at a time, so a value lacking either still works: {ABC} becomes
  // ABC} and then ABC.
  if (const auto open = guid.find('{'); open != std::string::npos) guid = guid.substr(open + 1);
  if (const auto close = guid.find('}'); close != std::string::npos) guid = guid.substr(0, close);
  *result = guid;
  return S_OK;
}

// ---- IActiveXCallBack

HRESULT clsFDT12BusinessObject::ActiveXControlInit(int32_t* functionId, VARIANT_BOOL* result) {
  if (!functionId || !result) return E_POINTER;
  *result = VARIANT_TRUE;
  return Guarded([&] {
    // The answer was preset to true and stays so on both early exits; only a function that is
    // already disabled is answered with false.
    if (!LockDataSetForOperation()) return S_OK;
    if (switches_.multipleInstancesEnabled) return S_OK;
    if (IsFunctionDisabled(*functionId)) return Answer(result, false);
    // Disabling the function while its control is open is what refuses a second control for it.
    // ActiveXControlRelease enables it again, and with multiple instances neither step takes
    // place.
    DisableFunction(*functionId);
    if (const clsDTMFunction* function = ConfiguredFunction(*functionId); function && function->Modal) {
      // From here on IsFunctionBlocked answers true for every identifier until the release of this
      // function resets the field to 0.
      activeModalFunction_ = static_cast<int16_t>(*functionId);
      WriteOfflineVariable("__BRV__DATASETLOCKSTATE", Variant(int16_t{2}));
      WriteOfflineVariable("__BRV__ACTIVEMODALFUNCTIONID", Variant(activeModalFunction_));
      const std::string title = STRING_UTIL::ReplaceAll(modStdResources::GetStdString(kWarningModalFunction), "%TITLE",
                                                        modStdResources::FilterLanguageText(function->FuncLabel));
      WriteOfflineVariable("__BRV__ProgressTitle", Variant(title));
      WriteOnlineVariable("__BRV__ProgressTitle", Variant(title));
    }
    // Sent after the state has changed, so that functions read again in response already show the
    // new state.
    SendFunctionChanged();
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::ActiveXControlRelease(int32_t* functionId, VARIANT_BOOL* result) {
  if (!functionId || !result) return E_POINTER;
  *result = VARIANT_TRUE;
  // While a modal function is recorded, a release for another identifier is answered with true and
  // changes nothing.
  if (activeModalFunction_ != 0 && activeModalFunction_ != *functionId) return S_OK;
  return Guarded([&] {
    if (!switches_.multipleInstancesEnabled) EnableFunction(*functionId);
    if (activeModalFunction_ != 0 && activeModalFunction_ == *functionId) {
      activeModalFunction_ = 0;
      // When somebody else holds the lock, the published lock state is left alone, since writing 0
      // would show the data set as free.
      if (!lock_.LockedByOther()) WriteOfflineVariable("__BRV__DATASETLOCKSTATE", Variant(int16_t{0}));
      WriteOfflineVariable("__BRV__ACTIVEMODALFUNCTIONID", Variant(int16_t{0}));
      WriteOfflineVariable("__BRV__ProgressTitle", Variant(std::string()));
    }
    SendFunctionChanged();
    return S_OK;
  });
}

// ---- IGUIContCallBack

HRESULT clsFDT12BusinessObject::OnActiveXControlInit(const std::string& invokeId) {
  return Guarded([&] {
    // A data set locked by another user does not stop the control from opening; the user interface
    // is only told who holds the lock. Otherwise the lock is tried for, and failing to get it does
    // not stop the opening either.
    if (lock_.LockedByOther()) {
      if (context_) {
        ComPtr<IDDGUI> gui;
        Check(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
        if (gui) Check(gui->OnLockDataSet(lock_.User()));
      }
    } else {
      kv::Discard(LockDataSetForOperation());
    }
    // The default of false means that a failed Exists still leads to an Add. An identifier that is
    // already listed is not added twice.
    VARIANT_BOOL exists = VARIANT_FALSE;
    kv::IgnoreFailed(openControls_->Exists(Variant(invokeId), &exists), "Exists");
    if (!exists) kv::IgnoreFailed(openControls_->Add(Variant(invokeId), Variant(invokeId)), "Add");
    // The online state variable is taken from the offline side of the model, and that one object
    // is then shown for both the offline and the online side. Failed calls throw through Check,
    // while a missing user interface or object just skips the display.
    ComPtr<IDDContext> context = ComponentModel();
    ComPtr<IDDStatus> status;
    Check(context->get_Status(kOffline, status.ReleaseAndGetAddressOf()));
    ComPtr<ICDDDefinition> definition;
    Check(status->get_Definition(kOnlineStateName, definition.ReleaseAndGetAddressOf()));
    ComPtr<IDDProcessingModel> model;
    Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    Check(model->get_Variable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
    ComPtr<IDDGUI> gui;
    Check(context->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
    ComPtr<ICDDObject> object = QueryAs<ICDDObject>(variable.Get());
    if (gui && object) {
      Check(gui->ShowObject(kOffline, object.Get()));
      Check(gui->ShowObject(kOnline, object.Get()));
    }
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::OnActiveXControlTerminate(const std::string& invokeId) {
  return Guarded([&] {
    // An identifier that cannot be removed does not matter here: the unlock must be attempted in
    // either case, or a lock taken at the opening could remain.
    kv::IgnoreFailed(openControls_->Remove(Variant(invokeId)), "Remove");
    kv::Discard(UnlockDataSetAfterOperation());
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::OnActionStart(const std::string&) { return S_OK; }
HRESULT clsFDT12BusinessObject::OnActionFinished(const std::string&) { return S_OK; }

// ---- IDtm::InvokeFunctionRequest: reconnect and refresh run as jobs

HRESULT clsFDT12BusinessObject::InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                                      VARIANT_BOOL* result) {
  if (!result) return E_POINTER;
  *result = VARIANT_FALSE;
  // Outside these five states the request is turned down with false and S_OK, which is not an
  // error.
  if (fdtState_ != fdtConfigured && fdtState_ != fdtGoingOffline && fdtState_ != fdtOnline &&
      fdtState_ != fdtGoingOnline && fdtState_ != fdtCommunicationSet)
    return S_OK;
  const std::optional<std::string> text = FunctionIdText(functionCall);
  // A missing or unreadable identifier becomes 0 and is turned down below, without the type
  // mismatch that GetActiveXProgId reports. Blanks and tabs around the number are trimmed first.
  const int32_t id = text ? ToLong(kv::Trim(*text, kv::kBlankOrTab)).value_or(0) : 0;
  if ((id != 10009 && id != 10010) || !context_) return S_OK;
  return Guarded([&] {
    // These are the two identifiers that GetFunctions offers as its last entry. True means that
    // StartJob returned without throwing and says nothing about the outcome of the job.
    handler_->StartJob(invokeId, id == 10009 ? jobReconnect : jobRefresh);
    return Answer(result, true);
  });
}

}  // namespace kv::fdtbusiness
