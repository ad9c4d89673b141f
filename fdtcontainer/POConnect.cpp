/*
 * Finds the context that fits the calling thread and registers a user-interface sink with it.
 * GetContext takes the context the DTM's own one returns for the thread, or else wraps the base
 * context in a new marshaller. Whether marshaler_ is set records which way the sink was
 * registered, and Disconnect relies on it to undo the registration the same way.
 */
#include "fdtcontainer/POConnect.h"

#include "ddmodel/context/Context.h"
#include "ddmodel/context/GUIMarshaler.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "platform/com/ComCreate.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtcontainer {

clsPOConnect::clsPOConnect() = default;
clsPOConnect::~clsPOConnect() = default;

HRESULT clsPOConnect::GetContext(IUnknown* dtm, IDDGUI* sink, kv::ComPtr<IDDContext>* result) {
  // This drops references without unregistering, so Disconnect has to come before a second
  // GetContext.
  context_ = nullptr;
  marshaler_ = nullptr;
  HRESULT hr = S_OK;
  if (kv::ComPtr<IContextProvider> provider = kv::QueryAs<IContextProvider>(dtm)) {
    kv::ComPtr<IDDContext> base;
    if (FAILED(hr = provider->get_ContextObject(base.ReleaseAndGetAddressOf()))) return hr;
    kv::ComPtr<IDDContextMarshal> marshal = kv::QueryAs<IDDContextMarshal>(base.Get());
    if (!marshal) return E_NOINTERFACE;
    const int32_t thread = CurrentThreadId();
    if (FAILED(hr = marshal->Request(thread, context_.ReleaseAndGetAddressOf()))) return hr;
    // Success with a null context means that this thread has none yet.
    if (!context_) {
      if (FAILED(hr = kv::CreateInstance("KvDdModel.DDGUIMarshaler", &marshaler_))) return hr;
      context_ = kv::QueryAs<IDDContext>(marshaler_.Get());
      if (!context_) return E_NOINTERFACE;
      if (FAILED(hr = marshaler_->Init(base.Get(), thread))) return hr;
    } else {
      // Stays null if the context is no marshaller; the sink then goes straight to the
      // broadcaster.
      marshaler_ = kv::QueryAs<IDDGUIMarshalManage>(context_.Get());
    }
    if (marshaler_) {
      hr = marshaler_->Advise(sink, &adviseId_);
    } else {
      kv::ComPtr<IDDGUI> broadcaster;
      if (SUCCEEDED(hr = context_->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf()))) {
        kv::ComPtr<IDDGUIManage> manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get());
        hr = manage ? manage->AdviseDirect(sink, &adviseId_) : E_NOINTERFACE;
      }
    }
    if (FAILED(hr)) return hr;
  }
  // Runs after the registration, and the context is handed out even if Initialize fails.
  if (sink) hr = sink->Initialize(context_.Get());
  if (result) *result = context_;
  return hr;
}

void clsPOConnect::Disconnect() {
  if (!marshaler_) {
    if (context_) {
      kv::ComPtr<IDDGUI> broadcaster;
      if (SUCCEEDED(context_->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())) && broadcaster)
        if (auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get()))
          kv::IgnoreFailed(manage->UnAdviseDirect(adviseId_), "UnAdviseDirect");
    }
  } else {
    kv::IgnoreFailed(marshaler_->Unadvise(adviseId_), "Unadvise");
    marshaler_ = nullptr;
  }
  context_ = nullptr;
}

}  // namespace kv::fdtcontainer
