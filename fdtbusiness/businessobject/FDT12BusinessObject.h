#pragma once
// clsFDT12BusinessObject ("KvFdtBusiness.clsFDT12BusinessObject"): the business object behind
// every FDT interface of the DTM. The main object creates one per DTM and forwards the frame's
// calls to it. It holds the FDT state, publishes the DTM's state in reserved variables of the
// device model, and creates and configures the object-model context once, on first need
// (ComponentModel): the device package that the DTM registry names, the SDK manager, the
// communication wrapper and the job handler.
//
// Every interface is answered from the start; a member that the DTM's state, the user role or the
// missing communication does not allow answers False or an empty text with S_OK. All members run
// on the frame's user-interface thread, the one that made the object (debug builds report a
// life-cycle member or a model access from another, ThreadAffinity.h); a member may be entered
// again from a nested dispatch while the communication waits (see EventDispatcher.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fdtbusiness/businessobject/DataSetLock.h"
#include "fdtbusiness/businessobject/FunctionCatalog.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/fdt/DtmCallbacks.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/fdt/MainObjectInterfaces.h"
#include "platform/loop/ThreadAffinity.h"
#include "platform/sdk/SdkDtm.h"
#include "platform/variant/Variant.h"

struct IDDInformation;
struct ICDDObject;
struct IPropertyBag;

