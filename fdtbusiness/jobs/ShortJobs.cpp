// The short jobs: release, prepare to release communication, connect, reconnect and refresh; and
// the copy of one data set into the other.

#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "platform/variant/EnumVariant.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

constexpr int32_t kFdtStateDestroyed = 9;
constexpr int32_t kFdtStateZombie = 11;

int32_t FdtState(IFdtBusinessObject* business) {
  int32_t state = 0;
  if (business) Check(business->get_FDTDTMState(&state));
  return state;
}

// The first open control's invoke identifier, or none.
std::optional<std::string> FirstOpenControl(IFdtBusinessObject* business) {
  if (!business) return std::nullopt;
  ComPtr<IVariantCollection> controls;
  Check(business->get_OpenControls(controls.ReleaseAndGetAddressOf()));
  if (!controls) return std::nullopt;
  int32_t count = 0;
  Check(controls->get_Count(&count));
  if (count == 0) return std::nullopt;
  ComPtr<IUnknown> unknown;
  Check(controls->get_NewEnum(unknown.ReleaseAndGetAddressOf()));
  ComPtr<IEnumVARIANT> enumerator = QueryAs<IEnumVARIANT>(unknown.Get());
  Variant first;
  uint32_t fetched = 0;
  if (!enumerator || enumerator->Next(1, &first, &fetched) != S_OK || fetched == 0) return std::nullopt;
  if (FAILED(first.ChangeType(VT_BSTR))) return std::nullopt;
  return first.Bstr();
}

}  // namespace

bool CAsnycDataHandler::WaitExpired(CJobStatusClass& job, const char* what) {
  const uint32_t now = loop_->GetTickCount();
  if (!job.Waiting) {
    job.Waiting = true;
    job.WaitSince = now;
    return false;
  }
  if (now - job.WaitSince < waitTimeout_) return false;
  Trace(std::string("release: gave up waiting for ") + what + " after " + std::to_string(waitTimeout_) + " ms");
  job.Waiting = false;
  return true;
}

// ---- release

void CAsnycDataHandler::DoStartRelease(CJobStatusClass& job) { job.JobStatus = jobStarting; }

bool CAsnycDataHandler::DoTriggerRelease(CJobStatusClass& job) {
  if (!context_) job.JobStatus = jobFailed;
  if (job.JobStatus == jobFailed) return false;
  if (std::optional<std::string> control = FirstOpenControl(businessObject_.Get())) {
    if (ComPtr<IFdtActiveX> activeX = QueryAs<IFdtActiveX>(dtmEvents_.Get())) {
      VARIANT_BOOL closed = VARIANT_FALSE;
      Check(activeX->CloseActiveXControlRequest(*control, &closed));
      ComPtr<IVariantCollection> controls;
      Check(businessObject_->get_OpenControls(controls.ReleaseAndGetAddressOf()));
      if (closed != VARIANT_FALSE || WaitExpired(job, "the frame to close a control")) {
        if (controls) (void)controls->Remove(Variant(*control));
        job.Waiting = false;
      }
      return true;
    }
  }
  bool mayDisconnect = false;
  Check(context_->QueryDisconnect(&mayDisconnect));
  if (!mayDisconnect && !WaitExpired(job, "the model to allow the disconnect")) return true;
  job.Waiting = false;
  if (FdtState(businessObject_.Get()) != kFdtStateDestroyed && job.JobStatus == jobStarting) {
    bool modified = false;
    Check(Model()->get_Modified(&modified));
    if (modified) {
      if (ComPtr<IFdtContainer> container = QueryAs<IFdtContainer>(dtmEvents_.Get())) {
        VARIANT_BOOL saved = VARIANT_FALSE;
        Check(container->SaveRequest(systemTag_, &saved));
      }
    }
    job.JobStatus = jobRunning;
    return true;
  }
  return false;
}

