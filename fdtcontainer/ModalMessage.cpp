// clsModalMessage: the context's message control. A user message goes to the frame as an error
// message (critical icon), to the business object's dialog provider (private dialogs off) or into
// a modal window of its own.
#include <memory>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/DDGUIDefaults.h"
#include "fdtbusiness/shared/ModalMessageRules.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdtcontainer/ContainerServer.h"
#include "fdtcontainer/ContainerTexts.h"
#include "fdtcontainer/ModalForm.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::fdtcontainer {
namespace {

// Holds the provider, the title and the windows now open. ShowUserMessage blocks while its own
// window is up, so other calls can arrive in the meantime, and Disconnect or the destructor must
// be able to end that wait through forms_.
class ModalMessage final : public kv::ComObject<ModalMessage, DDGUIDefaults, IFdtModalMessage, IGUICtrl> {
public:
  ~ModalMessage() override { CloseForms(); }

  // ---- IFdtModalMessage
  HRESULT get_DTMTitle(std::string* t) override { return Out(t, title_); }
  HRESULT put_DTMTitle(const std::string& t) override {
    title_ = t;
    return S_OK;
  }
  // The caller receives a reference of its own. With no provider set, the answer is S_OK and a
  // null pointer.
  HRESULT get_FdtDialogProvider(IFdtDialogProvider** p) override {
    if (!p) return E_POINTER;
    *p = kv::ComPtr<IFdtDialogProvider>(provider_).Detach();
    return S_OK;
  }
  HRESULT putref_FdtDialogProvider(IFdtDialogProvider* p) override {
    provider_ = p;
    return S_OK;
  }
  HRESULT get_TopmostWindow(VARIANT_BOOL* v) override { return Out(v, VARIANT_BOOL(topmost_ ? -1 : 0)); }
  HRESULT put_TopmostWindow(VARIANT_BOOL v) override {
    // Any nonzero value counts as true; get_TopmostWindow then reports it as -1, the VARIANT_BOOL
    // form of true.
    topmost_ = v != 0;
    return S_OK;
  }

  // ---- IGUICtrl
  HRESULT SetStartMenu(i_enumDDAccessType, const std::string&) override { return E_NOTIMPL; }
  HRESULT get_Title(std::string* t) override { return Out(t, title_); }
  // The control's title and the DTM title are one and the same string, so either setter changes
  // both.
  HRESULT put_Title(const std::string& t) override { return put_DTMTitle(t); }
  HRESULT CollectRefreshData(ICDDDefinitionSet*) override { return E_NOTIMPL; }
  HRESULT get_ActionType(int32_t*) override { return E_NOTIMPL; }
  HRESULT put_ActionType(int32_t) override { return E_NOTIMPL; }
  HRESULT get_IsOnline(bool*) override { return E_NOTIMPL; }

  // ---- IDDGUI
  HRESULT Initialize(IDDContext*) override { return S_OK; }
  HRESULT QueryDisconnect(bool* result) override {
    return kv::fdtbusiness::QueryDialogProviderDisconnect(provider_.Get(), result);
  }
  HRESULT Disconnect(bool* result) override {
    // A null pointer is refused before anything is closed. After that the windows go first, and
    // the provider is let go when no form is listed any more.
    if (!result) return E_POINTER;
    CloseForms();
    return kv::fdtbusiness::DisconnectDialogProvider(provider_, result);
  }
  HRESULT ShowObject(i_enumDDAccessType, ICDDObject*) override { return E_NOTIMPL; }
  // The result starts as i_BI_ERROR and keeps that value when no provider is set, when the frame
  // offers no IDtmEvents and when OnErrorMessage fails.
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* input, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    if (!result) return E_POINTER;
    *result = i_BI_ERROR;
    // A reference of its own keeps the provider alive through the calls below, even if provider_
    // is replaced or cleared meanwhile.
    kv::ComPtr<IFdtDialogProvider> provider = provider_;
    // S_OK here doesn't mean the message was shown; the caller has to look at the result.
    if (!provider) return S_OK;
    kv::ComPtr<IFdtModelProvider> model;
    kv::IgnoreFailed(provider->get_ModelProvider(model.ReleaseAndGetAddressOf()), "get_ModelProvider");
    if (icon == i_ddmICritical) {
      kv::ComPtr<IFdtContainer> container;
      std::string tag;
      if (model) {
        kv::IgnoreFailed(model->get_ParentContainer(container.ReleaseAndGetAddressOf()), "get_ParentContainer");
        kv::IgnoreFailed(model->get_systemTag(&tag), "get_systemTag");
      }
      kv::ComPtr<IDtmEvents> events = kv::QueryAs<IDtmEvents>(container.Get());
      if (!events) return E_NOINTERFACE;
      // Just the tag and the prompt travel to the frame; title, help, delay and input are not
      // passed on. A tag that couldn't be read is sent as an empty string.
      const HRESULT hr = events->OnErrorMessage(tag, prompt);
      if (FAILED(hr)) return hr;
      *result = i_BI_ABORT;
      return S_OK;
    }
    // Starts at 0, so a failed query counts as private dialogs switched off.
    VARIANT_BOOL enabled = 0;
    kv::IgnoreFailed(provider->get_PrivateDialogsEnabled(&enabled), "get_PrivateDialogsEnabled");
    if (!enabled) {
      *result = i_BI_ABORT;
      // The provider's own IDDGUI may overwrite the result. Without that interface the message is
      // not shown and i_BI_ABORT stands.
      if (kv::ComPtr<IDDGUI> gui = kv::QueryAs<IDDGUI>(provider.Get()))
        return gui->ShowUserMessage(icon, title, prompt, input, help, delay, result);
      return S_OK;
    }
    auto form = std::make_shared<ModalForm>(title_ + " - " + title, topmost_);
    // Listed before the blocking call, so that CloseForms can find the window. The local pointer
    // keeps the form alive when the list is cleared during the wait, and the erase afterwards then
    // finds nothing. Of the form's results, 0 becomes i_BI_SUCCESS, while -2 and -6 both become
    // i_BI_ABORT.
    forms_.push_back(form);
    form->CreateMsgBox(icon, title, prompt, help, delay, input);
    std::erase(forms_, form);
    *result = form->MsgBoxResult() == 0 ? i_BI_SUCCESS : i_BI_ABORT;
    return S_OK;
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    kv::SetApartmentLanguage(language);
    return S_OK;
  }

private:
  template <class T>
  static HRESULT Out(T* slot, const T& value) {
    if (!slot) return E_POINTER;
    *slot = value;
    return S_OK;
  }
  void CloseForms() {
    // Walking a copy keeps the loop valid if forms_ changes while a form closes, and holds each
    // form until its Close has returned.
    const auto open = forms_;
    for (const auto& form : open) form->Close();
    forms_.clear();
  }

  std::string title_;
  kv::ComPtr<IFdtDialogProvider> provider_;
  bool topmost_ = false;
  std::vector<std::shared_ptr<ModalForm>> forms_;
};

}  // namespace

HRESULT CreateModalMessage(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<ModalMessage>(outer, iid, ppv);
}

}  // namespace kv::fdtcontainer
