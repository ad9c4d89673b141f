/*
 * Carries an SDK client's reads, writes and exclusive requests through the FDT queue as jobs and
 * writes the outcome back to the client's status object. AsynchronousTransaction asks the queue's
 * guard, builds a job and queues it; the answer comes back through JobDone, which fills the
 * protocol data before it completes the status. Two links hold a transaction together: the job's
 * UserData is the status, and the status's WorkerData is the protocol data. The exclusive flag is
 * raised in JobDone alone, once a request comes back granted. After Terminate there is no queue,
 * and new requests end as failed.
 */
#include "fdtbusiness/comm/SdkCommServer.h"

#include <cstdint>
#include <vector>

#include "fdtbusiness/comm/DpV1Documents.h"
#include "fdtbusiness/comm/FdtComm.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/Utilities.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/Xml.h"
#include "platform/com/ErrorInfo.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {
namespace {

// Without a status object the failure goes unreported. The text is written before the status code,
// so a client that reacts to kFailed already finds the reason.
void Fail(ISDKAsyncStatus* status, const std::string& text) {
  if (!status) return;
  kv::IgnoreFailed(status->SetErrorText(text), "SetErrorText");
  kv::IgnoreFailed(status->putStatus(clsSDKCommServ::kFailed), "putStatus");
}

// The bytes an SDK write carries: those of a byte array, else none.
std::vector<uint8_t> WriteBytes(const Variant& value) {
  if (!value.IsArray()) return {};
  return std::vector<uint8_t>(value.Array().Bytes().begin(), value.Array().Bytes().end());
}

// A missing or unreadable status gives 0, which is none of the Status codes and therefore never
// passes for kCancelRequested.
int32_t StatusOf(ISDKAsyncStatus* status) {
  int32_t value = 0;
  return status && SUCCEEDED(status->getStatus(&value)) ? value : 0;
}

// Gives every job a fresh GUID and the server's identifier as UserID. UserData stays unset here;
// callers that expect an answer set it to the status object afterwards.
std::shared_ptr<clsFdtCommJob> NewJob(int32_t kind, std::string document, const std::string& userId) {
  auto job = std::make_shared<clsFdtCommJob>();
  job->Initialize(kind, API32Helper::NewGuidString(false), std::move(document));
  job->UserID = userId;
  return job;
}

Variant BytesVariant(const std::vector<uint8_t>& bytes) { return Variant(SafeArray::FromBytes(bytes)); }

// The bytes of a hexadecimal text; a text that is not hexadecimal (such as "-1") as its own bytes.
std::vector<uint8_t> CodeBytes(const std::string& text) {
  // The hexadecimal reading is tried first, so a text of hex digits never ends up as characters.
  // The text "-1" is refused by it and becomes the two bytes 0x2D 0x31.
  ByteStream stream;
  if (stream.SetHexString(text)) return stream.Bytes();
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A write answer without an error: the device took the write.
bool WriteTaken(const std::string& answer) {
  clsXml xml;
  // A communication error outweighs a response, and an unreadable answer counts as not taken.
  if (!xml.TryLoad(answer) || xml.GetFirstElement("FDT/fdt:CommunicationError")) return false;
  const xml::Element* response = xml.GetFirstElement("FDT/WriteResponse");
  if (!response) return false;
  const std::string* code = response->FindAttribute("errorCode");
  // A missing or empty errorCode counts as success just as "0" does.
  return !code || code->empty() || *code == "0";
}

}  // namespace

void clsSDKCommServ::Initialize(const std::string& identifier, clsFDTComm* queue) {
  identifier_ = identifier;
  queue_ = queue;
}

void clsSDKCommServ::Terminate() {
  queue_ = nullptr;
  // The client is moved out of client_ before it is told, so a call it makes back into the server
  // finds neither queue nor client. After Detach client_ is already empty and nobody is told.
  if (ComPtr<ISDKCommClient> client = std::move(client_))
    kv::IgnoreFailed(client->OnCommServerReleased(), "OnCommServerReleased");
}

HRESULT clsSDKCommServ::Attach(ISDKCommClient* client) {
  // One client at a time: a second one is refused until Detach or Terminate has emptied client_.
  if (client_) return ReportError(E_FAIL, kErrorSource, ErrorDescription(0, ""));
  client_ = client;
  exclusive_ = false;
  return S_OK;
}

HRESULT clsSDKCommServ::Detach() {
  ComPtr<clsSDKCommServ> self(this);  // the queue lets go of the server below
  // Emptied first so that Terminate below does not send OnCommServerReleased to the client that is
  // itself detaching.
  client_ = nullptr;
  // Must run while queue_ is still set, since ReleaseExclusive does nothing without a queue and
  // the grant would stay with the queue.
  if (exclusive_) kv::IgnoreFailed(ReleaseExclusive(), "ReleaseExclusive");
  if (queue_) {
    queue_->RemoveCommServer(identifier_);
    Terminate();
  }
  return S_OK;
}

HRESULT clsSDKCommServ::OnPreparedToReleaseCommServer() {
  if (client_) kv::IgnoreFailed(client_->OnPreparedToReleaseCommServer(), "OnPreparedToReleaseCommServer");
  return S_OK;
}

HRESULT clsSDKCommServ::RequestExclusive(ISDKAsyncStatus* status) {
  // A repeated request completes at once with the value false and a text; the grant already held
  // stays as it is and no job is queued.
  if (exclusive_) {
    if (status) {
      kv::IgnoreFailed(status->SetErrorText("Exclusive Communication already granted"), "SetErrorText");
      kv::IgnoreFailed(status->SetValue(Variant(false)), "SetValue");
      kv::IgnoreFailed(status->putStatus(kCompleted), "putStatus");
    }
    return S_OK;
  }
  if (!queue_) {
    if (status) {
      kv::IgnoreFailed(status->SetErrorText("No connection to communication object!"), "SetErrorText");
      kv::IgnoreFailed(status->SetValue(Variant(false)), "SetValue");
      kv::IgnoreFailed(status->putStatus(kFailed), "putStatus");
    }
    return S_OK;
  }
  auto job = NewJob(clsFdtCommJob::jidRequestExclusive, "", identifier_);
  // The status travels with the job and is how JobDone finds where to report the grant. exclusive_
  // is not touched here, because the queue has not decided yet.
  job->UserData = status;
  queue_->AddJob(job);
  if (status) kv::IgnoreFailed(status->putStatus(kPending), "putStatus");
  return S_OK;
}

HRESULT clsSDKCommServ::ReleaseExclusive() {
  // Without a grant there is nothing to give back, so repeated calls queue no further job.
  if (!queue_ || !exclusive_) return S_OK;
  queue_->AddJob(NewJob(clsFdtCommJob::jidReleaseExclusive, "", identifier_));
  // Dropped at once, without waiting for the queue. The release job has no UserData, so JobDone
  // would ignore it if it were handed back.
  exclusive_ = false;
  return S_OK;
}

HRESULT clsSDKCommServ::SynchronousTransaction(IUnknown*, const Variant&) {
  return ReportError(E_NOTIMPL, kErrorSource, "Not implemented");
}

HRESULT clsSDKCommServ::AsynchronousTransaction(ISDKAsyncStatus* status, const Variant& request) {
  // A write that would put a block back in service while a value of it is owed does not go.
  if (const std::string refusal = PutBackRefusal(request); !refusal.empty()) {
    Fail(status, refusal);
    return S_OK;
  }
  std::shared_ptr<clsFdtCommJob> job = BuildRequestJob(status, request);
  if (!job) {
    Fail(status, "Job could not be created!");
    return S_OK;
  }
  if (!queue_) {
    Fail(status, "No connection to communication object!");
    return S_OK;
  }
  // JobDone reads this flag to choose between kCompleted and kCompletedSynchronous.
  job->IsSynchronous = false;
  queue_->AddJob(job);
  if (status) kv::IgnoreFailed(status->putStatus(kPending), "putStatus");
  return S_OK;
}

std::string clsSDKCommServ::PutBackRefusal(const Variant& request) const {
  ComPtr<ISDKProtocolData> data;
  if (request.Type() == VT_UNKNOWN) data = QueryAs<ISDKProtocolData>(request.Unknown());
  int32_t type = -1, slot = 0, index = 0;
  Variant value;
  // Type 1 is a write. Whatever keeps the guard from being asked (a read, no queue, a wrong
  // object, a failing getter) yields no refusal; BuildRequestJob meets the same failures next and
  // rejects the request there.
  if (!queue_ || !data || FAILED(data->get_ProtocolType(&type)) || type != 1 || FAILED(data->get_Slot(&slot)) ||
      FAILED(data->get_Index(&index)) || FAILED(data->get_Data(&value)))
    return {};
  return queue_->SdkWriteRefusal(slot, index, WriteBytes(value));
}

std::shared_ptr<clsFdtCommJob> clsSDKCommServ::BuildRequestJob(ISDKAsyncStatus* status, const Variant& request) {
  if (!queue_) {
    Fail(status, "Connection is not established!");
    return nullptr;
  }
  // Stays null when the request is no object or lacks the ISDKProtocolData interface; both cases
  // are reported as a wrong protocol object.
  ComPtr<ISDKProtocolData> data;
  if (request.Type() == VT_UNKNOWN) data = QueryAs<ISDKProtocolData>(request.Unknown());
  if (!data) {
    Fail(status, "Wrong protocol object!");
    return nullptr;
  }
  int32_t type = -1;
  if (FAILED(data->get_ProtocolType(&type))) {
    Fail(status, "Unknown error!");
    return nullptr;
  }
  // Type 0 is a read and 1 a write. Types 2 to 8 are known but not carried, so they get a text of
  // their own; anything else, such as 9 or a negative number, is reported as unknown.
  if (type >= 2 && type <= 8) {
    Fail(status, "This protocol type is not yet supported!");
    return nullptr;
  }
  if (type != 0 && type != 1) {
    Fail(status, "Unknown protocol type specified!");
    return nullptr;
  }
  // The request document names the connection by this reference, so without one no document is
  // built.
  const std::string reference = queue_->CommunicationReference();
  if (reference.empty()) {
    Fail(status, "Wrong protocol object!");
    return nullptr;
  }
  try {
    int32_t slot = 0, index = 0;
    // Check raises on a failed call, and the handler below turns that into a failed status and a
    // null job. No request is thus built from a default slot or index of 0.
    Check(data->get_Slot(&slot));
    Check(data->get_Index(&index));
    std::string document;
    if (type == 0) {
      document = BuildReadRequest(slot, index, reference);
    } else {
      // Data that are no byte array write no bytes; data that cannot be read fail the request (an
      // empty write in their place would be reported as done).
      std::string bytes;
      Variant value;
      Check(data->get_Data(&value));
      ByteStream stream(WriteBytes(value));
      // The document takes the digits without blanks: the bytes 0x01 0x10 go in as "0110". With no
      // bytes the text stays empty.
      if (stream.Count() > 0) bytes = STRING_UTIL::ReplaceAll(stream.HexString(0, -1), " ", "");
      document = BuildSdkWriteRequest(slot, index, reference, bytes);
    }
    auto job = NewJob(clsFdtCommJob::jidTransactionRequest, std::move(document), identifier_);
    // JobDone gets the protocol data back from WorkerData to fill it. If it cannot be stored the
    // request fails here, before anything is queued.
    if (status) Check(status->put_WorkerData(Variant(static_cast<IUnknown*>(data.Get()))));
    job->UserData = status;
    return job;
  } catch (...) {
    Fail(status, type == 0 ? "Error preparing read request!" : "Error preparing write request!");
    return nullptr;
  }
}

void clsSDKCommServ::JobDone(const std::shared_ptr<clsFdtCommJob>& job) {
  if (!job) return;
  ComPtr<ISDKAsyncStatus> status = QueryAs<ISDKAsyncStatus>(job->UserData.Get());
  // A job without a status has nobody to report to; its answer is dropped and the protocol data
  // stays unfilled.
  if (!status) return;
  if (job->ID == clsFdtCommJob::jidTransactionResponse) {
    // A cancel asked for while the job was under way wins over the answer: the protocol data is
    // not filled and the queue is not told of a taken write.
    if (StatusOf(status.Get()) == kCancelRequested) {
      kv::IgnoreFailed(status->putStatus(kCancelled), "putStatus");
      return;
    }
    Variant worker;
    ComPtr<ISDKProtocolData> data;
    if (SUCCEEDED(status->get_WorkerData(&worker)) && worker.Type() == VT_UNKNOWN)
      data = QueryAs<ISDKProtocolData>(worker.Unknown());
    if (!data) {
      Fail(status.Get(), "No Protocol data object in WorkerData!");
      return;
    }
    int32_t type = -1;
    kv::IgnoreFailed(data->get_ProtocolType(&type), "get_ProtocolType");
    FillProtocolData(data.Get(), type, job->CommFrame);
    int32_t slot = 0, index = 0;
    // The queue hears of a write only when the answer shows that the device took it. Its guard in
    // SdkWriteRefusal is asked with the same slot and index.
    if (type == 1 && queue_ && WriteTaken(job->CommFrame) && SUCCEEDED(data->get_Slot(&slot)) &&
        SUCCEEDED(data->get_Index(&index)))
      queue_->SdkWriteTaken(slot, index);
    kv::IgnoreFailed(status->SetValue(Variant(true)), "SetValue");
    // Comes last, so that a client seeing the completion finds data and error code in place. A
    // device error also completes with true here; the client tells it by ErrorCode.
    kv::IgnoreFailed(status->putStatus(job->IsSynchronous ? kCompletedSynchronous : kCompleted), "putStatus");
  } else if (job->ID == clsFdtCommJob::jidRequestExclusive) {
    if (StatusOf(status.Get()) == kCancelRequested) {
      kv::IgnoreFailed(status->putStatus(kCancelled), "putStatus");
      return;
    }
    // Guards against two requests queued before either was answered: the first grant sets the flag
    // and the second request completes with false.
    if (exclusive_) {
      kv::IgnoreFailed(status->SetValue(Variant(false)), "SetValue");
      kv::IgnoreFailed(status->putStatus(kCompleted), "putStatus");
      return;
    }
    Variant granted;
    // The verdict is read from the status's own value: only a boolean true grants. A value of
    // another type, or none, ends as kFailed.
    if (SUCCEEDED(status->GetValue(&granted)) && granted.Type() == VT_BOOL && granted.Bool()) {
      exclusive_ = true;
      kv::IgnoreFailed(status->putStatus(kCompleted), "putStatus");
    } else {
      kv::IgnoreFailed(status->putStatus(kFailed), "putStatus");
    }
  }
}

void FillProtocolData(ISDKProtocolData* data, int32_t protocolType, const std::string& answer) {
  if (!data) return;
  clsXml xml;
  kv::Discard(xml.TryLoad(answer));  // an answer that is no document has no elements: it fails below
  // A type other than 0 or 1 has no response element to look for, so only a communication error
  // can supply its code.
  const char* response = protocolType == 0 ? "FDT/ReadResponse" : protocolType == 1 ? "FDT/WriteResponse" : nullptr;
  const xml::Element* dataElement = nullptr;
  if (response) dataElement = xml.GetFirstElement(std::string(response) + "/fdt:CommunicationData");
  std::vector<uint8_t> bytes;
  if (dataElement) {
    ByteStream stream;
    if (stream.SetHexString(clsXml::GetInformationByElement(dataElement, "byteArray"))) bytes = stream.Bytes();
  }
  // Written even when there are no bytes, so that data of an earlier answer does not remain in the
  // object.
  kv::IgnoreFailed(data->put_ResponseData(BytesVariant(bytes)), "put_ResponseData");
  const xml::Element* errorElement = nullptr;
  // With data present the code comes from the response element. Without data a communication error
  // is looked for first, then the bare response.
  if (!dataElement) errorElement = xml.GetFirstElement("FDT/fdt:CommunicationError");
  if (!errorElement && response) errorElement = xml.GetFirstElement(response);
  // Without an error element the answer is neither a response nor an error (empty, unreadable or of
  // another kind): it fails as an error without code does, never as an answer without error.
  const std::string* text = errorElement ? errorElement->FindAttribute("errorCode") : nullptr;
  kv::IgnoreFailed(data->put_ErrorCode(BytesVariant(CodeBytes(text ? *text : std::string("-1")))), "put_ErrorCode");
}

}  // namespace kv::fdtbusiness
