#include "fdtbusiness/comm/CommWrapper.h"

#include <algorithm>
#include <cstring>

#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ComCreate.h"
#include "platform/loop/Fiber.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

namespace {

constexpr const char* kConverterKey = "\\HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB\\";

uint32_t ReadTimeout() {
  try {
    const Variant value =
        RegUtil::GetKeyValue(kConverterKey, "Timeout", Variant(int32_t{TimeoutKeeper::kDefaultTimeout}));
    if (value.Type() == VT_I4 && value.I4() > 0) return static_cast<uint32_t>(value.I4());
  } catch (...) {
    // Errors of the registry are ignored by design: the default time-out holds.
    kv::IgnoreFailure();
  }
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
  } catch (...) {
    // A mode that cannot be read or is no number is the normal mode, as a missing one is.
    kv::IgnoreFailure();
  }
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
  if (transaction)
    kv::IgnoreFailed(transaction->put_CommunicationResult(static_cast<i_enumDDBuiltinResponses>(result)),
                     "put_CommunicationResult");
}

// The result of a transaction refused in an online state: no device for a device that is missing
// or wrong, else a communication error.
i_enumDDBuiltinResponses RefusalResult(int32_t onlineState) {
  return onlineState == DTMOnlineStateNoDevice || onlineState == DTMOnlineStateWrongDevice ? i_BI_NO_DEVICE
                                                                                           : i_BI_COMM_ERR;
}

// The request or reply items of a transaction (null when it has none).
ComPtr<ICDDDataItemList> ItemsOf(ICDDTransactionDef* transaction, bool request) {
  ComPtr<ICDDCommand> command;
  int32_t number = 0;
  Check(transaction->get_Command(command.ReleaseAndGetAddressOf()));
  Check(transaction->get_TransNumber(&number));
  if (!command) return nullptr;
  ComPtr<ICDDTransactionSet> transactions;
  Check(command->get_TransactionSet(transactions.ReleaseAndGetAddressOf()));
  ComPtr<ICDDTransaction> item;
  if (!transactions || FAILED(transactions->get_Item(number, item.ReleaseAndGetAddressOf())) || !item) return nullptr;
  ComPtr<ICDDDataItemList> list;
  Check(request ? item->get_Request(list.ReleaseAndGetAddressOf()) : item->get_Reply(list.ReleaseAndGetAddressOf()));
  return list;
}

// A value the engine could not read from the device: not available, with the read's error.
bool Unread(ICDDObjectVariable* value) {
  bool available = true;
  int32_t error = 0;
  return value && SUCCEEDED(value->get_Available(&available)) && !available &&
         SUCCEEDED(value->get_ErrorCode(&error)) && error != 0;
}

// A write whose request carries a value the engine had to read first and could not: sent, it
// would write to the device what was never read from it.
bool CarriesUnreadValue(ICDDTransactionDef* transaction) {
  ComPtr<ICDDCommand> command;
  i_enumDDCommandOperationType operation{};
  if (!transaction || FAILED(transaction->get_Command(command.ReleaseAndGetAddressOf())) || !command ||
      FAILED(command->get_Operation(&operation)) || static_cast<int32_t>(operation) != 3)
    return false;
  ComPtr<ICDDDataItemList> request = ItemsOf(transaction, true);
  for (const ComPtr<ICDDDataItem>& data : Elements<ICDDDataItem>(request.Get())) {
    i_enumDDDataItemType kind{};
    bool info = false;
    if (FAILED(data->get_Kind(&kind)) || static_cast<int32_t>(kind) != 1 || FAILED(data->get_Info(&info)) || info)
      continue;
    ComPtr<ICDDObject> object;
    if (FAILED(data->get_ReferencedObject(object.ReleaseAndGetAddressOf())) || !object) continue;
    ComPtr<ICDDRecord> record;
    if (SUCCEEDED(object->get_CastToRecord(record.ReleaseAndGetAddressOf())) && record) {
      ComPtr<ICDDMemberList> members;
      Check(record->get_Members(members.ReleaseAndGetAddressOf()));
      int32_t count = 0;
      if (members) Check(members->get_Count(&count));
      for (int32_t i = 0; i < count; ++i) {
        ComPtr<ICDDMember> member;
        ComPtr<ICDDVariable> variable;
        if (SUCCEEDED(members->get_Item(i, member.ReleaseAndGetAddressOf())) && member &&
            SUCCEEDED(member->get_Variable(variable.ReleaseAndGetAddressOf())) &&
            Unread(QueryAs<ICDDObjectVariable>(variable.Get()).Get()))
          return true;
      }
      continue;
    }
    ComPtr<ICDDObjectVariable> value;
    if (SUCCEEDED(object->get_CastToObjectVariable(value.ReleaseAndGetAddressOf())) && Unread(value.Get())) return true;
  }
  return false;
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
  reconnectTimer_.SetTimerHandler([this] { OnReconnectTimerEvent(); });
}