namespace kv::fdtbusiness {

// The DTM's key below the machine hive, one sub-key per device it serves.
inline const std::string kDtmSubPath = "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV";

class CDDCommWrapper;
class CAsnycDataHandler;
class clsXmlConverter;
class DtmInformationDocument;
class WrapperJobFace;
class BusinessFace;

[[gnu::visibility("hidden")]] inline constexpr CLSID kBusinessObjectClassId =
    MakeGuid("{8F3D2B71-4C6A-4E59-A0B8-1D7E93C54F26}");
inline constexpr const char* kBusinessObjectProgId = "KvFdtBusiness.clsFDT12BusinessObject";
// The error of a failed creation of the object model and its source.
inline constexpr int32_t kErrComponentModel = static_cast<int32_t>(0x80045002u);
inline constexpr const char* kBusinessObjectSource = "clsFDT12BusinessObject";
inline constexpr const char* kInstantiationErrorTitle = "DTM Instanciation Error";
// The business object as a report of a use from another thread than its own names it.
inline constexpr const char* kBusinessObjectThreadName = "the FDT business object (clsFDT12BusinessObject)";

// The two faces of the SDK manager's audit trail share member names; each face forwards to
// members of its own name.
struct AuditTrailFace : IDtmSDKAuditTrailEvents {
  HRESULT OnEndTransaction(bool* result) final { return TrailEndTransaction(result); }
  HRESULT OnStartTransaction(bool* result) final { return TrailStartTransaction(result); }
  virtual HRESULT TrailEndTransaction(bool* result) = 0;
  virtual HRESULT TrailStartTransaction(bool* result) = 0;

protected:
  ~AuditTrailFace() = default;
};
struct AuditTrialFace : IDtmSDKAuditTrialEvents {
  HRESULT OnEndTransaction(bool* result) final { return TrialEndTransaction(result); }
  HRESULT OnStartTransaction(bool* result) final { return TrialStartTransaction(result); }
  virtual HRESULT TrialEndTransaction(bool* result) = 0;
  virtual HRESULT TrialStartTransaction(bool* result) = 0;

protected:
  ~AuditTrialFace() = default;
};

class clsFDT12BusinessObject final
    : public ComObject<clsFDT12BusinessObject, IDtm, IDtmActiveXInformation, IDtmChannel, IDtmDiagnosis,
                       IDtmDocumentation, IDtmImportExport, IDtmInformation, IDtmOnlineDiagnosis, IDtmOnlineParameter,
                       IDtmParameter, IFdtCommunicationEvents, IFdtEvents, IDtmSDK, AuditTrailFace, AuditTrialFace,
                       IContextProvider, IFdtModelProvider, IGUIContCallBack, IActiveXCallBack, IInternalFDT12Util,
                       IFdtBusinessObject> {
public:
  clsFDT12BusinessObject();

  // ---- IDtm
  HRESULT Environment(const std::string& systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
  HRESULT InitNew(const std::string& deviceType, VARIANT_BOOL* result) override;
  HRESULT Config(const std::string& userInformation, VARIANT_BOOL* result) override;
  HRESULT SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
  HRESULT PrepareToRelease(VARIANT_BOOL* result) override;
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
  HRESULT ReleaseCommunication(VARIANT_BOOL* result) override;
  HRESULT PrepareToDelete(VARIANT_BOOL* result) override;
  HRESULT SetLanguage(int32_t languageId, VARIANT_BOOL* result) override;
  HRESULT GetFunctions(const std::string& operationState, std::string* result) override;
  HRESULT InvokeFunctionRequest(const std::string& invokeId, const std::string& functionCall,
                                VARIANT_BOOL* result) override;
  HRESULT PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;
  // ---- IDtmActiveXInformation
  HRESULT GetActiveXGuid(const std::string& functionCall, std::string* result) override;
  HRESULT GetActiveXProgId(const std::string& functionCall, std::string* result) override;
  // ---- IDtmChannel
  HRESULT GetChannels(ChannelCollectionFdtView** channels) override;
  // ---- IDtmDiagnosis
  HRESULT Verify(VARIANT_BOOL* result) override;
  HRESULT InitCompare(const std::string& systemTag, VARIANT_BOOL* result) override;
  HRESULT Compare(VARIANT_BOOL* result) override;
  HRESULT ReleaseCompare(VARIANT_BOOL* result) override;
  // ---- IDtmDocumentation
  HRESULT GetDocumentation(const std::string& functionCall, std::string* result) override;
  // ---- IDtmImportExport
  HRESULT Import(IStream* stream, VARIANT_BOOL* result) override;
  HRESULT Export(IStream* stream, VARIANT_BOOL* result) override;
  // ---- IDtmInformation: the information document of the device family.
  HRESULT GetInformation(std::string* result) override;
  // ---- IDtmOnlineDiagnosis
  HRESULT Compare(std::string* result) override;
  HRESULT GetDeviceStatus(std::string* result) override;
  // ---- IDtmOnlineParameter
  HRESULT CancelAction(const std::string& invokeId, VARIANT_BOOL* result) override;
  HRESULT DownloadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) override;
  HRESULT UploadRequest(const std::string& invokeId, const std::string& parameterPath, VARIANT_BOOL* result) override;
  // ---- IDtmParameter
  HRESULT GetParameters(const std::string& parameterPath, std::string* result) override;
  HRESULT SetParameters(const std::string& parameterPath, const std::string& xmlDocument,
                        VARIANT_BOOL* result) override;
  // ---- IFdtCommunicationEvents: forwarded to the receiver set by the communication classes.
  HRESULT OnAbort(const std::string& communicationReference) override;
  HRESULT OnConnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnDisconnectResponse(const std::string& invokeId, const std::string& response) override;
  HRESULT OnTransactionResponse(const std::string& invokeId, const std::string& response) override;
  // ---- IFdtEvents
  HRESULT OnChildParameterChanged(const std::string& systemTag) override;
  HRESULT OnParameterChanged(const std::string& systemTag, const std::string& parameter) override;
  HRESULT OnLockDataSet(const std::string& systemTag, const std::string& userName) override;
  HRESULT OnUnlockDataSet(const std::string& systemTag, const std::string& userName, VARIANT_BOOL* result) override;
  // ---- IDtmSDK
  HRESULT StartFunction(int32_t functionId, bool* started) override;
  HRESULT GetInstanceRelatedPath(std::string* path) override;
  HRESULT GetProjectRelatedPath(std::string* path) override;
  HRESULT OnProgress(const std::string& title, int16_t value, bool enabled) override;
  HRESULT OnErrorMessage(const std::string& message) override;
  HRESULT UserDialog(const std::string& document, std::string* answer) override;
  HRESULT PrivateDialogEnabled(bool* enabled) override;
  HRESULT CheckConnection(bool* result) override;
  HRESULT DtmDescription(std::string* description) override;
  HRESULT GetSystemTag(std::string* systemTag) override;
  // ---- IDtmSDKAuditTrailEvents
  HRESULT OnAuditTrailVarEvent(const std::string& varName, const Variant& oldValue, const Variant& newValue) override;
  HRESULT OnAuditTrailMthEvent(const std::string& varName, const std::string& message) override;
  HRESULT TrailEndTransaction(bool* result) override;
  HRESULT TrailStartTransaction(bool* result) override;
  // ---- IDtmSDKAuditTrialEvents: accepted, nothing changes, both results False.
  HRESULT OnAuditTrialEvent(IUnknown* object, const std::string& message) override;
  HRESULT TrialEndTransaction(bool* result) override;
  HRESULT TrialStartTransaction(bool* result) override;
  // ---- IContextProvider: ComponentModel; a failed creation fails the call.
  HRESULT get_ContextObject(IDDContext** context) override;
  // ---- IFdtModelProvider: the values held at the moment of the call.
  HRESULT get_systemTag(std::string* tag) override;
  HRESULT get_ParentContainer(IFdtContainer** container) override;
  HRESULT get_ParentComm(IFdtCommunication** communication) override;
  HRESULT get_SchemaPath(std::string* path) override;
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) override;
  // ---- IGUIContCallBack
  HRESULT OnActiveXControlInit(const std::string& invokeId) override;
  HRESULT OnActiveXControlTerminate(const std::string& invokeId) override;
  HRESULT OnActionStart(const std::string& invokeId) override;
  HRESULT OnActionFinished(const std::string& invokeId) override;
  // ---- IActiveXCallBack
  HRESULT ActiveXControlInit(int32_t* functionId, VARIANT_BOOL* result) override;
  HRESULT ActiveXControlRelease(int32_t* functionId, VARIANT_BOOL* result) override;
  // ---- IInternalFDT12Util
  HRESULT GetPersistentData(Variant* buffer) override;
  HRESULT SetPersistentData(const Variant& buffer) override;
  HRESULT PrepareForcedDestruction() override;
  // ---- IFdtBusinessObject (the communication classes and the job handler)
  HRESULT putref_CommunicationEventsSink(IFdtCommunicationEvents* sink) override;
  HRESULT get_AsyncDataHandler(IUnknown** handler) override;
  HRESULT get_FDTDTMState(int32_t* state) override;
  HRESULT put_FDTDTMState(int32_t state) override;
  HRESULT get_StorageState(int32_t* state) override;
  HRESULT put_StorageState(int32_t state) override;
  HRESULT StartOnlineAction(const std::string& invokeId, int32_t kind, bool* started) override;
  HRESULT EndOnlineAction(const std::string& invokeId, int32_t kind, bool success) override;
  HRESULT get_OpenControls(IVariantCollection** controls) override;
  HRESULT ReleaseFrameReferences() override;
  HRESULT BuildBusMasterConfigurationPart() override;
  HRESULT get_WriteNotAvailableVariablesToDevice(bool* value) override;

