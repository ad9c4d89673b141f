#include "fdtbusiness/comm/CommWrapper.h"

#include <algorithm>

#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ComCreate.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kConverterKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB\\";

uint32_t ReadTimeout() {
  try {
    const Variant value =
        RegUtil::GetKeyValue(kConverterKey, "Timeout", Variant(int32_t{TimeoutKeeper::kDefaultTimeout}));
    if (value.Type() == VT_I4 && value.I4() > 0) return static_cast<uint32_t>(value.I4());
  } catch (...) {}
  return TimeoutKeeper::kDefaultTimeout;
}

// The communication simulator's objects: one transaction's data, and the entry that starts it.
constexpr GUID kSimulatorDataClass = MakeGuid("{9A408133-F1D2-428D-90D5-BC882F4C928B}");
constexpr GUID kSimulatorEntryClass = MakeGuid("{AE5B00F5-918C-482E-B010-7F65271DFCBE}");

int32_t ReadEmulatorMode() {
  try {
    const Variant value = RegUtil::ReadEmulatorValue("mode");
    if (value.Type() == VT_I4) return static_cast<int16_t>(value.I4());
    if (value.Type() == VT_BSTR) return static_cast<int16_t>(std::stoi(value.Bstr()));
  } catch (...) {}
  return 0;
}

// A getter's answer: the object with a reference of its own.
template <class Itf, class Out>
HRESULT CopyOut(const ComPtr<Itf>& object, Out** out) {
  if (!out) return E_POINTER;
  *out = object.Get();
  if (*out) (*out)->AddRef();
  return S_OK;
}

void SetResult(ICDDTransactionDef* transaction, int32_t result) {
  if (transaction) (void)transaction->put_CommunicationResult(static_cast<i_enumDDBuiltinResponses>(result));
}

}  // namespace

CDDCommWrapper::CDDCommWrapper(MessageLoop* loop)
    : loop_(loop ? loop : MessageLoop::Current()),
      async_(loop_),
      keeper_(ReadTimeout()),
      timeout_(keeper_.Timeout()),
      emulatorMode_(ReadEmulatorMode()) {
  async_.SetSignalHandler([this](const Variant&) { OnSignalEvent(); });
  async_.SetTimerHandler([this] { OnTimerEvent(); });
}

CDDCommWrapper::~CDDCommWrapper() {
  async_.StopTimer();
  if (queue_) {
    queue_->SetCommunicationDTM(nullptr);
    queue_->SetDtmObject(nullptr);
  }
}

void CDDCommWrapper::ReleaseReferences() {
  async_.StopTimer();
  responses_.clear();
  callBack_ = nullptr;
  context_ = nullptr;
  businessObject_ = nullptr;
  simulatorEntry_ = nullptr;
}

// ---- IDDCommunication

HRESULT CDDCommWrapper::Initialize(IDDCommunicationCallBack* callBack) {
  callBack_ = callBack;
  reference_.clear();
  async_.StartTimer(kScanInterval);
  return S_OK;
}

HRESULT CDDCommWrapper::QueryDisconnect(bool* result) {
  if (result) *result = true;
  return S_OK;
}

HRESULT CDDCommWrapper::Disconnect() { return S_OK; }

HRESULT CDDCommWrapper::get_AddressDescription(ICDDNamedVariantSet** value) {
  return CopyOut(addressInformation_, value);
}

HRESULT CDDCommWrapper::put_AddressDescription(ICDDNamedVariantSet* value) {
  addressInformation_ = value;
  return S_OK;
}

HRESULT CDDCommWrapper::EstablishConnection(bool* result) {
  if (result) *result = IsDeviceUsable() && queue_;
  return S_OK;
}

HRESULT CDDCommWrapper::DisestablishConnection(bool* result) {
  if (result) *result = true;
  return S_OK;
}

HRESULT CDDCommWrapper::IsOnline(bool* result) {
  if (result) *result = IsDeviceUsable() && queue_;
  return S_OK;
}

// The last mode put is answered, so that the bridge keeps the mode its owner chose.
HRESULT CDDCommWrapper::get_CommunicationMode(i_enumCommunicationMode* mode) {
  if (!mode) return E_POINTER;
  *mode = mode_;
  return S_OK;
}

HRESULT CDDCommWrapper::put_CommunicationMode(i_enumCommunicationMode mode) {
  mode_ = mode;
  return S_OK;
}

bool CDDCommWrapper::IsDeviceUsable() const { return deviceAccepted_ && checkState_ == ccsChecked; }

int32_t CDDCommWrapper::ConnectionFailure() const {
  return checkState_ == ccsNoDevice || checkState_ == ccsWrongDevice ? -3 : -4;
}