CDDCommWrapper::~CDDCommWrapper() {
  async_.StopTimer();
  reconnectTimer_.StopTimer();
  if (queue_) {
    queue_->SetCommunicationDTM(nullptr);
    queue_->SetDtmObject(nullptr);
    queue_->SetSdkWriteObserver(nullptr);
    queue_->SetSdkWriteGuard(nullptr);
  }
}

void CDDCommWrapper::ReleaseReferences() {
  async_.StopTimer();
  scanning_ = false;
  scanAllowed_ = false;
  reconnectTimer_.StopTimer();
  reconnectTimerRunning_ = false;
  responses_.clear();
  callBack_ = nullptr;
  SetContext(nullptr);
  businessObject_ = nullptr;
  simulatorEntry_ = nullptr;
  devManBlock_.reset();  // it holds the context and the queue
}

// ---- IDDCommunication

HRESULT CDDCommWrapper::get_AddressDescription(ICDDNamedVariantSet** value) {
  return CopyOut(addressInformation_, value);
}

HRESULT CDDCommWrapper::put_AddressDescription(ICDDNamedVariantSet* value) {
  addressInformation_ = value;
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

HRESULT CDDCommWrapper::ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) {
  return Guarded([&] {
    if (!result) return E_POINTER;
    *result = false;
    const auto refuse = [&](int signals) {
      const int32_t state = DTMOnlineState(0);
      SignalCommunication(context_.Get(), i_csStopped, transaction);
      SetResult(transaction, RefusalResult(state));
      if (signals > 1) SignalCommunication(context_.Get(), i_csStopped, transaction);
      return S_OK;
    };
    if (!EstablishConnectionOnDemand()) return refuse(1);
    CheckConnection();
    if (!IsDeviceUsable() || !queue_ || abort_) return refuse(2);
    auto record = NewCommand(true, CCommunicationObject::kTransaction, access, transaction);
    if (!ProcessExecuteTransaction(record)) return S_OK;

    // The user interfaces stay locked while the wait runs; without a lock the transaction still runs.
    ComPtr<IUnknown> guiLock;
    kv::RunIgnoringFailure([&] {
      ComPtr<IDDGUI> gui;
      if (context_ && SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())) && gui)
        if (ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get()))
          kv::IgnoreFailed(manage->GetLockObject(guiLock.ReleaseAndGetAddressOf()), "GetLockObject");
    });
    const WaitScope waitScope(*this, "ExecuteTransaction");
    // Ended by the answer, a time-out, an abort, the channel going, exclusive communication of an
    // SDK client, or the safety limit. Each of these comes with a call of the loop (the answer, the
    // queue's timer, an abort, the queue's job), so the wait pauses until the loop runs one; each
    // notes waitChanges_ (the record's flags, the queue), so the loop looks at the wait only then.
    bool exclusive = false;
    const WaitResult waited = WaitUntil(
        *loop_, [&] { return record->Finished || record->Abort; }, timeout_ + kWaitMargin,
        [&] { return exclusive = IsExclusiveCommunication(); }, WaitPasses::OnWork, waitChanges_.get());
    RemoveRecord(record->InvokeID);
    if (exclusive) {
      // Taken out of the queue, held back or not; a request already sent stops being the
      // pending one, so the holder's requests are not blocked by an answer that may never come.
      if (queue_) queue_->AbortCommJob(record->InvokeID);
      MarkExclusive(transaction);
      record->Abort = true;
    }
    if (waited != WaitResult::Done) {
      SetResult(transaction, i_BI_ABORT);
      if (transaction) kv::IgnoreFailed(transaction->put_CommandResponseCode(0), "put_CommandResponseCode");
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

// The reply variables of a transaction that exclusive communication ended carry the reason.
void CDDCommWrapper::MarkExclusive(ICDDTransactionDef* transaction) {
  if (!transaction || !context_) return;
  try {
    ComPtr<ICDDDataItemList> reply = ItemsOf(transaction, false);
    if (!reply) return;
    ComPtr<IDDStatus> status;
    Check(context_->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
    ComPtr<IDDProcessingModel> model;
    Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
    for (const ComPtr<ICDDDataItem>& data : Elements<ICDDDataItem>(reply.Get())) {
      i_enumDDDataItemType kind{};
      if (FAILED(data->get_Kind(&kind)) || static_cast<int32_t>(kind) != 1) continue;
      ComPtr<ICDDReference> reference;
      Check(data->get_Reference(reference.ReleaseAndGetAddressOf()));
      bool index = false, info = false;
      if (!reference || FAILED(data->get_Index(&index)) || FAILED(data->get_Info(&info)) || index || info) continue;
      ComPtr<ICDDDefinition> definition;
      Check(reference->get_Definition(definition.ReleaseAndGetAddressOf()));
      i_enumDDObjectKind definitionKind{};
      if (!definition || FAILED(definition->get_Kind(&definitionKind)) || definitionKind != i_ddoKVariableDef) continue;
      ComPtr<ICDDVariable> variable;
      Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
      if (!variable) continue;
      Check(variable->put_ErrorCode(2147483647));
      Check(variable->put_ErrorText("Exclusive Communication"));
      bool done = false;
      Check(status->WriteObject(QueryAs<ICDDObject>(variable.Get()).Get(), &done));
    }
  } catch (...) {
    Trace("marking the reply variables of an exclusive-communication end failed");
  }
}

HRESULT CDDCommWrapper::AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                                bool* result) {
  return Guarded([&] {
    if (!result) return E_POINTER;
    *result = false;
    if (OnFiber()) {
      *result = StartAsyncTransaction(access, transaction, false);
      return S_OK;
    }
    // Read once: the connect on demand goes on from the state looked at here.
    const int32_t state = DTMOnlineState(0);
    if (NeedsConnectWait(state)) {
      // The connect on demand, and the wait for one in progress, run on a fiber: the request is
      // taken now and ends through the callback, sent or not, so that many devices connecting at
      // once do not wait inside each other's waits.
      *result = true;
      ComPtr<CDDCommWrapper> self(this);
      ComPtr<ICDDTransactionDef> kept(transaction);
      RunOffThreadStack([self, access, kept] { self->StartAsyncTransaction(access, kept.Get(), true); });
      return S_OK;
    }
    *result = StartAsyncTransaction(access, transaction, false, state);
    return S_OK;
  });
}

bool CDDCommWrapper::StartAsyncTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool handedOver,
                                           std::optional<int32_t> knownState) {
  // Ended with the reason, never reported as read.
  const auto end = [&](int32_t communicationResult) {
    SetResult(transaction, communicationResult);
    if (callBack_ && transaction) {
      i_enumDDBuiltinResponses ignored{};
      kv::IgnoreFailed(callBack_->AsyncExecuteTransactionEnd(access, transaction, &ignored),
                       "AsyncExecuteTransactionEnd");
    }
    SignalCommunication(context_.Get(), i_csStopped, transaction);
    return handedOver;
  };
  try {
    if (!EstablishConnectionOnDemand(knownState)) {
      const bool lost = DTMOnlineState(0) == DTMOnlineStateNotConnected &&
                        (connectionResult_ == i_BI_NO_DEVICE || connectionResult_ == i_BI_ABORT);
      return end(lost ? connectionResult_ : i_BI_COMM_ERR);
    }
    CheckConnection();
    if (!IsDeviceUsable() || !queue_ || abort_) return end(RefusalResult(DTMOnlineState(0)));
    auto record = NewCommand(false, CCommunicationObject::kTransaction, access, transaction);
    if (ProcessExecuteTransaction(record)) return true;
    // Taken already: the end says that it was not sent.
    if (handedOver) return end(i_BI_COMM_ERR);
    return false;
  } catch (...) {
    if (!handedOver) throw;
    Trace("starting a transaction after the connect failed");
    return end(i_BI_COMM_ERR);
  }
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
  bool unread = false;
  try {
    unread = CarriesUnreadValue(record->TransactionDef.Get());
  } catch (...) {
    kv::IgnoreFailure();
    unread = true;  // a request that cannot be looked at is not sent either
  }
  if (unread) {
    Trace("a write that would carry a value never read is not sent: " + record->InvokeID);
    SetResult(record->TransactionDef.Get(), i_BI_COMM_ERR);
    return false;
  }
  RequestRefusal refusal = RequestRefusal::kNone;
  std::string request =
      PreExecuteCommand(record->TransactionDef.Get(), devManBlock_.get(), callBack_.Get(), reference_, refusal);
  switch (refusal) {
    case RequestRefusal::kNone: break;
    case RequestRefusal::kUnmapped: return false;
    case RequestRefusal::kFrameRefused: SetResult(record->TransactionDef.Get(), i_BI_ERROR); return false;
    case RequestRefusal::kUnreadable:
      Trace("a transaction whose command cannot be read is not sent: " + record->InvokeID);
      SetResult(record->TransactionDef.Get(), i_BI_COMM_ERR);
      return false;
  }
  AddCommand(record);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  if (!queue_ || FAILED(queue_->QueueTransactionRequest(record->InvokeID, std::move(request), &accepted)) ||
      accepted != VARIANT_TRUE) {
    RemoveRecord(record->InvokeID);
    return false;
  }
  return true;
}