  // ---- the business object's own members (C++ callers of the library: its tests and fuzzers)

  // The bus master configuration part read back into the GSD variables (not the module slots);
  // E_INVALIDARG, nothing written, for a refused text.
  HRESULT ParseBusMasterConfigurationPart(const std::string& part);
  // The part as last built (persisted as BusMasterConfig).
  const std::string& BusMasterConfigurationPart() const { return busMasterConfigurationPart_; }

  // The diagnosis object of the offline compare; null before the first InitCompare.
  IUnknown* DiagnosisComponent() const { return diagnosis_.Get(); }
  int32_t FDTDTMState() const { return fdtState_; }
  // The device name names the DTM registry subkey (sub device type of InitNew, or restored).
  const std::string& DeviceName() const { return deviceName_; }
  // The frame's system tag of this DTM (given with IDtm::Environment).
  const std::string& SystemTag() const { return systemTag_; }
  const std::string& PackagePath() const { return packagePath_; }
  int32_t CommunicationMode() const { return communicationMode_; }
  bool ModelConfigured() const { return modelConfigured_; }
  bool HasContext() const { return static_cast<bool>(context_); }
  bool SystemTagHandedOver() const { return systemTagHandedOver_; }
  int32_t Language() const { return language_; }
  int32_t UserRole() const { return userRole_; }
  bool IsObserverRole() const { return userRole_ == 0; }
  CDDCommWrapper* CommWrapper() const { return wrapper_.Get(); }
  CAsnycDataHandler* JobHandler() const { return handler_.Get(); }
  clsXmlConverter* XmlConverter() const { return converter_.get(); }

