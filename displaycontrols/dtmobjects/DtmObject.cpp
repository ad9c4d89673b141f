/*
 * Connects a DTM object to the SDK's observers and sends edited values through its processing
 * interface. Each index has a binding that Bind fills in steps, from object id to object observer
 * to observer to attach handle; enabling and disabling then work on that handle. CTreeDtmObject
 * adds suspending and resuming, CParamDtmObject an edit that must be opened with BeginEdit before
 * SendValue passes anything on. Callback ids and menu object ids have to be set before attaching
 * and editing, and detaching closes an open edit before it releases the interfaces.
 */
#include "displaycontrols/dtmobjects/DtmObject.h"

#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::dtm {

QXStatus::~QXStatus() = default;

CBaseDtmObject::CBaseDtmObject(int32_t observerKind) : observerKind_(observerKind) { InitLocaleSettings(); }

CBaseDtmObject::CBaseDtmObject(const CBaseDtmObject& other) : CBaseDtmObject(other.observerKind_) { *this = other; }

CBaseDtmObject& CBaseDtmObject::operator=(const CBaseDtmObject& other) {
  if (this == &other) return *this;
  SetStatus(other.GetStatus());
  observerKind_ = other.observerKind_;
  sdkManager_ = other.sdkManager_;
  callback_ = other.callback_;
  bindings_ = other.bindings_;
  return *this;
}

CBaseDtmObject::~CBaseDtmObject() = default;

int32_t CBaseDtmObject::SetCallbackId(int32_t index, int32_t id) {
  // Bind hands this id to Attach, so it must be set beforehand. DetachOne resets it to 0, so it
  // must be set again before a new attach.
  if (ValidIndex(index)) bindings_[index].callbackId = id;
  return index;
}

HRESULT CBaseDtmObject::Bind(const std::string& name, Binding& b, int32_t index) {
  // An object id already held is reused and the name is not looked up again; the two observers
  // below are fetched anew each time.
  if (!b.objectId) {
    if (FAILED(sdkManager_->GetObjectID(ToSdkAccessType(index), name, b.objectId.ReleaseAndGetAddressOf())))
      return E_FAIL;
  }
  if (b.objectId) {
    b.objectObserver.Reset();
    if (FAILED(sdkManager_->GetObjectObserver(b.objectId.Get(), b.objectObserver.ReleaseAndGetAddressOf())))
      return E_FAIL;
  }
  if (b.objectObserver) {
    b.observer.Reset();
    if (FAILED(b.objectObserver->GetObserver(observerKind_, b.observer.ReleaseAndGetAddressOf()))) return E_FAIL;
  }
  if (!b.observer) return E_FAIL;
  // Starts at 0 because IsAttached, EnableObserver and DisableObserver read a zero handle as not
  // attached.
  int32_t handle = 0;
  kv::IgnoreFailed(b.observer->Attach(b.callbackId, callback_.Get(), &handle), "Attach");
  b.handle = handle;
  return S_OK;
}

HRESULT CBaseDtmObject::AttachObserver(const std::string& name, ISDKManager* manager, ISDKObserverCallback* callback,
                                       int32_t index) {
  // The first manager and callback are kept and later arguments ignored until DetachObservers
  // releases them.
  if (!sdkManager_ && manager) sdkManager_ = manager;
  if (!callback_ && callback) callback_ = callback;
  if (!sdkManager_ || !callback_ || !ValidIndex(index)) return S_FALSE;
  Binding& b = bindings_[index];
  try {
    // Attaching an attached mode again would leave the first attachment delivering for ever.
    if (b.observer && b.handle != 0) {
      kv::IgnoreFailed(b.observer->Detach(b.handle), "Detach");
      b.handle = 0;
      // Without this, EnableObserver would take the new attachment for enabled and refuse it.
      b.enabled = 0;
    }
    if (Bind(name, b, index) == S_OK) return S_OK;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;
  }
  // A failed bind leaves no half-filled chain behind. The callback id stays, so a retry can use
  // it.
  b.objectId.Reset();
  b.objectObserver.Reset();
  b.observer.Reset();
  return E_FAIL;
}

HRESULT CBaseDtmObject::EnableObserver(int32_t index) {
  if (!ValidIndex(index)) return S_FALSE;
  Binding& b = bindings_[index];
  if (!b.observer || b.handle == 0 || b.enabled) return S_FALSE;
  kv::IgnoreFailed(b.observer->Enable(b.handle), "Enable");
  b.enabled = 1;
  return S_OK;
}

// S_OK means the observer was enabled until now; SuspendObservers depends on that difference from
// S_FALSE.
HRESULT CBaseDtmObject::DisableObserver(int32_t index) {
  if (!ValidIndex(index)) return S_FALSE;
  Binding& b = bindings_[index];
  if (!b.observer || b.handle == 0 || !b.enabled) return S_FALSE;
  kv::IgnoreFailed(b.observer->Disable(b.handle), "Disable");
  b.enabled = 0;
  return S_OK;
}

HRESULT CBaseDtmObject::DisableObservers() {
  kv::IgnoreFailed(DisableObserver(0), "DisableObserver");
  kv::IgnoreFailed(DisableObserver(1), "DisableObserver");
  return S_OK;
}

HRESULT CBaseDtmObject::ActivateAccess(int32_t index) {
  if (!ValidIndex(index) || bindings_[index].enabled) return S_OK;
  // Both are disabled first, so at most the requested index is enabled afterwards.
  kv::IgnoreFailed(DisableObservers(), "DisableObservers");
  kv::IgnoreFailed(EnableObserver(index), "EnableObserver");
  return S_OK;
}

