// The connection side of the communication wrapper: the online state and the connection-check
// state (tables in ConnectionStates.cpp), connecting, the device's directory and identity check,
// automatic reconnection, disconnecting and the frame's abort.

#include <algorithm>
#include <utility>

#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/loop/Fiber.h"
#include "platform/text/Trim.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {
namespace {

constexpr const char* kDirectoryTitle = "Profibus Directory Service";
constexpr int32_t kStrErrNoConnection = 1051;
constexpr int32_t kStrCommStatusEntry = 1100;
constexpr int32_t kStrNoDevice = 5004;
constexpr int32_t kStrWrongConnectResponse = 5012;
constexpr int32_t kStrWrongDisConnectResponse = 5013;

ComPtr<IDDStatus> StatusOf(IDDContext* context, int32_t access) {
  return BusinessCalls::Get<IDDStatus>(context, &IDDContext::get_Status, AccessOf(access));
}

// The user interface of the context; null when there is none or it cannot be had.
ComPtr<IDDGUI> GuiOf(IDDContext* context) {
  return kv::automation::LenientModelCalls::Get<IDDGUI>(context, &IDDContext::get_DDDTMGUI);
}

// The definition of a named item in a data set (null when the package has none).
ComPtr<ICDDDefinition> DefinitionOf(IDDContext* context, int32_t access, const char* name) {
  return BusinessCalls::Get<ICDDDefinition>(StatusOf(context, access), &IDDStatus::get_Definition, name);
}

// The stored object of a definition as a variable (null when the data set holds none or no
// variable).
ComPtr<ICDDVariable> StoredVariable(IDDStatus* status, ICDDDefinition* definition) {
  ComPtr<ICDDObject> object = BusinessCalls::Get<ICDDObject>(status, &IDDStatus::ReadObject, definition);
  ComPtr<ICDDVariable> variable;
  if (object && FAILED(object->get_CastToVariable(variable.ReleaseAndGetAddressOf()))) return nullptr;
  return variable;
}

int32_t IntOf(ICDDVariable* variable) {
  ComPtr<ICDDCommonVariant> value = BusinessCalls::Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
  return value ? BusinessCalls::Val<int32_t>(value, &ICDDCommonVariant::get_Long) : 0;
}

std::string TextOf(ICDDVariable* variable) {
  ComPtr<ICDDCommonVariant> value = BusinessCalls::Get<ICDDCommonVariant>(variable, &ICDDVariable::get_Value);
  return value ? BusinessCalls::Val<std::string>(value, &ICDDCommonVariant::get_String) : std::string();
}

// The two variables of an identity pair, read on the online data set (from the device when
// needed), and the read one's label. False when the pair is decided already: a missing definition
// matches, a variable the engine does not give does not.
bool ReadPair(IDDContext* context, const std::string& readName, const std::string& expectedName,
              CDDCommWrapper::PairResult& result, ComPtr<ICDDVariable>& read, ComPtr<ICDDVariable>& expected) {
  ComPtr<ICDDDefinition> readDefinition, expectedDefinition;
  // By design a definition that cannot be looked up counts as missing, and a missing pair matches.
  kv::RunIgnoringFailure([&] {
    readDefinition = DefinitionOf(context, 1, readName.c_str());
    expectedDefinition = DefinitionOf(context, 1, expectedName.c_str());
  });
  result.ok = !readDefinition || !expectedDefinition;
  if (result.ok) return false;
  ComPtr<IDDProcessingModel> model = ModelOf(context);
  Check(model->ReadVariable(kOnline, readDefinition.Get(), read.ReleaseAndGetAddressOf()));
  Check(model->ReadVariable(kOnline, expectedDefinition.Get(), expected.ReleaseAndGetAddressOf()));
  if (!read || !expected) return false;
  int32_t errorCode = 0;
  Check(read->get_ErrorCode(&errorCode));
  result.unread = errorCode != 0;
  if (result.unread) return false;
  std::string label;
  Check(read->get_Label(&label));
  result.label = modStdResources::FilterLanguageText(label);
  return true;
}

}  // namespace

// ---- IDDCommunication: connection members

HRESULT CDDCommWrapper::Initialize(IDDCommunicationCallBack* callBack) {
  callBack_ = callBack;
  reference_.clear();
  scanAllowed_ = true;
  KeepScanning();
  return S_OK;
}

HRESULT CDDCommWrapper::EstablishConnection(bool* result) {
  return Guarded([&] {
    abort_ = false;
    inRecoverConnection_ = false;
    forceDisconnect_ = false;
    const bool started = ConnectIfNotLocked();
    if (result) *result = started;
    return S_OK;
  });
}

HRESULT CDDCommWrapper::DisestablishConnection(bool* result) {
  return Guarded([&] {
    forceDisconnect_ = true;
    bool done = ProcessOnlineState(DTMOnlineStatePrepareDisonnect);
    if (done) done = ProcessOnlineState(DTMOnlineStateDisconnecting);
    if (result) *result = done;
    return S_OK;
  });
}

HRESULT CDDCommWrapper::IsOnline(bool* result) {
  return Guarded([&] {
    if (!result) return E_POINTER;
    CheckConnection();
    const int32_t s = DTMOnlineState(1);
    const bool checked = s == DTMOnlineStateConnected && checkState_ == ccsChecked;
    const bool moving = s == DTMOnlineStateConnecting || s == DTMOnlineStateCheckConnection ||
                        s == DTMOnlineStateDisconnecting || s == DTMOnlineStatePrepareDisonnect;
    if (inRecoverConnection_)
      *result = checked;
    else if (retriesLeft_ != 0 && autoReconnect_)
      *result = (!forceDisconnect_ && s == DTMOnlineStateNotConnected) || checked || moving;
    else
      *result = checked || moving;
    return S_OK;
  });
}

