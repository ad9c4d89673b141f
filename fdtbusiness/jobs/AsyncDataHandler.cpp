// The job handler's queue, pump, binding, cancellation, progress and user-interface sink.

#include "fdtbusiness/jobs/AsyncDataHandler.h"

#include "fdtbusiness/comm/CommWrapper.h"
#include "fdtbusiness/jobs/JobModel.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "platform/com/ApartmentLanguage.h"
#include "platform/loop/Fiber.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {

using namespace jobmodel;

namespace {

// What the frame is told when a download ends without its data in the device (cancelled or failed).
constexpr const char* kDownloadFailed =
    "Download Failed!|de|Download fehlgeschlagen|fr|Échec de l'écriture dans l'appareil !";

constexpr const char kChannelSetupPrefix[] = "_BRVGSD_ChannelSetup";

bool ReadFlag(const Variant& value) {
  Variant v = value;
  return SUCCEEDED(v.ChangeType(VT_I4)) && v.I4() != 0;
}

}  // namespace

// ---- the wrapper's face

int32_t ReadDtmOnlineState(IDDContext* context) {
  if (!context) return 0;
  try {
    ComPtr<IDDStatus> status;
    Check(context->get_Status(kOnline, status.ReleaseAndGetAddressOf()));
    ComPtr<ICDDDefinition> definition;
    Check(status->get_Definition(kOnlineStateName, definition.ReleaseAndGetAddressOf()));
    ComPtr<IDDProcessingModel> model;
    Check(context->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
    if (!definition || !model) return 0;
    ComPtr<ICDDVariable> variable;
    Check(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf()));
    if (!variable) return 0;
    ComPtr<ICDDCommonVariant> value = Object(variable.Get(), &ICDDVariable::get_Value);
    return value ? Value(value.Get(), &ICDDCommonVariant::get_Int) : 0;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    return 0;
  }
}

WrapperJobFace::WrapperJobFace(CDDCommWrapper* wrapper) : wrapper_(wrapper) {}
WrapperJobFace::~WrapperJobFace() = default;

int32_t WrapperJobFace::DTMOnlineState() {
  try {
    return wrapper_ ? wrapper_->DTMOnlineState(0) : DTMOnlineStateNoConnection;
  } catch (const std::exception&) {
    kv::IgnoreFailure();
    return DTMOnlineStateNoConnection;
  }
}

int32_t WrapperJobFace::ConnectionCheckState() { return wrapper_ ? wrapper_->ConnectionCheckState() : ccsInitial; }

bool WrapperJobFace::IsExclusiveCommunication() { return wrapper_ && wrapper_->IsExclusiveCommunication(); }

int32_t WrapperJobFace::CommunicationLoopDepth() { return wrapper_ ? wrapper_->CommunicationLoopDepth() : 0; }

void WrapperJobFace::SetConnectionLocked(bool locked) {
  if (wrapper_) wrapper_->SetConnectionLocked(locked);
}

// ---- creation, binding, release

CAsnycDataHandler::CAsnycDataHandler(MessageLoop* loop) : loop_(loop ? loop : MessageLoop::Current()), async_(loop_) {
  // Each pass runs on a fiber: the device requests of its steps (a method's writes, a put-back, a
  // connect) wait without nesting, so that a frame waiting nested on the DTM (a modal box, a wait
  // for its release) never holds them. The fiber keeps the handler alive to the pass's end.
  const auto pass = [this] {
    ComPtr<CAsnycDataHandler> self(this);
    RunOnFiber(*loop_, [self] { self->OnEvent(); });
  };
  async_.SetSignalHandler([pass](const Variant&) { pass(); });
  async_.SetTimerHandler(pass);
  KeepTimerWhileNeeded();
}

CAsnycDataHandler::~CAsnycDataHandler() {
  async_.StopTimer();
  registrySettings_.reset();
  jobs_.Clear();
  channelSetups_.clear();
}