void CBaseDtmObject::DetachOne(Binding& b) {
  if (b.observer) {
    // Must come before the reset below, as the handle can be given back only through the observer
    // that issued it.
    kv::IgnoreFailed(b.observer->Detach(b.handle), "Detach");
    b.observer.Reset();
  }
  b.objectObserver.Reset();
  b.objectId.Reset();
  b.handle = 0;
  b.callbackId = 0;
  b.enabled = 0;
}

HRESULT CBaseDtmObject::DetachObservers() {
  for (Binding& b : bindings_) DetachOne(b);
  sdkManager_.Reset();
  callback_.Reset();
  // Bind would ask for observer kind -1 from here on, so the kind has to be set again before
  // another attach.
  observerKind_ = -1;
  return S_OK;
}

bool CBaseDtmObject::IsAttached(int32_t index) const {
  return ValidIndex(index) && bindings_[index].observer && bindings_[index].handle != 0;
}
bool CBaseDtmObject::IsEnabled(int32_t index) const { return ValidIndex(index) && bindings_[index].enabled != 0; }
int32_t CBaseDtmObject::GetHandle(int32_t index) const { return ValidIndex(index) ? bindings_[index].handle : 0; }
int32_t CBaseDtmObject::GetCallbackId(int32_t index) const {
  return ValidIndex(index) ? bindings_[index].callbackId : 0;
}
ISDKDDObjectID* CBaseDtmObject::GetObjectId(int32_t index) const {
  return ValidIndex(index) ? bindings_[index].objectId.Get() : nullptr;
}

// ---------------------------------------------------------------- tree objects

HRESULT CTreeDtmObject::SuspendObservers() {
  HRESULT hr = S_OK;
  for (int32_t index = 0; index < 2; ++index) {
    hr = DisableObserver(index);
    // Marks just the observers that were running: if index 1 alone was enabled, only suspended_[1]
    // is set and ResumeObserver(0) does nothing.
    if (hr == S_OK) suspended_[index] = 1;
  }
  return hr;
}

HRESULT CTreeDtmObject::ResumeObserver(int32_t index) {
  if (ValidIndex(index) && suspended_[index]) {
    kv::IgnoreFailed(ActivateAccess(index), "ActivateAccess");
    suspended_[index] = 0;
  }
  return S_OK;
}

// ---------------------------------------------------------------- parameter objects

void CParamDtmObject::SetMenuObjectId(int32_t index, ISDKDDObjectID* id) {
  if (ValidIndex(index)) menuObjectId_[index] = id;
}

bool CParamDtmObject::EditOpen(int32_t index) const {
  // SendValue and EndEdit both pass through this check. editActive_ is one flag for both indexes,
  // so the ids of the given index are tested too.
  return ValidIndex(index) && editActive_ && ddProcessing_ && GetObjectId(index) && menuObjectId_[index];
}

HRESULT CParamDtmObject::DetachObservers() {
  for (int32_t index = 0; index < 2; ++index) {
    // Has to run before the base class releases the object ids and before ddProcessing_ is reset,
    // because EndEdit needs both to leave the menu object.
    if (editActive_) kv::IgnoreFailed(EndEdit(index), "EndEdit");
    menuObjectId_[index].Reset();
  }
  const HRESULT hr = CBaseDtmObject::DetachObservers();
  ddProcessing_.Reset();
  return hr;
}

HRESULT CParamDtmObject::SendValue(const Variant* value, int32_t index, IUnknown* status) {
  if (!EditOpen(index)) return S_FALSE;
  kv::ComPtr<ISDKAsyncStatus> sink;
  if (status) {
    const HRESULT hr = status->QueryInterface(IidOf<ISDKAsyncStatus>(), sink.ReleaseAndGetVoidAddressOf());
    // A status object without ISDKAsyncStatus is allowed and the value goes out with a null sink;
    // other failures are thrown before anything is sent.
    if (hr == E_NOINTERFACE)
      sink.Reset();
    else if (FAILED(hr))
      throw ComCallError(hr);
  }
  const Variant copy = value ? *value : Variant();
  // The result is dropped, so S_OK tells the caller that the value was handed over, not that it
  // was accepted.
  kv::IgnoreFailed(ddProcessing_->ExecuteMenuObject(menuObjectId_[index].Get(), GetObjectId(index), copy, sink.Get()),
                   "ExecuteMenuObject");
  return S_OK;
}

HRESULT CParamDtmObject::BeginEdit(int32_t index) {
  if (editActive_ || !ValidIndex(index) || !ddProcessing_ || !GetObjectId(index) || !menuObjectId_[index])
    return S_FALSE;
  try {
    // editActive_ is set only after this succeeds, so a refused or throwing call leaves no edit
    // open.
    if (FAILED(ddProcessing_->EnterMenuObject(menuObjectId_[index].Get(), GetObjectId(index), nullptr))) return S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return S_FALSE;
  }
  editActive_ = 1;
  return S_OK;
}

HRESULT CParamDtmObject::EndEdit(int32_t index) {
  if (!EditOpen(index)) return S_FALSE;
  try {
    kv::IgnoreFailed(ddProcessing_->ExitMenuObject(menuObjectId_[index].Get(), GetObjectId(index), nullptr),
                     "ExitMenuObject");
  } catch (...) {
    // An exception leaves editActive_ set, whereas a failed HRESULT still closes the edit.
    kv::IgnoreFailure();
    return S_FALSE;
  }
  editActive_ = 0;
  return S_OK;
}

}  // namespace kv::dtm