// ---- answers

HRESULT CDDCommWrapper::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
  return TakeTransactionResponse(invokeId, std::string(response));
}

HRESULT CDDCommWrapper::TakeTransactionResponse(const std::string& invokeId, std::string&& response) {
  const bool queued =
      std::any_of(responses_.begin(), responses_.end(), [&](const auto& entry) { return entry.first == invokeId; });
  if (queued) {
    Trace("second response dropped: " + invokeId);
    return S_OK;
  }
  responses_.emplace_back(invokeId, std::move(response));
  async_.Signal();
  return S_OK;
}

void CDDCommWrapper::OnSignalEvent() {
  auto next = responses_.begin();
  if (answerWorkWaiting_) {
    // Only answers that no engine work follows go through: those of synchronous transactions
    // (the waiting work may need one of them) and those without a command.
    next = std::find_if(responses_.begin(), responses_.end(), [&](const auto& entry) {
      const std::shared_ptr<CCommunicationObject> record = commands_->Find(entry.first);
      return !record || !record->IsAsync;
    });
    if (next == responses_.end()) {
      if (!responses_.empty()) ++answerSignalsHeld_;
      return;
    }
  }
  if (next == responses_.end()) return;
  std::string invokeId = std::move(next->first);
  std::string response = std::move(next->second);
  responses_.erase(next);
  const std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
  if (record && record->isSpecial && emulatorMode_ != 1) {
    // A directory answer may end the directory and start the identity check, whose reads wait for
    // the device: on a fiber of its own, so that they never nest under a frame's wait. It does not
    // wait for this wrapper's waits on the thread's stack: one of them may wait for the check.
    ComPtr<CDDCommWrapper> self(this);
    RunOnFiber(*loop_, [self, invokeId = std::move(invokeId), response = std::move(response)] {
      self->ProcessAnswer(invokeId, response);
    });
    return;
  }
  if (!record || !record->IsAsync) {
    ProcessAnswer(invokeId, response);
    return;
  }
  answerWorkWaiting_ = true;
  ComPtr<CDDCommWrapper> self(this);
  RunOffThreadStack([self, invokeId = std::move(invokeId), response = std::move(response)] {
    self->ProcessAnswer(invokeId, response);
    self->AnswerWorkEnded();
  });
}

