#pragma once
// The communication server of one SDK client: turns the client's protocol data (a DP/V1 read or
// write at slot and index) into a request document, queues it in the FDT communication queue and,
// when the queue hands back the answer, fills the protocol data with the answer's bytes and error
// code and completes the client's status object. It also carries the client's requests for
// exclusive communication to the queue, which arbitrates them. Made by the queue
// (ICommunicationSDK::CreateCommServer) for the SDK manager.

#include <memory>
#include <string>

#include "fdtbusiness/comm/CommInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"

namespace kv::fdtbusiness {

class clsFDTComm;

class clsSDKCommServ final : public ComObject<clsSDKCommServ, ISDKCommServer>, public ICommJobServer {
public:
  // The status codes written to the client's status object.
  enum Status : int32_t {
    kFailed = -1,
    kPending = 2,
    kCancelRequested = 3,
    kCancelled = 4,
    kCompleted = 5,
    kCompletedSynchronous = 6
  };

  // The queue that made the server (not held: the queue terminates its servers before it goes).
  void Initialize(const std::string& identifier, clsFDTComm* queue);
  // The queue goes: forgotten, and the attached client told that the server is released.
  void Terminate();
  // An answer, or an exclusive request the queue treated.
  void JobDone(const std::shared_ptr<clsFdtCommJob>& job) override;

  const std::string& Identifier() const { return identifier_; }
  bool Exclusive() const { return exclusive_; }
  bool Terminated() const { return queue_ == nullptr; }

  // ISDKCommServer
  HRESULT Attach(ISDKCommClient* client) override;
  HRESULT RequestExclusive(ISDKAsyncStatus* status) override;
  HRESULT ReleaseExclusive() override;
  HRESULT OnPreparedToReleaseCommServer() override;
  HRESULT Detach() override;
  HRESULT SynchronousTransaction(IUnknown* status, const Variant& request) override;
  HRESULT AsynchronousTransaction(ISDKAsyncStatus* status, const Variant& request) override;

private:
  // The request job of a protocol data object (read or write); null, with the failure written to
  // the status object, when none can be made.
  std::shared_ptr<clsFdtCommJob> BuildRequestJob(ISDKAsyncStatus* status, const Variant& request);
  // Why a write request must not go (the queue's guard); empty for a read and a write that may go.
  std::string PutBackRefusal(const Variant& request) const;

  ComPtr<ISDKCommClient> client_;
  clsFDTComm* queue_ = nullptr;
  std::string identifier_;
  bool exclusive_ = false;
};

// Fills a protocol data object from an answer document: ResponseData from the data element's
// byteArray, ErrorCode from the errorCode attribute of the answer (or of the communication error);
// an answer without either element (empty, unreadable, of another kind) fails with the code "-1".
void FillProtocolData(ISDKProtocolData* data, int32_t protocolType, const std::string& answer);

}  // namespace kv::fdtbusiness