HRESULT CDDCommWrapper::get_IsConnecting(VARIANT_BOOL* connecting) {
  return Guarded([&] {
    if (!connecting) return E_POINTER;
    *connecting = VARIANT_FALSE;
    if (abort_) return S_OK;
    const auto records = commands_->Snapshot();
    const bool pending = std::any_of(records.begin(), records.end(), [](const auto& record) {
      return record && record->Kind == CCommunicationObject::kConnect && !record->TimedOut;
    });
    if (checkState_ == ccsCheckRequest && !pending) CheckConnection();
    const bool result = checkState_ == ccsCheckInProgress || checkState_ == ccsCheckRequest || pending;
    *connecting = result ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CDDCommWrapper::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  const auto records = commands_->Snapshot();
  *result = std::none_of(records.begin(), records.end(), [](const auto& record) { return !record->IsAsync; });
  return S_OK;
}

HRESULT CDDCommWrapper::Disconnect() {
  callBack_ = nullptr;
  commands_ = std::make_shared<CommandsInProgress>();
  addressInformation_ = nullptr;
  container_ = nullptr;
  devManBlock_.reset();
  SetContext(nullptr);
  businessObject_ = nullptr;
  return S_OK;
}

void CDDCommWrapper::SetContext(IDDContext* context) {
  context_ = context;
  stateSlots_ = {};
}

void CDDCommWrapper::AttachContext(IDDContext* context) {
  SetContext(context);
  autoReconnect_ = true;
  if (!context) return;
  try {
    ComPtr<IDDInformation> information;
    std::string deviceName;
    if (SUCCEEDED(context->get_Information(information.ReleaseAndGetAddressOf())) && information)
      kv::IgnoreFailed(information->get_DeviceName(&deviceName), "get_DeviceName");
    Variant reconnect = RegUtil::ReadDeviceValue(deviceName, "AutoReconnect", Variant(int32_t{1}));
    autoReconnect_ = SUCCEEDED(reconnect.ChangeType(VT_I4)) && reconnect.I4() == 1;
    Variant noCheck = RegUtil::ReadDeviceValue(deviceName, "DoNotCheckIndexDuringMapBlockAddress", Variant(int32_t{0}));
    checkIndex_ = SUCCEEDED(noCheck.ChangeType(VT_I4)) && noCheck.I4() == 0;
  } catch (...) {
    // Errors of the registry are ignored by design: what was not read keeps its default.
    kv::IgnoreFailure();
  }
}

// ---- the two state machines

bool CDDCommWrapper::CheckConnectionState(int32_t requested) {
  if (CheckStateMoveAllowed(checkState_, requested)) {
    checkState_ = requested;
    return true;
  }
  return requested == checkState_;
}

// The check state's table lets no move end a check in progress; a connection that is gone (an
// abort, a completed disconnect, the channel handed over or removed) ends it all the same, or no
// later connect could start.
void CDDCommWrapper::EndConnectionCheck() { checkState_ = ccsNotActive; }

bool CDDCommWrapper::ProcessOnlineState(int32_t requested) {
  if (!context_) return false;
  const int32_t current = DTMOnlineState(0);
  if (const OnlineTransition* row = FindOnlineTransition(requested, current)) {
    bool result = true;
    bool found = true;
    for (const OnlineStep step : row->steps) {
      if (step == OnlineStep::GuardConnecting && !CheckConnectionState(ccsConnecting)) {
        found = false;
        break;
      }
      if (step == OnlineStep::GuardNoDevice) {
        if (!CheckConnectionState(ccsNoDevice)) return false;
        continue;
      }
      result = RunOnlineStep(static_cast<int32_t>(step), requested);
    }
    if (found) return result;
  }
  // No transition: the state is written again, which reports nothing.
  SetOnlineStateVariable(current);
  return false;
}

bool CDDCommWrapper::RunOnlineStep(int32_t step, int32_t requested) {
  switch (static_cast<OnlineStep>(step)) {
    case OnlineStep::Write: SetOnlineStateVariable(requested); return true;
    case OnlineStep::NotifyOnline: Notify(true); return true;
    case OnlineStep::NotifyOffline: Notify(false); return true;
    case OnlineStep::NotifyIfRecovering:
      if (inRecoverConnection_) Notify(true);
      return true;
    case OnlineStep::FdtCommunicationSet: SetFdtState(fdtCommunicationSet); return true;
    case OnlineStep::FdtGoingOnline: SetFdtState(fdtGoingOnline); return true;
    case OnlineStep::FdtOnline: SetFdtState(fdtOnline); return true;
    case OnlineStep::TimerRule:
      if (autoReconnect_ && !forceDisconnect_ && inRecoverConnection_ && retriesLeft_ > 0) StartReconnectTimer();
      return true;
    case OnlineStep::RetriesReset: ResetReconnectRetries(); return true;
    case OnlineStep::GuardNoDevice:
    case OnlineStep::GuardConnecting: return true;  // handled by ProcessOnlineState
    case OnlineStep::ResultSuccess: connectionResult_ = i_BI_SUCCESS; return true;
    case OnlineStep::ResultAbort: connectionResult_ = i_BI_ABORT; return true;
    case OnlineStep::ResultNoDevice: connectionResult_ = i_BI_NO_DEVICE; return true;
    case OnlineStep::ResultCommError: connectionResult_ = i_BI_COMM_ERR; return true;
    case OnlineStep::FailTransferJobs:
      // The connect ends as failed whatever the job handler answers.
      kv::RunIgnoringFailure([&] {
        ComPtr<IFdtBusinessObject> business = QueryAs<IFdtBusinessObject>(businessObject_.Get());
        ComPtr<IUnknown> handler;
        if (business && SUCCEEDED(business->get_AsyncDataHandler(handler.ReleaseAndGetAddressOf())))
          if (ComPtr<ITransferJobs> jobs = QueryAs<ITransferJobs>(handler.Get()))
            kv::IgnoreFailed(jobs->FailTransferJobs(), "FailTransferJobs");
      });
      return true;
    case OnlineStep::RecoverFlag:
      inRecoverConnection_ = !forceDisconnect_ && autoReconnect_ && retriesLeft_ > 0;
      return true;
    case OnlineStep::RecoverOff: inRecoverConnection_ = false; return true;
    case OnlineStep::ForceOn: forceDisconnect_ = true; return true;
    case OnlineStep::ForceOff: forceDisconnect_ = false; return true;
    case OnlineStep::AbortOff: abort_ = false; return true;
    case OnlineStep::CheckNotActive: CheckConnectionState(ccsNotActive); return true;
    case OnlineStep::CheckWrongDevice: CheckConnectionState(ccsWrongDevice); return true;
    case OnlineStep::CheckRequest: CheckConnectionState(ccsCheckRequest); return true;
    case OnlineStep::PrepareAndDisconnect: {
      bool result = ProcessOnlineState(DTMOnlineStatePrepareDisonnect);
      if (result) result = ProcessOnlineState(DTMOnlineStateDisconnecting);
      return result;
    }
    case OnlineStep::PrepareDisconnect: return PrepareDisconnect();
    case OnlineStep::DisConnectRequest: return DisConnectRequest();
    case OnlineStep::SendConnectRequest: return SendConnectRequest();
  }
  return false;
}

bool CDDCommWrapper::MustReportOnlineChange(int32_t newState, int32_t oldState) const {
  return fdtbusiness::MustReportOnlineChange(newState, oldState, inRecoverConnection_);
}

void CDDCommWrapper::SetOnlineStateVariable(int32_t state) {
  if (!context_) return;
  const int32_t old = DTMOnlineState(0);
  WriteOnlineStateVariable(1, state);
  WriteOnlineStateVariable(0, state);
  if (!container_ || !MustReportOnlineChange(state, old)) return;
  const bool online =
      state == DTMOnlineStateConnecting || state == DTMOnlineStateCheckConnection || state == DTMOnlineStateConnected;
  // Errors of the three notices are ignored by design: the state is written, and a listener that
  // fails (or is gone) stops none of the others.
  Notify(online);
  ComPtr<IDtmEvents> events = QueryAs<IDtmEvents>(container_.Get());
  if (!events) return;
  kv::RunIgnoringFailure([&] {
    kv::IgnoreFailed(events->OnOnlineStateChanged(systemTag_, online ? VARIANT_TRUE : VARIANT_FALSE),
                     "OnOnlineStateChanged");
  });
  kv::RunIgnoringFailure([&] { kv::IgnoreFailed(events->OnFunctionChanged(systemTag_), "OnFunctionChanged"); });
}

CDDCommWrapper::StateSlot& CDDCommWrapper::OnlineStateSlot(int32_t access) {
  StateSlot& slot = stateSlots_[access == 0 ? 0 : 1];
  if (!slot.status) {
    ComPtr<IDDStatus> status = StatusOf(context_.Get(), access);
    Check(status->get_Definition(kOnlineStateName, slot.definition.ReleaseAndGetAddressOf()));
    slot.status = std::move(status);
  }
  return slot;
}

void CDDCommWrapper::WriteOnlineStateVariable(int32_t access, int32_t state) {
  if (!context_) return;
  const StateSlot& slot = OnlineStateSlot(access);
  IDDStatus* status = slot.status.Get();
  ICDDDefinition* definition = slot.definition.Get();
  if (!definition) return;
  ComPtr<ICDDVariable> variable = StoredVariable(status, definition);
  if (!variable || BusinessCalls::TypeKindOf(variable.Get()) == i_ddvTUndefined) {
    variable = nullptr;
    Check(ModelOf(context_.Get())->get_Variable(AccessOf(access), definition, variable.ReleaseAndGetAddressOf()));
  }
  if (!variable) return;
  Check(variable->put_ValueAsVariant(Variant(state)));
  ComPtr<ICDDObject> stored = QueryAs<ICDDObject>(variable.Get());
  bool done = false;
  Check(status->WriteObject(stored.Get(), &done));
  Check(status->SetVariableAvailable(definition, true));
  Check(status->SetVariableIsChecked(definition, true));
  if (ComPtr<IDDGUI> gui = GuiOf(context_.Get()))
    kv::IgnoreFailed(gui->ShowObject(AccessOf(access), stored.Get()), "ShowObject");
}

int32_t CDDCommWrapper::DTMOnlineState(int32_t access) {
  if (!context_) return DTMOnlineStateNotConnected;
  const StateSlot& slot = OnlineStateSlot(access);
  if (!slot.definition) return DTMOnlineStateNotConnected;
  // A stored object without attributes (never read yet) has no value of its own: the processing
  // model gives it its type and default, as it does for one that is not available.
  bool held = false;
  int32_t state = DTMOnlineStateNotConnected;
  Check(slot.status->ReadStoredLong(slot.definition.Get(), &held, &state));
  if (held) return state;
  ComPtr<ICDDVariable> variable;
  Check(ModelOf(context_.Get())
            ->ReadVariable(AccessOf(access), slot.definition.Get(), variable.ReleaseAndGetAddressOf()));
  return variable ? IntOf(variable.Get()) : DTMOnlineStateNotConnected;
}

void CDDCommWrapper::SetDeviceAccepted(bool accepted) {
  deviceAccepted_ = accepted;
  if (!context_) return;
  ComPtr<ICDDDefinition> definition = DefinitionOf(context_.Get(), 1, "__BRV__OnlineMode");
  if (!definition) return;
  ComPtr<ICDDVariable> variable;
  Check(ModelOf(context_.Get())->get_Variable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
  if (!variable) return;
  Check(variable->put_ValueAsVariant(Variant(static_cast<int16_t>(accepted ? 0 : 1))));
  bool done = false;
  Check(StatusOf(context_.Get(), 1)->WriteObject(QueryAs<ICDDObject>(variable.Get()).Get(), &done));
}

void CDDCommWrapper::Notify(bool online) {
  // A user interface that cannot be told reads the online state variable all the same.
  kv::RunIgnoringFailure([&] {
    if (ComPtr<IDDGUI> gui = GuiOf(context_.Get()))
      kv::IgnoreFailed(gui->NotifyConnectionStatusChange(online), "NotifyConnectionStatusChange");
  });
}

void CDDCommWrapper::SetFdtState(int32_t state) {
  if (ComPtr<IFdtBusinessObject> business = QueryAs<IFdtBusinessObject>(businessObject_.Get()))
    Check(business->put_FDTDTMState(state));
}

// ---- connecting

bool CDDCommWrapper::ConnectIfNotLocked() { return !connectionLocked_ && ProcessOnlineState(DTMOnlineStateConnecting); }

bool CDDCommWrapper::ConnectSettling(int32_t state) {
  return state == DTMOnlineStateConnecting || state == DTMOnlineStateCheckConnection;
}

bool CDDCommWrapper::NeedsConnectWait(int32_t state) const {
  return !forceDisconnect_ && (state == DTMOnlineStateNotConnected || ConnectSettling(state));
}

bool CDDCommWrapper::EstablishConnectionOnDemand(std::optional<int32_t> knownState) {
  int32_t s = knownState ? *knownState : DTMOnlineState(0);
  // Where a wait hands the thread back (on a fiber), a request also waits for a connect that another
  // one started; where it would nest, it goes on at once (its wait would hold every wait below it).
  const bool ownCheck = checkFiber_ && checkFiber_ == CurrentFiber();
  const bool joins = WaitSuspends(*loop_) && !forceDisconnect_ && ConnectSettling(s) && !ownCheck;
  if (!joins) {
    if (forceDisconnect_ || s != DTMOnlineStateNotConnected) return s != DTMOnlineStateWrongDevice;
    if (!ConnectIfNotLocked()) return false;
  }
  const WaitScope waitScope(*this, "EstablishConnectionOnDemand");
  // The condition only reads the state, since the loop looks at a waiting fiber's condition after
  // each of its calls: the answers that move the connect on (the connect response, the directory's
  // replies, their time-outs) run the connection check themselves, with its reads and messages.
  const WaitResult waited = WaitUntil(
      *loop_,
      [&] {
        s = DTMOnlineState(0);
        return !ConnectSettling(s);
      },
      4 * timeout_);
  if (waited == WaitResult::TimedOut && !joins) {
    // A connect that neither answers nor times out in the queue ends as a failed connect.
    Trace("the connect on demand did not end in time");
    for (const auto& record : commands_->Snapshot())
      if (record->Kind == CCommunicationObject::kConnect) {
        RemoveRecord(record->InvokeID);
        if (queue_) queue_->DeleteJob(record->InvokeID);
      }
    if (DTMOnlineState(0) == DTMOnlineStateConnecting)
      ConnectFailed({});
    else
      ProcessOnlineState(DTMOnlineStateNoDevice);
  }
  return DTMOnlineState(0) == DTMOnlineStateConnected;
}

int32_t CDDCommWrapper::BusAddress() const {
  try {
    if (!addressInformation_) return 0;
    ComPtr<ICDDNamedVariant> entry;
    if (FAILED(addressInformation_->get_Item("BusAddress", entry.ReleaseAndGetAddressOf())) || !entry) return 0;
    ComPtr<ICDDCommonVariant> value;
    if (FAILED(entry->get_Value(value.ReleaseAndGetAddressOf())) || !value) return 0;
    int32_t address = 0;
    return SUCCEEDED(value->get_Long(&address)) ? address : 0;
  } catch (...) {
    kv::IgnoreFailure();
    return 0;
  }
}

bool CDDCommWrapper::SendConnectRequest() {
  if (!reference_.empty() || !queue_ || !context_) return false;
  if (emulatorMode_ == 1) {
    PostProcessConnection();
    CheckConnection();
    return false;
  }
  auto record = NewCommand(true, CCommunicationObject::kConnect);
  const std::string invokeId = record->InvokeID;
  AddCommand(record);
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = queue_->ConnectRequest(this, invokeId, clsFDTComm::kProfibusProtocolId,
                                            BuildConnectRequest(BusAddress()), &accepted);
  if (SUCCEEDED(hr) && accepted == VARIANT_TRUE) {
    CheckConnectionState(ccsConnecting);
  } else {
    // A refused request ends the attempt through NoDevice, as a failed answer does.
    RemoveRecord(invokeId);
    inRecoverConnection_ = false;
    forceDisconnect_ = true;
    ProcessOnlineState(DTMOnlineStateNoDevice);
  }
  return checkState_ == ccsConnecting;
}

bool CDDCommWrapper::IsProfibus() {
  ComPtr<IDDInformation> information;
  i_enumBusType type = i_brvbTUndefined;
  if (context_ && SUCCEEDED(context_->get_Information(information.ReleaseAndGetAddressOf())) && information)
    kv::IgnoreFailed(information->get_EDDType(&type), "get_EDDType");
  return type == i_brvbTPB;
}

HRESULT CDDCommWrapper::OnConnectResponse(const std::string& invokeId, const std::string& response) {
  return Guarded([&] {
    std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
    if (!record || record->Kind != CCommunicationObject::kConnect) {
      // Not the answer to a connect the wrapper waits for (a stray or late one): the connection
      // stays as it is.
      Trace(modStdResources::GetStdString(kStrWrongConnectResponse) + invokeId + "\r\n" + response);
      return S_OK;
    }
    record->Finished = true;
    const auto showFailure = [&](bool currentLanguage) {
      if (inRecoverConnection_) return;
      const auto text = [&](int32_t id) {
        return currentLanguage ? modStdResources::GetStdString(id) : modStdResources::GetStdStringRaw(id);
      };
      ShowErrorMessage(text(kStrErrNoConnection), text(kStrNoDevice));
    };
    if (response.empty()) {
      showFailure(false);
      ConnectFailed(invokeId);
      return S_OK;
    }
    if (!context_) return S_OK;
    clsXml xml;
    if (xml.TryLoad(response)) {
      std::string communicationError = xml.GetInformation("FDT/fdt:CommunicationError/communicationError");
      if (communicationError.empty())
        communicationError = xml.GetInformation("FDT/CommunicationError/communicationError");
      if (HexCodeOrZero(communicationError) != 0) {
        showFailure(true);
        ConnectFailed(invokeId);
        return S_OK;
      }
      if (HexCodeOrZero(xml.GetInformation("FDT/ConnectResponse/errorCode")) != 0) {
        showFailure(false);
        ConnectFailed(invokeId);
        return S_OK;
      }
    }
    try {
      const xml::Element* element = xml.GetFirstElement("FDT/ConnectResponse");
      const std::string* address = element ? element->FindAttribute("busAddress") : nullptr;
      const std::string* reference = element ? element->FindAttribute("communicationReference") : nullptr;
      if (!address || !reference) throw std::runtime_error("incomplete connect response");
      const int32_t busAddress = std::stoi(*address);
      // A bus address that cannot be stored leaves the configured one; the connection stands.
      kv::RunIgnoringFailure([&] {
        ComPtr<ICDDNamedVariant> entry;
        ComPtr<ICDDCommonVariant> value;
        int32_t configured = 0;
        if (!addressInformation_ ||
            FAILED(addressInformation_->get_Item("BusAddress", entry.ReleaseAndGetAddressOf())) || !entry ||
            FAILED(entry->get_Value(value.ReleaseAndGetAddressOf())) || !value ||
            FAILED(value->get_Long(&configured)) || configured == busAddress)
          return;
        Check(value->put_ValueAsVariant(Variant(busAddress)));
        ComPtr<IDDCommunication> bridge;
        if (SUCCEEDED(context_->get_Communication(bridge.ReleaseAndGetAddressOf())) && bridge)
          kv::IgnoreFailed(bridge->put_AddressDescription(addressInformation_.Get()), "put_AddressDescription");
      });
      reference_ = *reference;
      RemoveRecord(invokeId);
      PostProcessConnection();
      if (IsProfibus()) {
        devManBlock_ = std::make_unique<PBDeviceManagement>();
        devManBlock_->SetCheckIndex(checkIndex_);
        devManBlock_->SetTimeoutKeeper(&keeper_);
        devManBlock_->OnLoaded = [this] { OnDirectoryLoaded(); };
        devManBlock_->OnCommandAdded = [this] { KeepScanning(); };
        devManBlock_->OnLoadError = [this](const std::string& message) { OnDirectoryLoadError(message); };
      }
      CheckConnection();
    } catch (...) {
      ConnectFailed(invokeId);
    }
    return S_OK;
  });
}

// The failure steps of a connect answer.
void CDDCommWrapper::ConnectFailed(const std::string& invokeId) {
  if (!invokeId.empty()) RemoveRecord(invokeId);
  if (IsProfibus()) {
    if (devManBlock_) devManBlock_->SetError();
    SetDeviceAccepted(false);
  }
  ProcessOnlineState(DTMOnlineStateNoDevice);
}

bool CDDCommWrapper::PostProcessConnection() {
  // By design a setting that cannot be read counts as missing: the online data are read anew.
  bool refresh = true;
  kv::RunIgnoringFailure([&] {
    ComPtr<ICDDDefinition> definition = DefinitionOf(context_.Get(), 1, "__BRV__RefreshOnConnect");
    ComPtr<ICDDVariable> variable;
    if (definition)
      Check(ModelOf(context_.Get())->ReadVariable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
    bool valid = false;
    refresh = !variable || FAILED(variable->get_Validity(&valid)) || !valid || IntOf(variable.Get()) == 1;
  });
  // The accepted device's data are marked unread again before it goes online in any case.
  if (refresh)
    kv::RunIgnoringFailure([&] { Check(StatusOf(context_.Get(), 0)->SetVariableAvailable(nullptr, false)); });
  if (ProcessOnlineState(DTMOnlineStateCheckConnection)) SetDeviceAccepted(true);
  return IsDeviceUsable();
}

void CDDCommWrapper::TellFrameWhy(const std::string& title, const std::string& text) {
  if (inRecoverConnection_) return;  // a recovery runs silently
  ComPtr<IDtmEvents> events = QueryAs<IDtmEvents>(container_.Get());
  // The message only explains a state that is set already.
  if (events)
    kv::RunIgnoringFailure(
        [&] { kv::IgnoreFailed(events->OnErrorMessage(systemTag_, title + "\r\n" + text), "OnErrorMessage"); });
}

void CDDCommWrapper::ShowErrorMessage(const std::string& title, const std::string& prompt) {
  // As in TellFrameWhy: the message only explains a state that is set already.
  ComPtr<IDtmEvents> events = QueryAs<IDtmEvents>(container_.Get());
  if (events) {
    kv::RunIgnoringFailure([&] { kv::IgnoreFailed(events->OnErrorMessage(systemTag_, title), "OnErrorMessage"); });
    return;
  }
  kv::RunIgnoringFailure([&] {
    if (ComPtr<IDDGUI> gui = GuiOf(context_.Get())) {
      i_enumDDBuiltinResponses answer{};
      kv::IgnoreFailed(gui->ShowUserMessage(i_ddmIExclamation, title, prompt, nullptr, "", -1, &answer),
                       "ShowUserMessage");
    }
  });
}

// ---- device identity check

void CDDCommWrapper::CheckConnection() {
  if (checkState_ != ccsCheckRequest) return;
  // The check's own reads go on while the connect settles; on a fiber, others wait for it.
  struct CheckScope {
    const void*& slot;
    const void* before;
    ~CheckScope() { slot = before; }
  } scope{checkFiber_, std::exchange(checkFiber_, CurrentFiber())};
  bool finished = false;
  const auto checkType = [&] {
    if (CheckConnectionState(ccsCheckInProgress)) CheckConnectedDeviceType();
    finished = true;
  };
  if (devManBlock_) {
    switch (devManBlock_->GetState()) {
      case PBDeviceManagement::kCreated:
        if (!devManBlock_->ISrequired(context_.Get())) {
          devManBlock_->InitDone();
          checkType();
          break;
        }
        if (devManBlock_->Start(commands_, queue_.Get(), reference_, context_.Get())) return;
        // The directory's first read could not be sent: the check ends as a failed directory.
        SetDeviceAccepted(false);
        devManBlock_->SetError();
        [[fallthrough]];
      case PBDeviceManagement::kError:
        // No device behind the connection; the state machine ends the connection.
        ProcessOnlineState(DTMOnlineStateNoDevice);
        return;
      case PBDeviceManagement::kLoaded: checkType(); break;
      default: break;
    }
  } else if (emulatorMode_ != 1) {
    // No directory reader (a package for another bus): nothing to read.
    checkType();
  }
  if (emulatorMode_ == 1) {
    CheckConnectionState(ccsCheckInProgress);
    CheckConnectionState(ccsChecked);
    finished = true;
  }
  if (!finished) return;
  if (IsDeviceUsable())
    goOnlineAfterSuccessfulCheck();
  else
    ProcessOnlineState(DTMOnlineStateWrongDevice);
}

bool CDDCommWrapper::CheckConnectedDeviceType() {
  struct Pair {
    const char* expected;
    const char* read;
    bool pattern;
    const char* word;
    int32_t title, body;
  };
  static constexpr Pair kPairs[] = {
      {"__BRV__device_man_id", "__BRV__phys_device_man_id", false, "MANUFACTURER_ID", 21600, 21601},
      {"__BRV__DD_device_id", "__BRV__phys_device_id", true, "DEVICE_ID", 21602, 21603},
      {"__BRV__profile_rev", "__BRV__phys_profile_rev", false, "PROFILE_REV", 21610, 21611},
      {"__BRV__ident_number", "__BRV__phys_ident_number", false, "DEVICE_IDENT_NUMBER", 21604, 21605},
      {"__BRV__hardware_rev", "__BRV__phys_hardware_rev", true, "HARDWARE_REVISION", 21608, 21609},
      {"__BRV__software_rev", "__BRV__phys_software_rev", true, "SOFTWARE_REVISION", 21606, 21607},
  };
  bool allMatch = true;
  for (const Pair& pair : kPairs) {
    const PairResult compared =
        pair.pattern ? ComparePatternPair(pair.read, pair.expected) : CompareNumberPair(pair.read, pair.expected);
    if (compared.ok) continue;
    allMatch = false;
    if (compared.unread) {
      // No answer is no identity: the device is not taken, and the failure is told as the failed
      // connect it is, not as a mismatch of values never read.
      SetDeviceAccepted(false);
      if (!inRecoverConnection_)
        ShowErrorMessage(modStdResources::GetStdString(kStrErrNoConnection),
                         modStdResources::GetStdString(kStrNoDevice));
      break;
    }
    std::string title = modStdResources::FilterLanguageText(modStdResources::GetStdStringRaw(pair.title));
    std::string body = modStdResources::FilterLanguageText(modStdResources::GetStdStringRaw(pair.body));
    const bool hasLabel = pair.title == 21600 ? !kv::Trim(compared.label).empty() : !compared.label.empty();
    if (hasLabel) {
      title = STRING_UTIL::ReplaceAll(title, pair.word, compared.label);
      body = STRING_UTIL::ReplaceAll(body, pair.word, compared.label);
    }
    body = STRING_UTIL::FillTemplate(body, {{"{EXPECTED}", compared.expectedText}, {"{READED}", compared.readText}});
    const bool software = pair.title == 21606;
    i_enumDDBuiltinResponses answer{};
    // A question that cannot be asked is not answered with a refusal: only pairs that reject the
    // device whatever the answer reject it then.
    kv::RunIgnoringFailure([&] {
      if (ComPtr<IDDGUI> gui = GuiOf(context_.Get()))
        kv::IgnoreFailed(
            gui->ShowUserMessage(software ? i_ddmIExclamation : i_ddmICritical, title, body, nullptr, "", -1, &answer),
            "ShowUserMessage");
    });
    if (!software || static_cast<int32_t>(answer) == -2) {
      SetDeviceAccepted(false);
      TellFrameWhy(title, body);
    }
    break;
  }
  if (allMatch) SetDeviceAccepted(true);
  if (!callValidateDevice()) {
    forceDisconnect_ = true;
    SetDeviceAccepted(false);
    connectionLocked_ = true;
  }
  return IsDeviceUsable();
}

CDDCommWrapper::PairResult CDDCommWrapper::CompareNumberPair(const std::string& readName,
                                                             const std::string& expectedName) {
  PairResult result;
  ComPtr<ICDDVariable> read, expected;
  if (!ReadPair(context_.Get(), readName, expectedName, result, read, expected)) return result;
  if (BusinessCalls::TypeKindOf(read.Get()) != i_ddvTInt) return result;
  const int32_t readValue = IntOf(read.Get());
  result.readText = std::to_string(readValue);
  const int32_t kind = BusinessCalls::TypeKindOf(expected.Get());
  if (kind == i_ddvTInt || kind == i_ddvTUnsigned) {
    const int32_t expectedValue = IntOf(expected.Get());
    result.ok = readValue == expectedValue;
    result.expectedText = std::to_string(expectedValue);
  } else if (kind == i_ddvTEnumerator && readName != "__BRV__phys_device_man_id") {
    ComPtr<ICDDType> type;
    Check(expected->get_TypeInfo(type.ReleaseAndGetAddressOf()));
    ComPtr<ICDDEnumeratorSet> enumerators;
    if (type) Check(type->get_EnumeratorSet(enumerators.ReleaseAndGetAddressOf()));
    for (const ComPtr<ICDDEnumerator>& enumerator : Elements<ICDDEnumerator>(enumerators.Get())) {
      int32_t value = 0;
      Check(enumerator->get_Value(&value));
      if (value == readValue) {
        result.ok = true;
        break;
      }
      result.expectedText += (result.expectedText.empty() ? "" : ", ") + std::to_string(value);
    }
  }
  return result;
}

CDDCommWrapper::PairResult CDDCommWrapper::ComparePatternPair(const std::string& readName,
                                                              const std::string& expectedName) {
  PairResult result;
  ComPtr<ICDDVariable> read, expected;
  if (!ReadPair(context_.Get(), readName, expectedName, result, read, expected)) return result;
  const int32_t kind = BusinessCalls::TypeKindOf(expected.Get());
  if (kind == i_ddvTEnumerator) {
    result.readText = kv::Trim(TextOf(read.Get()));
    ComPtr<ICDDType> type;
    Check(expected->get_TypeInfo(type.ReleaseAndGetAddressOf()));
    ComPtr<ICDDEnumeratorSet> enumerators;
    if (type) Check(type->get_EnumeratorSet(enumerators.ReleaseAndGetAddressOf()));
    for (const ComPtr<ICDDEnumerator>& enumerator : Elements<ICDDEnumerator>(enumerators.Get())) {
      std::string description;
      Check(enumerator->get_Description(&description));
      if (MatchesPattern(result.readText, kv::Trim(description))) {
        result.ok = true;
        break;
      }
      result.expectedText += (result.expectedText.empty() ? "" : ", ") + description;
    }
  } else if (kind == i_ddvTASCII) {
    result.readText = kv::Trim(TextOf(read.Get()));
    result.expectedText = kv::Trim(TextOf(expected.Get()));
    result.ok = MatchesPattern(result.readText, result.expectedText);
  }
  return result;
}

bool CDDCommWrapper::callValidateDevice() {
  ComPtr<ICDDDefinition> method = DefinitionOf(context_.Get(), 0, "__BRV__ValidateDevice");
  if (!method) return true;
  ComPtr<IDDProcessingModel> model = ModelOf(context_.Get());
  // The method vetoes only through the online state below; its own failure is no veto.
  kv::RunIgnoringFailure([&] {
    i_enumDDBuiltinResponses ignored{};
    kv::IgnoreFailed(model->ExecuteMethod(kOnline, method.Get(), nullptr, false, &ignored), "ExecuteMethod");
  });
  ComPtr<ICDDDefinition> state = DefinitionOf(context_.Get(), 0, kOnlineStateName);
  if (!state) return true;
  ComPtr<ICDDVariable> variable;
  Check(model->get_Variable(kOnline, state.Get(), variable.ReleaseAndGetAddressOf()));
  if (variable && IntOf(variable.Get()) != DTMOnlineStateCheckConnection) {
    WriteOnlineStateVariable(0, DTMOnlineStateCheckConnection);
    return false;
  }
  return true;
}

void CDDCommWrapper::goOnlineAfterSuccessfulCheck() {
  ComPtr<IDDStatus> online = StatusOf(context_.Get(), 0);
  Check(online->SetAttributesAvailable(nullptr, false));
  Check(online->SetVariableAvailable(nullptr, false));
  if (CheckConnectionState(ccsChecked)) ProcessOnlineState(DTMOnlineStateConnected);
}

bool CDDCommWrapper::PostExecuteDevManBlock(const std::string& invokeId, const std::string& response,
                                            CCommunicationObject& record) {
  if (!devManBlock_) return false;
  // A communication error or an error code of the read (the service reads the rest of the answer).
  const int32_t code = ParseReadResponse(response).errorCode;
  if (code != 0) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%X", static_cast<uint32_t>(code));
    OnDirectoryLoadError(modStdResources::FilterLanguageText(PBDeviceManagement::LoadErrorText()) + "\r\n" +
                         modStdResources::FilterLanguageText(
                             "Communication Error: 0x|de|Kommunikation Fehler: 0x|fr|Erreur de communication : 0x") +
                         digits);
    return false;
  }
  if (!devManBlock_->reply(invokeId, response, record)) return false;
  if (devManBlock_ && devManBlock_->GetState() == PBDeviceManagement::kLoaded) {
    CheckConnection();
    if (DTMOnlineState(0) == DTMOnlineStateWrongDevice) return false;
  }
  return true;
}

void CDDCommWrapper::OnDirectoryLoaded() { SetDeviceAccepted(true); }

void CDDCommWrapper::OnDirectoryLoadError(const std::string& message) {
  SetDeviceAccepted(false);
  if (devManBlock_) devManBlock_->SetError();
  TellFrameWhy(kDirectoryTitle, message);
  // As in TellFrameWhy: the message only explains a state that is set already.
  kv::RunIgnoringFailure([&] {
    if (ComPtr<IDDGUI> gui = GuiOf(context_.Get())) {
      i_enumDDBuiltinResponses answer{};
      kv::IgnoreFailed(gui->ShowUserMessage(i_ddmICritical, kDirectoryTitle, message, nullptr, "", -1, &answer),
                       "ShowUserMessage");
    }
  });
}

// ---- reconnection

int16_t CDDCommWrapper::GetReconnectRetryNo() {
  try {
    if (ComPtr<ICDDDefinition> definition = DefinitionOf(context_.Get(), 1, "__BRV__RECONNECTRETRYNO")) {
      ComPtr<ICDDVariable> variable;
      Check(ModelOf(context_.Get())->get_Variable(kOffline, definition.Get(), variable.ReleaseAndGetAddressOf()));
      if (variable) return static_cast<int16_t>(IntOf(variable.Get()));
    }
  } catch (...) {
    // A number that cannot be read gives the default attempts, as a missing one does.
    kv::IgnoreFailure();
  }
  return 2;
}

void CDDCommWrapper::ResetReconnectRetries() { retriesLeft_ = GetReconnectRetryNo(); }

void CDDCommWrapper::CountReconnectRetry() {
  if (retriesLeft_ > 0) --retriesLeft_;
}

void CDDCommWrapper::StartReconnectTimer() {
  reconnectTimer_.StartTimer(kReconnectInterval);
  reconnectTimerRunning_ = true;
}

void CDDCommWrapper::OnReconnectTimerEvent() {
  if (inReconnectTimerEvent_) return;
  inReconnectTimerEvent_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{inReconnectTimerEvent_};
  const auto stop = [&] {
    reconnectTimer_.StopTimer();
    reconnectTimerRunning_ = false;
  };
  try {
    const int32_t s = DTMOnlineState(0);
    if (retriesLeft_ == 0) {
      stop();
    } else if (inRecoverConnection_ && s == DTMOnlineStateNotConnected && !forceDisconnect_) {
      stop();
      CountReconnectRetry();
      ProcessOnlineState(DTMOnlineStateConnecting);
    } else if (s == DTMOnlineStateConnected || s == DTMOnlineStateNoConnection) {
      stop();
    }
  } catch (...) {
    Trace("the reconnect timer event failed");
  }
}

// ---- disconnecting

bool CDDCommWrapper::IsConnected() const { return (!reference_.empty() || emulatorMode_ == 1) && queue_; }

bool CDDCommWrapper::PrepareDisconnect() {
  try {
    if (!IsConnected()) {
      SetDeviceAccepted(false);
      return true;
    }
    SetFdtState(fdtGoingOffline);
    if (commands_->Count() != 0 && !forceDisconnect_) {
      const auto records = commands_->Snapshot();
      if (std::any_of(records.begin(), records.end(), [](const auto& record) -> bool { return record->Abort; })) {
        SetDeviceAccepted(false);
        return true;
      }
      const WaitScope waitScope(*this, "PrepareDisconnect");
      const WaitResult waited = WaitUntil(
          *loop_, [&] { return commands_->Count() == 0; }, timeout_ + kWaitMargin);
      if (waited == WaitResult::TimedOut) {
        // Commands still without an answer end as an abort ends them.
        for (const auto& record : commands_->Snapshot()) {
          record->Abort = true;
          record->TimedOut = true;
        }
        DeleteCommandsInProgress(i_BI_ABORT);
      }
    }
    return true;
  } catch (...) {
    // The disconnect goes on: the device is no longer accepted, as far as that can be written.
    kv::IgnoreFailure();
    kv::RunIgnoringFailure([&] { SetDeviceAccepted(false); });
    return true;
  }
}

bool CDDCommWrapper::DisConnectRequest() {
  if (!IsConnected()) {
    ProcessOnlineState(DTMOnlineStateNotConnected);
    return true;
  }
  auto record = NewCommand(true, CCommunicationObject::kDisconnect);
  const std::string invokeId = record->InvokeID;
  AddCommand(record);
  const std::string document = BuildDisconnectRequest(BusAddress(), reference_);
  if (emulatorMode_ == 1) {
    // The simulated answer comes at once; by design its errors are ignored and the request counts
    // as accepted.
    if (FAILED(OnDisconnectResponse(invokeId, std::string()))) kv::IgnoreFailure("the simulated disconnect failed");
    return true;
  }
  VARIANT_BOOL accepted = VARIANT_FALSE;
  const HRESULT hr = queue_->DisconnectRequest(invokeId, document, &accepted);
  if (FAILED(hr)) {
    SetDeviceAccepted(false);
    reference_.clear();
    ProcessOnlineState(DTMOnlineStateNotConnected);
    return true;
  }
  if (accepted != VARIANT_TRUE) {
    // The device stays connected and is checked again.
    RemoveRecord(invokeId);
    record->Finished = true;
    CheckConnectionState(ccsCheckRequest);
    ProcessOnlineState(DTMOnlineStateConnected);
  }
  return accepted == VARIANT_TRUE;
}

HRESULT CDDCommWrapper::OnDisconnectResponse(const std::string& invokeId, const std::string& response) {
  return Guarded([&] {
    std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId);
    if (!record || record->Kind != CCommunicationObject::kDisconnect) {
      // Not the answer to a disconnect the wrapper waits for: the connection stays as it is.
      Trace(modStdResources::GetStdString(kStrWrongDisConnectResponse) + invokeId + "\r\n" + response);
      return S_OK;
    }
    if (emulatorMode_ == 1) {
      CompleteDisconnect(invokeId);
      return S_OK;
    }
    clsXml xml;
    // An empty or unreadable answer fails the disconnect as an error code does.
    const bool read = xml.TryLoad(response);
    if (!read || HexCodeOrZero(xml.GetInformation("FDT/fdt:CommunicationError/communicationError")) != 0 ||
        HexCodeOrZero(xml.GetInformation("FDT/CommunicationError/communicationError")) != 0 ||
        HexCodeOrZero(xml.GetInformation("FDT/DisconnectResponse/errorCode")) != 0) {
      RemoveRecord(invokeId);
      ShowErrorMessage(modStdResources::GetStdStringRaw(kStrCommStatusEntry),
                       modStdResources::GetStdStringRaw(kStrNoDevice));
      record->Finished = true;
      // The connection is over all the same: completed rather than left Disconnecting.
    }
    CompleteDisconnect(invokeId);
    return S_OK;
  });
}

void CDDCommWrapper::CompleteDisconnect(const std::string& invokeId) {
  if (std::shared_ptr<CCommunicationObject> record = commands_->Find(invokeId)) record->Finished = true;
  RemoveRecord(invokeId);
  SetDeviceAccepted(false);
  reference_.clear();
  EndConnectionCheck();
  ProcessOnlineState(DTMOnlineStateNotConnected);
}

HRESULT CDDCommWrapper::OnAbort(const std::string&) {
  return Guarded([&] {
    ProcessAbort();
    return S_OK;
  });
}

void CDDCommWrapper::ProcessAbort() {
  abort_ = true;
  for (const auto& record : commands_->Snapshot()) {
    record->Abort = true;
    record->TimedOut = true;
  }
  Notify(false);
  DeleteCommandsInProgress(i_BI_ABORT);
  reference_.clear();
  EndConnectionCheck();
  kv::RunIgnoringFailure([&] { SetFdtState(fdtCommunicationSet); });  // the abort goes on regardless
  inRecoverConnection_ = !forceDisconnect_ && retriesLeft_ >= 1 && autoReconnect_;
  connectionResult_ = i_BI_ABORT;
  SetDeviceAccepted(false);
  ProcessOnlineState(DTMOnlineStateNotConnected);
}

// A request that the keeper timed out: its job leaves the queue and the request ends as its kind
// requires.
void CDDCommWrapper::EndTimedOutRecord(const std::shared_ptr<CCommunicationObject>& record) {
  RemoveRecord(record->InvokeID);
  if (queue_) queue_->DeleteJob(record->InvokeID);
  if (record->Kind == CCommunicationObject::kConnect) {
    if (!inRecoverConnection_)
      ShowErrorMessage(modStdResources::GetStdStringRaw(kStrErrNoConnection),
                       modStdResources::GetStdStringRaw(kStrNoDevice));
    ConnectFailed(record->InvokeID);
  } else if (record->Kind == CCommunicationObject::kDisconnect) {
    ShowErrorMessage(modStdResources::GetStdStringRaw(kStrCommStatusEntry),
                     modStdResources::GetStdStringRaw(kStrNoDevice));
    CompleteDisconnect(record->InvokeID);
  } else if (record->isSpecial) {
    OnDirectoryLoadError(modStdResources::FilterLanguageText(PBDeviceManagement::LoadErrorText()));
    CheckConnection();
  } else {
    EndInEngine(*record);
  }
}

}  // namespace kv::fdtbusiness