void CDDCommWrapper::SignalStopped(ICDDTransactionDef* transaction) {
  try {
    ComPtr<IDDGUI> gui;
    if (context_ && SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
      (void)gui->CommunicationSignal(i_csStopped, transaction);
  } catch (...) {}
}

HRESULT CDDCommWrapper::ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) {
  return Guarded([&] {
    if (!result) return E_POINTER;
    *result = false;
    if (!IsDeviceUsable() || !queue_ || abort_) {
      SignalStopped(transaction);
      SetResult(transaction, ConnectionFailure());
      SignalStopped(transaction);
      return S_OK;
    }
    auto record = std::make_shared<CCommunicationObject>();
    record->InitializeSync(context_.Get(), API32Helper::NewGuidString(false), CCommunicationObject::kTransaction,
                           access, transaction);
    record->ComParent = this;
    record->Keeper = &keeper_;
    if (!ProcessExecuteTransaction(record)) return S_OK;

    // The user interfaces stay locked while the wait runs.
    ComPtr<IUnknown> guiLock;
    try {
      ComPtr<IDDGUI> gui;
      if (context_ && SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
        if (ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get()))
          (void)manage->GetLockObject(guiLock.ReleaseAndGetAddressOf());
    } catch (...) {}
    ++loopDepth_;
    struct DepthGuard {
      int32_t& depth;
      ~DepthGuard() { --depth; }
    } guard{loopDepth_};
    // Ended by the answer, a time-out, an abort, the channel going, or the safety limit.
    const WaitResult waited = WaitUntil(
        *loop_, [&] { return record->Finished || record->Abort; }, timeout_ + kWaitMargin);
    RemoveRecord(record->InvokeID);
    if (waited == WaitResult::TimedOut) {
      SetResult(transaction, -2);
      (void)transaction->put_CommandResponseCode(0);
      if (queue_) queue_->DeleteJob(record->InvokeID);
      return S_OK;
    }
    if (!transaction) {
      *result = true;
      return S_OK;
    }
    i_enumDDBuiltinResponses outcome{};
    *result = SUCCEEDED(transaction->get_CommunicationResult(&outcome)) && static_cast<int32_t>(outcome) == 0;
    return S_OK;
  });
}

HRESULT CDDCommWrapper::AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                bool* result) {
  return Guarded([&] {
    if (!result) return E_POINTER;
    *result = false;
    if (!IsDeviceUsable() || !queue_ || abort_) {
      // Ended with the reason, never reported as read.
      SetResult(transaction, ConnectionFailure());
      if (callBack_ && transaction) {
        i_enumDDBuiltinResponses ignored{};
        (void)callBack_->AsyncExecuteTransactionEnd(access, transaction, &ignored);
      }
      SignalStopped(transaction);
      return S_OK;
    }
    auto record = std::make_shared<CCommunicationObject>();
    record->InitializeASync(context_.Get(), API32Helper::NewGuidString(false), CCommunicationObject::kTransaction,
                            access, transaction);
    record->ComParent = this;
    record->Keeper = &keeper_;
    *result = ProcessExecuteTransaction(record);
    return S_OK;
  });
}

bool CDDCommWrapper::ProcessExecuteTransaction(const std::shared_ptr<CCommunicationObject>& record) {
  if (emulatorMode_ == 1) {
    try {
      HandToSimulator(record);
    } catch (...) {
      RemoveRecord(record->InvokeID);
      throw;
    }
    return true;
  }
  bool mapped = false, refused = false;
  const std::string request =
      PreExecuteCommand(record->TransactionDef.Get(), &devManBlock_, callBack_.Get(), reference_, mapped, refused);
  if (!mapped) return false;
  if (refused) {
    SetResult(record->TransactionDef.Get(), -1);
    return false;
  }
  commands_->Add(record->InvokeID, record);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  if (!queue_ || FAILED(queue_->TransactionRequest(record->InvokeID, request, &accepted)) || accepted != VARIANT_TRUE) {
    RemoveRecord(record->InvokeID);
    return false;
  }
  return true;
}

// ---- answers

HRESULT CDDCommWrapper::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
  const bool queued =
      std::any_of(responses_.begin(), responses_.end(), [&](const auto& entry) { return entry.first == invokeId; });
  if (queued) {
    Trace("second response dropped: " + invokeId);
    return S_OK;
  }
  responses_.emplace_back(invokeId, response);
  async_.Signal(Variant(int32_t{1}));
  return S_OK;
}

void CDDCommWrapper::OnSignalEvent() {
  if (responses_.empty()) return;
  const auto [invokeId, response] = responses_.front();
  responses_.pop_front();
  try {
    ProcessTransaction(invokeId, response);
  } catch (...) {
    Trace("processing a response failed: " + invokeId);
  }
}

