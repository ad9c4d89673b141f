// The services the SDK manager asks of the DTM (IDtmSDK) and its audit-trail call-backs: most
// pass the request on to the frame with the DTM's system tag.

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/FunctionList.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobStatus.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Utilities.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtbusiness {

namespace {

// The text in front comes without a language code; after it, codes and texts alternate, separated
// by bars. It must pass through FilterLanguageText before a user sees it, as StartFunction does.
constexpr const char* kFunctionNotAvailable =
    "The function is not available.|de|Die Funktion ist nicht verfügbar.|fr|La fonction n'est pas "
    "disponible.|it|La funzione non e' disponibile|es|La función no es disponible";
// These identifiers go to the handler with the job. Functions opened by the frame get an empty
// one, which StartFunctionJob does not use.
constexpr const char* kRefreshBySdk = "INTERNAL_REFRESH_INVOKED_BY_SDK";
constexpr const char* kReconnectBySdk = "INTERNAL_RECONNECT_INVOKED_BY_SDK";
// The two functions that run as jobs of the DTM's own handler. Other numbers become a request to
// the frame to open a control.
constexpr int32_t kRefreshFunction = 10010;
constexpr int32_t kReconnectFunction = 10009;

// The container's interface I; E_NOINTERFACE (raised) when the container does not offer it.
template <class I>
ComPtr<I> Required(IFdtContainer* container) {
  // The container itself must be present: callers test container_ first, so that having no frame
  // is a quiet outcome and only a frame lacking the interface is an error.
  ComPtr<I> frame = QueryAs<I>(container);
  if (!frame) throw AutomationError(E_NOINTERFACE, kBusinessObjectSource, "The frame does not offer the interface.");
  return frame;
}

// The frame's audit trail when the DTM setting AuditTrailEnabled is on and the frame keeps one.
ComPtr<IFdtAuditTrail> AuditTrail(bool enabled, IFdtContainer* container) {
  // With the setting off the container is not queried, and callers see the same null as for a
  // frame without an audit trail.
  return enabled ? QueryAs<IFdtAuditTrail>(container) : nullptr;
}

// A transaction mark of the frame's audit trail and its answer; False without an audit trail.
HRESULT TrailTransaction(IFdtAuditTrail* trail, HRESULT (IFdtAuditTrail::*mark)(const std::string&, VARIANT_BOOL*),
                         const std::string& systemTag, bool* result) {
  // The answer is set to false before the trail is tested, so that the caller has a defined value
  // on each path that follows.
  if (!result) return E_POINTER;
  *result = false;
  if (!trail) return S_OK;
  VARIANT_BOOL answer = VARIANT_FALSE;
  // The member pointer chooses between start and end, which otherwise run alike. The caller can
  // tell a refusal, a success code with false, from a failed call, which returns the frame's error
  // with false.
  const HRESULT hr = (trail->*mark)(systemTag, &answer);
  *result = SUCCEEDED(hr) && answer != VARIANT_FALSE;
  return hr;
}

}  // namespace

// True means the handler was given the job or the frame reported the control as opened. Without a
// handler or a container the answer is false, but a frame without IFdtActiveX raises, so callers
// need a guard like the one in StartFunction.
bool clsFDT12BusinessObject::StartFunctionJob(int32_t functionId, const std::string& invokeId) {
  if (functionId == kRefreshFunction || functionId == kReconnectFunction) {
    if (!handler_) return false;
    // Function 10010 becomes jobRefresh and 10009 jobReconnect. The answer does not wait for an
    // outcome: true says only that the job was handed over.
    handler_->StartJob(invokeId, functionId == kRefreshFunction ? jobRefresh : jobReconnect);
    return true;
  }
  if (!container_) return false;
  VARIANT_BOOL opened = VARIANT_FALSE;
  Check(Required<IFdtActiveX>(container_.Get())
            ->OpenActiveXControlRequest(systemTag_, FunctionCallDocument(functionId), &opened));
  return opened != VARIANT_FALSE;
}

HRESULT clsFDT12BusinessObject::StartFunction(int32_t functionId, bool* started) {
  if (!started) return E_POINTER;
  *started = false;
  // Refresh and reconnect are started without the blocked and hidden tests; any other function
  // must pass both. One that does not is reported to the frame, when it takes events, and the call
  // still returns S_OK with started false, so callers must look at the flag and not only at the
  // HRESULT.
  return Guarded([&] {
    if (functionId == kRefreshFunction) {
      *started = StartFunctionJob(functionId, kRefreshBySdk);
    } else if (functionId == kReconnectFunction) {
      *started = StartFunctionJob(functionId, kReconnectBySdk);
    } else if (!IsFunctionBlocked(functionId) && !IsFunctionHiddenInHost(functionId)) {
      *started = StartFunctionJob(functionId, "");
    } else if (ComPtr<IDtmEvents> events = FrameEvents()) {
      // The message is only a notice, so a frame that fails to take it does not turn the refusal
      // into an error.
      kv::IgnoreFailed(events->OnErrorMessage(systemTag_, modStdResources::FilterLanguageText(kFunctionNotAvailable)),
                       "OnErrorMessage");
    }
    return S_OK;
  });
}

// The path is cleared first, so without a container the caller gets S_OK and an empty path. A
// frame that lacks IFdtBulkData gives an error instead.
HRESULT clsFDT12BusinessObject::GetInstanceRelatedPath(std::string* path) {
  if (!path) return E_POINTER;
  path->clear();
  return Guarded([&] {
    if (container_) Check(Required<IFdtBulkData>(container_.Get())->GetInstanceRelatedPath(systemTag_, path));
    return S_OK;
  });
}

// Follows the same rules as GetInstanceRelatedPath, including the empty path without a container.
HRESULT clsFDT12BusinessObject::GetProjectRelatedPath(std::string* path) {
  if (!path) return E_POINTER;
  path->clear();
  return Guarded([&] {
    if (container_) Check(Required<IFdtBulkData>(container_.Get())->GetProjectRelatedPath(systemTag_, path));
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::OnProgress(const std::string& title, int16_t value, bool enabled) {
  // The frame's own HRESULT goes back to the caller. Without an event interface the progress is
  // dropped and counts as success. The bool becomes a VARIANT_BOOL, whose true value is -1 and not
  // 1.
  if (ComPtr<IDtmEvents> events = FrameEvents())
    return events->OnProgress(systemTag_, title, value, enabled ? VARIANT_TRUE : VARIANT_FALSE);
  return S_OK;
}

// Here a failure of the frame does reach the caller, unlike the notice in StartFunction.
HRESULT clsFDT12BusinessObject::OnErrorMessage(const std::string& message) {
  if (ComPtr<IDtmEvents> events = FrameEvents()) return events->OnErrorMessage(systemTag_, message);
  return S_OK;
}

// Without a container no dialog is shown and the call succeeds with an empty answer, so an empty
// answer alone does not prove that a user was asked.
HRESULT clsFDT12BusinessObject::UserDialog(const std::string& document, std::string* answer) {
  if (!answer) return E_POINTER;
  answer->clear();
  return Guarded([&] {
    if (container_) Check(Required<IDtmDialog>(container_.Get())->UserDialog(systemTag_, document, answer));
    return S_OK;
  });
}

HRESULT clsFDT12BusinessObject::CheckConnection(bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  return Guarded([&] {
    // Without a communication wrapper there is no connection to check.
    if (!wrapper_) return S_OK;
    // The local ComPtr holds a reference of its own, so the wrapper outlives the call even if
    // wrapper_ is reset meanwhile. The result turns true only after CheckConnection() returns; if
    // it raises, the result stays false.
    ComPtr<CDDCommWrapper> wrapper = wrapper_;
    wrapper->CheckConnection();
    *result = true;
    return S_OK;
  });
}

// The description is the device name alone, which ReadProperties replaces when a loaded data set
// names a device. The frame is not asked.
HRESULT clsFDT12BusinessObject::DtmDescription(std::string* description) {
  if (!description) return E_POINTER;
  *description = deviceName_;
  return S_OK;
}

// ---- audit trail: only with the DTM setting AuditTrailEnabled and a frame that keeps one

HRESULT clsFDT12BusinessObject::TrailStartTransaction(bool* result) {
  // The temporary ComPtr lives until the end of the full expression, so the raw pointer from Get()
  // stays valid throughout TrailTransaction.
  return TrailTransaction(AuditTrail(switches_.auditTrailEnabled, container_.Get()).Get(),
                          &IFdtAuditTrail::StartTransaction, systemTag_, result);
}

HRESULT clsFDT12BusinessObject::TrailEndTransaction(bool* result) {
  return TrailTransaction(AuditTrail(switches_.auditTrailEnabled, container_.Get()).Get(),
                          &IFdtAuditTrail::EndTransaction, systemTag_, result);
}

HRESULT clsFDT12BusinessObject::OnAuditTrailMthEvent(const std::string&, const std::string& message) {
  // The trail is looked up before the message is converted, so no document is built when nobody
  // records it. The first argument is not used.
  ComPtr<IFdtAuditTrail> trail = AuditTrail(switches_.auditTrailEnabled, container_.Get());
  if (!trail) return S_OK;
  return Guarded(
      [&] { return trail->AuditTrailEvent(systemTag_, clsXmlConverter::xmlAUTAuditTrailFunctionEvents(message)); });
}

// Finds the variable by name in the online data set, builds a document with its label and both
// values, and hands that to the frame. Without a trail or a context there is nothing to record,
// which counts as success.
HRESULT clsFDT12BusinessObject::OnAuditTrailVarEvent(const std::string& varName, const Variant& oldValue,
                                                     const Variant& newValue) {
  ComPtr<IFdtAuditTrail> trail = AuditTrail(switches_.auditTrailEnabled, container_.Get());
  if (!trail || !context_) return S_OK;
  return Guarded([&] {
    ComPtr<IDDStatus> status;
    ComPtr<ICDDDefinition> definition;
    // FAILED is used here and not Check: a name the online data set does not know ends with S_OK
    // and no event. From here on, a failed call raises.
    if (FAILED(context_->get_Status(kOnline, status.ReleaseAndGetAddressOf())) || !status ||
        FAILED(status->get_Definition(varName, definition.ReleaseAndGetAddressOf())) || !definition)
      return S_OK;
    i_enumDDObjectKind kind{};
    Check(definition->get_Kind(&kind));
    // Only definitions of kind 0 go on, tested before the object is read.
    if (static_cast<int32_t>(kind) != 0) return S_OK;
    ComPtr<ICDDObject> object;
    Check(status->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable;
    if (object) Check(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()));
    if (!variable) return S_OK;
    // The label comes from the variable as read, not from the copy made below.
    const std::string label = FDT12Utils::GetVariableBlockLabel(context_.Get(), variable.Get());
    ComPtr<ICDDObject> copy;
    // The document is built from a copy of the object just read. When no copy or no variable in it
    // is handed back, the variable that was read takes its place, so the event is still sent; a
    // failed copy call raises instead.
    Check(object->GetCopy(copy.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> copied;
    if (copy) Check(copy->get_CastToVariable(copied.ReleaseAndGetAddressOf()));
    const std::string document = clsXmlConverter::xmlAUTAuditTrailVariableEvents(copied ? copied.Get() : variable.Get(),
                                                                                 label, newValue, &oldValue);
    return trail->AuditTrailEvent(systemTag_, document);
  });
}

// ---- the older audit-trail face: accepted, nothing happens

HRESULT clsFDT12BusinessObject::OnAuditTrialEvent(IUnknown*, const std::string&) { return S_OK; }
// Answers false with S_OK even when the audit trail is enabled, because the frame is not called;
// TrailEndTransaction is the one that reaches it.
HRESULT clsFDT12BusinessObject::TrialEndTransaction(bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  return S_OK;
}
HRESULT clsFDT12BusinessObject::TrialStartTransaction(bool* result) {
  if (!result) return E_POINTER;
  *result = false;
  return S_OK;
}

}  // namespace kv::fdtbusiness
