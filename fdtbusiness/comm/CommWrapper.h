#pragma once
// The communication wrapper: the context's main communication object. Each engine transaction
// becomes a DP/V1 read or write request, goes through the FDT communication queue to the frame's
// channel, and its answer is read back into the transaction. Synchronous transactions wait in a
// nested loop (or, started by an answer's work, on that work's fiber); asynchronous ones are ended through the engine's
// callback. Answers are only queued inside the frame's call and processed one per signal; a 2000 ms scan, running
// while requests are in progress, times out requests. The connection side keeps two state machines
// (ConnectionStates.h): the online state in
// __BRV__DTMOnlineState, which the rest of the system sees, and the private connection-check
// state; it connects, reads the device's directory, checks the device's identity, recovers a lost
// connection and disconnects (CommConnection.cpp).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  HRESULT TakeTransactionResponse(const std::string& invokeId, std::string&& response) override;

  // IEDDCommSilmulatorCallBack: the communication simulator's end notice (emulator mode).
  HRESULT Finisched(IEDDCommSilmulatorData* commObject) override;

  // 0 normal, 1 emulator mode (the simulator answers), 2 mirror mode (answers copied to it):
  // "mode" of the emulator key, read at creation.
  int32_t EmulatorMode() const { return emulatorMode_; }

  // Members for the business library.
  // The release by the owner: the timers stop and the references to the engine's callback, the
  // context and the business object go (they refer back to the wrapper).
  void ReleaseReferences();
  void SetBusinessObject(IUnknown* businessObject) { businessObject_ = businessObject; }
  // Keeps the context (null detaches it) and reads AutoReconnect and
  // DoNotCheckIndexDuringMapBlockAddress of the device's registry key.
  void AttachContext(IDDContext* context);
  void SetSystemTag(const std::string& tag) { systemTag_ = tag; }
  int32_t CommunicationLoopDepth() const { return loopDepth_; }
  uint32_t Timeout() const { return timeout_; }
  const std::string& CommunicationReference() const { return reference_; }
  PBDeviceManagement* DevManBlock() { return devManBlock_.get(); }
  // Ends every command in progress (Finished; asynchronous ones ended in the engine with
  // CommunicationResult `result`) and empties the list.
  void DeleteCommandsInProgress(int32_t result = i_BI_ABORT);
  std::size_t CommandsInProgressCount() const { return commands_->Count(); }
  // Whether the scan for time-outs runs: only while commands are in progress.
  bool Scanning() const { return scanning_; }
  // True while an SDK client holds exclusive communication.
  bool IsExclusiveCommunication() const;

  // ---- online state and connection check
  // Moves the online state by the transition table (false: no such transition).
  bool ProcessOnlineState(int32_t requested);
  // Moves the check state by its table (true also when already there).
  bool CheckConnectionState(int32_t requested);
  // The connection is gone: the check state returns to ccsNotActive from any state.
  void EndConnectionCheck();
  int32_t ConnectionCheckState() const { return checkState_; }
  void SetOnlineStateVariable(int32_t state);
  void WriteOnlineStateVariable(int32_t access, int32_t state);
  // The state in __BRV__DTMOnlineState of a data set (0 online, 1 offline); 1 without a context.
  int32_t DTMOnlineState(int32_t access);
  bool MustReportOnlineChange(int32_t newState, int32_t oldState) const;
  void SetDeviceAccepted(bool accepted);
  bool DeviceAccepted() const { return deviceAccepted_; }
  bool IsDeviceUsable() const { return deviceAccepted_ && !forceDisconnect_; }
  int32_t ConnectionResult() const { return connectionResult_; }
  bool InRecoverConnection() const { return inRecoverConnection_; }
  bool ForceDisconnect() const { return forceDisconnect_; }
  bool ConnectionLocked() const { return connectionLocked_; }
  void SetConnectionLocked(bool locked) { connectionLocked_ = locked; }
  bool AutoReconnect() const { return autoReconnect_; }
  bool CheckIndexDuringMapBlockAddress() const { return checkIndex_; }
  bool AbortFlag() const { return abort_; }
  // The abort flag: while set, transactions are refused (ProcessAbort sets it, a connect clears it).
  void SetAbort(bool abort) { abort_ = abort; }

  // ---- connecting
  // True when a transaction may go on; connects first when NotConnected (nested wait). The
  // online state, when the caller has just read it, is not read again.
  bool EstablishConnectionOnDemand(std::optional<int32_t> knownState = std::nullopt);
  bool ConnectIfNotLocked();
  bool SendConnectRequest();
  bool PostProcessConnection();
  // The connection side's error display: the frame's OnErrorMessage (title only), else the
  // user interfaces' message.
  void ShowErrorMessage(const std::string& title, const std::string& prompt);
  // Why a device was refused, for the frame's error message too (the user interfaces' message
  // reaches nobody while no control is open); silent during a recovery.
  void TellFrameWhy(const std::string& title, const std::string& text);

  // ---- device identity check
  void CheckConnection();
  bool CheckConnectedDeviceType();
  bool callValidateDevice();
  void goOnlineAfterSuccessfulCheck();
  bool PostExecuteDevManBlock(const std::string& invokeId, const std::string& response, CCommunicationObject& record);
  struct PairResult {
    bool ok = true;
    bool unread = false;  // the device did not answer the read (no identity to compare)
    std::string readText, expectedText, label;
  };
  PairResult CompareNumberPair(const std::string& readName, const std::string& expectedName);
  PairResult ComparePatternPair(const std::string& readName, const std::string& expectedName);

  // ---- reconnection
  int16_t ReconnectRetriesLeft() const { return retriesLeft_; }
  void ResetReconnectRetries();
  void CountReconnectRetry();
  int16_t GetReconnectRetryNo();
  bool ReconnectTimerRunning() const { return reconnectTimerRunning_; }
  static constexpr uint32_t kReconnectInterval = 5000;

  // ---- disconnecting
  bool PrepareDisconnect();
  bool DisConnectRequest();
  void ProcessAbort();

