// The short jobs: release, prepare to release communication, connect, reconnect and refresh; and
// the copy of one data set into the other.

#include "fdtbusiness/jobs/AsyncDataHandler.h"
#include "fdtbusiness/jobs/DataSetCopy.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/sdk/SdkManagerCfg.h"
#include "platform/trace/IgnoreFailed.h"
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
  // The wait stays expired until the job's next success resets it.
  Trace(std::string("release: gave up waiting for ") + what + " after " + std::to_string(waitTimeout_) + " ms");
  return true;
}

// ---- release

void CAsnycDataHandler::DoStartRelease(CJobStatusClass& job) { job.JobStatus = jobStarting; }

bool CAsnycDataHandler::DoTriggerRelease(CJobStatusClass& job) {
  if (!context_) job.JobStatus = jobFailed;
  if (job.JobStatus == jobFailed) return false;
  if (job.FrameSavePending) return true;
  if (std::optional<std::string> control = FirstOpenControl(businessObject_.Get())) {
    if (ComPtr<IFdtActiveX> activeX = QueryAs<IFdtActiveX>(dtmEvents_.Get())) {
      VARIANT_BOOL closed = VARIANT_FALSE;
      Check(activeX->CloseActiveXControlRequest(*control, &closed));
      ComPtr<IVariantCollection> controls;
      Check(businessObject_->get_OpenControls(controls.ReleaseAndGetAddressOf()));
      if (closed != VARIANT_FALSE || WaitExpired(job, "the frame to close a control")) {
        if (controls) kv::IgnoreFailed(controls->Remove(Variant(*control)), "Remove");
        job.Waiting = false;
        // The next control (or the release itself) is ready now; a refused close waits for the timer.
        Signal();
      }
      return true;
    }
  }
  bool mayDisconnect = false;
  Check(context_->QueryDisconnect(&mayDisconnect));
  if (!mayDisconnect && !WaitExpired(job, "the model to allow the disconnect")) return true;
  if (mayDisconnect) job.Waiting = false;
  if (FdtState(businessObject_.Get()) != kFdtStateDestroyed && job.JobStatus == jobStarting) {
    bool modified = false;
    Check(Model()->get_Modified(&modified));
    if (modified) {
      if (ComPtr<IFdtContainer> container = QueryAs<IFdtContainer>(dtmEvents_.Get())) {
        VARIANT_BOOL saved = VARIANT_FALSE;
        Check(container->SaveRequest(systemTag_, &saved));
        // A frame saves in a call of its own after SaveRequest has returned: the release waits
        // until the loop has run what the frame posted so far, then goes on at once.
        if (JobPtr record = jobs_.Find(job.InvokeID)) {
          record->FrameSavePending = true;
          ComPtr<CAsnycDataHandler> self(this);
          loop_->Post([self, record] {
            record->FrameSavePending = false;
            self->Signal();
          });
        }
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
  if (frame) kv::IgnoreFailed(frame->OnPreparedToRelease(systemTag_), "OnPreparedToRelease");
}

// ---- prepare to release communication

void CAsnycDataHandler::CancelTransfers() {
  for (const JobPtr& job : jobs_.Snapshot())
    if ((job->Kind == jobUpload || job->Kind == jobDownload) && job->JobStatus != jobEnded) CancelAction(job->InvokeID);
}

void CAsnycDataHandler::DoStartPrepareToReleaseCommunication(CJobStatusClass& job) {
  const int32_t online = DTMOnlineState();
  const int32_t fdt = FdtState(businessObject_.Get());
  job.JobStatus =
      fdt == fdtCommunicationSet && (online == DTMOnlineStateNoConnection || online == DTMOnlineStateNoDevice ||
                                     online == DTMOnlineStateWrongDevice)
          ? jobFailed
          : jobStarting;
}

bool CAsnycDataHandler::IsOnlineStateStable() {
  const int32_t state = DTMOnlineState();
  return state != DTMOnlineStateConnecting && state != DTMOnlineStatePrepareDisonnect &&
         state != DTMOnlineStateDisconnecting;
}

bool CAsnycDataHandler::DoTriggerPrepareToReleaseCommunication(CJobStatusClass& job) {
  if (job.JobStatus == jobFailed) return false;
  job.JobStatus = jobRunning;
  if (commWrapper_ && commWrapper_->CommunicationLoopDepth() > 0) return true;
  if (!IsOnlineStateStable()) return true;
  const int32_t state = DTMOnlineState();
  if (state == DTMOnlineStateNoConnection || state == DTMOnlineStateNotConnected) return false;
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
  if (businessObject_) Check(businessObject_->put_FDTDTMState(fdtCommunicationSet));
  if (dtmEvents_) Check(dtmEvents_->OnPreparedToReleaseCommunication(systemTag_));
}

// ---- connect, reconnect, refresh

void CAsnycDataHandler::DoStartConnect(CJobStatusClass& job) {
  job.JobStatus = jobStarting;
  const int32_t fdt = FdtState(businessObject_.Get());
  if (fdt == fdtOnline || fdt == fdtGoingOnline) {
    job.JobStatus = jobRunning;
    return;
  }
  EstablishConnection(job);
}

void CAsnycDataHandler::EstablishConnection(CJobStatusClass& job) {
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  bool connected = false;
  if (communication) Check(communication->EstablishConnection(&connected));
  job.JobStatus = connected ? jobRunning : jobFailed;
}

bool CAsnycDataHandler::ConnectionMoving() {
  const int32_t state = DTMOnlineState();
  return state == DTMOnlineStateConnecting || state == DTMOnlineStateCheckConnection ||
         state == DTMOnlineStatePrepareDisonnect || state == DTMOnlineStateDisconnecting;
}

// The connect is waited for, and so is the disconnect that a failed attempt runs, so that the job
// ends with the connection settled.
bool CAsnycDataHandler::DoTriggerConnect(CJobStatusClass& job) {
  if (job.JobStatus == jobFailed) return false;
  return ConnectionMoving();
}

void CAsnycDataHandler::DoEndConnect(CJobStatusClass& job) { RemoveJob(job); }

// A reconnect makes the connection anew whatever the state, so that its answer tells whether the
// device is there now: a connection that exists (or that a failed check left behind) is ended
// first; a connect already under way is waited for.
void CAsnycDataHandler::DoStartReconnect(CJobStatusClass& job) {
  job.JobStatus = jobStarting;
  const int32_t state = DTMOnlineState();
  if (state == DTMOnlineStateNotConnected || state == DTMOnlineStateNoConnection) {
    EstablishConnection(job);
    return;
  }
  job.JobStatus = jobRunning;
  if (state == DTMOnlineStateConnecting || state == DTMOnlineStateCheckConnection) return;
  job.EndConnectionFirst = true;
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  bool ended = false;
  if (communication) Check(communication->DisestablishConnection(&ended));
}

bool CAsnycDataHandler::DoTriggerReConnect(CJobStatusClass& job) {
  if (job.JobStatus == jobFailed) return false;
  if (!job.EndConnectionFirst) return ConnectionMoving();
  const int32_t state = DTMOnlineState();
  if (state == DTMOnlineStatePrepareDisonnect || state == DTMOnlineStateDisconnecting) return true;
  job.EndConnectionFirst = false;
  // A disconnect that did not end in NotConnected (refused, the channel gone) ends the reconnect.
  if (state != DTMOnlineStateNotConnected) return false;
  EstablishConnection(job);
  return job.JobStatus != jobFailed;
}

void CAsnycDataHandler::DoEndReConnect(CJobStatusClass& job) {
  // True only for a device connected and checked now: a refused, failed or timed-out connect, or
  // another device, is reported as the failure it is.
  const bool connected = job.JobStatus != jobFailed && DTMOnlineState() == DTMOnlineStateConnected;
  DoEndConnect(job);
  NotifyFunctionFinished(job, connected);
}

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
  NotifyFunctionFinished(job, true);
}

void CAsnycDataHandler::NotifyFunctionFinished(CJobStatusClass& job, bool success) {
  if (job.InvokeID.find("INTERNAL") != std::string::npos || !dtmEvents_) return;
  kv::IgnoreFailed(dtmEvents_->OnInvokedFunctionFinished(job.InvokeID, success ? VARIANT_TRUE : VARIANT_FALSE),
                   "OnInvokedFunctionFinished");
}

// ---- data-set copy

void CAsnycDataHandler::CopyDataSet(i_enumDDAccessType source, i_enumDDAccessType target, bool available) {
  if (!context_) RaiseError(E_FAIL, "no object model");
  kv::fdtbusiness::CopyDataSet(context_.Get(), businessObject_.Get(), source, target, available);
}

}  // namespace kv::fdtbusiness
