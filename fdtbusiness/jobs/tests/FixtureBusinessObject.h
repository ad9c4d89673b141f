#pragma once
// A fixture business object (tests only) until the real one exists: it builds the component model
// as the business object will - the context "KvDdModel.Context" on the device package, the
// communication wrapper installed as the main communication object, the job handler bound and
// advised - keeps its private data in the engine's persistent data (IInternalFDT12Util), and
// queues the jobs of the FDT requests. Created by the main object under the family's MainLib.
//
// SetCommunication hands the frame's channel and container to the wrapper, which goes to online
// state 1 and FDT state 10; the connection itself is made by the CONNECT job queued before the
// first transfer. The wrapper reaches the handler as the business object's AsyncDataHandler.

#include <memory>
#include <string>
#include <vector>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/tests/BusinessFakes.h"
#include "fdtmain/FdtMainInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/com/Persist.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/registry/Registry.h"

namespace jobstest {

inline constexpr const char kFixtureDeviceType[] = "4862C ProfiBus V01.01";

// What a test sees of the fixtures made: the last one alive, and the calls of the FDT requests.
struct FixtureJournal {
  std::vector<std::string> calls;
  IDDContext* context = nullptr;  // of the last fixture, while it lives
  kv::fdtbusiness::CAsnycDataHandler* handler = nullptr;
  businesstest::FakeBusinessObject* services = nullptr;
};

// The business object's services for the wrapper and the handler (the FDT state, the online
// actions, the system tag, the forwarding of the frame's communication answers) are those of the
// business library's test double, which the fixture answers for.
class FixtureBusinessObject final
    : public kv::ComObject<FixtureBusinessObject, IDtm, IDtmInformation, IDtmOnlineParameter, IInternalFDT12Util> {
public:
  explicit FixtureBusinessObject(std::shared_ptr<FixtureJournal> journal) : journal_(std::move(journal)) {
    services_->fdtState = 2;
  }
  ~FixtureBusinessObject() override { TearDown(); }
  businesstest::FakeBusinessObject& Services() { return *services_; }

  // ---- IDtm
  HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) override {
    services_->systemTag = systemTag;
    container_ = container;
    *result = EnsureModel() ? VARIANT_TRUE : VARIANT_FALSE;
    if (*result)
      handler_->Connect(systemTag, services_.Get(), context_.Get(), kv::QueryAs<IDtmEvents>(container).Get());
    return Note("Environment");
  }
  HRESULT InitNew(const std::string&, VARIANT_BOOL* result) override {
    *result = EnsureModel() ? VARIANT_TRUE : VARIANT_FALSE;
    (void)services_->put_FDTDTMState(5);
    return Note("InitNew");
  }
  HRESULT Config(const std::string&, VARIANT_BOOL* result) override { return True(result, "Config"); }
  HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override {
    *result = VARIANT_FALSE;
    if (!communication || !EnsureModel()) return S_OK;
    (void)services_->put_FDTDTMState(10);
    wrapper_->SetOnlineStateVariable(kv::fdtbusiness::DTMOnlineStateNoConnection);
    kv::ComPtr<IDDCommunication> bridge;
    (void)context_->get_Communication(bridge.ReleaseAndGetAddressOf());
    if (bridge) (void)bridge->put_CommunicationMode(static_cast<i_enumCommunicationMode>(3));
    wrapper_->SetConnectionLocked(false);
    wrapper_->SetSystemTag(services_->systemTag);
    (void)wrapper_->putref_FDTCommunication(communication);
    (void)wrapper_->putref_FDTContainer(container_.Get());
    *result = VARIANT_TRUE;
    return Note("SetCommunication");
  }
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override {
    *result = VARIANT_FALSE;
    const int32_t state = services_->fdtState;
    if (state == 2 || state == 5 || state == 9) {
      handler_->StartJob("PrepareToRelease", kv::fdtbusiness::jobRelease);
      *result = VARIANT_TRUE;
    }
    return Note("PrepareToRelease");
  }
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override {
    *result = VARIANT_FALSE;
    const int32_t state = services_->fdtState;
    if (state == 6 || state == 7 || state == 8 || state == 10) {
      handler_->StartJob("PREPARETORELEASECOMMUNICATION", kv::fdtbusiness::jobPrepareToReleaseCommunication);
      *result = VARIANT_TRUE;
    }
    return Note("PrepareToReleaseCommunication");
  }
  HRESULT ReleaseCommunication(VARIANT_BOOL* result) override {
    // The online state the release finds, noted for the tests.
    if (wrapper_) (void)Note("online state " + std::to_string(wrapper_->DTMOnlineState(0)));
    if (wrapper_) (void)wrapper_->putref_FDTCommunication(nullptr);
    (void)services_->put_FDTDTMState(5);  // Configured
    return True(result, "ReleaseCommunication");
  }
  HRESULT PrepareToDelete(VARIANT_BOOL* result) override { return True(result, "PrepareToDelete"); }
  HRESULT SetLanguage(int32_t, VARIANT_BOOL* result) override { return True(result, "SetLanguage"); }
  HRESULT GetFunctions(const std::string&, std::string* result) override {
    result->clear();
    return S_OK;
  }
  HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                VARIANT_BOOL* result) override {
    *result = VARIANT_FALSE;
    if (functionCall.find("\"10009\"") != std::string::npos) {
      handler_->StartJob(invokeId, kv::fdtbusiness::jobReconnect);
      *result = VARIANT_TRUE;
    } else if (functionCall.find("\"10010\"") != std::string::npos) {
      handler_->StartJob(invokeId, kv::fdtbusiness::jobRefresh);
      *result = VARIANT_TRUE;
    }
    return Note("InvokeFunctionRequest");
  }
  HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL* result) override { return True(result, "Private"); }

  // ---- IDtmInformation
  HRESULT GetInformation(std::string* result) override {
    *result = std::string("<?xml version=\"1.0\"?><FDT xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"><DtmInformation>"
                          "<fdt:DtmDeviceTypes><fdt:DtmDeviceType subDeviceType=\"") +
              kFixtureDeviceType + "\"></fdt:DtmDeviceType></fdt:DtmDeviceTypes></DtmInformation></FDT>";
    return S_OK;
  }

  // ---- IDtmOnlineParameter
  HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) override {
    handler_->CancelAction(invokeId);
    return True(result, "CancelAction");
  }
  HRESULT DownloadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) override {
    return Transfer(invokeId, kv::fdtbusiness::jobDownload, result);
  }
  HRESULT UploadRequest(const std::string& invokeId, const std::string&, VARIANT_BOOL* result) override {
    return Transfer(invokeId, kv::fdtbusiness::jobUpload, result);
  }

  // ---- IInternalFDT12Util: the engine's persistent data
  HRESULT GetPersistentData(Variant* buffer) override {
    if (!EnsureModel()) return E_FAIL;
    return Model()->SerializePersistentData(buffer);
  }
  HRESULT SetPersistentData(const Variant& buffer) override {
    if (!EnsureModel()) return E_FAIL;
    Variant bytes = buffer;
    HRESULT hr = Model()->DeSerializePersistentData(bytes);
    if (FAILED(hr) && bytes.Type() == (VT_ARRAY | VT_UI1) && bytes.Array().Bytes().size() > 0) {
      // Without the meaningless byte the main object may append.
      auto data = bytes.Array().Bytes();
      bytes = Variant(SafeArray::FromBytes(data.subspan(0, data.size() - 1)));
      hr = Model()->DeSerializePersistentData(bytes);
    }
    (void)Note("SetPersistentData");
    return hr;
  }
  HRESULT PrepareForcedDestruction() override { return Note("PrepareForcedDestruction"); }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IFdtCommunicationEvents::kIid || iid == IFdtModelProvider::kIid ||
        iid == kv::fdtbusiness::IFdtBusinessObject::kIid)
      return services_->QueryInterface(iid, ppv);
    // The main object persists itself; it only needs the business object to agree that the
    // persistence interfaces are there, and releases what it gets without a call.
    if (iid == IPersistPropertyBag::kIid || iid == IPersistStreamInit::kIid || iid == IPersistStorage::kIid) {
      *ppv = static_cast<IDtm*>(this);
      AddRef();
      return S_OK;
    }
    return S_FALSE;
  }