void CDDCommWrapper::EndInEngine(CCommunicationObject& record) {
  if (!record.IsAsync || !callBack_ || !record.TransactionDef) return;
  i_enumDDBuiltinResponses ignored{};
  (void)callBack_->AsyncExecuteTransactionEnd(static_cast<i_enumDDAccessType>(record.AccessMode),
                                              record.TransactionDef.Get(), &ignored);
}

void CDDCommWrapper::RemoveRecord(const std::string& invokeId) { (void)commands_->Remove(invokeId); }

void CDDCommWrapper::ProcessTransaction(const std::string& invokeId, const std::string& response) {
  std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
  if (!record) {
    Trace("response without command dropped: " + invokeId);
    return;
  }
  if (record->isSpecial) {
    // A read of the directory service.
    RemoveRecord(invokeId);
    if (response.empty())
      devManBlock_.SetError();
    else
      (void)devManBlock_.reply(invokeId, response, *record);
    record->Finished = true;
    return;
  }
  if (response.empty()) {
    if (record->TransactionDef) {
      (void)record->TransactionDef->put_CommandResponseCode(0);
      SetResult(record->TransactionDef.Get(), -2);
    }
    record->Finished = true;
    record->Abort = true;
    RemoveRecord(invokeId);
    EndInEngine(*record);
    return;
  }
  if (emulatorMode_ == 1) {
    // The simulator's answer is the reply frame itself.
    bool taken = false;
    if (callBack_) (void)callBack_->SetReplyFrame(record->TransactionDef.Get(), response, &taken);
    if (record->TransactionDef) (void)record->TransactionDef->put_CommandResponseCode(0);
    SetResult(record->TransactionDef.Get(), 0);
  } else if (PostExecuteCommand(record->TransactionDef.Get(), callBack_.Get(), response) && emulatorMode_ == 2) {
    try {
      HandToSimulator(record);
    } catch (...) {
      Trace("mirroring to the simulator failed: " + invokeId);
    }
  }
  record->Finished = true;
  RemoveRecord(invokeId);
  EndInEngine(*record);
}

void CDDCommWrapper::DeleteCommandsInProgress(int32_t result) {
  const auto records = commands_->Snapshot();
  commands_->Clear();
  // A synchronous waiter sees the failure too, never the result of an earlier run.
  for (const auto& record : records) {
    record->Finished = true;
    if (queue_) queue_->DeleteJob(record->InvokeID);  // the queue goes on without its answer
    if (!record->TransactionDef) continue;
    SetResult(record->TransactionDef.Get(), result);
    EndInEngine(*record);
  }
}

void CDDCommWrapper::OnTimerEvent() {
  if (inTimer_) return;
  inTimer_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inTimer_};
  ComPtr<IDDProcessingModel> model;
  if (!context_ || FAILED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model) return;
  for (const auto& record : commands_->Snapshot()) {
    record->IsTimeOut(timeout_);
    if (!record->TimedOut) continue;
    RemoveRecord(record->InvokeID);
    if (queue_) queue_->DeleteJob(record->InvokeID);
    EndInEngine(*record);
  }
}

