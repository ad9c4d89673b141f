#pragma once
// Test support of KvStdControls (target KvStdControlsTestSupport): PageHost, a widget host that
// plays the user-interface container's page protocol for the page controls it adds by ProgID:
// Initialize, ActionType, SetStartMenu (a page whose start menu fails is removed again),
// RefreshView; advised at the context's broadcaster, it hands every user-interface call to its
// pages in the order they were added, and runs a refresh cycle on demand (CollectRefreshData of
// every page, then the engine's asynchronous read of each definition collected).
// StdPagesRig: a context on a device package with the parameter controls and the page controls
// creatable in process, a virtual loop, and a PageHost in a shown window whose pages get the
// context with a recording processing model (RecordingModel.h).

#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/automation/TypesFactory.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextRig.h"
#include "paramcontrols/Module.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/variant/EnumVariant.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "stdpages/Module.h"
#include "stdpages/StdControls.h"
#include "stdpages/testsupport/RecordingModel.h"

namespace kv::stdpages::test {

class PageHost final : public kv::ComObject<PageHost, IDDGUI, IActiveCtrlHost> {
public:
  void Attach(QWidget* parent, IDDContext* context) {
    context_ = context;
    controls_ = std::make_unique<kv::gui::ControlCollection>(parent);
    parent_ = parent;
    kv::ComPtr<IDDGUI> broadcaster;
    if (SUCCEEDED(context->get_DDDTMGUI(broadcaster.ReleaseAndGetAddressOf())) && broadcaster) {
      if (auto manage = kv::QueryAs<IDDGUIManage>(broadcaster.Get())) {
        manage_ = manage;
        (void)manage->AdviseDirect(this, &adviseId_);
      }
    }
  }
  // Unadvises and lets every page go (Disconnect first).
  void Detach() {
    for (auto& page : pages_) {
      bool ignored = false;
      (void)page.gui->Disconnect(&ignored);
    }
    if (manage_) (void)manage_->UnAdviseDirect(adviseId_);
    manage_ = nullptr;
    pages_.clear();
    controls_.reset();
    context_ = nullptr;
  }

  struct Page {
    std::string name;
    kv::gui::ControlHost* host = nullptr;
    kv::ComPtr<IDDGUI> gui;
    kv::ComPtr<IGUICtrl> ctrl;
  };

  // Adds a page control as the container does; the HRESULT of SetStartMenu (a failed one removes
  // the page again).
  HRESULT AddPage(const std::string& progId, const std::string& name, i_enumDDAccessType access,
                  const std::string& startMenu, int32_t actionType = 0) {
    HRESULT hr = S_OK;
    kv::gui::ControlHost* host = controls_->Add(progId, name, nullptr, &hr);
    if (!host) return FAILED(hr) ? hr : E_FAIL;
    host->Move(0, 0, parent_->width(), parent_->height());
    host->SetVisible(true);
    Page page{name, host, host->As<IDDGUI>(), host->As<IGUICtrl>()};
    if (auto own = host->As<IStdParamPage>()) (void)own->SetParentControl(static_cast<IDDGUI*>(this));
    if (FAILED(hr = page.gui->Initialize(context_.Get()))) return hr;
    (void)page.ctrl->put_ActionType(actionType);
    if (FAILED(hr = page.ctrl->SetStartMenu(access, startMenu))) {
      (void)controls_->Remove(name);
      return hr;
    }
    pages_.push_back(page);
    bool ignored = false;
    return page.gui->RefreshView(&ignored);
  }
  Page* Find(const std::string& name) {
    for (auto& p : pages_)
      if (p.name == name) return &p;
    return nullptr;
  }
  const std::vector<Page>& Pages() const { return pages_; }