private:
  HRESULT Note(const std::string& call) {
    journal_->calls.push_back(call);
    return S_OK;
  }
  HRESULT True(VARIANT_BOOL* result, const char* call) {
    *result = VARIANT_TRUE;
    return Note(call);
  }
  HRESULT Transfer(const std::string& invokeId, int32_t kind, VARIANT_BOOL* result) {
    if (services_->fdtState == 10) handler_->StartJob("CONNECT", kv::fdtbusiness::jobConnect);
    handler_->StartJob(invokeId, kind);
    return True(result, kind == 0 ? "UploadRequest" : "DownloadRequest");
  }
  kv::ComPtr<IDDProcessingModel> Model() {
    kv::ComPtr<IDDProcessingModel> model;
    (void)context_->get_ProcessingModel(model.ReleaseAndGetAddressOf());
    return model;
  }

  // The context on the device package, the wrapper and the handler, made once.
  bool EnsureModel() {
    if (context_) return true;
    const auto path = kv::CurrentRegistry().GetString(
        HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\") + kFixtureDeviceType, "DLLPATH");
    if (!path) return false;
    kv::ComPtr<IDDContext> context;
    if (FAILED(CreateContext(nullptr, IDDContext::kIid, context.ReleaseAndGetVoidAddressOf())) ||
        FAILED(context->Init(*path)) || FAILED(context->InitProcessingModel()))
      return false;
    context_ = context;
    wrapper_ = kv::MakeCom<kv::fdtbusiness::CDDCommWrapper>();
    wrapper_->SetBusinessObject(static_cast<IFdtCommunicationEvents*>(services_.Get()));
    wrapper_->AttachContext(context_.Get());
    (void)context_->SetMainCommunicationObject(wrapper_.Get());
    handler_ = kv::MakeCom<kv::fdtbusiness::CAsnycDataHandler>();
    face_ = std::make_shared<kv::fdtbusiness::WrapperJobFace>(wrapper_.Get());
    handler_->SetCommWrapper(face_);
    handler_->SetBusinessObject(services_.Get());
    services_->asyncDataHandler = static_cast<kv::fdtbusiness::ITransferJobs*>(handler_.Get());
    // The FDT state is kept in the model too, where the engine looks before using the bus.
    services_->onFdtState = [this](int32_t state) { StoreFdtState(state); };
    StoreFdtState(services_->fdtState);
    journal_->context = context_.Get();
    journal_->handler = handler_.Get();
    journal_->services = services_.Get();
    return true;
  }

  void StoreFdtState(int32_t state) {
    for (const i_enumDDAccessType access : {static_cast<i_enumDDAccessType>(0), static_cast<i_enumDDAccessType>(1)}) {
      kv::ComPtr<IDDStatus> status;
      kv::ComPtr<ICDDDefinition> definition;
      kv::ComPtr<ICDDVariable> variable;
      if (FAILED(context_->get_Status(access, status.ReleaseAndGetAddressOf())) ||
          FAILED(status->get_Definition("__BRV__FDTDTMState", definition.ReleaseAndGetAddressOf())) || !definition ||
          FAILED(Model()->get_Variable(access, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable ||
          FAILED(variable->put_ValueAsVariant(Variant(state))))
        continue;
      bool done = false;
      (void)status->WriteObject(kv::QueryAs<ICDDObject>(variable.Get()).Get(), &done);
      (void)status->SetVariableAvailable(definition.Get(), true);
    }
  }

  void TearDown() {
    if (journal_->context == context_.Get()) {
      journal_->context = nullptr;
      journal_->handler = nullptr;
      journal_->services = nullptr;
    }
    services_->asyncDataHandler = nullptr;
    services_->onFdtState = nullptr;
    if (handler_) handler_->Unbind();
    handler_ = nullptr;
    if (context_) (void)context_->SetMainCommunicationObject(nullptr);
    if (wrapper_) {
      (void)wrapper_->putref_FDTCommunication(nullptr);
      wrapper_->ReleaseReferences();
    }
    wrapper_ = nullptr;
    context_ = nullptr;
  }

  std::shared_ptr<FixtureJournal> journal_;
  kv::ComPtr<businesstest::FakeBusinessObject> services_ = kv::MakeCom<businesstest::FakeBusinessObject>();
  kv::ComPtr<IFdtContainer> container_;
  kv::ComPtr<IDDContext> context_;
  kv::ComPtr<kv::fdtbusiness::CDDCommWrapper> wrapper_;
  std::shared_ptr<kv::fdtbusiness::WrapperJobFace> face_;
  kv::ComPtr<kv::fdtbusiness::CAsnycDataHandler> handler_;
};

}  // namespace jobstest
