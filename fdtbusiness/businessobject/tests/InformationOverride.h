#pragma once
// A context that stands for "KvDdModel.Context" and forwards to a real one, with the changes a
// test may ask for: standard menu entries, a data folder and a device name that its package
// information answers differently, and
// the user-interface broadcaster and the SDK manager refused (E_FAIL) while `noPrinter` and
// `noSdkManager` are set, and a tracer of the test's (a recording one).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "ddmodel/context/tests/ContextFakes.h"
#include "fdtbusiness/testsupport/InformationOverride.h"
#include "platform/com/ComBase.h"

namespace botest {

// Records the texts traced through it as "<level>: <text>"; the other members answer S_OK.
class RecordingTracer final : public kv::ComObject<RecordingTracer, IDDTracer> {
public:
  std::vector<std::string> lines;
  HRESULT AddStack(const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT TraceStack(const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT ReleaseStack(const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT TraceText(int32_t level, const std::string& text, i_enumHandlerResult*) override {
    lines.push_back(std::to_string(level) + ": " + text);
    return S_OK;
  }
  HRESULT get_TraceInfoLevel(int32_t* level) override {
    *level = 0;
    return S_OK;
  }
  HRESULT put_TraceInfoLevel(int32_t) override { return S_OK; }
  HRESULT ObjectError(ICDDObject*, int32_t, const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT ResponseCodeError(ICDDTransactionDef*, ICDDResponseCode*, i_enumHandlerResult*) override { return S_OK; }
  HRESULT EvaluationError(const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT RuntimeError(int32_t, const std::string&, const std::string&, i_enumHandlerResult*) override { return S_OK; }
  HRESULT get_StackInformation(std::string* text) override {
    text->clear();
    return S_OK;
  }
};

using kv::fdtbusiness::testsupport::OverridingInformation;

// The package information's answers (menu entries, data folder, device name) and the context's.
struct ContextOverrides : kv::fdtbusiness::testsupport::InformationOverrides {
  bool noPrinter = false;
  bool noSdkManager = false;
  kv::ComPtr<IDDTracer> tracer;  // null: the context's own
};

class OverridingContext final : public kv::ComObject<OverridingContext, IDDContext> {
public:
  explicit OverridingContext(std::shared_ptr<ContextOverrides> overrides) : overrides_(std::move(overrides)) {
    (void)CreateContext(nullptr, IDDContext::kIid, inner_.ReleaseAndGetVoidAddressOf());
  }
  HRESULT Init(const std::string& name) override { return inner_->Init(name); }
  HRESULT InitProcessingModel() override { return inner_->InitProcessingModel(); }
  HRESULT QueryDisconnect(bool* r) override { return inner_->QueryDisconnect(r); }
  HRESULT Disconnect() override { return inner_->Disconnect(); }
  HRESULT SetMainCommunicationObject(IDDCommunication* c) override { return inner_->SetMainCommunicationObject(c); }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** v) override { return inner_->get_TypesFactory(v); }
  HRESULT get_ProcessingModel(IDDProcessingModel** v) override { return inner_->get_ProcessingModel(v); }
  HRESULT get_DDDTMGUI(IDDGUI** v) override { return overrides_->noPrinter ? E_FAIL : inner_->get_DDDTMGUI(v); }
  HRESULT get_ErrorHandler(IDDError** v) override { return inner_->get_ErrorHandler(v); }
  HRESULT get_Information(IDDInformation** v) override {
    kv::ComPtr<IDDInformation> information;
    const HRESULT hr = inner_->get_Information(information.ReleaseAndGetAddressOf());
    *v = SUCCEEDED(hr) && information
             ? static_cast<IDDInformation*>(kv::MakeCom<OverridingInformation>(information, overrides_).Detach())
             : nullptr;
    return hr;
  }
  HRESULT get_Status(i_enumDDAccessType a, IDDStatus** v) override { return inner_->get_Status(a, v); }
  HRESULT get_Tracer(IDDTracer** v) override {
    if (!overrides_->tracer) return inner_->get_Tracer(v);
    *v = kv::ComPtr<IDDTracer>(overrides_->tracer).Detach();
    return S_OK;
  }
  HRESULT get_Communication(IDDCommunication** v) override { return inner_->get_Communication(v); }
  HRESULT put_LanguageIdentifier(const std::string& l) override { return inner_->put_LanguageIdentifier(l); }
  HRESULT get_LanguageIdentifier(std::string* l) override { return inner_->get_LanguageIdentifier(l); }
  HRESULT get_SDKManager(ISDK2StdCode** v) override {
    return overrides_->noSdkManager ? E_FAIL : inner_->get_SDKManager(v);
  }
  IDDContext* Inner() const { return inner_.Get(); }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDContext::kIid || iid == IUnknown::kIid) return S_FALSE;
    return inner_->QueryInterface(iid, ppv);
  }

private:
  std::shared_ptr<ContextOverrides> overrides_;
  kv::ComPtr<IDDContext> inner_;
};

// "KvDdModel.Context" gives overriding contexts while it lives.
struct ScopedOverridingContexts {
  std::shared_ptr<ContextOverrides> overrides = std::make_shared<ContextOverrides>();
  contexttest::ScopedClass scoped{
      "KvDdModel.Context", "{0D6B3E27-91C4-4A8F-B5E2-7C3A18F94D60}", [o = overrides] {
        return kv::ComPtr<IUnknown>(static_cast<IDDContext*>(kv::MakeCom<OverridingContext>(o).Get()));
      }};
};

}  // namespace botest
