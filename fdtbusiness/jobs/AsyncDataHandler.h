#pragma once
// CAsnycDataHandler (the class name is spelled so): the DTM's job handler. The long FDT operations
// (upload, download, release, connect, refresh, reconnect, prepare to release communication) are
// queued as jobs keyed by invoke identifier and advanced one step per event of the handler's
// asynchronizer: a start step, a trigger step repeated while it answers true, an end step. The
// handler is also a direct user-interface sink of the object model: transaction ends arrive as
// IDDGUI::CommunicationSignal, the model asks QueryDisconnect, and the offline display of the
// channel set-up variables is watched.
//
// Timing: a start step that leaves its job running, a trigger step that moves its job on (another
// status, a control closed), an end step while jobs remain, a transaction end, and a shown online
// state or connection change while jobs wait all signal the pump; the 1000 ms timer is the
// fallback (and the clock of the waits for the frame and the model).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/context/ProcessingModelInterface.h"
#include "fdtbusiness/comm/CommInterfaces.h"
#include "fdtbusiness/comm/ConnectionStates.h"
#include "fdtbusiness/fdtxml/XmlConverter.h"
#include "fdtbusiness/jobs/JobCommunication.h"
#include "fdtbusiness/jobs/JobStatus.h"
#include "fdtbusiness/jobs/RegitrySettings.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdtbusiness/shared/KeyedList.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"
#include "platform/variant/Variant.h"

namespace kv::fdtbusiness {

class CAsnycDataHandler final : public ComObject<CAsnycDataHandler, IDDGUI, IGuiContainer, ITransferJobs> {
public:
  using JobPtr = std::shared_ptr<CJobStatusClass>;
  // Which of the download menu's action runs is in progress (DownloadActions.cpp).
  enum class ActionRun { none, preWrite, postWrite, owedRestore };
  static constexpr uint32_t kTimerInterval = 1000;
  static constexpr uint32_t kDefaultWaitTimeout = 60000;

  // loop null: the thread's current loop.
  explicit CAsnycDataHandler(MessageLoop* loop = nullptr);
  ~CAsnycDataHandler() override;

  // ---- for the business object
  void SetCommWrapper(std::shared_ptr<IJobCommunication> wrapper) { commWrapper_ = std::move(wrapper); }
  void SetBusinessObject(IFdtBusinessObject* businessObject) { businessObject_ = businessObject; }
  // Binds the handler to a DTM; nothing happens when the tag equals the bound one.
  void Connect(const std::string& systemTag, IFdtModelProvider* modelProvider, IDDContext* context,
               IDtmEvents* dtmEvents);
  void Unbind();
  // Queues a job (a queued invoke identifier keeps its first job); returns the identifier.
  std::string StartJob(const std::string& invokeId, int32_t kind);
  bool JobExists(const std::string& invokeId) const;
  JobPtr GetJob(const std::string& invokeId) const;
  void CancelAction(const std::string& invokeId);
  // Cancels every upload and download queued or running (a release of communication does not wait
  // for them); each ends as a cancel ends it, with its finished event.
  void CancelTransfers();
  void ReportProgress(const std::string& title, int32_t percent, bool show);
  bool HasConnectJob() const;
  int32_t DTMOnlineState() const;

  // ---- state for tests and the business object
  std::size_t JobCount() const { return jobs_.Count(); }
  bool PumpBusy() const { return pumpBusy_; }
  bool ConnectPumpBusy() const { return connectPumpBusy_; }
  bool PumpTimerRunning() const { return timerRunning_; }
  bool Bound() const { return context_ != nullptr; }
  int16_t DownloadVersion() const { return downloadVersion_; }
  // One pass of the pump (what each asynchronizer event runs while a model is bound).
  void ProcessNextJob();