  // One cycle of the container's refresh timer: the definitions every page collects, read.
  std::vector<std::string> RefreshCycle(i_enumDDAccessType access) {
    std::vector<std::string> read;
    kv::ComPtr<IBRVPBTypesFactory> factory;
    if (FAILED(context_->get_TypesFactory(factory.ReleaseAndGetAddressOf())) || !factory) return read;
    kv::ComPtr<ICDDDefinitionSet> set;
    if (FAILED(factory->NewCDDDefinitionSet(set.ReleaseAndGetAddressOf()))) return read;
    for (auto& page : pages_) (void)page.ctrl->CollectRefreshData(set.Get());
    kv::ComPtr<IDDProcessingModel> model;
    (void)context_->get_ProcessingModel(model.ReleaseAndGetAddressOf());
    kv::ComPtr<IUnknown> unknown;
    if (FAILED(set->get__NewEnum(unknown.ReleaseAndGetAddressOf()))) return read;
    auto enumerator = kv::QueryAs<IEnumVARIANT>(unknown.Get());
    for (;;) {
      Variant item;
      uint32_t fetched = 0;
      if (!enumerator || enumerator->Next(1, &item, &fetched) != S_OK || fetched == 0) break;
      auto definition = kv::QueryAs<ICDDDefinition>(item.Unknown());
      if (!definition) continue;
      std::string name;
      (void)definition->get_Name(&name);
      read.push_back(name);
      i_enumDDBuiltinResponses response = i_BI_SUCCESS;
      (void)model->AsyncReadVariable(access, definition.Get(), &response);
    }
    return read;
  }

  int32_t activeCtrlClears = 0;

  // ---- IActiveCtrlHost
  HRESULT ClearActiveCtrl() override {
    ++activeCtrlClears;
    return S_OK;
  }

  // ---- IDDGUI: handed to every page
  HRESULT Initialize(IDDContext* c) override {
    return Each([&](Page& p) { return p.gui->Initialize(c); });
  }
  HRESULT QueryDisconnect(bool* result) override {
    bool all = true;
    (void)Each([&](Page& p) {
      bool one = true;
      HRESULT hr = p.gui->QueryDisconnect(&one);
      all = all && one;
      return hr;
    });
    if (result) *result = all;
    return S_OK;
  }
  HRESULT Disconnect(bool* result) override {
    (void)Each([&](Page& p) {
      bool one = true;
      (void)p.gui->Disconnect(&one);
      return S_OK;
    });
    if (result) *result = true;
    return S_OK;
  }
  HRESULT ShowObject(i_enumDDAccessType a, ICDDObject* o) override {
    return Each([&](Page& p) { return p.gui->ShowObject(a, o); });
  }
  HRESULT StartMenu(i_enumDDAccessType a, ICDDMenu* m) override {
    return Each([&](Page& p) { return p.gui->StartMenu(a, m); });
  }
  HRESULT StartEditDisplay(i_enumDDAccessType a, ICDDEditDisplay* e) override {
    return Each([&](Page& p) { return p.gui->StartEditDisplay(a, e); });
  }
  HRESULT LockGUI() override {
    return Each([&](Page& p) { return p.gui->LockGUI(); });
  }
  HRESULT UnlockGUI() override {
    return Each([&](Page& p) { return p.gui->UnlockGUI(); });
  }
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses* result) override {
    if (result) *result = i_BI_SUCCESS;
    return S_OK;
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal s, ICDDTransactionDef* t) override {
    return Each([&](Page& p) { return p.gui->CommunicationSignal(s, t); });
  }
  HRESULT NotifyConnectionStatusChange(bool) override { return S_OK; }
  HRESULT put_LanguageIdentifier(const std::string& l) override {
    return Each([&](Page& p) { return p.gui->put_LanguageIdentifier(l); });
  }
  HRESULT StopEditItem(ICDDDefinition* c, int32_t i, ICDDDefinition* d) override {
    return Each([&](Page& p) { return p.gui->StopEditItem(c, i, d); });
  }
  HRESULT put_LockUpdate(bool v) override {
    lockUpdate_ = v;
    return Each([&](Page& p) { return p.gui->put_LockUpdate(v); });
  }
  HRESULT get_LockUpdate(bool* v) override {
    if (v) *v = lockUpdate_;
    return S_OK;
  }
  HRESULT RefreshView(bool* result) override {
    if (result) *result = false;
    return Each([&](Page& p) {
      bool r = false;
      return p.gui->RefreshView(&r);
    });
  }
  HRESULT StartRecord(i_enumDDAccessType a, ICDDRecord* r) override {
    return Each([&](Page& p) { return p.gui->StartRecord(a, r); });
  }
  HRESULT StartWriteAsOne(i_enumDDAccessType a, ICDDWriteAsOne* w) override {
    return Each([&](Page& p) { return p.gui->StartWriteAsOne(a, w); });
  }
  HRESULT UpdateMenu(i_enumDDAccessType a, ICDDMenu* m) override {
    return Each([&](Page& p) { return p.gui->UpdateMenu(a, m); });
  }
  HRESULT UpdateEditDisplay(i_enumDDAccessType a, ICDDEditDisplay* e) override {
    return Each([&](Page& p) { return p.gui->UpdateEditDisplay(a, e); });
  }
  HRESULT OnLockDataSet(const std::string& u) override {
    return Each([&](Page& p) { return p.gui->OnLockDataSet(u); });
  }
  HRESULT OnUnlockDataSet(const std::string& u) override {
    return Each([&](Page& p) { return p.gui->OnUnlockDataSet(u); });
  }