void CAsnycDataHandler::DoEndRelease(CJobStatusClass& job) {
  if (businessObject_) Check(businessObject_->put_FDTDTMState(kFdtStateZombie));
  RemoveJob(job);
  ComPtr<IDtmEvents> frame = dtmEvents_;
  if (context_) {
    ComPtr<ISDK2StdCode> sdk;
    if (SUCCEEDED(context_->get_SDKManager(sdk.ReleaseAndGetAddressOf())))
      if (ComPtr<ISDKManagerCfg> cfg = QueryAs<ISDKManagerCfg>(sdk.Get())) Check(cfg->SetDtm(nullptr));
    Check(context_->Disconnect());
  }
  Unbind();
  if (businessObject_) Check(businessObject_->ReleaseFrameReferences());
  businessObject_ = nullptr;
  if (frame) (void)frame->OnPreparedToRelease(systemTag_);
}

// ---- prepare to release communication

void CAsnycDataHandler::DoStartPrepareToReleaseCommunication(CJobStatusClass& job) {
  const int32_t online = DTMOnlineState();
  const int32_t fdt = FdtState(businessObject_.Get());
  job.JobStatus = fdt == fdtStateCommunicationSet &&
                          (online == dosNoConnection || online == dosNoDevice || online == dosWrongDevice)
                      ? jobFailed
                      : jobStarting;
}