private:
  bool ProcessExecuteTransaction(const std::shared_ptr<CCommunicationObject>& record);
  // Connects on demand and sends an asynchronous transaction; false when it stays the caller's.
  // Once handed over (the caller was told it is taken), every failure ends it through the
  // callback and the answer is true.
  bool StartAsyncTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool handedOver,
                             std::optional<int32_t> knownState = std::nullopt);
  // Whether an online state is that of a connect in progress, and whether a request must wait
  // for a connect (on demand or in progress) before it can be sent.
  static bool ConnectSettling(int32_t state);
  bool NeedsConnectWait(int32_t state) const;
  void ProcessTransaction(const std::string& invokeId, const std::string& response);
  // Hands the command to the communication simulator (failures raise).
  void HandToSimulator(const std::shared_ptr<CCommunicationObject>& record);
  void OnSignalEvent();
  // Processes one answer; a failure is traced, never passed to the loop.
  void ProcessAnswer(const std::string& invokeId, const std::string& response);
  // The answer work on the fiber has ended: the answers held back meanwhile get their turn.
  void AnswerWorkEnded();
  // Runs work that may wait on a fiber of the loop (RunOnFiber), so that its waits do not hold
  // back other DTMs' waits.
  void RunOffThreadStack(std::function<void()> work);
  // Counts a wait of this wrapper while it runs; one on the thread's own stack (not on an answer's
  // fiber) is counted apart, and holds this wrapper's waiting answer work back until it ends. A
  // wait that nests on the thread's stack is reported (CheckDeviceWait) and traced, naming `where`.
  class WaitScope {
  public:
    WaitScope(CDDCommWrapper& wrapper, const char* where);
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;

  private:
    CDDCommWrapper& wrapper_;
    const bool onThreadStack_;
  };
  void OnTimerEvent();
  // Records a command in progress under its own invoke id (set when it is made) and keeps the scan
  // for time-outs running while any is.
  bool AddCommand(std::shared_ptr<CCommunicationObject> record);
  // Starts the scan for time-outs when commands are in progress and it rests.
  void KeepScanning();
  void OnReconnectTimerEvent();
  void EndInEngine(CCommunicationObject& record);
  void RemoveRecord(const std::string& invokeId);
  // A new command record of this wrapper under a new invoke identifier, watched by its time-out
  // keeper.
  std::shared_ptr<CCommunicationObject> NewCommand(bool synchronous, int32_t kind, int32_t access = 0,
                                                   ICDDTransactionDef* transaction = nullptr);
  void MarkExclusive(ICDDTransactionDef* transaction);
  void HandQueueToSdkManager(ICommunicationSDK* module);
  // A write at slot and index that the device took outside the model (an SDK module's): settles
  // what the DTM owed the device for each variable whose write command addresses the same place.
  void SettleOwedAt(int32_t slot, int32_t index);
  // The refusal of an SDK module's write at slot and index carrying `bytes` (the engine's rule,
  // IDDOwedToDevice::get_PutBackRefusal, for each owed variable whose write command addresses the
  // same place); empty when it may go.
  std::string PutBackRefusalAt(int32_t slot, int32_t index, const std::vector<uint8_t>& bytes);
  // What is owed to variables whose write command addresses slot and index.
  std::vector<OwedDeviceValue> OwedAt(int32_t slot, int32_t index, IDDOwedToDevice& state);
  ComPtr<IDDOwedToDevice> OwedState();
  bool RunOnlineStep(int32_t step, int32_t requested);
  void Notify(bool online);
  void SetFdtState(int32_t state);
  void StartReconnectTimer();
  void ConnectFailed(const std::string& invokeId);
  void CompleteDisconnect(const std::string& invokeId);
  void EndTimedOutRecord(const std::shared_ptr<CCommunicationObject>& record);
  void OnDirectoryLoaded();
  void OnDirectoryLoadError(const std::string& message);
  int32_t BusAddress() const;
  bool IsConnected() const;
  bool IsProfibus();
  void Trace(const std::string& text);

  MessageLoop* loop_;
  KvAsynchronizer async_;
  KvAsynchronizer reconnectTimer_;
  TimeoutKeeper keeper_;
  uint32_t timeout_;
  std::string systemTag_;
  ComPtr<clsFDTComm> queue_;
  ComPtr<IFdtContainer> container_;
  ComPtr<IUnknown> businessObject_;
  int32_t loopDepth_ = 0;
  int32_t threadStackWaits_ = 0;      // the waits of loopDepth_ on the thread's own stack
  const void* checkFiber_ = nullptr;  // the fiber that runs the identity check now (CurrentFiber)
  // Noted whenever a wait of a transaction of this wrapper may end (its record finishes or aborts,
  // exclusive communication starts) or a fiber held back by a wait on the thread's stack may go on.
  std::shared_ptr<WaitChanges> waitChanges_ = std::make_shared<WaitChanges>();
  // The work of an asynchronous transaction's answer runs on a fiber of its own, so that a
  // synchronous transaction it starts (a post-read action that reads the device) waits without
  // holding back every other DTM's waits. One at a time: while it waits, further answers that end
  // asynchronous transactions stay queued (answerSignalsHeld_ counts their signals).
  bool answerWorkWaiting_ = false;
  int32_t answerSignalsHeld_ = 0;
  ComPtr<IDDContext> context_;
  ComPtr<IDDCommunicationCallBack> callBack_;
  std::shared_ptr<CommandsInProgress> commands_ = std::make_shared<CommandsInProgress>();
  std::string reference_;
  bool inTimer_ = false;
  bool scanAllowed_ = false;  // between Initialize and ReleaseReferences
  bool scanning_ = false;     // the scan's timer runs
  bool deviceAccepted_ = false;
  ComPtr<ICDDNamedVariantSet> addressInformation_;
  bool abort_ = false;
  int32_t checkState_ = ccsInitial;
  std::deque<std::pair<std::string, std::string>> responses_;  // invoke identifier, response; oldest first
  i_enumCommunicationMode mode_ = static_cast<i_enumCommunicationMode>(0);
  std::unique_ptr<PBDeviceManagement> devManBlock_;
  int32_t emulatorMode_ = 0;
  ComPtr<IEDDCommSilmulatorEntry> simulatorEntry_;
  int32_t connectionResult_ = 0;
  bool inRecoverConnection_ = false;
  bool forceDisconnect_ = false;
  bool autoReconnect_ = true;
  bool checkIndex_ = true;
  bool connectionLocked_ = false;
  int16_t retriesLeft_ = 0;
  bool inReconnectTimerEvent_ = false;
  bool reconnectTimerRunning_ = false;

  // The status and the definition of __BRV__DTMOnlineState per access type (0 online, 1
  // offline), looked up once per context: every transaction reads the state.
  struct StateSlot {
    ComPtr<IDDStatus> status;
    ComPtr<ICDDDefinition> definition;
  };
  StateSlot& OnlineStateSlot(int32_t access);
  // Sets the context and forgets what was looked up in the previous one.
  void SetContext(IDDContext* context);
  std::array<StateSlot, 2> stateSlots_;
};

}  // namespace kv::fdtbusiness