  // The first failure of a page call (every page is called).
  std::vector<HRESULT> failures;

private:
  template <class Fn>
  HRESULT Each(Fn&& fn) {
    HRESULT first = S_OK;
    std::vector<Page> pages = pages_;  // a call may add or remove pages
    for (auto& page : pages) {
      const HRESULT hr = fn(page);
      if (FAILED(hr)) {
        failures.push_back(hr);
        if (SUCCEEDED(first)) first = hr;
      }
    }
    return first;
  }

  kv::ComPtr<IDDContext> context_;
  kv::ComPtr<IDDGUIManage> manage_;
  int32_t adviseId_ = -1;
  QWidget* parent_ = nullptr;
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  std::vector<Page> pages_;
  bool lockUpdate_ = false;
};

// Registers classes of this process in the current registry (the context rig's) and in process.
class ClassesInProcess {
public:
  explicit ClassesInProcess(std::span<const kv::ComClassInfo> classes) {
    (void)kv::RegisterComClasses("/in-process/classes.so", classes);
    for (const kv::ComClassInfo& c : classes) {
      kv::ComPtr<IUnknown> factory(static_cast<IClassFactory*>(new kv::ModuleClassFactory<Tag>(c.create)));
      uint32_t cookie = 0;
      if (SUCCEEDED(::CoRegisterClassObject(c.clsid, factory.Get(), &cookie))) cookies_.push_back(cookie);
    }
  }
  ~ClassesInProcess() {
    for (uint32_t cookie : cookies_) (void)::CoRevokeClassObject(cookie);
  }

private:
  struct Tag {};
  std::vector<uint32_t> cookies_;
};

class StdPagesRig {
public:
  explicit StdPagesRig(const std::string& package)
      : context(package), paramClasses_(kv::brv::ParamControlClasses()), stdClasses_(StdControlClasses()),
        current_(loop) {
    window.setGeometry(0, 0, 640, 480);
    window.show();
    model = kv::MakeCom<RecordingModel>(context.model);
    pageContext = kv::MakeCom<RecordingContext>(context.context, model);
    host = kv::MakeCom<PageHost>();
    host->Attach(&window, pageContext.Get());
  }
  ~StdPagesRig() {
    host->Detach();
    host = nullptr;
    loop.RunPending();
    kv::gui::FlushDeferredDeletes();
  }

  contexttest::ContextRig context;
  kv::VirtualLoop loop;
  QWidget window;
  kv::ComPtr<RecordingModel> model;         // records the pages' engine calls
  kv::ComPtr<IDDContext> pageContext;        // the context the pages get (with the recording model)
  kv::ComPtr<PageHost> host;

private:
  ClassesInProcess paramClasses_;
  ClassesInProcess stdClasses_;
  kv::ScopedCurrentLoop current_;
};

}  // namespace kv::stdpages::test