  // ---- IDDGUI
  HRESULT Initialize(IDDContext* context) override;
  HRESULT QueryDisconnect(bool* result) override;
  HRESULT Disconnect(bool* result) override;
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override;
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* inputVariable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override;
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override;
  HRESULT NotifyConnectionStatusChange(bool deviceOnline) override;
  HRESULT put_LanguageIdentifier(const std::string& language) override;
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override;
  HRESULT put_LockUpdate(bool value) override;
  HRESULT get_LockUpdate(bool* value) override;
  HRESULT RefreshView(bool* result) override;
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* record) override;
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* writeAsOne) override;
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) override;
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) override;
  HRESULT OnLockDataSet(const std::string& userName) override;
  HRESULT OnUnlockDataSet(const std::string& userName) override;

  // ---- ITransferJobs (the wrapper after a failed connect): every queued upload and download fails.
  HRESULT FailTransferJobs() override;

  // ---- IGuiContainer
  HRESULT RemoveAllMenus() override { return S_OK; }
  HRESULT put_ExternalHelpFile(const std::string&) override { return S_OK; }
  HRESULT get_BottomBarStyle(int32_t* style) override;
  HRESULT put_BottomBarStyle(int32_t) override { return S_OK; }

private:
  // The pump and its dispatch.
  void OnEvent();
  void KeepTimerWhileNeeded();
  bool IsModelAvailable() const;
  void DoStartJob(CJobStatusClass& job);
  bool DoTriggerJob(CJobStatusClass& job);
  void DoEndJob(CJobStatusClass& job);
  void DoCancelJob(CJobStatusClass& job);
  void RemoveJob(CJobStatusClass& job);
  void Signal();

  // Upload.
  void DoStartUpload(CJobStatusClass& job);
  bool DoTriggerUpload(CJobStatusClass& job);
  void DoEndUpload(CJobStatusClass& job);
  void SuspendStaticAvailability();
  void RestoreStaticAvailability();
  // The end step's scan of the menu's items for reads that failed: each hit sets JobErrors.
  // Without m_ContinueUploadAfterError a hit's text becomes the job's ErrorText and ends the scan; a
  // record member's hit ends only the scan of its record.
  void FindFailedReads(CJobStatusClass& job);

  // Download.
  void DoStartDownloadWhenStable(CJobStatusClass& job);
  void DoStartDownload(CJobStatusClass& job, bool version1);
  // The start's steps: the offline values taken into the online data set (after StopUserEdit), the
  // menu's pre-write actions (false, with the job failed and the frame told, when they abort), the
  // user-interface lock of a running download.
  void TakeOfflineValues(bool version1);
  bool RunPreWriteActions(CJobStatusClass& job, IDDProcessingModel* model, i_enumDDAccessType access, ICDDMenu* menu);
  void LockForDownload(CJobStatusClass& job, ICDDMenu* menu);
  bool DoTriggerDownload(CJobStatusClass& job);
  void DoEndDownload(CJobStatusClass& job);
  void RecordWrittenVariables(CJobStatusClass& job);
  // The offline write marks after a download: all cleared when it completed; after a failed or
  // cancelled one each planned write the device did not take stays (or becomes) marked, and each
  // one it took is cleared.
  void SettleOfflineWriteMarks(CJobStatusClass& job, bool complete);
  std::string NotWrittenList(CJobStatusClass& job, int32_t reason);

  // The download menu's actions and what they owe the device (DownloadActions.cpp). The package
  // names the device variables its write actions change for a while (blocks taken out of service,
  // alarm limits switched off) and the method that puts them back; what the device is owed is the
  // engine's own state (IDDOwedToDevice).
  // The end of a download whose pre-write actions started: its post-write actions (which put back
  // what is owed), then the frame and the user interfaces told what is still owed.
  void RunPostWriteActions(CJobStatusClass& job);
  // What an earlier download still owes the device, put back first: on a new connection (due
  // since the online state became Connected) and before an upload. False when nothing was run.
  bool RestoreOwedItems();
  bool RestoreDue();
  // An item the package's write actions may owe the device: its device variable and, while it is
  // owed, the value to put back.
  struct OwedItem {
    ComPtr<ICDDDefinition> device;
    int32_t deviceId = 0;
    Variant value;
  };
  // The package's owed items (IDDInformation::get_OwedItems), taken once per binding.
  std::shared_ptr<const std::vector<OwedItem>> DeclaredOwedItems();
  ComPtr<IDDOwedToDevice> OwedState();
  // What the device is owed now, in the order it is put back.
  std::vector<OwedItem> OwedItems();
  // Clears every write mark of a data set.
  void ClearWriteMarks(IDDStatus* status);
  // An upload's values copied into the offline data set, but for the device variables of the
  // owed items, whose offline objects and marks stay.
  void TakeUploadedValues();
  // A write transaction that ended, as far as it carried owed items' device variables.
  void NoteOwedItemWrite(ICDDTransactionDef* transaction, ICDDCommand* command, bool failed);
  // Tells the frame (or, without one, the user interfaces) once which owed items may be left
  // changed in the device and what they are owed; forgets the writes of items no longer owed. After
  // a transfer the message waits for the transfer's result (TellPendingOwedMessage).
  void TellOwedItems(bool afterTransferResult);
  void SendOwedMessage(const std::string& text);
  void TellPendingOwedMessage();
  // A value of an owed item as the message shows it: with its unit, "switched off" for a limit at
  // +-3.4E38.
  std::string OwedValueText(IDDProcessingModel* model, ICDDDefinition* definition, const Variant& value);
  std::string VariableDisplayName(ICDDVariable* variable);
  std::string ArrayDisplayName(ICDDArray* array);

  // Release, connect, reconnect, refresh, prepare to release communication.
  void DoStartRelease(CJobStatusClass& job);
  bool DoTriggerRelease(CJobStatusClass& job);
  void DoEndRelease(CJobStatusClass& job);
  void DoStartPrepareToReleaseCommunication(CJobStatusClass& job);
  bool DoTriggerPrepareToReleaseCommunication(CJobStatusClass& job);
  void DoEndPrepareToReleaseCommunication(CJobStatusClass& job);
  bool IsOnlineStateStable();
  void DoStartConnect(CJobStatusClass& job);
  bool DoTriggerConnect(CJobStatusClass& job);
  void DoEndConnect(CJobStatusClass& job);
  // The online state is on its way (connecting, checking or disconnecting).
  bool ConnectionMoving();
  // EstablishConnection of the model's communication: the job runs when a connect started.
  void EstablishConnection(CJobStatusClass& job);
  void DoStartReconnect(CJobStatusClass& job);
  bool DoTriggerReConnect(CJobStatusClass& job);
  void DoEndReConnect(CJobStatusClass& job);
  void DoStartRefresh(CJobStatusClass& job);
  bool DoTriggerRefresh(CJobStatusClass& job);
  void DoEndRefresh(CJobStatusClass& job);
  void NotifyFunctionFinished(CJobStatusClass& job, bool success);
  // True when the wait that began at the job's first refusal has lasted the time-out (traced).
  bool WaitExpired(CJobStatusClass& job, const char* what);

  // The end steps of upload and download begin and end alike.
  // False when there is nothing more to do (the job has ended already, or it was cancelled and the
  // cancellation ran); otherwise the job is ended and JobErrors takes in a failed run and a lost
  // connection.
  bool BeginTransferEnd(CJobStatusClass& job);
  // Views refreshed, the business object's online action ended, the job removed, the result
  // reported to the frame (when the transfer continues after errors, the error text and the failure
  // as two messages, otherwise as one), the progress hidden.
  void FinishTransfer(CJobStatusClass& job);
  // The end reports to the frame. The ...End form gives the failure and the error text as one
  // message, the ...Errors form (the transfer continues after errors) as two; both then tell the
  // transfer's finished event.
  void ReportUploadEnd(CJobStatusClass& job, bool success) { ReportTransferResult(job, success, false); }
  void ReportUploadErrors(CJobStatusClass& job) { ReportTransferResult(job, !job.JobErrors, true); }
  void ReportDownloadEnd(CJobStatusClass& job, bool success) { ReportTransferResult(job, success, false); }
  void ReportDownloadErrors(CJobStatusClass& job) { ReportTransferResult(job, !job.JobErrors, true); }
  void ReportTransferResult(CJobStatusClass& job, bool success, bool separateMessages);

  // The definition of a standard menu (upload, download) in the offline data set; null without one.
  ComPtr<ICDDDefinition> StandardMenuDefinition(i_enumStandardMenu menu);

  // Data-set copy.
  void CopyDataSet(i_enumDDAccessType source, i_enumDDAccessType target, bool available);

  // Audit trail (the frame's interface, when enabled and offered).
  void AuditTrailOpen();
  void AuditTrailFunctionEvent(const std::string& text);
  void AuditTrailClose();

  // Forgets what was looked up in the bound context.
  void ForgetBindingLookups();
  // The definition is the online state's (__BRV__DTMOnlineState).
  bool IsOnlineState(ICDDDefinition* definition);
  // A standard string in the apartment's language (modStdResources::GetStdString), kept.
  std::string StdText(int32_t id);

  // Model access (failures raise AutomationError).
  ComPtr<IDDStatus> Status(i_enumDDAccessType access) const;
  ComPtr<IDDProcessingModel> Model() const;
  ComPtr<IDDGUI> Broadcaster() const;
  bool IsOnline() const;
  // Tells the business object that an upload or download starts and checks that the device is
  // online; false, with the job failed, when either refuses.
  bool BeginOnlineAction(CJobStatusClass& job);
  std::string ModelProviderTag() const;
  void Trace(const std::string& text) const;

  MessageLoop* loop_;
  KvAsynchronizer async_;
  KeyedList<CJobStatusClass> jobs_;
  std::string systemTag_;
  ComPtr<IDDContext> context_;
  ComPtr<IFdtModelProvider> modelProvider_;
  ComPtr<IDtmEvents> dtmEvents_;
  ComPtr<IFdtBusinessObject> businessObject_;
  std::shared_ptr<IJobCommunication> commWrapper_;
  std::unique_ptr<clsXmlConverter> xmlConverter_;
  std::string deviceName_;
  std::unique_ptr<clsRegitrySettings> registrySettings_;
  int32_t guiAdviseId_ = 0;
  int16_t downloadVersion_ = 0;
  bool auditTrailEnabled_ = false;
  ComPtr<IFdtAuditTrail> auditTrail_;
  bool auditTrailOpen_ = false;
  bool continueDownloadAfterError_ = false;
  bool continueUploadAfterError_ = false;
  uint32_t waitTimeout_ = kDefaultWaitTimeout;
  bool pumpBusy_ = false;
  bool connectPumpBusy_ = false;
  CJobStatusClass* steppingJob_ = nullptr;  // the job whose step runs now
  int32_t savedStaticAvailability_ = 0;
  bool staticAvailabilitySuspended_ = false;
  std::map<std::string, ComPtr<ICDDObject>> channelSetups_;
  Variant shownOnlineState_;  // the last online state the model showed
  ActionRun actionRun_ = ActionRun::none;
  // Since the online state became Connected: what the actions owe is to be put back.
  bool restoreDue_ = true;
  bool timerRunning_ = false;
  // The writes of owed items' device variables seen while they are owed, by definition id: what
  // the device took last (as shown) and, after it, a value whose write got no answer (the device may
  // hold it) and one the device refused.
  struct DeviceWrite {
    std::string taken;
    std::string attempted;
    std::string refused;
  };
  std::map<int32_t, DeviceWrite> deviceWrites_;
  std::string lastOwedMessage_;     // told once until what is owed or seen changes
  std::string pendingOwedMessage_;  // told after the transfer's result
  // The definitions of __BRV__ProgressValue and __BRV__ProgressTitle in the bound context.
  ComPtr<ICDDDefinition> progressValueDefinition_;
  ComPtr<ICDDCommonVariant> progressValue_;  // the last percentage written, in the variable's type
  ComPtr<ICDDDefinition> progressTitleDefinition_;
  std::optional<int32_t> onlineStateId_;                            // the ID of __BRV__DTMOnlineState's definition
  std::shared_ptr<const std::vector<OwedItem>> declaredOwedItems_;  // DeclaredOwedItems
  // The standard strings fetched in the language they were fetched in.
  std::string stdTextLanguage_;
  std::map<int32_t, std::string> stdTexts_;
};

}  // namespace kv::fdtbusiness
