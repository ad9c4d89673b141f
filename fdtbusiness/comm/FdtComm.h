#pragma once
// The FDT communication queue: the only road from the DTM to the frame's communication channel.
// It is the channel for its clients (IFdtCommunication) and receives the frame's answers through
// the business object (IFdtCommunicationEvents). Every request and answer becomes a job in one
// list; each job posts a signal, and each signal treats one job on the thread's message loop.
// Requests go one at a time; each answer ends the pending request it answers (matched by invoke
// identifier) and goes to the client that asked; the main client's connection-check state gates
// which job may go (connect first, directory reads next, nothing but disconnects for a wrong or
// missing device).

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fdtbusiness/comm/CommInterfaces.h"
#include "fdtbusiness/shared/KeyedList.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkComm.h"
#include "platform/variant/Variant.h"

struct IDDContext;

namespace kv::fdtbusiness {

class clsSDKCommServ;

// One request or answer in the queue.
struct clsFdtCommJob {
  enum Kind : int32_t {
    jidConnectRequest = 1,
    jidDisconnectRequest = 2,
    jidTransactionRequest = 3,
    jidConnectResponse = 4,
    jidDisconnectResponse = 5,
    jidTransactionResponse = 6,
    jidRequestExclusive = 100,
    jidReleaseExclusive = 101,
  };

  int32_t ID = 0;
  std::string InvokeID;
  uint32_t TimeStamp = 0;
  std::time_t StartSeconds = 0;  // when the job was made; StartTime gives it as an OLE date
  std::string CommFrame;
  int32_t errorCode = 0;
  std::string errorDesc;
  bool isSpecial = false;
  ComPtr<IUnknown> UserData;
  std::string UserID;
  bool IsSynchronous = false;

  // Takes the texts by value: a caller's temporary moves in, a caller's own text is copied once.
  void Initialize(int32_t kind, std::string invokeId, std::string document);
  double StartTime() const;
  bool IsAnswer() const { return ID >= jidConnectResponse && ID < jidRequestExclusive; }
};

// SDK clients: each has its own communication server (CreateCommServer); their jobs carry the
// server's identifier as UserID and their answers go back to that server. One server at a time
// may hold exclusive communication: every other job, the main client's included, is then held
// back until the holder releases it (or its server goes), and resumes in the order held back.
class clsFDTComm final : public ComObject<clsFDTComm, IFdtCommunication, IFdtCommunicationEvents, ICommunicationSDK> {
public:
  using JobPtr = std::shared_ptr<clsFdtCommJob>;

  static constexpr const char* kProfibusProtocolId = "036D1499-387B-11D4-86E1-00E0987270B9";
  static constexpr const char* kDirectoryPrefix = "PSD-";
  // How often the exclusive-communication time-out is looked at while a client holds it.
  static constexpr uint32_t kExclusiveCheckInterval = 1000;
  static constexpr const char* kWrongDeviceText = "Wrong Device. Identcheck Failed";

  // loop null: the thread's current loop.
  explicit clsFDTComm(MessageLoop* loop = nullptr);
  ~clsFDTComm() override;

  // IFdtCommunication (each call only queues; the pump does the work later).
  HRESULT ConnectRequest(IFdtCommunicationEvents* callback, const std::string& invokeId, const std::string& protocolId,
                         const std::string& request, VARIANT_BOOL* result) override;
  HRESULT DisconnectRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) override;
  HRESULT TransactionRequest(const std::string& invokeId, const std::string& request, VARIANT_BOOL* result) override;
  // The same for the owner, whose request document moves into the job instead of being copied.
  HRESULT QueueTransactionRequest(const std::string& invokeId, std::string request, VARIANT_BOOL* result);
  HRESULT Abort(const std::string& communicationReference) override;
  HRESULT GetSupportedProtocols(std::string* result) override;
  HRESULT SequenceBegin(const std::string& document, VARIANT_BOOL* result) override;
  HRESULT SequenceStart(const std::string& document, VARIANT_BOOL* result) override;
  HRESULT SequenceEnd(const std::string& document, VARIANT_BOOL* result) override;

  // IFdtCommunicationEvents: the frame's answers, forwarded by the business object.
  HRESULT OnAbort(const std::string& communicationReference) override;
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override;

  // ICommunicationSDK: a new server, listed under a new identifier.
  HRESULT CreateCommServer(ISDKCommServer** server) override;

  // The frame's channel (null: none; every SDK server is then terminated but stays listed).
  void SetCommunicationDTM(IFdtCommunication* channel);
  // The business object: the callback of every connect request and the source of the system tag.
  void SetDtmObject(IFdtCommunicationEvents* dtmObject);
  const std::string& CommunicationReference() const { return communicationReference_; }
  const std::string& SystemTag() const { return systemTag_; }
  int32_t ExclusiveTimeout() const { return exclusiveTimeout_; }
  // True while an SDK communication server holds exclusive communication.
  bool IsExclusiveActive() const { return !exclusiveOwner_.empty(); }