void CAsnycDataHandler::Connect(const std::string& systemTag, IFdtModelProvider* modelProvider, IDDContext* context,
                                IDtmEvents* dtmEvents) {
  if (systemTag == systemTag_) return;
  systemTag_ = systemTag;
  ForgetBindingLookups();
  modelProvider_ = modelProvider;
  dtmEvents_ = dtmEvents;
  context_ = context;
  xmlConverter_ = std::make_unique<clsXmlConverter>();
  xmlConverter_->ComponentModel(context);
  // Jobs queued before the binding stay queued and run now.
  if (context_) {
    ComPtr<IDDGUI> gui;
    Check(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
    if (ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get()))
      Check(manage->AdviseDirect(this, &guiAdviseId_));
    ComPtr<IDDInformation> information;
    if (SUCCEEDED(context_->get_Information(information.ReleaseAndGetAddressOf())) && information)
      kv::IgnoreFailed(information->get_DeviceName(&deviceName_), "get_DeviceName");
  }
  registrySettings_ = std::make_unique<clsRegitrySettings>();
  registrySettings_->Initialize(deviceName_);
  const Variant none = Variant(int32_t{0});
  Variant version = RegUtil::ReadDeviceValue(deviceName_, "DownloadVersion", none);
  downloadVersion_ = SUCCEEDED(version.ChangeType(VT_I2)) ? version.I2() : 0;
  auditTrailEnabled_ = ReadFlag(RegUtil::ReadDeviceValue(deviceName_, "AuditTrailEnabled", none));
  continueDownloadAfterError_ = ReadFlag(RegUtil::ReadDeviceValue(deviceName_, "ContinueDownloadAfterError", none));
  continueUploadAfterError_ = ReadFlag(RegUtil::ReadDeviceValue(deviceName_, "ContinueUploadAfterError", none));
  auditTrail_ = auditTrailEnabled_ && dtmEvents_ ? QueryAs<IFdtAuditTrail>(dtmEvents_.Get()) : nullptr;
  Variant timeout = RegUtil::GetKeyValue(RegUtil::kBaseKey, "Timeout", Variant(int32_t{kDefaultWaitTimeout}));
  waitTimeout_ = SUCCEEDED(timeout.ChangeType(VT_I4)) && timeout.I4() > 0 ? static_cast<uint32_t>(timeout.I4())
                                                                          : kDefaultWaitTimeout;
  if (!jobs_.Empty()) Signal();
}

void CAsnycDataHandler::Unbind() {
  if (!context_) return;
  ComPtr<IDDGUI> gui;
  if (SUCCEEDED(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf())))
    if (ComPtr<IDDGUIManage> manage = QueryAs<IDDGUIManage>(gui.Get()))
      kv::IgnoreFailed(manage->UnAdviseDirect(guiAdviseId_), "UnAdviseDirect");
  context_ = nullptr;
  dtmEvents_ = nullptr;
  modelProvider_ = nullptr;
  xmlConverter_.reset();
  ForgetBindingLookups();
}

void CAsnycDataHandler::ForgetBindingLookups() {
  progressValueDefinition_ = nullptr;
  progressValue_ = nullptr;
  progressTitleDefinition_ = nullptr;
  onlineStateId_.reset();
  declaredOwedItems_.reset();
}

std::string CAsnycDataHandler::StdText(int32_t id) {
  // The standard strings are the library's fixed table: a text changes only with the apartment's
  // language, and all kept texts are fetched again when that changed.
  const std::string& language = kv::ApartmentLanguage();
  if (language != stdTextLanguage_) {
    stdTexts_.clear();
    stdTextLanguage_ = language;
  }
  auto kept = stdTexts_.find(id);
  if (kept == stdTexts_.end()) kept = stdTexts_.emplace(id, modStdResources::GetStdString(id)).first;
  return kept->second;
}

// ---- queue

std::string CAsnycDataHandler::StartJob(const std::string& invokeId, int32_t kind) {
  auto job = std::make_shared<CJobStatusClass>();
  job->Kind = kind;
  job->InvokeID = invokeId;
  job->JobStatus = jobQueued;
  kv::Discard(jobs_.Add(invokeId, job));
  Signal();
  return job->InvokeID;
}

bool CAsnycDataHandler::JobExists(const std::string& invokeId) const { return jobs_.Contains(invokeId); }

CAsnycDataHandler::JobPtr CAsnycDataHandler::GetJob(const std::string& invokeId) const { return jobs_.Find(invokeId); }

void CAsnycDataHandler::CancelAction(const std::string& invokeId) {
  if (JobPtr job = jobs_.Find(invokeId)) job->JobStatus = jobCancelRequested;
}

bool CAsnycDataHandler::HasConnectJob() const {
  for (const JobPtr& job : jobs_.Snapshot())
    if (job->Kind == jobConnect) return true;
  return false;
}

int32_t CAsnycDataHandler::DTMOnlineState() const {
  return commWrapper_ ? commWrapper_->DTMOnlineState() : ReadDtmOnlineState(context_.Get());
}

HRESULT CAsnycDataHandler::FailTransferJobs() {
  return Guarded([&] {
    for (const JobPtr& job : jobs_.Snapshot()) {
      if (job->Kind != jobUpload && job->Kind != jobDownload) continue;
      if (job->Kind == jobDownload && job->JobStatus == jobQueued && auditTrailEnabled_ && auditTrail_) {
        AuditTrailOpen();
        if (auditTrailOpen_) AuditTrailFunctionEvent("Download started");
      }
      job->JobStatus = jobFailed;
    }
    return S_OK;
  });
}

void CAsnycDataHandler::RemoveJob(CJobStatusClass& job) {
  kv::Discard(jobs_.Remove(job.InvokeID));
  job.JobStatus = jobEnded;
}

