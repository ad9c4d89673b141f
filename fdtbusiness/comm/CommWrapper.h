#pragma once
// The communication wrapper: the context's main communication object. Each engine transaction
// becomes a DP/V1 read or write request, goes through the FDT communication queue to the frame's
// channel, and its answer is read back into the transaction. Synchronous transactions wait in a
// nested loop; asynchronous ones are ended through the engine's callback. Answers are only queued
// inside the frame's call and processed one per signal; a 2000 ms scan times out requests.
// The connection side (connect, identity check, online state) comes later: until then the owner
// brings the wrapper into a connected state with SetConnection and LoadDirectory.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "ddmodel/context/CommSimulatorInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/comm/CommInterfaces.h"
#include "fdtbusiness/comm/CommunicationObject.h"
#include "fdtbusiness/comm/DeviceManagement.h"
#include "fdtbusiness/comm/FdtComm.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"

namespace kv::fdtbusiness {

class CDDCommWrapper final : public ComObject<CDDCommWrapper, IDDCommunication, IFdtCommunicationEvents,
                                              IFDTCommWrapper, ICommunicationClient, IEDDCommSilmulatorCallBack> {
public:
  static constexpr uint32_t kScanInterval = 2000;
  // The safety limit of a synchronous wait beyond the time-out.
  static constexpr uint32_t kWaitMargin = 4000;

  // loop null: the thread's current loop. Reads the time-out ("Timeout" of the converter key).
  explicit CDDCommWrapper(MessageLoop* loop = nullptr);
  ~CDDCommWrapper() override;

  // IDDCommunication
  HRESULT Initialize(IDDCommunicationCallBack* callBack) override;
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect() override;
  HRESULT get_AddressDescription(ICDDNamedVariantSet** value) override;
  HRESULT put_AddressDescription(ICDDNamedVariantSet* value) override;
  HRESULT ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override;
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override;
  HRESULT EstablishConnection(bool* result) override;
  HRESULT DisestablishConnection(bool* result) override;
  HRESULT IsOnline(bool* result) override;
  HRESULT get_CommunicationMode(i_enumCommunicationMode* mode) override;
  HRESULT put_CommunicationMode(i_enumCommunicationMode mode) override;

  // IFdtCommunicationEvents (from the queue)
  HRESULT OnAbort(const std::string& communicationReference) override;
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override;

  // IFDTCommWrapper
  HRESULT get_FDTCommunication(IFdtCommunication** communication) override;
  HRESULT putref_FDTCommunication(IFdtCommunication* communication) override;
  HRESULT get_FDTContainer(IFdtContainer** container) override;
  HRESULT putref_FDTContainer(IFdtContainer* container) override;
  HRESULT get_IsConnecting(VARIANT_BOOL* connecting) override;
  HRESULT get_BRVCommunicationCallBack(IUnknown** callback) override;
  HRESULT get_BRVContext(IUnknown** context) override;

  // ICommunicationClient
  HRESULT get_ConnectionCheckState(int32_t* state) override;

  // IEDDCommSilmulatorCallBack: the communication simulator's end notice (emulator mode).
  HRESULT Finisched(IEDDCommSilmulatorData* commObject) override;

  // 0 normal, 1 emulator mode (the simulator answers), 2 mirror mode (answers copied to it):
  // "mode" of the emulator key, read at creation.
  int32_t EmulatorMode() const { return emulatorMode_; }

  // Members for the business library.
  // The release by the owner: the timer stops and the references to the engine's callback, the
  // context and the business object go (they refer back to the wrapper).
  void ReleaseReferences();
  void SetBusinessObject(IUnknown* businessObject) { businessObject_ = businessObject; }
  void AttachContext(IDDContext* context) { context_ = context; }
  void SetSystemTag(const std::string& tag) { systemTag_ = tag; }
  int32_t CommunicationLoopDepth() const { return loopDepth_; }
  uint32_t Timeout() const { return timeout_; }
  // The connection state that the connection side keeps: check state, device accepted, the
  // communication reference of the connect answer.
  void SetConnection(int32_t checkState, bool deviceAccepted, const std::string& reference);
  const std::string& CommunicationReference() const { return reference_; }
  // Starts reading the device's directory through the queue (false: not started).
  bool LoadDirectory();
  PBDeviceManagement& DevManBlock() { return devManBlock_; }
  // Ends every command in progress (Finished; asynchronous ones ended in the engine with
  // CommunicationResult `result`) and empties the list.
  void DeleteCommandsInProgress(int32_t result = -2);
  std::size_t CommandsInProgressCount() const { return commands_->Count(); }
  // The abort flag: while set, transactions are refused.
  void SetAbort(bool abort) { abort_ = abort; }

private:
  bool ProcessExecuteTransaction(const std::shared_ptr<CCommunicationObject>& record);
  void ProcessTransaction(const std::string& invokeId, const std::string& response);
  // Hands the command to the communication simulator (failures raise).
  void HandToSimulator(const std::shared_ptr<CCommunicationObject>& record);
  void OnSignalEvent();
  void OnTimerEvent();
  void EndInEngine(CCommunicationObject& record);
  void RemoveRecord(const std::string& invokeId);
  bool IsDeviceUsable() const;
  int32_t ConnectionFailure() const;
  void SignalStopped(ICDDTransactionDef* transaction);
  void Trace(const std::string& text);

  MessageLoop* loop_;
  KvAsynchronizer async_;
  TimeoutKeeper keeper_;
  uint32_t timeout_;
  std::string systemTag_;
  ComPtr<clsFDTComm> queue_;
  ComPtr<IFdtContainer> container_;
  ComPtr<IUnknown> businessObject_;
  int32_t loopDepth_ = 0;
  ComPtr<IDDContext> context_;
  ComPtr<IDDCommunicationCallBack> callBack_;
  std::shared_ptr<CommandsInProgress> commands_ = std::make_shared<CommandsInProgress>();
  std::string reference_;
  bool inTimer_ = false;
  bool deviceAccepted_ = false;
  ComPtr<ICDDNamedVariantSet> addressInformation_;
  bool abort_ = false;
  int32_t checkState_ = ccsInitial;
  std::deque<std::pair<std::string, std::string>> responses_;  // invoke identifier, response; oldest first
  i_enumCommunicationMode mode_ = static_cast<i_enumCommunicationMode>(0);
  PBDeviceManagement devManBlock_;
  int32_t emulatorMode_ = 0;
  ComPtr<IEDDCommSilmulatorEntry> simulatorEntry_;
};

}  // namespace kv::fdtbusiness