  // The DTM switches read at the creation of the context.
  struct Switches {
    bool multipleInstancesEnabled = true;
    bool showInvalidVariables = false;
    bool compareShowWrongVariables = false;
    int32_t verifyMode = 0;
    bool auditTrailEnabled = false;
  };
  const Switches& DtmSwitches() const { return switches_; }

  // ComponentModel: the context, created, initialised and configured on first use; later calls
  // only hand the system tag over. A failure shows "DTM Instanciation Error", drops the context
  // and raises AutomationError 0x80045002; the next call repeats the whole creation.
  ComPtr<IDDContext> ComponentModel();
  // The package information object; creates and initialises the context when none exists.
  IDDInformation* GetContextObject();
  // A separate context opened on a device package; null when that fails.
  ComPtr<IDDContext> GetInformation(const std::string& packagePath);

  // Reserved variables of the offline data set; a variable the model lacks reads Integer 0 and
  // is not written. Both obtain the context through ComponentModel.
  void SetReservedVariable(const std::string& name, const Variant& value);
  Variant GetReservedVariable(const std::string& name);
  // Write a variable of the offline data set; the context must exist.
  void WriteOfflineVariable(const std::string& name, const Variant& value);
  int32_t DataSetState();
  void SetDataSetState(int32_t state);
  int32_t StorageState();
  void SetStorageState(int32_t state);
  // The DTM online state of a data set (0 online, 1 offline), as 16-bit integer.
  int32_t GetOnlineState(int32_t access);
  // Writes the online state into both data sets, offline first.
  void SetOnlineState(int32_t state);

  // Disabled functions, published in __BRV__DISABLEDFUNCTIONS.
  void DisableFunction(int32_t functionId);
  void EnableFunction(int32_t functionId);
  bool IsFunctionDisabled(int32_t functionId) const { return catalog_.IsDisabled(functionId); }
  void PublishDisabledFunctions();
  // The text PublishDisabledFunctions writes: " id(sdkId)" or " id()" per disabled function.
  std::string DisabledFunctionsText() const { return catalog_.DisabledText(); }
  // True when the function may not start now: a modal function is open, its user interface is
  // open (without multiple instances), or an upload or download runs and the function is modal.
  bool IsFunctionBlocked(int32_t functionId);
  // (Re)reads SDKConf.xml of the package's data folder; without package information the list
  // stays unloaded.
  void LoadSdkFunctions();
  const std::vector<clsDTMFunction>* SdkFunctionList() const { return catalog_.List(); }

  // Support procedures shared by the FDT members.
  bool IsCommunicationAvailable() const;
  ComPtr<ICDDObject> GetMenuObject(int32_t access, const std::string& menuName);
  bool ReadUseConnectionMenu() const;
  bool IsFunctionPrintable(int16_t functionId);
  // found, printable
  std::pair<bool, bool> GetSdkConfPrintable(int32_t functionId) const;
  std::string GetSupportedLanguagesXml(IDDInformation* information) const;

  // The frame's user information (Config), published into the __BRV__FDTUser... variables.
  struct UserInformation {
    int32_t role = 0;  // observer 0, operator 1, maintenance 2, planning engineer 3
    std::string projectName;
    std::string userName;
    bool administrator = false;
    bool oemService = false;
    std::string loginLocation;
    std::string sessionDescription;
  };
  const UserInformation& UserInfo() const { return userInfo_; }
  bool UserInformationPending() const { return userInfoPending_; }
  // Writes pending user information into the __BRV__FDTUser... variables; else nothing.
  void PublishUserInformation();
  // Functions the hosting frame does not show (its frame list, see DetectHostFrame).
  bool IsFunctionHiddenInHost(int32_t functionId);
  bool ChannelSet() const { return channelSet_; }
  bool UseConnectionMenu() const { return useConnectionMenu_; }

  // The frame's data-set lock and the online actions that hold it.
  bool DataSetLockedByOther() const { return lock_.LockedByOther(); }
  const std::string& DataSetLockUser() const { return lock_.User(); }
  bool OnlineActionRunning() const { return lock_.ActionRunning(); }
  const std::vector<std::string>& OnlineActions() const { return lock_.Actions(); }