void CAsnycDataHandler::DoCancelJob(CJobStatusClass& job) {
  if (job.JobStatus == jobEnded) {
    RemoveJob(job);
    return;
  }
  job.JobStatus = jobEnded;
  if (job.Kind == jobUpload) {
    if (businessObject_) Check(businessObject_->EndOnlineAction(job.InvokeID, job.Kind, false));
    if (continueUploadAfterError_) {
      job.ErrorText.clear();  // the list of unread parameters is always empty
      if (dtmEvents_)
        Check(dtmEvents_->OnErrorMessage(
            systemTag_, modStdResources::FilterLanguageText(
                            "Upload Failed!|de|Upload fehlgeschlagen|fr|Échec de la lecture de l'appareil !")));
    }
    job.WorkingObject = nullptr;
    job.WorkingItems.reset();
    ComPtr<IDDStatus> online = Status(kOnline);
    Check(online->SetVariableAvailable(nullptr, false));
    ClearWriteMarks(online.Get());
    // What the upload's start took is given back, as its end step does.
    RestoreStaticAvailability();
    ComPtr<IDDGUI> gui = Broadcaster();
    Check(gui->put_LockUpdate(false));
    bool refreshed = false;
    Check(gui->RefreshView(&refreshed));
  } else if (job.Kind == jobDownload) {
    // What the pre-write actions did to the device is undone before the job lets go of it.
    RunPostWriteActions(job);
    if (businessObject_) Check(businessObject_->EndOnlineAction(job.InvokeID, job.Kind, false));
    if (continueDownloadAfterError_) {
      job.ErrorText = NotWrittenList(job, 3);
      if (dtmEvents_ && !job.ErrorText.empty()) Check(dtmEvents_->OnErrorMessage(systemTag_, job.ErrorText));
      if (dtmEvents_)
        Check(dtmEvents_->OnErrorMessage(systemTag_, modStdResources::FilterLanguageText(kDownloadFailed)));
    }
    TellPendingOwedMessage();
    job.WorkingObject = nullptr;
    SettleOfflineWriteMarks(job, false);
    ComPtr<IDDStatus> online = Status(kOnline);
    ClearWriteMarks(online.Get());
    Check(online->SetVariableAvailable(nullptr, false));
    Check(Broadcaster()->put_LockUpdate(false));
    if (auditTrail_ && auditTrailOpen_) {
      AuditTrailFunctionEvent("Download finished (cancelled)");
      AuditTrailClose();
    }
  }
  ReportProgress("", 0, true);
  ReportProgress("", 0, false);
  RemoveJob(job);
  // A frame waiting for the transfer is answered.
  if (dtmEvents_ && job.Kind == jobUpload) Check(dtmEvents_->OnUploadFinished(job.InvokeID, VARIANT_FALSE));
  if (dtmEvents_ && job.Kind == jobDownload) Check(dtmEvents_->OnDownloadFinished(job.InvokeID, VARIANT_FALSE));
}

bool CAsnycDataHandler::BeginTransferEnd(CJobStatusClass& job) {
  if (job.JobStatus == jobEnded) return false;
  if (job.JobStatus == jobCancelRequested) {
    DoCancelJob(job);
    return false;
  }
  job.JobErrors = job.JobErrors || job.JobStatus == jobFailed || !IsOnline();
  job.JobStatus = jobEnded;
  return true;
}

void CAsnycDataHandler::FinishTransfer(CJobStatusClass& job) {
  bool refreshed = false;
  Check(Broadcaster()->RefreshView(&refreshed));
  if (businessObject_) Check(businessObject_->EndOnlineAction(job.InvokeID, job.Kind, !job.JobErrors));
  RemoveJob(job);
  if (job.Kind == jobUpload) {
    job.CurrentTransaction = nullptr;
    if (continueUploadAfterError_)
      ReportUploadErrors(job);
    else
      ReportUploadEnd(job, !job.JobErrors);
  } else {
    if (continueDownloadAfterError_)
      ReportDownloadErrors(job);
    else
      ReportDownloadEnd(job, !job.JobErrors);
  }
  ReportProgress("", 0, false);
}

void CAsnycDataHandler::ReportTransferResult(CJobStatusClass& job, bool success, bool separateMessages) {
  if (!dtmEvents_) {
    TellPendingOwedMessage();
    return;
  }
  const bool upload = job.Kind == jobUpload;
  if (!success) {
    const std::string failed = modStdResources::FilterLanguageText(
        upload ? "Upload Failed!|de|Upload fehlgeschlagen!|fr|Échec de la lecture de l'appareil !" : kDownloadFailed);
    if (separateMessages) {
      if (!job.ErrorText.empty()) Check(dtmEvents_->OnErrorMessage(systemTag_, job.ErrorText));
      Check(dtmEvents_->OnErrorMessage(systemTag_, failed));
    } else {
      Check(dtmEvents_->OnErrorMessage(systemTag_, job.ErrorText.empty() ? failed : failed + "\r\n" + job.ErrorText));
    }
  }
  TellPendingOwedMessage();
  const VARIANT_BOOL finished = success ? VARIANT_TRUE : VARIANT_FALSE;
  Check(upload ? dtmEvents_->OnUploadFinished(job.InvokeID, finished)
               : dtmEvents_->OnDownloadFinished(job.InvokeID, finished));
}