void CDDCommWrapper::RunOffThreadStack(std::function<void()> work) {
  // The work holds a reference: it may outlast every other one. It goes on only while no wait of
  // this wrapper runs on the thread's own stack, so that the engine sees its calls in the order
  // nested waits would give them.
  ComPtr<CDDCommWrapper> self(this);
  RunOnFiber(
      *loop_, std::move(work), [self] { return self->threadStackWaits_ == 0; }, waitChanges_.get());
}

void CDDCommWrapper::ProcessAnswer(const std::string& invokeId, const std::string& response) {
  try {
    ProcessTransaction(invokeId, response);
  } catch (...) {
    Trace("processing a response failed: " + invokeId);
  }
}

void CDDCommWrapper::AnswerWorkEnded() {
  answerWorkWaiting_ = false;
  for (; answerSignalsHeld_ > 0; --answerSignalsHeld_) async_.Signal();
}

CDDCommWrapper::WaitScope::WaitScope(CDDCommWrapper& wrapper, const char* where)
    : wrapper_(wrapper), onThreadStack_(!OnFiber()) {
  if (!CheckDeviceWait(*wrapper_.loop_, where))
    wrapper_.Trace(std::string("a device wait nests on the thread's stack: ") + where);
  ++wrapper_.loopDepth_;
  if (onThreadStack_) ++wrapper_.threadStackWaits_;
}

