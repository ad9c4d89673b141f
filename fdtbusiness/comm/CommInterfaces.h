#pragma once
// Interfaces inside the business library's communication classes: what the FDT communication
// queue asks of its main client (the communication wrapper), and how an SDK communication server
// receives its answers.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/ComBase.h"

namespace kv::fdtbusiness {

// The connection-check states of the main client.
enum ConnectionCheckState : int32_t {
  ccsInitial = -1,
  ccsNotActive = 0,
  ccsConnecting = 1,
  ccsCheckRequest = 2,
  ccsCheckInProgress = 3,
  ccsChecked = 4,
  ccsWrongDevice = 5,
  ccsNoDevice = 6,
};

// The main client of the queue (the communication wrapper) besides its IFdtCommunicationEvents
// and IFDTCommWrapper.
struct ICommunicationClient : IUnknown {
  KV_INTERFACE_ID("{6B1E2F57-8C3D-4A09-9E61-3D7F2A4C5B18}");
  virtual HRESULT get_ConnectionCheckState(int32_t* state) = 0;
  // A transaction's answer, as IFdtCommunicationEvents::OnTransactionResponse gives it, with the
  // answer document handed over instead of copied.
  virtual HRESULT TakeTransactionResponse(const std::string& invokeId, std::string&& response) = 0;

protected:
  ~ICommunicationClient() = default;
};

// What the communication wrapper asks of the job handler (the business object's
// AsyncDataHandler): a failed connect marks every queued upload and download as failed.
struct ITransferJobs : IUnknown {
  KV_INTERFACE_ID("{3E8C0B71-95D4-4F2A-B6E3-7A1C2D9F4E05}");
  virtual HRESULT FailTransferJobs() = 0;

protected:
  ~ITransferJobs() = default;
};

struct clsFdtCommJob;

// An SDK communication server as the queue hands it the answers of its requests.
class ICommJobServer {
public:
  virtual ~ICommJobServer() = default;
  virtual void JobDone(const std::shared_ptr<clsFdtCommJob>& job) = 0;
};

}  // namespace kv::fdtbusiness