ComPtr<ICDDDefinition> CAsnycDataHandler::StandardMenuDefinition(i_enumStandardMenu menu) {
  ComPtr<IDDInformation> information;
  Check(context_->get_Information(information.ReleaseAndGetAddressOf()));
  std::string menuName;
  Check(information->get_StandardMenuEntry(menu, &menuName));
  ComPtr<ICDDDefinition> definition;
  Check(Status(kOffline)->get_Definition(menuName, definition.ReleaseAndGetAddressOf()));
  return definition;
}

// ---- pump

void CAsnycDataHandler::Signal() { async_.Signal(Variant(int16_t{1})); }

bool CAsnycDataHandler::IsModelAvailable() const {
  if (!context_) return false;
  ComPtr<IDDProcessingModel> model;
  return SUCCEEDED(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf())) && model;
}

// The pump's timer runs while there are jobs or a restore is due: each of them starts with a
// signal of its own (StartJob, a new connection), and an idle DTM then does not wake its thread.
void CAsnycDataHandler::KeepTimerWhileNeeded() {
  const bool needed = !jobs_.Empty() || restoreDue_;
  if (needed == timerRunning_) return;
  if (needed)
    async_.StartTimer(kTimerInterval);
  else
    async_.StopTimer();
  timerRunning_ = needed;
}

void CAsnycDataHandler::OnEvent() {
  // Looked at before the pass: the pass itself may end with this handler released.
  KeepTimerWhileNeeded();
  if (!IsModelAvailable()) return;
  // A new connection first gets back what an earlier download owes the device, in a pass of its
  // own before the next job step.
  if (RestoreDue()) {
    restoreDue_ = false;
    pumpBusy_ = true;
    bool restored = false;
    try {
      restored = RestoreOwedItems();
    } catch (const std::exception& e) {
      Trace(std::string("putting back what the device is owed failed: ") + e.what());
    }
    pumpBusy_ = false;
    if (restored) {
      Signal();
      return;
    }
  }
  ProcessNextJob();
}

void CAsnycDataHandler::ProcessNextJob() {
  if (jobs_.Empty() || !dtmEvents_) return;
  JobPtr job = jobs_.First();
  if (!job) return;
  const bool connectPass = HasConnectJob();
  if (connectPass) {
    if (connectPumpBusy_) return;
    connectPumpBusy_ = true;
    for (const JobPtr& queued : jobs_.Snapshot())
      if (queued->Kind == jobConnect) {
        job = queued;
        break;
      }
  } else {
    if (pumpBusy_) return;
    pumpBusy_ = true;
  }
  // The record stays alive for the pass even when a step removes it from the queue.
  ComPtr<CAsnycDataHandler> self(this);
  // The transactions that end while the step runs are the step's own (a connect pass may run
  // inside an ordinary step and has its own).
  CJobStatusClass* const outerStep = steppingJob_;
  steppingJob_ = job.get();
  // Passes on fibers may end in another order than they began: a pass puts the outer job back
  // only while the slot still names its own, and only a job still queued.
  struct Restore {
    CAsnycDataHandler& handler;
    CJobStatusClass* own;
    CJobStatusClass* outer;
    ~Restore() {
      if (handler.steppingJob_ != own) return;
      handler.steppingJob_ = nullptr;
      for (const JobPtr& queued : handler.jobs_.Snapshot())
        if (queued.get() == outer) handler.steppingJob_ = outer;
    }
  } restore{*this, job.get(), outerStep};
  bool ending = false;
  try {
    if (job->JobStatus == jobQueued) {
      DoStartJob(*job);
      // A start that left its job waiting is run again by the next event.
      if (job->JobStatus != jobQueued && JobExists(job->InvokeID)) Signal();
    } else {
      const int32_t before = job->JobStatus;
      if (!DoTriggerJob(*job)) {
        ending = true;
        DoEndJob(*job);
        if (!jobs_.Empty()) Signal();
      } else if (job->JobStatus != before && JobExists(job->InvokeID)) {
        // A trigger that moved its job on has its next step ready: it runs now, not at the timer.
        Signal();
      }
    }
  } catch (const std::exception& e) {
    Trace("job " + job->InvokeID + " failed: " + e.what());
    if (ending || job->JobStatus == jobEnded) {
      // An end step that failed: the job leaves the queue so that it cannot fail again.
      RemoveJob(*job);
    } else {
      job->JobStatus = jobFailed;
      job->JobErrors = true;
      job->TransactionDone = true;
    }
    Signal();
  }
  if (connectPumpBusy_ && connectPass)
    connectPumpBusy_ = false;
  else
    pumpBusy_ = false;
}

void CAsnycDataHandler::DoStartJob(CJobStatusClass& job) {
  switch (job.Kind) {
    case jobUpload: DoStartUpload(job); break;
    case jobDownload: DoStartDownloadWhenStable(job); break;
    case jobRelease: DoStartRelease(job); break;
    case jobConnect: DoStartConnect(job); break;
    case jobRefresh: DoStartRefresh(job); break;
    case jobReconnect: DoStartReconnect(job); break;
    case jobPrepareToReleaseCommunication: DoStartPrepareToReleaseCommunication(job); break;
    default: break;
  }
}