bool CAsnycDataHandler::IsOnlineStateStable() {
  if (!context_) return true;
  ComPtr<IDDStatus> online = Status(kOnline);
  ComPtr<ICDDDefinition> definition;
  Check(online->get_Definition("__BRV__DTMOnlineState", definition.ReleaseAndGetAddressOf()));
  if (!definition) return true;
  bool available = false;
  Check(online->GetVariableAvailable(definition.Get(), &available));
  ComPtr<ICDDVariable> variable;
  if (available)
    Check(Model()->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
  else
    Check(Model()->ReadVariable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
  ComPtr<ICDDCommonVariant> value = variable ? Object(variable.Get(), &ICDDVariable::get_Value) : nullptr;
  const int32_t state = value ? Value(value.Get(), &ICDDCommonVariant::get_Int) : 0;
  return state != dosConnecting && state != dosPrepareDisconnect && state != dosDisconnecting;
}

bool CAsnycDataHandler::DoTriggerPrepareToReleaseCommunication(CJobStatusClass& job) {
  if (job.JobStatus == jobFailed) return false;
  job.JobStatus = jobRunning;
  if (commWrapper_ && commWrapper_->CommunicationLoopDepth() > 0) return true;
  if (!IsOnlineStateStable()) return true;
  const int32_t state = DTMOnlineState();
  if (state == dosNoConnection || state == dosNotConnected) return false;
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  bool result = false;
  if (communication) Check(communication->DisestablishConnection(&result));
  return true;
}

void CAsnycDataHandler::DoEndPrepareToReleaseCommunication(CJobStatusClass& job) {
  RemoveJob(job);
  if (commWrapper_) commWrapper_->SetConnectionLocked(true);
  if (dtmEvents_) Check(dtmEvents_->OnOnlineStateChanged(systemTag_, VARIANT_FALSE));
  if (context_) Check(Status(kOnline)->SetVariableAvailable(nullptr, false));
  if (businessObject_) Check(businessObject_->put_FDTDTMState(fdtStateCommunicationSet));
  if (dtmEvents_) Check(dtmEvents_->OnPreparedToReleaseCommunication(systemTag_));
}

// ---- connect, reconnect, refresh

void CAsnycDataHandler::DoStartConnect(CJobStatusClass& job) {
  job.JobStatus = jobStarting;
  const int32_t fdt = FdtState(businessObject_.Get());
  if (fdt == fdtStateOnline || fdt == fdtStateGoingOnline) {
    job.JobStatus = jobRunning;
    return;
  }
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  bool connected = false;
  if (communication) Check(communication->EstablishConnection(&connected));
  job.JobStatus = connected ? jobRunning : jobFailed;
}

bool CAsnycDataHandler::DoTriggerConnect(CJobStatusClass& job) {
  if (job.JobStatus == jobFailed) return false;
  const int32_t state = DTMOnlineState();
  return state == dosConnecting || state == dosCheckConnection;
}

void CAsnycDataHandler::DoEndConnect(CJobStatusClass& job) { RemoveJob(job); }

void CAsnycDataHandler::DoStartRefresh(CJobStatusClass& job) {
  job.JobStatus = jobStarting;
  Check(Status(kOnline)->SetVariableAvailable(nullptr, false));
  bool refreshed = false;
  Check(Broadcaster()->RefreshView(&refreshed));
  job.JobStatus = jobRunning;
}

bool CAsnycDataHandler::DoTriggerRefresh(CJobStatusClass& job) {
  job.JobStatus = jobEnded;
  return false;
}

void CAsnycDataHandler::DoEndRefresh(CJobStatusClass& job) {
  RemoveJob(job);
  NotifyFunctionFinished(job);
}

void CAsnycDataHandler::NotifyFunctionFinished(CJobStatusClass& job) {
  if (job.InvokeID.find("INTERNAL") != std::string::npos || !dtmEvents_) return;
  (void)dtmEvents_->OnInvokedFunctionFinished(job.InvokeID, VARIANT_TRUE);
}

// ---- data-set copy

void CAsnycDataHandler::CopyDataSet(i_enumDDAccessType source, i_enumDDAccessType target, bool available) {
  ComPtr<IDDStatus> from = Status(source);
  ComPtr<IDDStatus> to = Status(target);
  ComPtr<IDDProcessingModel> model = Model();
  const auto definitions = [&](i_enumDDObjectKind kind) {
    ComPtr<ICDDDefinitionSet> set;
    if (FAILED(from->get_DefinitionSet(kind, set.ReleaseAndGetAddressOf()))) set = nullptr;
    return Elements<ICDDDefinition>(set.Get());
  };
  int32_t storage = 0;
  if (businessObject_) Check(businessObject_->get_StorageState(&storage));
  bool comparing = target == kOffline && storage == 1;
  bool done = false;
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKVariableDef)) {
    bool category = false;
    Check(model->CheckDataCategory(definition.Get(), 4, &category));
    if (category) continue;
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDVariable> variable = object ? Object(object.Get(), &ICDDObject::get_CastToVariable) : nullptr;
    if (!variable) continue;
    if (Value(variable.Get(), &ICDDVariable::get_ErrorCode) != 0) {
      Check(variable->put_ErrorCode(0));
      Check(variable->put_ErrorText(std::string()));
    }
    if (comparing) {
      ComPtr<ICDDObject> current;
      Check(to->ReadObject(definition.Get(), current.ReleaseAndGetAddressOf()));
      ComPtr<ICDDVariable> stored = current ? Object(current.Get(), &ICDDObject::get_CastToVariable) : nullptr;
      const auto valueOf = [](ICDDVariable* v) {
        Variant value;
        ComPtr<ICDDCommonVariant> view = v ? Object(v, &ICDDVariable::get_Value) : nullptr;
        if (view) Check(view->get_ValueAsVariant(&value));
        return value;
      };
      if (!(valueOf(variable.Get()) == valueOf(stored.Get()))) {
        Check(businessObject_->put_StorageState(0));
        comparing = false;
      }
    }
    Check(to->WriteObject(variable.Get(), &done));
    if (target == kOnline) Check(to->SetVariableAvailable(definition.Get(), available));
  }
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKArrayDef)) {
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    ComPtr<ICDDArray> array = object ? Object(object.Get(), &ICDDObject::get_CastToArray) : nullptr;
    if (!array) continue;
    ClearError(array.Get());
    Check(to->WriteObject(array.Get(), &done));
  }
  for (const ComPtr<ICDDDefinition>& definition : definitions(i_ddoKRecordDef)) {
    ComPtr<ICDDObject> object;
    Check(from->ReadObject(definition.Get(), object.ReleaseAndGetAddressOf()));
    if (object) Check(to->WriteObject(object.Get(), &done));
  }
  if (target == kOnline) Check(to->SetAttributesAvailable(nullptr, false));
}

}  // namespace kv::fdtbusiness