CDDCommWrapper::WaitScope::~WaitScope() {
  --wrapper_.loopDepth_;
  if (onThreadStack_ && --wrapper_.threadStackWaits_ == 0) wrapper_.waitChanges_->Note();
}

void CDDCommWrapper::EndInEngine(CCommunicationObject& record) {
  if (!record.IsAsync || !callBack_ || !record.TransactionDef) return;
  i_enumDDBuiltinResponses ignored{};
  kv::IgnoreFailed(callBack_->AsyncExecuteTransactionEnd(static_cast<i_enumDDAccessType>(record.AccessMode),
                                                         record.TransactionDef.Get(), &ignored),
                   "AsyncExecuteTransactionEnd");
}

std::shared_ptr<CCommunicationObject> CDDCommWrapper::NewCommand(bool synchronous, int32_t kind, int32_t access,
                                                                 ICDDTransactionDef* transaction) {
  auto record = std::make_shared<CCommunicationObject>();
  const std::string invokeId = API32Helper::NewGuidString(false);
  if (synchronous)
    record->InitializeSync(context_.Get(), invokeId, kind, access, transaction);
  else
    record->InitializeASync(context_.Get(), invokeId, kind, access, transaction);
  record->ComParent = this;
  record->Keeper = &keeper_;
  record->Changes = waitChanges_;
  return record;
}

void CDDCommWrapper::RemoveRecord(const std::string& invokeId) { kv::Discard(commands_->Remove(invokeId)); }