bool CAsnycDataHandler::DoTriggerJob(CJobStatusClass& job) {
  switch (job.Kind) {
    case jobUpload: return DoTriggerUpload(job);
    case jobDownload: return DoTriggerDownload(job);
    case jobRelease: return DoTriggerRelease(job);
    case jobConnect: return DoTriggerConnect(job);
    case jobRefresh: return DoTriggerRefresh(job);
    case jobReconnect: return DoTriggerReConnect(job);
    case jobPrepareToReleaseCommunication: return DoTriggerPrepareToReleaseCommunication(job);
    default: return false;
  }
}

void CAsnycDataHandler::DoEndJob(CJobStatusClass& job) {
  switch (job.Kind) {
    case jobUpload: DoEndUpload(job); break;
    case jobDownload: DoEndDownload(job); break;
    case jobRelease: DoEndRelease(job); break;
    case jobConnect: DoEndConnect(job); break;
    case jobRefresh: DoEndRefresh(job); break;
    case jobReconnect: DoEndReConnect(job); break;
    case jobPrepareToReleaseCommunication: DoEndPrepareToReleaseCommunication(job); break;
    default: RemoveJob(job); break;
  }
}

// ---- progress

namespace {

// True when the data set's item of `definition` is an available variable holding `value`.
bool HoldsValue(IDDStatus& status, ICDDDefinition* definition, const Variant& value) {
  bool holds = false;
  return SUCCEEDED(status.HoldsStoredValue(definition, value, &holds)) && holds;
}

}  // namespace

void CAsnycDataHandler::ReportProgress(const std::string& title, int32_t percent, bool show) {
  if (context_) {
    ComPtr<IDDStatus> online = Status(kOnline);
    ComPtr<IDDProcessingModel> model = Model();
    // keepWhenHeld: a value the variable holds already is not written again (the title stays the
    // same through a job, while the percentage moves with every step).
    const auto store = [&](ComPtr<ICDDDefinition>& definition, const char* name, const Variant& value,
                           bool keepWhenHeld, ComPtr<ICDDCommonVariant>* typed) {
      // The definitions are looked up by name once per binding: the progress variables are the
      // engine's own system items, which the bound context keeps (Connect and Unbind forget them).
      if (!definition) {
        if (FAILED(online->get_Definition(name, definition.ReleaseAndGetAddressOf())) || !definition) return;
      }
      // The held value is looked at in the online data set itself: getting the variable from the
      // model would also evaluate and show it, which a value that stays needs neither.
      if (keepWhenHeld && HoldsValue(*online, definition.Get(), value)) return;
      i_enumDDBuiltinResponses result{};
      // A value of the variable's type kept from the last write takes the new one converted as
      // the variable would convert it, without the variable fetched for each step.
      // The progress variables are the engine's own Local values: stored without the write path.
      if (typed && *typed && SUCCEEDED((*typed)->put_ValueAsVariant(value))) {
        Check(model->StoreLocalValue(kOnline, definition.Get(), typed->Get(), &result));
        return;
      }
      ComPtr<ICDDVariable> variable;
      if (FAILED(model->get_Variable(kOnline, definition.Get(), variable.ReleaseAndGetAddressOf())) || !variable)
        return;
      Check(variable->put_ValueAsVariant(value));
      ComPtr<ICDDCommonVariant> stored = Object(variable.Get(), &ICDDVariable::get_Value);
      Check(model->StoreLocalValue(kOnline, definition.Get(), stored.Get(), &result));
      if (typed) *typed = stored;
    };
    store(progressValueDefinition_, "__BRV__ProgressValue", Variant(percent), false, &progressValue_);
    store(progressTitleDefinition_, "__BRV__ProgressTitle", Variant(title), true, nullptr);
  }
  if (dtmEvents_)
    kv::IgnoreFailed(
        dtmEvents_->OnProgress(systemTag_, title, static_cast<int16_t>(percent), show ? VARIANT_TRUE : VARIANT_FALSE),
        "OnProgress");
}

// ---- audit trail

std::string CAsnycDataHandler::ModelProviderTag() const {
  std::string tag;
  if (modelProvider_) Check(modelProvider_->get_systemTag(&tag));
  return tag;
}

void CAsnycDataHandler::AuditTrailOpen() {
  VARIANT_BOOL accepted = VARIANT_FALSE;
  Check(auditTrail_->StartTransaction(ModelProviderTag(), &accepted));
  auditTrailOpen_ = accepted != VARIANT_FALSE;
}

void CAsnycDataHandler::AuditTrailFunctionEvent(const std::string& text) {
  Check(auditTrail_->AuditTrailEvent(ModelProviderTag(), clsXmlConverter::xmlAUTAuditTrailFunctionEvents(text)));
}

void CAsnycDataHandler::AuditTrailClose() {
  VARIANT_BOOL closed = VARIANT_FALSE;
  Check(auditTrail_->EndTransaction(ModelProviderTag(), &closed));
  auditTrailOpen_ = false;
}