  // The property bag of the business object (DTMDataVersion 0.1, DTMDevice, PROP_DATASETSTATE,
  // DTMOfflineStatus, BusMasterConfig, SDKManagerPersistent). Failures raise AutomationError.
  void WriteProperties(IPropertyBag* bag);
  // Reads the bag whole (a bag WriteProperties cannot have written is refused: E_FAIL) and takes
  // it only when everything is accepted; refused, nothing changes.
  void ReadProperties(IPropertyBag* bag);
  // Loads a saved data set into a new DTM (before InitNew or a restore), which then stands in
  // ExistingCreated. Raises E_UNEXPECTED in every later state, and E_FAIL for a bag WriteProperties
  // cannot have written or a load that fails; refused, nothing changes.
  void RestoreDataSet(IPropertyBag* bag);

  // The channel collection held: the last dummy set-up's; null after a GSD set-up.
  ComPtr<IChannelCollection> IDtmChannel_GetChannelCollection() const { return channels_; }
  // The held collection's simple and dummy channels: identifier, protection and its setter (the
  // channel stays alive with the collection).
  struct ChannelProtectionEntry {
    std::string id;
    bool isProtected = false;
    std::function<void(bool)> setProtected;
  };
  std::vector<ChannelProtectionEntry> HeldChannelProtections() const;
  // The same of any collection (none for null).
  static std::vector<ChannelProtectionEntry> ChannelProtections(IChannelCollection* channels);

  // Tests and fuzz targets arrange state directly (testsupport/BusinessObjectTestAccess.h).
  friend struct BusinessObjectTestAccess;

protected:
  ~clsFDT12BusinessObject() override;
  // The persistence interfaces (BusinessPersistence).
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override;

private:
  // ---- creation and configuration of the object model (ComponentModel)
  void ReadDtmSettings();
  // Drops the job handler, the communication wrapper and the XML converter.
  void DropModelObjects(bool keepHandler);
  // Drops the context and what its creation made; the next ComponentModel creates it anew.
  void DropContext();
  // What making the model reads or derives besides the context: the device name it is made for
  // (its package is named under the device's key), the settings read for it and the bus master
  // part its configuration builds. A load that makes the model keeps them to give them back when
  // it is refused.
  struct ModelMaking {
    std::string deviceName;
    std::string packagePath;
    int32_t communicationMode = 0;
    Switches switches;
    std::string busMasterPart;
  };
  ModelMaking CurrentModelMaking() const;
  void GiveBack(const ModelMaking& making);
  void Configure();
  void HandOverSystemTag();
  void CopySetting(const char* variable, const char* setting);
  // Writes the host's nation into __BRV__HostLocale of both data sets, when the model has it.
  void SetHostLocale(IDDContext* context);
  // Copies the registry value ReconnectRetryNo into __BRV__RECONNECTRETRYNO when they differ.
  void UpdateReconnectRetryNo();
  // The DTM registry value of the device subkey, else the DTM key, else `fallback`.
  Variant GetDtmSetting(const std::string& name, const Variant& fallback) const;
  // The device name when it may join a registry key (no separators, no "..").
  bool DeviceNameIsPlain() const;
  void WriteOnlineVariable(const std::string& name, const Variant& value);

  // ---- the frame
  // The frame container as IDtmEvents; null when it offers none.
  ComPtr<IDtmEvents> FrameEvents() const;
  // The model takes its part of a saved state whole, or refuses it (AutomationError; a value owed
  // to the device that the device cannot hold is told to the frame too).
  void TakeModelData(IDDContext* context, const Variant& data);
  // The frame's IDtmEvents::OnErrorMessage; false when the container offers no IDtmEvents.
  bool SendErrorMessage(const std::string& message);
  void SendFunctionChanged();
  // The hosting frame, detected once from the executable name and the patterns of the settings
  // HostFrameList1 and HostFrameList2.
  void DetectHostFrame();
  bool IsHostInFirstFrameList();
  bool IsHostInSecondFrameList();

