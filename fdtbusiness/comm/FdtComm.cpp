/*
 * Queues the requests of the DTM's main client and of SDK communication servers and sends them to
 * one channel, one at a time. Queue lists a job and signals its invoke identifier; OnSignal passes
 * that to Pump, which sends, holds back, delivers or drops a job. A sent request waits in pending_
 * until its answer, queued by an On...Response method, is matched by Deliver and handed to the
 * client. Exclusive access parks other clients' requests in suspendedJobs_ until the owner
 * releases it, is removed or times out, or the channel goes.
 */
#include "fdtbusiness/comm/FdtComm.h"

#include <algorithm>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/comm/CommunicationObject.h"
#include "fdtbusiness/comm/SdkCommServer.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/RegUtil.h"
#include "fdtbusiness/shared/StdResources.h"
#include "fdtbusiness/shared/Tracing.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fdtbusiness {
namespace {

constexpr int32_t kStrTransactionRequestFailed = 28000;
constexpr int32_t kStrConnectRequestFailed = 28001;
constexpr int32_t kStrDisconnectRequestFailed = 28002;
constexpr int32_t kStrCommunicationReferenceEmpty = 28003;

// communicationError is the same for every failure; the cause is told by errorCode and descriptor,
// which BuildErrorDocument fills in.
constexpr const char* kErrorTemplate =
    "<?xml version=\"1.0\"?>\r\n"
    "<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\r\n"
    "<fdt:CommunicationError communicationError=\"unknownError\" tag=\"$(DTM_TAG)\" errorCode=\"$(ERROR_CODE)\" "
    "descriptor=\"$(ERR_DESCRIPTOR)\"/></FDT>";

// A release of exclusive access is not listed, so GetNextJob does not hold it back while a
// connection is being made or checked.
bool IsRequest(int32_t kind) {
  return kind == clsFdtCommJob::jidConnectRequest || kind == clsFdtCommJob::jidDisconnectRequest ||
         kind == clsFdtCommJob::jidTransactionRequest || kind == clsFdtCommJob::jidRequestExclusive;
}

bool IsDisconnect(int32_t kind) {
  return kind == clsFdtCommJob::jidDisconnectRequest || kind == clsFdtCommJob::jidDisconnectResponse;
}

}  // namespace

// Leaves UserID, UserData and IsSynchronous alone; whoever makes a job for an SDK client must set
// them. Send stamps the time again, so the time-out does not count the wait in the queue.
void clsFdtCommJob::Initialize(int32_t kind, std::string invokeId, std::string document) {
  ID = kind;
  InvokeID = std::move(invokeId);
  CommFrame = std::move(document);
  TimeStamp = CurrentTick();
  StartSeconds = std::time(nullptr);
  errorCode = 0;
  errorDesc.clear();
}

double clsFdtCommJob::StartTime() const { return OleDateOf(StartSeconds); }

clsFDTComm::clsFDTComm(MessageLoop* loop) : async_(loop) {
  async_.SetSignalHandler([this](const Variant& value) { OnSignal(value); });
  // The timer serves the exclusive-communication time-out of the SDK clients: it runs while a
  // client holds the communication, so that an idle DTM does not wake the thread every second.
  async_.SetTimerHandler([this] { OnTimer(); });
}

// Clients may still hold references to their servers, so the servers are told of the end rather
// than just let go.
clsFDTComm::~clsFDTComm() {
  async_.StopTimer();
  for (const auto& entry : servers_) entry.second->Terminate();
}

// ---- IFdtCommunication