// ---- model access

ComPtr<IDDStatus> CAsnycDataHandler::Status(i_enumDDAccessType access) const {
  if (!context_) RaiseError(E_FAIL, "no object model");
  ComPtr<IDDStatus> status;
  Check(context_->get_Status(access, status.ReleaseAndGetAddressOf()));
  return status;
}

ComPtr<IDDProcessingModel> CAsnycDataHandler::Model() const {
  if (!context_) RaiseError(E_FAIL, "no object model");
  ComPtr<IDDProcessingModel> model;
  Check(context_->get_ProcessingModel(model.ReleaseAndGetAddressOf()));
  return model;
}

ComPtr<IDDGUI> CAsnycDataHandler::Broadcaster() const {
  if (!context_) RaiseError(E_FAIL, "no object model");
  ComPtr<IDDGUI> gui;
  Check(context_->get_DDDTMGUI(gui.ReleaseAndGetAddressOf()));
  return gui;
}

bool CAsnycDataHandler::BeginOnlineAction(CJobStatusClass& job) {
  bool started = true;
  if (businessObject_) Check(businessObject_->StartOnlineAction(job.InvokeID, job.Kind, &started));
  if (!started) {
    job.JobErrors = true;
    job.JobStatus = jobFailed;
    return false;
  }
  if (!IsOnline()) {
    job.JobStatus = jobFailed;
    return false;
  }
  return true;
}

bool CAsnycDataHandler::IsOnline() const {
  if (!context_) return false;
  ComPtr<IDDCommunication> communication;
  Check(context_->get_Communication(communication.ReleaseAndGetAddressOf()));
  bool online = false;
  if (communication) Check(communication->IsOnline(&online));
  return online;
}

void CAsnycDataHandler::Trace(const std::string& text) const {
  TraceToContext(context_.Get(), "CAsnycDataHandler: ", text, -100);
}

// ---- IDDGUI

HRESULT CAsnycDataHandler::Initialize(IDDContext*) { return S_OK; }

HRESULT CAsnycDataHandler::QueryDisconnect(bool* result) {
  if (!result) return E_POINTER;
  JobPtr first = jobs_.First();
  *result = !first || first->Kind == jobRelease;
  return S_OK;
}

HRESULT CAsnycDataHandler::Disconnect(bool* result) {
  channelSetups_.clear();
  if (result) *result = true;
  return S_OK;
}

bool CAsnycDataHandler::IsOnlineState(ICDDDefinition* definition) {
  if (!onlineStateId_ && context_) {
    // Looked up once per binding, like the progress definitions: the online state is one of the
    // engine's own system items, which the bound context keeps.
    ComPtr<IDDStatus> online;
    ComPtr<ICDDDefinition> known;
    int32_t id = 0;
    if (SUCCEEDED(context_->get_Status(kOnline, online.ReleaseAndGetAddressOf())) && online &&
        SUCCEEDED(online->get_Definition(kOnlineStateName, known.ReleaseAndGetAddressOf())) && known &&
        SUCCEEDED(known->get_ID(&id)))
      onlineStateId_ = id;
  }
  if (onlineStateId_) return Value(definition, &ICDDDefinition::get_ID) == *onlineStateId_;
  return Text(definition, &ICDDDefinition::get_Name) == kOnlineStateName;
}

HRESULT CAsnycDataHandler::ShowObject(i_enumDDAccessType access, ICDDObject* object) {
  return Guarded([&] {
    if (!object) return S_OK;
    if (access != kOnline && access != kOffline) return S_OK;
    ComPtr<ICDDDefinition> definition = Object(object, &ICDDObject::get_Definition);
    if (!definition) return S_OK;
    const auto valueOf = [](ICDDObject* o) {
      ComPtr<ICDDVariable> variable = Object(o, &ICDDObject::get_CastToVariable);
      return variable ? VariableValue(variable.Get()) : Variant();
    };
    // A changed online state lets a job that waits for a stable state go on at once. Only a
    // change signals: reading the state shows it again, and a step that reads it would else
    // wake itself without end.
    if (access == kOnline) {
      // Every online item shown passes here: the online state is told by its definition's ID,
      // which spares fetching each item's name.
      if (!IsOnlineState(definition.Get())) return S_OK;
      Variant shown = valueOf(object);
      if (shown != shownOnlineState_) {
        shownOnlineState_ = std::move(shown);
        Variant state = shownOnlineState_;
        const bool connected = SUCCEEDED(state.ChangeType(VT_I4)) && state.I4() == DTMOnlineStateConnected;
        if (connected) {
          restoreDue_ = true;
          lastOwedMessage_.clear();  // each connection tells what it could not put back
        }
        if (!jobs_.Empty() || connected) Signal();
      }
      return S_OK;
    }
    const std::string name = Text(definition.Get(), &ICDDDefinition::get_Name);
    constexpr std::size_t prefix = sizeof(kChannelSetupPrefix) - 1;
    if (name.size() != prefix + 2 || name.compare(0, prefix, kChannelSetupPrefix) != 0 ||
        KindOf(definition.Get()) != i_ddoKVariableDef)
      return S_OK;
    auto kept = channelSetups_.find(name);
    if (kept == channelSetups_.end()) {
      channelSetups_[name] = Object(object, &ICDDObject::GetCopy);
      return S_OK;
    }
    if (!dtmEvents_) return S_OK;
    if (valueOf(object) == valueOf(kept->second.Get())) return S_OK;
    kept->second = Object(object, &ICDDObject::GetCopy);
    if (ComPtr<IFdtBusinessObject> business = QueryAs<IFdtBusinessObject>(modelProvider_.Get()))
      Check(business->BuildBusMasterConfigurationPart());
    return S_OK;
  });
}

