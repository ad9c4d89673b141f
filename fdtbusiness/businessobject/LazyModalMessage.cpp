/*
 * Puts off the creation of a modal message provider until the first ShowUserMessage. Until then
 * property writes land in fields and state-setting IDDGUI calls are queued; CreateProvider replays
 * both into the new provider. modal_ and gui_ are two interfaces of that one provider and are set
 * together, so each forwarding member tests only the one it needs.
 */
#include "fdtbusiness/businessobject/LazyModalMessage.h"

#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/DDGUIDefaults.h"
#include "fdtbusiness/shared/ModalMessageRules.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ErrorInfo.h"

namespace kv::fdtbusiness {
namespace {

constexpr const char* kLazySource = "clsLazyModalMessage";

// The members the provider itself acts on go to it once it exists; the others are DDGUIDefaults'
// answers, the provider's too.
class LazyModalMessage final : public ComObject<LazyModalMessage, DDGUIDefaults, IFdtModalMessage> {
public:
  LazyModalMessage(std::string progId, IDDTracer* tracer) : progId_(std::move(progId)), tracer_(tracer) {}

  // ---- IFdtModalMessage
  HRESULT get_DTMTitle(std::string* t) override { return modal_ ? modal_->get_DTMTitle(t) : Out(t, title_); }
  HRESULT put_DTMTitle(const std::string& t) override {
    if (modal_) return modal_->put_DTMTitle(t);
    title_ = t;
    return S_OK;
  }
  HRESULT get_FdtDialogProvider(IFdtDialogProvider** p) override {
    if (modal_) return modal_->get_FdtDialogProvider(p);
    // The temporary ComPtr takes a reference and Detach passes it on, so the caller has to release
    // it.
    if (!p) return E_POINTER;
    *p = ComPtr<IFdtDialogProvider>(provider_).Detach();
    return S_OK;
  }
  HRESULT putref_FdtDialogProvider(IFdtDialogProvider* p) override {
    if (modal_) return modal_->putref_FdtDialogProvider(p);
    provider_ = p;
    return S_OK;
  }
  HRESULT get_TopmostWindow(VARIANT_BOOL* v) override {
    return modal_ ? modal_->get_TopmostWindow(v) : Out(v, VARIANT_BOOL(topmost_ ? -1 : 0));
  }
  HRESULT put_TopmostWindow(VARIANT_BOOL v) override {
    if (modal_) return modal_->put_TopmostWindow(v);
    // Any non-zero value counts as true and is read back as -1, the COM form of True.
    topmost_ = v != 0;
    return S_OK;
  }

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override {
    if (gui_) return gui_->Initialize(context);
    // The captured ComPtr keeps the context alive until the replay. The answer is S_OK at once; a
    // refusal by the provider only shows when the first message is asked for.
    Keep("Initialize", [context = ComPtr<IDDContext>(context)](IDDGUI* gui) { return gui->Initialize(context.Get()); });
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    if (gui_) return gui_->put_LanguageIdentifier(language);
    Keep("put_LanguageIdentifier", [language](IDDGUI* gui) { return gui->put_LanguageIdentifier(language); });
    return S_OK;
  }
  HRESULT QueryDisconnect(bool* result) override {
    return gui_ ? gui_->QueryDisconnect(result) : QueryDialogProviderDisconnect(provider_.Get(), result);
  }
  HRESULT Disconnect(bool* result) override {
    return gui_ ? gui_->Disconnect(result) : DisconnectDialogProvider(provider_, result);
  }
  // Showing an object does not create the provider; before the first message it is simply not
  // implemented.
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override {
    return gui_ ? gui_->ShowObject(access, object) : E_NOTIMPL;
  }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* input, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    if (!result) return E_POINTER;
    *result = i_BI_ERROR;
    if (const HRESULT hr = CreateProvider(); FAILED(hr)) return hr;
    const ComPtr<IDDGUI> gui = gui_;  // kept through the call
    return gui->ShowUserMessage(icon, title, prompt, input, help, delay, result);
  }

private:
  // Shared by the getters as long as they answer from the kept fields.
  template <class T>
  static HRESULT Out(T* slot, const T& value) {
    if (!slot) return E_POINTER;
    *slot = value;
    return S_OK;
  }

  // A call that sets the provider's state, kept for it; a later call of the same member replaces it.
  void Keep(std::string_view member, std::function<HRESULT(IDDGUI*)> call) {
    // The replacing call goes to the end of the queue: Initialize, put_LanguageIdentifier,
    // Initialize replays the language first and then the second Initialize.
    std::erase_if(kept_, [&](const KeptCall& k) { return k.member == member; });
    kept_.push_back({member, std::move(call)});
  }

  // Creates the provider and hands it what was kept, in the order the start-up and the engine gave
  // it; a provider that fails on the way is dropped (traced, the error info set) and tried again by
  // the next call.
  HRESULT CreateProvider() {
    if (gui_) return S_OK;
    // Failed appends the current error description to its text, so an older one must not linger.
    ClearErrorInfo();
    ComPtr<IFdtModalMessage> modal;
    HRESULT hr = CreateInstance(progId_, &modal);
    if (FAILED(hr)) return Failed(hr, "cannot be created");
    ComPtr<IDDGUI> gui = QueryAs<IDDGUI>(modal.Get());
    if (!modal || !gui) return Failed(E_NOINTERFACE, "is no IDDGUI");
    // Properties go in before the queued calls. hr keeps the first failure, and each later step is
    // skipped once it is set.
    hr = modal->putref_FdtDialogProvider(provider_.Get());
    if (SUCCEEDED(hr)) hr = modal->put_DTMTitle(title_);
    if (SUCCEEDED(hr)) hr = modal->put_TopmostWindow(VARIANT_BOOL(topmost_ ? -1 : 0));
    for (const KeptCall& kept : kept_) {
      if (SUCCEEDED(hr)) hr = kept.call(gui.Get());
    }
    if (FAILED(hr)) return Failed(hr, "refused its state");
    // Reached only when the provider accepted everything. Until then the kept state stays whole,
    // so the next attempt can replay it and the getters go on answering from it.
    kept_.clear();
    provider_ = nullptr;
    modal_ = modal;
    gui_ = gui;
    return S_OK;
  }

  // Builds one text for the trace and the error info. The provider's own description has to be
  // read before ReportError sets a new one.
  HRESULT Failed(HRESULT hr, const char* what) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    std::string text = "The modal message provider " + progId_ + " " + what + " (" + code + ")";
    if (const auto cause = PeekErrorInfo(); cause && !cause->description.empty()) text += ": " + cause->description;
    TraceToTracer(tracer_.Get(), std::string(kLazySource) + ": ", text + "; the message is not shown.");
    return ReportError(hr, kLazySource, text);
  }

  struct KeptCall {
    // Only a view: Keep must be given a string literal or other text that outlives the queue.
    std::string_view member;
    std::function<HRESULT(IDDGUI*)> call;
  };

  const std::string progId_;
  const ComPtr<IDDTracer> tracer_;
  std::string title_;
  ComPtr<IFdtDialogProvider> provider_;
  bool topmost_ = false;
  std::vector<KeptCall> kept_;
  ComPtr<IFdtModalMessage> modal_;  // the provider, once created
  ComPtr<IDDGUI> gui_;
};

}  // namespace

HRESULT MakeLazyModalMessage(const std::string& progId, IDDTracer* tracer, REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ComPtr<LazyModalMessage> object = MakeCom<LazyModalMessage>(progId, tracer);
  return object->QueryInterface(iid, ppv);
}

}  // namespace kv::fdtbusiness