  // ---- the data-set lock: taken for the first open control or online action, given back by
  // the last one (after a save request while the data set is transient)
  bool LockDataSetForOperation();
  bool UnlockDataSetAfterOperation();
  // Holds the lock for one operation and gives it back when it ends, on every path.
  class DataSetLockScope {
  public:
    explicit DataSetLockScope(clsFDT12BusinessObject& owner) : owner_(owner), held_(owner.LockDataSetForOperation()) {}
    ~DataSetLockScope();
    DataSetLockScope(const DataSetLockScope&) = delete;
    DataSetLockScope& operator=(const DataSetLockScope&) = delete;
    bool Held() const { return held_; }

  private:
    clsFDT12BusinessObject& owner_;
    bool held_;
  };
  void SetDataSetLockState(int16_t value);
  void SetOnlineActionState(int16_t value);
  void ReleaseLockMark(const std::string& userName);
  std::size_t OpenControlCount() const;

  // ---- functions
  bool IsDtmUsable() const;
  bool IsParameterAccessAllowed() const;
  bool IsValidFunctionId(int32_t functionId) const;
  std::string GetFunctionControlProgId(int32_t functionId) const;
  // The text of func:functionId of a function-call document; nullopt when missing.
  std::optional<std::string> FunctionIdText(const std::string& functionCall) const;
  // Queues the refresh (10010) or reconnect (10009) job, or asks the frame to open the function.
  bool StartFunctionJob(int32_t functionId, const std::string& invokeId);
  // The configured SDK function of that identifier; null when none or before the list is loaded.
  const clsDTMFunction* ConfiguredFunction(int32_t functionId) const { return catalog_.Configured(functionId); }
  bool ShowOfflineUIsWhenOfflineOnly(IDDInformation* information) const;

  // ---- channels: runs the channel set-up when no collection is held; holds its collection after
  // the dummy set-up, or after any set-up when holdAnySetup.
  void EnsureChannelCollection(bool holdAnySetup);
  // The collection EnsureChannelCollection would hold (null when it would hold none), not held yet.
  ComPtr<IChannelCollection> ChannelCollectionToHold(bool holdAnySetup);

  // ---- the thread that made the object, the frame's user-interface thread: the life-cycle members
  // and every access to the object model (GetContextObject) check that they run on it
  ThreadAffinity thread_;

  // ---- life cycle, FDT state and the frame's user
  int32_t fdtState_ = fdtNewCreated;
  int32_t dataSetState_ = 0;
  int32_t storageState_ = 0;
  UserInformation userInfo_;
  bool userInfoPending_ = false;
  int32_t userRole_ = 0;
  int32_t language_ = 1033;
  std::string deviceName_;
  std::string systemTag_;
  std::string schemaPath_;
  bool privateDialogsEnabled_ = true;
  int16_t activeModalFunction_ = 0;
  std::string busMasterConfigurationPart_;
  bool hostDetected_ = false;
  bool hostInFirstList_ = false;
  bool hostInSecondList_ = false;

  // ---- settings of the object model
  bool modelConfigured_ = false;
  bool systemTagHandedOver_ = false;
  std::string packagePath_;
  int32_t communicationMode_ = 0;
  bool useConnectionMenu_ = false;
  Switches switches_;
  uint32_t releaseRequests_ = 0;  // PrepareToReleaseCommunication calls: a compare under way ends

  // ---- collaborators: the data-set lock, the function catalog, the channels
  DataSetLock lock_;
  FunctionCatalog catalog_;
  bool channelSet_ = false;

  // ---- references, in the order they are given up (the last first)
  ComPtr<IDDContext> context_;
  ComPtr<IDDInformation> information_;
  ComPtr<IFdtCommunicationEvents> eventsSink_;
  ComPtr<IFdtContainer> container_;
  ComPtr<IFdtCommunication> communication_;
  ComPtr<IUnknown> diagnosis_;
  ComPtr<CDDCommWrapper> wrapper_;
  std::shared_ptr<WrapperJobFace> wrapperFace_;
  ComPtr<IVariantCollection> openControls_;
  ComPtr<CAsnycDataHandler> handler_;
  ComPtr<BusinessFace> face_;
  std::unique_ptr<clsXmlConverter> converter_;
  std::unique_ptr<DtmInformationDocument> informationDocument_;
  ComPtr<IUnknown> modalMessage_;
  ComPtr<IUnknown> dialogProvider_;
  ComPtr<IChannelCollection> channels_;
};

}  // namespace kv::fdtbusiness