void CDDCommWrapper::HandToSimulator(const std::shared_ptr<CCommunicationObject>& record) {
  ICDDTransactionDef* transaction = record->TransactionDef.Get();
  ComPtr<IEDDCommSilmulatorData> data;
  Check(CreateInstance(kSimulatorDataClass, &data));
  Check(data->putref_AddressInformation(addressInformation_.Get()));
  Check(data->putref_Callback(this));
  Check(data->putref_TransactionDef(transaction));
  Check(data->put_TagData(Variant(record->InvokeID)));
  // The simulator reports the end through Finisched only for commands called asynchronously.
  Check(data->put_CommandCallType(cctAsynchronous));
  std::string frame;
  bool built = false;
  if (callBack_) (void)callBack_->GetRequestFrame(transaction, &frame, &built);
  Check(data->put_RequestData(frame));
  frame.clear();
  if (callBack_) (void)callBack_->GetReplyFrame(transaction, &frame, &built);
  Check(data->put_ResponseData(frame));
  Check(CreateInstance(kSimulatorEntryClass, &simulatorEntry_));
  try {
    ComPtr<IDDGUI> gui;
    if (context_ && SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
      (void)gui->CommunicationSignal(i_csPending, transaction);
  } catch (...) {}
  if (emulatorMode_ == 1) commands_->Add(record->InvokeID, record);
  Check(simulatorEntry_->StartCommunication(data.Get()));
}

HRESULT CDDCommWrapper::Finisched(IEDDCommSilmulatorData* commObject) {
  return Guarded([&] {
    if (emulatorMode_ == 2 || !commObject) return S_OK;
    Variant tag;
    if (FAILED(commObject->get_TagData(&tag)) || tag.Type() != VT_BSTR) return S_OK;
    const std::string invokeId = tag.Bstr();
    std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
    if (!record) return S_OK;
    enumResponseType type = rtData;
    enumCommandStatus status = csFinisched;
    std::string response, reply;
    (void)commObject->get_ResponseType(&type);
    (void)commObject->get_CommandStatus(&status);
    (void)commObject->get_ResponseData(&response);
    bool ok = false;
    if (type == rtInfo) {
      ComPtr<ICDDTransactionDef> returned;
      if (SUCCEEDED(commObject->get_TransactionDef(returned.ReleaseAndGetAddressOf())) && returned)
        record->TransactionDef = returned;
      if (callBack_) (void)callBack_->GetReplyFrame(record->TransactionDef.Get(), &reply, &ok);
    } else {
      reply = response;
      if (callBack_) (void)callBack_->SetReplyFrame(record->TransactionDef.Get(), reply, &ok);
    }
    record->ResponseFrame = reply;
    // A simulated device error is no answer: the command ends as with an empty response.
    return OnTransactionResponse(invokeId, status == csError ? std::string() : response);
  });
}

HRESULT CDDCommWrapper::OnAbort(const std::string&) { return S_OK; }

HRESULT CDDCommWrapper::OnConnectResponse(const std::string&, const std::string& response) {
  reference_ = clsFDTComm::ParseConnectResponse(response);
  return S_OK;
}

HRESULT CDDCommWrapper::OnDisconnectResponse(const std::string&, const std::string&) { return S_OK; }

// ---- the frame

HRESULT CDDCommWrapper::get_FDTCommunication(IFdtCommunication** communication) {
  return CopyOut(queue_, communication);
}

HRESULT CDDCommWrapper::putref_FDTCommunication(IFdtCommunication* communication) {
  return Guarded([&] {
    // Commands of the earlier channel end now: their answers can no longer come.
    DeleteCommandsInProgress(-3);
    ComPtr<IFdtBusinessObject> business = QueryAs<IFdtBusinessObject>(businessObject_.Get());
    if (communication) {
      if (!queue_) queue_ = MakeCom<clsFDTComm>(loop_);
      queue_->SetCommunicationDTM(communication);
      queue_->SetDtmObject(QueryAs<IFdtCommunicationEvents>(businessObject_.Get()).Get());
      if (business) (void)business->putref_CommunicationEventsSink(queue_.Get());
      abort_ = false;
      checkState_ = ccsNotActive;
    } else if (queue_) {
      queue_->SetCommunicationDTM(nullptr);
      queue_->SetDtmObject(nullptr);
      if (business) (void)business->putref_CommunicationEventsSink(nullptr);
      queue_ = nullptr;
      checkState_ = ccsNotActive;
      reference_.clear();
    }
    return S_OK;
  });
}

HRESULT CDDCommWrapper::get_FDTContainer(IFdtContainer** container) { return CopyOut(container_, container); }

HRESULT CDDCommWrapper::putref_FDTContainer(IFdtContainer* container) {
  container_ = container;
  return S_OK;
}

HRESULT CDDCommWrapper::get_IsConnecting(VARIANT_BOOL* connecting) {
  if (!connecting) return E_POINTER;
  *connecting = checkState_ == ccsConnecting ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CDDCommWrapper::get_BRVCommunicationCallBack(IUnknown** callback) { return CopyOut(callBack_, callback); }

HRESULT CDDCommWrapper::get_BRVContext(IUnknown** context) { return CopyOut(context_, context); }

HRESULT CDDCommWrapper::get_ConnectionCheckState(int32_t* state) {
  if (!state) return E_POINTER;
  *state = checkState_;
  return S_OK;
}

void CDDCommWrapper::SetConnection(int32_t checkState, bool deviceAccepted, const std::string& reference) {
  checkState_ = checkState;
  deviceAccepted_ = deviceAccepted;
  reference_ = reference;
}

bool CDDCommWrapper::LoadDirectory() {
  if (!queue_ || !context_) return false;
  if (!devManBlock_.ISrequired(context_.Get())) return true;
  return devManBlock_.Start(commands_, queue_.Get(), reference_, context_.Get());
}

void CDDCommWrapper::Trace(const std::string& text) { TraceToContext(context_.Get(), "CDDCommWrapper: ", text, -100); }

}  // namespace kv::fdtbusiness