  // Queues a job made elsewhere (SDK servers).
  void AddJob(const JobPtr& job);
  // An SDK server's write by slot and index that the device took: handed to the observer (the
  // communication wrapper, which settles what the DTM owed the device at that address).
  void SetSdkWriteObserver(std::function<void(int32_t slot, int32_t index)> observer) {
    sdkWriteObserver_ = std::move(observer);
  }
  void SdkWriteTaken(int32_t slot, int32_t index) {
    if (sdkWriteObserver_) sdkWriteObserver_(slot, index);
  }
  // The refusal of an SDK server's write by slot and index before it goes (the communication
  // wrapper's: a write that would put a block back in service while a value of it is owed); empty
  // when it may go.
  void SetSdkWriteGuard(std::function<std::string(int32_t slot, int32_t index, const std::vector<uint8_t>&)> guard) {
    sdkWriteGuard_ = std::move(guard);
  }
  // Noted when exclusive communication starts, which ends the waits of the wrapper's transactions.
  void SetWaitChanges(std::shared_ptr<WaitChanges> changes) { waitChanges_ = std::move(changes); }
  std::string SdkWriteRefusal(int32_t slot, int32_t index, const std::vector<uint8_t>& bytes) const {
    return sdkWriteGuard_ ? sdkWriteGuard_(slot, index, bytes) : std::string();
  }
  // Drops a job; when it is the pending request the next one may go.
  void DeleteJob(const std::string& invokeId);
  // Drops a queued or held-back job without an answer; the pending request is not touched.
  void AbortCommJob(const std::string& invokeId);
  // Takes a server out of the list and terminates it (a holder of exclusive communication loses it).
  void RemoveCommServer(const std::string& id);
  std::size_t CommServerCount() const { return servers_.size(); }
  std::size_t HeldBackJobs() const { return suspendedJobs_.Count(); }
  const std::string& ExclusiveOwner() const { return exclusiveOwner_; }

  // The CommunicationError answer document of a failure.
  std::string BuildErrorDocument(int32_t code, const std::string& description) const;
  // The communication reference of a connect answer, empty when it has none.
  static std::string ParseConnectResponse(const std::string& document);

  // For tests and the owner.
  std::size_t QueuedJobs() const { return jobs_.Count(); }
  const JobPtr& PendingJob() const { return pending_; }
  KvAsynchronizer& Asynchronizer() { return async_; }

private:
  std::function<void(int32_t slot, int32_t index)> sdkWriteObserver_;
  std::function<std::string(int32_t slot, int32_t index, const std::vector<uint8_t>&)> sdkWriteGuard_;
  void Queue(const JobPtr& job);
  void QueueAnswer(int32_t kind, const std::string& invokeId, const std::string& document);
  bool AnswersPending(int32_t requestKind, const std::string& invokeId) const;
  void OnSignal(const Variant& value);
  void Pump(const std::string& signalled);
  JobPtr GetNextJob(const std::string& signalled);
  JobPtr DropForWrongDevice();
  void Send(const JobPtr& job);
  void FailJob(const JobPtr& job);
  void Deliver(const JobPtr& answer);
  void DeliverToClient(const JobPtr& answer);
  JobPtr TriggerNextJob();
  ComPtr<clsSDKCommServ> FindServer(const std::string& id) const;
  void TreatExclusiveJob(const JobPtr& job);
  void EndExclusive();
  void ResumeFdtSuspendedCommJobs();
  void OnTimer();
  void BindContext();
  int32_t CheckState();
  void Trace(const std::string& text) const;
  std::string StdString(int32_t id) const;

  KvAsynchronizer async_;
  ComPtr<IFdtCommunicationEvents> callback_;
  ComPtr<ICommunicationClient> commWrapper_;
  KeyedList<clsFdtCommJob> jobs_;
  ComPtr<IFdtCommunication> communicator_;
  ComPtr<IDDContext> context_;
  JobPtr pending_;
  ComPtr<IFdtCommunicationEvents> dtmObject_;
  std::string communicationReference_;
  std::string systemTag_;
  KeyedList<clsFdtCommJob> suspendedJobs_;
  std::vector<std::pair<std::string, ComPtr<clsSDKCommServ>>> servers_;  // in the order made
  std::string exclusiveOwner_;
  std::shared_ptr<WaitChanges> waitChanges_;
  uint32_t exclusiveSince_ = 0;  // the tick of the holder's grant or last request
  int32_t exclusiveTimeout_ = -1;
};

}  // namespace kv::fdtbusiness