HRESULT CAsnycDataHandler::StartMenu(i_enumDDAccessType, ICDDMenu*) { return S_OK; }
HRESULT CAsnycDataHandler::StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) { return S_OK; }
HRESULT CAsnycDataHandler::LockGUI() { return S_OK; }
HRESULT CAsnycDataHandler::UnlockGUI() { return S_OK; }

HRESULT CAsnycDataHandler::ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                                           const std::string&, int32_t, i_enumDDBuiltinResponses* result) {
  if (result) *result = static_cast<i_enumDDBuiltinResponses>(0);
  return S_OK;
}

namespace {

// "PREFIX: label (name)" CR LF "ERROR  :" and the error text.
template <class V>
std::string FailureReport(const char* prefix, V* object) {
  ComPtr<ICDDDefinition> definition = Object(object, &V::get_Definition);
  const std::string name = definition ? Text(definition.Get(), &ICDDDefinition::get_Name) : std::string();
  return std::string(prefix) + modStdResources::FilterLanguageText(Text(object, &V::get_Label)) + " (" + name +
         ")\r\n" + modStdResources::FilterLanguageText("ERROR  :|de|FEHLER :|fr|ERREUR :") +
         Text(object, &V::get_ErrorText);
}

template <class V>
bool Failed(V* object) {
  return Value(object, &V::get_ErrorCode) != 0 && !Text(object, &V::get_ErrorText).empty();
}

ComPtr<ICDDCommand> CommandOf(ICDDTransactionDef* transaction) {
  ComPtr<ICDDCommand> command;
  Check(transaction->get_Command(command.ReleaseAndGetAddressOf()));
  return command;
}

// The same command and transaction number; aCommand is a's command.
bool SameTransaction(ICDDTransactionDef* a, ICDDCommand* aCommand, ICDDTransactionDef* b) {
  const auto commandId = [](ICDDCommand* command) {
    ComPtr<ICDDDefinition> definition = command ? Object(command, &ICDDObject::get_Definition) : nullptr;
    return definition ? Value(definition.Get(), &ICDDDefinition::get_ID) : -1;
  };
  return commandId(aCommand) == commandId(CommandOf(b).Get()) &&
         Value(a, &ICDDTransactionDef::get_TransNumber) == Value(b, &ICDDTransactionDef::get_TransNumber);
}

// A transaction that stopped (refused, timed out) or ended with a failed communication result.
bool TransactionFailed(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
  return signal == i_csStopped || Value(transaction, &ICDDTransactionDef::get_CommunicationResult) != 0;
}

}  // namespace