void CDDCommWrapper::ProcessTransaction(const std::string& invokeId, const std::string& response) {
  std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
  if (!record) {
    Trace("response without command dropped: " + invokeId);
    return;
  }
  if (record->isSpecial && emulatorMode_ != 1) {
    // A read of the directory service; an empty answer fails it as any unreadable one does, and
    // either way the connection check moves on.
    const bool read = PostExecuteDevManBlock(invokeId, response, *record);
    record->Finished = true;
    RemoveRecord(invokeId);
    if (read) {
      EndInEngine(*record);
      CheckConnection();
    } else {
      if (record->IsAsync) SetResult(record->TransactionDef.Get(), i_BI_COMM_ERR);
      EndInEngine(*record);
      ProcessOnlineState(DTMOnlineStateNoDevice);
    }
    return;
  }
  if (response.empty()) {
    if (record->TransactionDef) {
      kv::IgnoreFailed(record->TransactionDef->put_CommandResponseCode(0), "put_CommandResponseCode");
      SetResult(record->TransactionDef.Get(), i_BI_ABORT);
    }
    record->Finished = true;
    record->Abort = true;
    RemoveRecord(invokeId);
    EndInEngine(*record);
    return;
  }
  if (emulatorMode_ == 1) {
    // The simulator's answer is the reply frame itself; one the engine does not take is no reading.
    bool taken = false;
    if (callBack_ && FAILED(callBack_->SetReplyFrame(record->TransactionDef.Get(), response, &taken))) taken = false;
    if (record->TransactionDef)
      kv::IgnoreFailed(record->TransactionDef->put_CommandResponseCode(0), "put_CommandResponseCode");
    SetResult(record->TransactionDef.Get(), taken ? i_BI_SUCCESS : i_BI_COMM_ERR);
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

bool CDDCommWrapper::AddCommand(std::shared_ptr<CCommunicationObject> record) {
  if (!commands_->AddKeyedBy(&CCommunicationObject::InvokeID, std::move(record))) return false;
  KeepScanning();
  return true;
}

void CDDCommWrapper::KeepScanning() {
  if (!scanAllowed_ || scanning_ || commands_->Count() == 0) return;
  async_.StartTimer(kScanInterval);
  scanning_ = true;
}

void CDDCommWrapper::OnTimerEvent() {
  if (inTimer_) return;
  if (commands_->Count() == 0) {
    // Nothing can time out: the scan rests until the next command, and an idle DTM does not wake
    // its thread for it.
    async_.StopTimer();
    scanning_ = false;
    return;
  }
  inTimer_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inTimer_};
  ComPtr<IDDProcessingModel> model;
  if (!context_ || FAILED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) || !model) return;
  for (const auto& record : commands_->Snapshot()) {
    record->IsTimeOut(timeout_);
    if (record->TimedOut) EndTimedOutRecord(record);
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
  if (callBack_) kv::IgnoreFailed(callBack_->GetRequestFrame(transaction, &frame, &built), "GetRequestFrame");
  Check(data->put_RequestData(frame));
  frame.clear();
  if (callBack_) kv::IgnoreFailed(callBack_->GetReplyFrame(transaction, &frame, &built), "GetReplyFrame");
  Check(data->put_ResponseData(frame));
  Check(CreateInstance(kSimulatorEntryClass, &simulatorEntry_));
  SignalCommunication(context_.Get(), i_csPending, transaction);
  if (emulatorMode_ == 1) AddCommand(record);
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
    kv::IgnoreFailed(commObject->get_ResponseType(&type), "get_ResponseType");
    kv::IgnoreFailed(commObject->get_CommandStatus(&status), "get_CommandStatus");
    kv::IgnoreFailed(commObject->get_ResponseData(&response), "get_ResponseData");
    bool ok = false;
    if (type == rtInfo) {
      ComPtr<ICDDTransactionDef> returned;
      if (SUCCEEDED(commObject->get_TransactionDef(returned.ReleaseAndGetAddressOf())) && returned)
        record->TransactionDef = returned;
      if (callBack_)
        kv::IgnoreFailed(callBack_->GetReplyFrame(record->TransactionDef.Get(), &reply, &ok), "GetReplyFrame");
    } else {
      reply = response;
      if (callBack_)
        kv::IgnoreFailed(callBack_->SetReplyFrame(record->TransactionDef.Get(), reply, &ok), "SetReplyFrame");
    }
    record->ResponseFrame = reply;
    // A simulated device error is no answer: the command ends as with an empty response.
    return OnTransactionResponse(invokeId, status == csError ? std::string() : response);
  });
}