HRESULT clsFDTComm::ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId,
                                   const std::string& /*protocolId*/, const std::string& request,
                                   VARIANT_BOOL* result) {
  // Success means that the request was taken in, not that the device is connected; that answer
  // comes through OnConnectResponse. Connect also stores the callback and wrapper, without which
  // GetNextJob and Pump let nothing through.
  return Guarded([&] {
    ComPtr<ICommunicationClient> client = QueryAs<ICommunicationClient>(callback);
    if (!client) return ReportError(E_NOINTERFACE, kErrorSource, "The callback is not the communication wrapper.");
    callback_ = callback;
    commWrapper_ = client;
    BindContext();
    auto job = std::make_shared<clsFdtCommJob>();
    job->Initialize(clsFdtCommJob::jidConnectRequest, invokeId, request);
    Queue(job);
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT clsFDTComm::DisconnectRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) {
  return Guarded([&] {
    auto job = std::make_shared<clsFdtCommJob>();
    job->Initialize(clsFdtCommJob::jidDisconnectRequest, invokeId, request);
    Queue(job);
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT clsFDTComm::TransactionRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) {
  return QueueTransactionRequest(invokeId, request, result);
}

HRESULT clsFDTComm::QueueTransactionRequest(const std::string& invokeId, std::string request, VARIANT_BOOL* result) {
  return Guarded([&] {
    auto job = std::make_shared<clsFdtCommJob>();
    // The four-character kDirectoryPrefix marks a directory job. It is cut off before the job is
    // queued, so the channel sees the bare identifier, and isSpecial lets the job go ahead of
    // earlier ones and during ccsCheckRequest.
    const bool special = invokeId.compare(0, 4, kDirectoryPrefix) == 0;
    job->Initialize(clsFdtCommJob::jidTransactionRequest, special ? invokeId.substr(4) : invokeId, std::move(request));
    job->isSpecial = special;
    Queue(job);
    if (result) *result = VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT clsFDTComm::Abort(const std::string&) { return S_OK; }

HRESULT clsFDTComm::GetSupportedProtocols(std::string* result) {
  if (result) result->clear();
  return S_OK;
}

// Sequences are not offered: the call succeeds, and the false result says so.
HRESULT clsFDTComm::SequenceBegin(const std::string&, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return S_OK;
}
HRESULT clsFDTComm::SequenceStart(const std::string&, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return S_OK;
}
HRESULT clsFDTComm::SequenceEnd(const std::string&, VARIANT_BOOL* result) {
  if (result) *result = VARIANT_FALSE;
  return S_OK;
}

// ---- IFdtCommunicationEvents

HRESULT clsFDTComm::OnAbort(const std::string& communicationReference) {
  return Guarded([&] {
    // The reference, the listed jobs and the pending request are cleared before the client hears
    // of the abort, so a connect made from inside its handler is not wiped out afterwards.
    communicationReference_.clear();
    jobs_.Clear();
    pending_ = nullptr;
    if (callback_) {
      // The local pointer keeps the client alive if its handler causes callback_ to be replaced.
      ComPtr<IFdtCommunicationEvents> callback = callback_;
      return callback->OnAbort(communicationReference);
    }
    return S_OK;
  });
}

// Only the answer to the pending request of that kind opens or closes the connection: an answer
// with an invoke identifier the queue is not waiting for changes nothing (its delivery drops it).
bool clsFDTComm::AnswersPending(int32_t requestKind, const std::string& invokeId) const {
  if (pending_ && pending_->ID == requestKind && pending_->InvokeID == invokeId) return true;
  Trace("answer without pending request: " + invokeId);
  return false;
}

HRESULT clsFDTComm::OnConnectResponse(const std::string& invokeId, const std::string& response) {
  return Guarded([&] {
    // An error document has no reference to parse, so a failed connect leaves the member empty and
    // Send refuses transactions until a connect succeeds.
    if (AnswersPending(clsFdtCommJob::jidConnectRequest, invokeId))
      communicationReference_ = ParseConnectResponse(response);
    QueueAnswer(clsFdtCommJob::jidConnectResponse, invokeId, response);
    return S_OK;
  });
}

HRESULT clsFDTComm::OnDisconnectResponse(const std::string& invokeId, const std::string& response) {
  return Guarded([&] {
    // Asked before the answer is queued, while pending_ is still the request being answered.
    const bool answers = AnswersPending(clsFdtCommJob::jidDisconnectRequest, invokeId);
    QueueAnswer(clsFdtCommJob::jidDisconnectResponse, invokeId, response);
    if (answers) communicationReference_.clear();
    return S_OK;
  });
}

HRESULT clsFDTComm::OnTransactionResponse(const std::string& invokeId, const std::string& response) {
  return Guarded([&] {
    QueueAnswer(clsFdtCommJob::jidTransactionResponse, invokeId, response);
    return S_OK;
  });
}

// ---- wiring and friends

void clsFDTComm::SetCommunicationDTM(IFdtCommunication* channel) {
  communicator_ = channel;
  if (channel) return;
  // The servers stay listed until their clients detach; they refuse further work.
  for (const auto& entry : servers_) entry.second->Terminate();
  if (!exclusiveOwner_.empty()) {
    Trace("exclusive communication ends with the channel: " + exclusiveOwner_);
    EndExclusive();
  }
}

HRESULT clsFDTComm::CreateCommServer(ISDKCommServer** server) {
  // The new GUID is the key in servers_ and the UserID by which FindServer leads answers back to
  // this server. The pointer handed out carries its own reference, which the caller must release.
  return Guarded([&] {
    if (!server) return E_POINTER;
    auto made = MakeCom<clsSDKCommServ>();
    const std::string id = API32Helper::NewGuidString(false);
    made->Initialize(id, this);
    servers_.emplace_back(id, made);
    *server = made.Get();
    (*server)->AddRef();
    return S_OK;
  });
}

void clsFDTComm::SetDtmObject(IFdtCommunicationEvents* dtmObject) {
  dtmObject_ = dtmObject;
  if (!dtmObject) return;
  if (ComPtr<IFdtModelProvider> provider = QueryAs<IFdtModelProvider>(dtmObject)) {
    std::string tag;
    try {
      if (SUCCEEDED(provider->get_systemTag(&tag))) systemTag_ = tag;
    } catch (...) {
      // By design an error reading the tag is ignored: the tag stays as it was.
      kv::IgnoreFailure();
    }
  }
}

void clsFDTComm::AddJob(const JobPtr& job) {
  if (job) Queue(job);
}

// Also gives up the pending request of that identifier. Should its answer still arrive, Deliver
// finds no match and drops it. The next job is triggered because the channel may now be free.
void clsFDTComm::DeleteJob(const std::string& invokeId) {
  jobs_.Remove(invokeId);
  if (!pending_) return;
  if (pending_->InvokeID == invokeId) pending_ = nullptr;
  TriggerNextJob();
}

// Withdraws a job that has not been sent, whether listed or held back. A pending request is in
// neither list and stays as it is.
void clsFDTComm::AbortCommJob(const std::string& invokeId) {
  if (!jobs_.Remove(invokeId)) suspendedJobs_.Remove(invokeId);
}

void clsFDTComm::RemoveCommServer(const std::string& id) {
  const auto found =
      std::find_if(servers_.begin(), servers_.end(), [&](const auto& entry) { return entry.first == id; });
  if (found == servers_.end()) return;
  // Keeps the server alive past the erase, so that Terminate can still be called on it.
  ComPtr<clsSDKCommServ> server = found->second;
  servers_.erase(found);
  server->Terminate();
  if (exclusiveOwner_ == id) {
    // A holder that goes releases exclusive communication; the held-back jobs resume.
    Trace("exclusive communication ends with its server: " + id);
    EndExclusive();
  }
}

ComPtr<clsSDKCommServ> clsFDTComm::FindServer(const std::string& id) const {
  for (const auto& entry : servers_)
    if (entry.first == id) return entry.second;
  return nullptr;
}

// Writes the code as four bytes in hexadecimal without blanks, so -1 becomes FFFFFFFF. The tag and
// the description are converted for XML, as both may hold characters that would break an
// attribute.
std::string clsFDTComm::BuildErrorDocument(int32_t code, const std::string& description) const {
  ByteStream stream;
  stream.SetValue(0, 4, static_cast<uint32_t>(code));
  const std::string codeText = STRING_UTIL::ReplaceAll(stream.HexString(0, 4), " ", "");
  return STRING_UTIL::FillTemplate(kErrorTemplate,
                                   {{"$(DTM_TAG)", xmlTools::EscapeXmlText(systemTag_)},
                                    {"$(ERROR_CODE)", codeText},
                                    {"$(ERR_DESCRIPTOR)", xmlTools::VariantToXmlText(Variant(description))}});
}

std::string clsFDTComm::ParseConnectResponse(const std::string& document) {
  clsXml xml;
  if (!xml.TryLoad(document)) return {};
  return xml.GetInformation("FDT/ConnectResponse/communicationReference");
}

// ---- the pump

void clsFDTComm::Queue(const JobPtr& job) {
  // Invoke identifiers are unique within jobs_. An answer can still carry the identifier of its
  // request, because Send takes the request out of the list before it calls the channel.
  if (!jobs_.AddKeyedBy(&clsFdtCommJob::InvokeID, job)) {
    Trace("job dropped, its invoke identifier is already queued: " + job->InvokeID);
    return;
  }
  async_.Signal(Variant(job->InvokeID));
}

void clsFDTComm::QueueAnswer(int32_t kind, const std::string& invokeId, const std::string& document) {
  auto job = std::make_shared<clsFdtCommJob>();
  job->Initialize(kind, invokeId, document);
  if (pending_) job->UserID = pending_->UserID;
  Queue(job);
}

void clsFDTComm::OnSignal(const Variant& value) {
  // Keep the queue alive while a client's call inside the treatment releases it.
  ComPtr<clsFDTComm> self(this);
  try {
    // The signalled invoke id is looked at where the event holds it, not copied.
    static const std::string kNoInvokeId;
    Pump(value.Type() == VT_BSTR ? value.Bstr() : kNoInvokeId);
  } catch (const std::exception& e) {
    Trace(std::string("error while treating a job: ") + e.what());
  } catch (...) {
    Trace("error while treating a job");
  }
}

// Decides on the one job GetNextJob returns, in a fixed order: held back for another client's
// exclusive access, withdrawn by its own client, sent, delivered, or treated as an exclusive job.
// A request that cannot go yet stays in jobs_ for a later signal.
void clsFDTComm::Pump(const std::string& signalled) {
  if (jobs_.Empty()) return;
  JobPtr job = GetNextJob(signalled);
  if (!job) return;
  const JobPtr first = jobs_.First();
  // A request is in turn when the signal named the head of the list. Directory jobs and connects
  // may overtake; for other requests the head is triggered instead.
  const bool inTurn =
      (first && first->InvokeID == signalled) || job->isSpecial || job->ID == clsFdtCommJob::jidConnectRequest;
  // The main client's jobs have an empty UserID and are held back too. Answers pass, since the
  // pending request they complete would otherwise stay open.
  if (!exclusiveOwner_.empty() && job->UserID != exclusiveOwner_ && !job->IsAnswer()) {
    // Held back while another client holds exclusive communication.
    jobs_.Remove(job->InvokeID);
    if (!suspendedJobs_.AddKeyedBy(&clsFdtCommJob::InvokeID, job))
      Trace("held-back job lost, its key is held back already: " + job->InvokeID);
    if (!jobs_.Empty()) TriggerNextJob();
    return;
  }
  if (!job->UserID.empty()) {
    ComPtr<ISDKAsyncStatus> status = QueryAs<ISDKAsyncStatus>(job->UserData.Get());
    int32_t state = 0;
    // The last chance to withdraw: once Send has run, this test no longer sees the job.
    if (status && SUCCEEDED(status->getStatus(&state)) && state == clsSDKCommServ::kCancelRequested) {
      // Withdrawn before it was sent.
      if (ComPtr<clsSDKCommServ> server = FindServer(job->UserID))
        server->JobDone(job);
      else
        kv::IgnoreFailed(status->putStatus(clsSDKCommServ::kFailed), "putStatus");
      jobs_.Remove(job->InvokeID);
      if (!jobs_.Empty()) TriggerNextJob();
      return;
    }
  }
  if (!communicator_ || !callback_) return;
  // Relies on the connect, disconnect and transaction kinds being numbered in a row.
  if (job->ID >= clsFdtCommJob::jidConnectRequest && job->ID <= clsFdtCommJob::jidTransactionRequest) {
    // While a request is pending the job just stays listed, and Deliver triggers the queue when
    // the answer is in. Under exclusive access the owner's job may go out of turn.
    if (!pending_ && (!exclusiveOwner_.empty() || inTurn))
      Send(job);
    else if (!pending_)
      TriggerNextJob();
    return;
  }
  if (job->IsAnswer()) {
    jobs_.Remove(job->InvokeID);
    Deliver(job);
    return;
  }
  TreatExclusiveJob(job);
}

void clsFDTComm::TreatExclusiveJob(const JobPtr& job) {
  jobs_.Remove(job->InvokeID);
  if (job->ID == clsFdtCommJob::jidReleaseExclusive) {
    // A release from a client that is not the owner has no effect.
    if (!exclusiveOwner_.empty() && job->UserID == exclusiveOwner_) EndExclusive();
    return;
  }
  if (job->ID != clsFdtCommJob::jidRequestExclusive) {
    Trace("job of an unknown kind dropped: " + job->InvokeID);
    return;
  }
  ComPtr<clsSDKCommServ> server = FindServer(job->UserID);
  if (!server) {
    Trace("exclusive request of an unknown server dropped: " + job->InvokeID);
    return;
  }
  if (ComPtr<ISDKAsyncStatus> status = QueryAs<ISDKAsyncStatus>(job->UserData.Get())) {
    // The first request wins and later ones are told false at once instead of waiting.
    // exclusiveSince_ starts the idle time that OnTimer measures, so it must be set together with
    // the owner.
    if (exclusiveOwner_.empty()) {
      exclusiveOwner_ = job->UserID;
      exclusiveSince_ = CurrentTick();
      if (waitChanges_) waitChanges_->Note();
      async_.StartTimer(kExclusiveCheckInterval);
      kv::IgnoreFailed(status->SetValue(Variant(true)), "SetValue");
    } else {
      kv::IgnoreFailed(status->SetValue(Variant(false)), "SetValue");
    }
  }
  server->JobDone(job);
  TriggerNextJob();
}

void clsFDTComm::EndExclusive() {
  // The owner must be cleared before the jobs are triggered, or Pump would hold them back again.
  exclusiveOwner_.clear();
  async_.StopTimer();
  ResumeFdtSuspendedCommJobs();
  TriggerNextJob();
}

void clsFDTComm::ResumeFdtSuspendedCommJobs() {
  // The held-back jobs in the order held back, then the jobs listed now.
  for (const JobPtr& job : jobs_.Snapshot())
    if (!suspendedJobs_.AddKeyedBy(&clsFdtCommJob::InvokeID, job))
      Trace("job lost on resuming, its key is held back: " + job->InvokeID);
  // jobs_ is emptied before the copy back because AddKeyedBy refuses a key already listed. With A
  // held back and B listed, suspendedJobs_ now holds A, B, and jobs_ ends up as A, B.
  jobs_.Clear();
  for (const JobPtr& job : suspendedJobs_.Snapshot()) jobs_.AddKeyedBy(&clsFdtCommJob::InvokeID, job);
  suspendedJobs_.Clear();
}

// While a request is pending, only the time since it was sent counts; without one, it is the
// owner's idle time since exclusiveSince_. A limit of 0 or less switches both checks off.
void clsFDTComm::OnTimer() {
  if (exclusiveTimeout_ <= 0 || exclusiveOwner_.empty()) return;
  const uint32_t now = CurrentTick();
  const auto limit = static_cast<uint32_t>(exclusiveTimeout_);
  if (pending_) {
    // A request of the main client has an empty UserID and does not time out here.
    if (!pending_->UserID.empty() && TickDiff(pending_->TimeStamp, now) > limit) {
      pending_->errorCode = -3;
      pending_->errorDesc = "Timeout";
      FailJob(pending_);
    }
    return;
  }
  if (TickDiff(exclusiveSince_, now) > limit) {
    // A holder that has not sent anything for that long is taken to be gone.
    Trace("exclusive communication released after " + std::to_string(limit) +
          " ms without a request: " + exclusiveOwner_);
    EndExclusive();
  }
}

// The connection check state decides who may go. During or after a check it is the signalled job,
// or else the first; while connecting, requests give way to a listed connect, and under
// ccsCheckRequest to a directory job. Answers are not limited by those last two states, so a
// request already sent can finish.
clsFDTComm::JobPtr clsFDTComm::GetNextJob(const std::string& signalled) {
  if (jobs_.Empty() || !commWrapper_) return nullptr;
  const int32_t state = CheckState();
  if (state == ccsWrongDevice || state == ccsNoDevice) return DropForWrongDevice();
  JobPtr job = jobs_.Find(signalled);
  if (state == ccsCheckInProgress || state == ccsChecked) return job ? job : jobs_.First();
  if (!job || !IsRequest(job->ID)) return job;
  if (state == ccsConnecting) {
    for (const JobPtr& candidate : jobs_.Snapshot())
      if (candidate->ID == clsFdtCommJob::jidConnectRequest) return candidate;
    return nullptr;
  }
  if (state == ccsCheckRequest) {
    for (const JobPtr& candidate : jobs_.Snapshot())
      if (candidate->isSpecial) return candidate;
    return nullptr;
  }
  return job;
}

clsFDTComm::JobPtr clsFDTComm::DropForWrongDevice() {
  // Only disconnect jobs go on, the first of them first. Every other request is answered with
  // the wrong-device failure on its client's road, and listed answers are delivered.
  JobPtr result;
  // A snapshot is walked because the loop removes jobs from the list.
  for (const JobPtr& job : jobs_.Snapshot()) {
    job->errorCode = -1;
    job->errorDesc = kWrongDeviceText;
    if (IsDisconnect(job->ID)) {
      if (!result) result = job;
      continue;
    }
    jobs_.Remove(job->InvokeID);
    if (job->IsAnswer()) {
      Deliver(job);
    } else if (job->ID == clsFdtCommJob::jidConnectRequest || job->ID == clsFdtCommJob::jidTransactionRequest) {
      if (job->ID == clsFdtCommJob::jidConnectRequest) communicationReference_.clear();
      auto answer = std::make_shared<clsFdtCommJob>();
      // Adding 3 to a request kind gives its answer kind, the rule Deliver tests as well. This
      // answer skips Deliver, because the request was never pending and would not match.
      answer->Initialize(job->ID + 3, job->InvokeID, BuildErrorDocument(job->errorCode, job->errorDesc));
      answer->UserID = job->UserID;
      answer->UserData = job->UserData;
      answer->IsSynchronous = job->IsSynchronous;
      DeliverToClient(answer);
    } else {
      Trace("job dropped for a wrong or missing device: " + job->InvokeID);
    }
  }
  return result;
}

void clsFDTComm::Send(const JobPtr& job) {
  job->TimeStamp = CurrentTick();
  if (!exclusiveOwner_.empty() && job->UserID == exclusiveOwner_) exclusiveSince_ = job->TimeStamp;
  // Set before the channel is called: it may answer from inside the call, and AnswersPending and
  // QueueAnswer must then find this request.
  pending_ = job;
  jobs_.Remove(job->InvokeID);
  int32_t failureText = kStrTransactionRequestFailed;
  VARIANT_BOOL accepted = VARIANT_FALSE;
  HRESULT hr = S_OK;
  // Clears an older record, so that the description read after a failure belongs to this call.
  ClearErrorInfo();
  try {
    switch (job->ID) {
      case clsFdtCommJob::jidConnectRequest:
        failureText = kStrConnectRequestFailed;
        hr = communicator_->ConnectRequest(dtmObject_.Get(), job->InvokeID, kProfibusProtocolId, job->CommFrame,
                                           &accepted);
        break;
      case clsFdtCommJob::jidDisconnectRequest:
        failureText = kStrDisconnectRequestFailed;
        hr = communicator_->DisconnectRequest(job->InvokeID, job->CommFrame, &accepted);
        break;
      default:
        // A transaction needs the reference stored by a successful connect. Without one the job
        // fails with -2 and the channel is not called.
        if (communicationReference_.empty()) {
          job->errorCode = -2;
          job->errorDesc = StdString(kStrCommunicationReferenceEmpty);
          FailJob(job);
          return;
        }
        hr = communicator_->TransactionRequest(job->InvokeID, job->CommFrame, &accepted);
        break;
    }
  } catch (const std::exception& e) {
    hr = E_FAIL;
    SetErrorInfo("", e.what());
  }
  if (FAILED(hr)) {
    std::optional<ErrorRecord> record = GetErrorInfo();
    job->errorCode = hr;
    job->errorDesc = StdString(failureText) + " : " + (record ? record->description : std::string());
    FailJob(job);
  } else if (accepted == VARIANT_FALSE) {
    // The call went through but the channel did not accept the request, so the failure is answered
    // here with code -1 instead of leaving the request pending.
    job->errorCode = -1;
    job->errorDesc = StdString(failureText);
    FailJob(job);
  }
}

// Feeds an error document into the same response methods the channel calls, so pending_ is
// released and the client informed along the usual path. The job must still be pending, or Deliver
// drops the answer.
void clsFDTComm::FailJob(const JobPtr& job) {
  const std::string document = job->errorCode != 0 ? BuildErrorDocument(job->errorCode, job->errorDesc) : std::string();
  switch (job->ID) {
    case clsFdtCommJob::jidConnectRequest:
      kv::IgnoreFailed(OnConnectResponse(job->InvokeID, document), "OnConnectResponse");
      break;
    case clsFdtCommJob::jidDisconnectRequest:
      kv::IgnoreFailed(OnDisconnectResponse(job->InvokeID, document), "OnDisconnectResponse");
      break;
    case clsFdtCommJob::jidTransactionRequest:
      kv::IgnoreFailed(OnTransactionResponse(job->InvokeID, document), "OnTransactionResponse");
      break;
    default: break;
  }
}

void clsFDTComm::Deliver(const JobPtr& answer) {
  // The answer to the pending request has its invoke identifier and its kind (request kind + 3).
  if (!pending_ || pending_->InvokeID != answer->InvokeID || answer->ID != pending_->ID + 3) {
    Trace("answer without pending request dropped: " + answer->InvokeID);
    // With another request still out, its own answer will trigger the queue.
    if (!pending_) TriggerNextJob();
    return;
  }
  // The client's data exist only on the request, so they are copied before pending_ is let go.
  answer->UserData = pending_->UserData;
  answer->UserID = pending_->UserID;
  answer->IsSynchronous = pending_->IsSynchronous;
  // The next request may go before the client hears of this answer, so a client that sends from
  // its handler is not held up.
  pending_ = nullptr;
  TriggerNextJob();
  DeliverToClient(answer);
}

// An answer with a UserID goes to that SDK server, one without to the main client. Failures and
// exceptions of the client are traced and stop here, so they do not disturb the queue.
void clsFDTComm::DeliverToClient(const JobPtr& answer) {
  try {
    if (!answer->UserID.empty()) {
      ComPtr<clsSDKCommServ> server = FindServer(answer->UserID);
      if (!server) {
        Trace("answer for an unknown communication server dropped: " + answer->InvokeID);
        return;
      }
      // The owner's idle time starts anew with each answer, so a slow device does not use it up.
      if (answer->UserID == exclusiveOwner_) exclusiveSince_ = CurrentTick();
      server->JobDone(answer);
      return;
    }
    ComPtr<IFdtCommunicationEvents> callback = callback_;
    if (!callback) return;
    HRESULT hr = S_OK;
    switch (answer->ID) {
      case clsFdtCommJob::jidConnectResponse:
        hr = callback->OnConnectResponse(answer->InvokeID, answer->CommFrame);
        break;
      case clsFdtCommJob::jidDisconnectResponse:
        hr = callback->OnDisconnectResponse(answer->InvokeID, answer->CommFrame);
        break;
      case clsFdtCommJob::jidTransactionResponse:
        // The main client takes the document over: the answer is delivered once, and goes.
        if (const ComPtr<ICommunicationClient> client = commWrapper_)
          hr = client->TakeTransactionResponse(answer->InvokeID, std::move(answer->CommFrame));
        else
          hr = callback->OnTransactionResponse(answer->InvokeID, answer->CommFrame);
        break;
      default: break;
    }
    if (FAILED(hr)) Trace("the client failed on the answer " + answer->InvokeID);
  } catch (...) {
    Trace("the client failed on the answer " + answer->InvokeID);
  }
}

// Signals the head of the list but leaves it listed; Pump removes the job when it treats it.
clsFDTComm::JobPtr clsFDTComm::TriggerNextJob() {
  JobPtr first = jobs_.First();
  if (first) async_.Signal(Variant(first->InvokeID));
  return first;
}

void clsFDTComm::BindContext() {
  // Once a context is bound, later connects keep it and the time-out read with it.
  if (context_ || !callback_) return;
  ComPtr<IFDTCommWrapper> wrapper = QueryAs<IFDTCommWrapper>(callback_.Get());
  if (!wrapper) return;
  ComPtr<IUnknown> unknown;
  // Without a context the queue runs untraced with the exclusive time-out off; a later connect
  // binds it.
  if (FAILED(wrapper->get_BRVContext(unknown.ReleaseAndGetAddressOf())) || !unknown) return;
  context_ = QueryAs<IDDContext>(unknown.Get());
  if (!context_) return;
  ComPtr<IDDInformation> information;
  std::string deviceName;
  if (SUCCEEDED(context_->get_Information(information.ReleaseAndGetAddressOf())) && information)
    kv::IgnoreFailed(information->get_DeviceName(&deviceName), "get_DeviceName");
  // The default of -1 means no time-out to OnTimer. A stored value that cannot be converted to a
  // number leaves exclusiveTimeout_ as it was.
  Variant timeout = RegUtil::ReadDeviceValue(deviceName, "ExclusiveCommunicationTimeout", Variant(int32_t{-1}));
  if (SUCCEEDED(timeout.ChangeType(VT_I4))) exclusiveTimeout_ = timeout.I4();
}

// A missing wrapper or a failed query counts as ccsInitial, in which GetNextJob returns the
// signalled job without further conditions.
int32_t clsFDTComm::CheckState() {
  int32_t state = ccsInitial;
  if (commWrapper_ && FAILED(commWrapper_->get_ConnectionCheckState(&state))) state = ccsInitial;
  return state;
}

void clsFDTComm::Trace(const std::string& text) const { TraceToContext(context_.Get(), "clsFDTComm: ", text); }

// A text that cannot be loaded becomes empty, so the failure being described is still reported
// with its code.
std::string clsFDTComm::StdString(int32_t id) const {
  try {
    return modStdResources::GetStdString(id);
  } catch (...) {
    kv::IgnoreFailure();
    return {};
  }
}

}  // namespace kv::fdtbusiness