HRESULT CAsnycDataHandler::CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) {
  return Guarded([&] {
    if (!transaction || (signal != i_csFinished && signal != i_csStopped)) return S_OK;
    JobPtr job = jobs_.First();
    // The transaction's command, fetched once for the owed items, the comparison and the items below.
    const ComPtr<ICDDCommand> command = CommandOf(transaction);
    const bool transactionFailed = TransactionFailed(signal, transaction);
    try {
      NoteOwedItemWrite(transaction, command.Get(), transactionFailed);
    } catch (const std::exception& e) {
      // What is noted only names values to the frame; the transaction's end goes on as it is.
      Trace(std::string("noting a write of an owed item failed: ") + e.what());
    }
    const bool own =
        job && job->CurrentTransaction && SameTransaction(transaction, command.Get(), job->CurrentTransaction.Get());
    if (!own) {
      // A release waiting for the communication to end looks again at once, not at the timer.
      if (job && (job->Kind == jobPrepareToReleaseCommunication || job->Kind == jobRelease)) Signal();
      // A transaction that a transfer's own step runs (its pre- and post-actions, a value a write
      // needs first) and that fails leaves the transfer incomplete: it cannot report success. What
      // an earlier download owed the device is no part of the transfer.
      if (steppingJob_ && (steppingJob_->Kind == jobUpload || steppingJob_->Kind == jobDownload) && transactionFailed &&
          actionRun_ != ActionRun::owedRestore)
        steppingJob_->JobErrors = true;
      return S_OK;
    }
    ComPtr<ICDDDataItemList> items;
    if (command) {
      ComPtr<ICDDTransactionSet> set = Object(command.Get(), &ICDDCommand::get_TransactionSet);
      ComPtr<ICDDTransaction> entry;
      if (set)
        Check(set->get_Item(Value(transaction, &ICDDTransactionDef::get_TransNumber), entry.ReleaseAndGetAddressOf()));
      const i_enumDDCommandOperationType operation = Value(command.Get(), &ICDDCommand::get_Operation);
      if (entry && operation == kWriteCommand) items = Object(entry.Get(), &ICDDTransaction::get_Request);
      if (entry && operation == kReadCommand) items = Object(entry.Get(), &ICDDTransaction::get_Reply);
    }
    const bool continuing = (job->Kind == jobDownload && continueDownloadAfterError_) ||
                            (job->Kind == jobUpload && continueUploadAfterError_);
    bool failed = false;
    const auto fail = [&](const std::string& report) {
      if (!continuing) {
        job->ErrorText = report;
        job->JobStatus = jobFailed;
      }
      job->JobErrors = true;
      failed = true;
    };
    const int32_t count = items ? Value(items.Get(), &ICDDDataItemList::get_Count) : 0;
    for (int32_t i = 0; i < count; ++i) {
      ComPtr<ICDDDataItem> item;
      Check(items->get_Item(i, item.ReleaseAndGetAddressOf()));
      if (!item || Flag(item.Get(), &ICDDDataItem::get_Info) || Flag(item.Get(), &ICDDDataItem::get_Index) ||
          Value(item.Get(), &ICDDDataItem::get_Kind) != kReferenceItem)
        continue;
      ComPtr<ICDDObject> referenced = Object(item.Get(), &ICDDDataItem::get_ReferencedObject);
      if (!referenced) continue;
      const i_enumDDObjectKind kind = KindOf(referenced.Get());
      if (kind == i_ddoKVariableDef) {
        ComPtr<ICDDVariable> variable = Object(referenced.Get(), &ICDDObject::get_CastToVariable);
        if (variable && Failed(variable.Get())) {
          fail(FailureReport("VARIABLE: ", variable.Get()));
          break;
        }
      } else if (kind == i_ddoKArrayDef) {
        ComPtr<ICDDArray> array = Object(referenced.Get(), &ICDDObject::get_CastToArray);
        if (array && Failed(array.Get())) {
          fail(FailureReport("ARRAY: ", array.Get()));
          break;
        }
      } else if (kind == i_ddoKRecordDef) {
        ComPtr<ICDDRecord> record = Object(referenced.Get(), &ICDDObject::get_CastToRecord);
        if (!record) continue;
        for (const ComPtr<ICDDMember>& member : RecordMembers(record.Get())) {
          ComPtr<ICDDVariable> variable = Object(member.Get(), &ICDDMember::get_Variable);
          if (variable && Failed(variable.Get())) {
            fail(FailureReport("RECORD(VARIABLE): ", variable.Get()));
            break;
          }
        }
      }
    }
    // A transaction that stopped, or ended with a failed communication result, failed even where no
    // item carries the error (an answer the device never gave, a write the device did not take).
    if (!failed && transactionFailed) {
      if (!continuing) job->JobStatus = jobFailed;
      job->JobErrors = true;
      failed = true;
    }
    if (!failed && job->Kind == jobDownload && job->WriteInFlight) job->ConfirmWrite(*job->WriteInFlight);
    job->WriteInFlight.reset();
    job->TransactionDone = true;
    Signal();
    return S_OK;
  });
}

HRESULT CAsnycDataHandler::NotifyConnectionStatusChange(bool) {
  if (!jobs_.Empty()) Signal();
  return S_OK;
}

HRESULT CAsnycDataHandler::put_LanguageIdentifier(const std::string&) { return S_OK; }
HRESULT CAsnycDataHandler::StopEditItem(ICDDDefinition*, int32_t, ICDDDefinition*) { return S_OK; }
HRESULT CAsnycDataHandler::put_LockUpdate(bool) { return S_OK; }

HRESULT CAsnycDataHandler::get_LockUpdate(bool* value) {
  if (!value) return E_POINTER;
  *value = false;
  return S_OK;
}

HRESULT CAsnycDataHandler::RefreshView(bool* result) {
  if (result) *result = false;
  return S_OK;
}

HRESULT CAsnycDataHandler::StartRecord(i_enumDDAccessType, ICDDRecord*) { return S_OK; }
HRESULT CAsnycDataHandler::StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) { return S_OK; }
HRESULT CAsnycDataHandler::UpdateMenu(i_enumDDAccessType, ICDDMenu*) { return S_OK; }
HRESULT CAsnycDataHandler::UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) { return S_OK; }
HRESULT CAsnycDataHandler::OnLockDataSet(const std::string&) { return S_OK; }
HRESULT CAsnycDataHandler::OnUnlockDataSet(const std::string&) { return S_OK; }

HRESULT CAsnycDataHandler::get_BottomBarStyle(int32_t* style) {
  if (!style) return E_POINTER;
  *style = 0;
  return S_OK;
}

}  // namespace kv::fdtbusiness