// ---- the frame

HRESULT CDDCommWrapper::get_FDTCommunication(IFdtCommunication** communication) {
  return CopyOut(queue_, communication);
}

HRESULT CDDCommWrapper::putref_FDTCommunication(IFdtCommunication* communication) {
  return Guarded([&] {
    ComPtr<IFdtBusinessObject> business = QueryAs<IFdtBusinessObject>(businessObject_.Get());
    if (communication) {
      // Commands of the earlier channel end now: their answers can no longer come.
      DeleteCommandsInProgress(i_BI_NO_DEVICE);
      if (!queue_) {
        queue_ = MakeCom<clsFDTComm>(loop_);
        queue_->SetWaitChanges(waitChanges_);
        queue_->SetSdkWriteObserver([this](int32_t slot, int32_t index) { SettleOwedAt(slot, index); });
        queue_->SetSdkWriteGuard([this](int32_t slot, int32_t index, const std::vector<uint8_t>& bytes) {
          return PutBackRefusalAt(slot, index, bytes);
        });
      }
      queue_->SetCommunicationDTM(communication);
      queue_->SetDtmObject(QueryAs<IFdtCommunicationEvents>(businessObject_.Get()).Get());
      if (business)
        kv::IgnoreFailed(business->putref_CommunicationEventsSink(queue_.Get()), "putref_CommunicationEventsSink");
      HandQueueToSdkManager(queue_.Get());
      // The connection of an earlier channel is gone with it; without this a new connect would be
      // refused for the reference still held.
      reference_.clear();
      forceDisconnect_ = false;
      inRecoverConnection_ = false;
      abort_ = false;
      EndConnectionCheck();
      ProcessOnlineState(DTMOnlineStateNotConnected);
    } else if (queue_) {
      // A connection still open ends as an abort ends it, so that offline is reported.
      const int32_t state = DTMOnlineState(0);
      if (state != DTMOnlineStateNoConnection && state != DTMOnlineStateNotConnected) {
        ProcessAbort();
        if (DTMOnlineState(0) != DTMOnlineStateNotConnected) SetOnlineStateVariable(DTMOnlineStateNotConnected);
      }
      DeleteCommandsInProgress(i_BI_NO_DEVICE);
      queue_->SetCommunicationDTM(nullptr);
      queue_->SetDtmObject(nullptr);
      if (business)
        kv::IgnoreFailed(business->putref_CommunicationEventsSink(nullptr), "putref_CommunicationEventsSink");
      HandQueueToSdkManager(nullptr);
      queue_->SetSdkWriteObserver(nullptr);
      queue_->SetSdkWriteGuard(nullptr);
      queue_ = nullptr;
      EndConnectionCheck();
      reference_.clear();
      ProcessOnlineState(DTMOnlineStateNoConnection);
    }
    return S_OK;
  });
}

HRESULT CDDCommWrapper::get_FDTContainer(IFdtContainer** container) { return CopyOut(container_, container); }

HRESULT CDDCommWrapper::putref_FDTContainer(IFdtContainer* container) {
  container_ = container;
  return S_OK;
}

HRESULT CDDCommWrapper::get_BRVCommunicationCallBack(IUnknown** callback) { return CopyOut(callBack_, callback); }

HRESULT CDDCommWrapper::get_BRVContext(IUnknown** context) { return CopyOut(context_, context); }

HRESULT CDDCommWrapper::get_ConnectionCheckState(int32_t* state) {
  if (!state) return E_POINTER;
  *state = checkState_;
  return S_OK;
}

// The SDK manager reaches the device through the queue while a channel is set.
void CDDCommWrapper::HandQueueToSdkManager(ICommunicationSDK* module) {
  // Errors of the SDK manager lookup are ignored by design: the DTM communicates without it.
  kv::RunIgnoringFailure([&] {
    ComPtr<ISDK2StdCode> manager;
    if (context_ && SUCCEEDED(context_->get_SDKManager(manager.ReleaseAndGetAddressOf())) && manager)
      if (ComPtr<ISDKManagerCfg> configuration = QueryAs<ISDKManagerCfg>(manager.Get()))
        kv::IgnoreFailed(configuration->SetCommModule(module), "SetCommModule");
  });
}

std::vector<OwedDeviceValue> CDDCommWrapper::OwedAt(int32_t slot, int32_t index, IDDOwedToDevice& state) {
  std::vector<OwedDeviceValue> owed, at;
  if (!context_ || FAILED(state.get_OwedValues(&owed)) || owed.empty()) return at;
  ComPtr<IDDProcessingModel> model;
  ComPtr<IDDStatus> offline;
  Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  Check(context_->get_Status(kOffline, offline.ReleaseAndGetAddressOf()));
  if (!model || !offline) return at;
  for (const OwedDeviceValue& value : owed) {
    ComPtr<ICDDDefinition> definition;
    Check(offline->get_DefinitionById(value.device, definition.ReleaseAndGetAddressOf()));
    ComPtr<ICDDTransactionDef> transaction;
    if (definition)
      Check(model->FindWriteCommand(kOnline, definition.Get(), nullptr, transaction.ReleaseAndGetAddressOf()));
    ComPtr<ICDDCommand> command;
    if (transaction) Check(transaction->get_Command(command.ReleaseAndGetAddressOf()));
    bool unreadable = false;
    const std::optional<CommandAddress> address = AddressOf(command.Get(), devManBlock_.get(), unreadable);
    if (address && address->slot == slot && address->index == index) at.push_back(value);
  }
  return at;
}

ComPtr<IDDOwedToDevice> CDDCommWrapper::OwedState() {
  if (!context_) return nullptr;
  ComPtr<IDDInformation> information;
  Check(context_->get_Information(information.ReleaseAndGetAddressOf()));
  return information ? QueryAs<IDDOwedToDevice>(information.Get()) : nullptr;
}

void CDDCommWrapper::SettleOwedAt(int32_t slot, int32_t index) {
  kv::RunIgnoringFailure([&] {
    ComPtr<IDDOwedToDevice> state = OwedState();
    if (!state) return;
    for (const OwedDeviceValue& value : OwedAt(slot, index, *state)) {
      bool settled = false;
      Check(state->SettleOwed(value.device, &settled));
      if (settled)
        Trace("an SDK write at " + std::to_string(slot) + "/" + std::to_string(index) + " settled what was owed");
    }
  });
}

std::string CDDCommWrapper::PutBackRefusalAt(int32_t slot, int32_t index, const std::vector<uint8_t>& bytes) {
  std::string refusal;
  // As the settling: without a readable owed state the write goes as it always did.
  kv::RunIgnoringFailure([&] {
    ComPtr<IDDOwedToDevice> state = OwedState();
    if (!state) return;
    for (const OwedDeviceValue& value : OwedAt(slot, index, *state)) {
      // The bytes as the device takes the variable (big-endian): a Float's IEEE single, else an
      // unsigned integer of up to four bytes. Bytes of another form cannot put back what is owed.
      const std::optional<uint32_t> number = ByteStream(bytes).Value(0, bytes.size());
      if (!number || (value.real && bytes.size() != 4)) continue;
      const uint32_t word = *number;
      float real = 0;
      std::memcpy(&real, &word, sizeof real);
      Check(state->get_PutBackRefusal(value.device, value.real, value.real ? double{real} : double(word), &refusal));
      if (!refusal.empty()) return;
    }
  });
  if (!refusal.empty())
    Trace("an SDK write at " + std::to_string(slot) + "/" + std::to_string(index) + " refused: " + refusal);
  return refusal;
}

bool CDDCommWrapper::IsExclusiveCommunication() const { return queue_ && queue_->IsExclusiveActive(); }

void CDDCommWrapper::Trace(const std::string& text) { TraceToContext(context_.Get(), "CDDCommWrapper: ", text, -100); }

}  // namespace kv::fdtbusiness
