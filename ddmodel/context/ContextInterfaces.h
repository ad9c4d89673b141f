#pragma once
// The interfaces of the context server: the context and the automation objects it hands out, the
// user-interface sinks and their broadcaster, the tracer and the resource provider.
//
// Conventions: every member returns an HRESULT and never lets an exception out; E_POINTER for a
// null result slot; texts are UTF-8; flags are bool. Model objects travel as the automation
// wrappers of this library (ICDD…, ddmodel/automation/ICDDInterfaces.h) or, between threads, as
// byte blobs (Blobs.h).

#include <cstdint>
#include <string>
#include <vector>

#include "ddmodel/automation/AutomationClasses.h"
#include "ddmodel/automation/AutomationEnums.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/PackageOwedItem.h"
#include "ddmodel/foundation/StringTable.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkManager.h"

class Variant;

struct IDDCommunication;
struct IDDProcessingModel;
struct IDDGUI;
struct IDDError;
struct IDDInformation;
struct IDDTracer;

// ---- context --------------------------------------------------------------------------------------

// The per-device object a client creates first ("KvDdModel.Context"). Every member but Init fails
// with E_FAIL before Init built the engine. Getters of ProcessingModel, Communication, Status,
// ErrorHandler, Information and TypesFactory make a new object per call; DDDTMGUI, Tracer and
// SDKManager hand out the object the context holds (null when it holds none).
struct IDDContext : IUnknown {
  KV_INTERFACE_ID("{F3A96A89-9054-436A-9B2F-57A839014EAD}");
  // Builds the engine and binds the device package's information (deviceName: the package file).
  virtual HRESULT Init(const std::string& deviceName) = 0;
  // Builds the package's catalog, then initialises the SDK manager.
  virtual HRESULT InitProcessingModel() = 0;
  virtual HRESULT QueryDisconnect(bool* result) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT SetMainCommunicationObject(IDDCommunication* communication) = 0;
  virtual HRESULT get_TypesFactory(IBRVPBTypesFactory** value) = 0;
  virtual HRESULT get_ProcessingModel(IDDProcessingModel** value) = 0;
  virtual HRESULT get_DDDTMGUI(IDDGUI** value) = 0;
  virtual HRESULT get_ErrorHandler(IDDError** value) = 0;
  virtual HRESULT get_Information(IDDInformation** value) = 0;
  virtual HRESULT get_Status(i_enumDDAccessType mode, IDDStatus** value) = 0;
  virtual HRESULT get_Tracer(IDDTracer** value) = 0;
  virtual HRESULT get_Communication(IDDCommunication** value) = 0;
  virtual HRESULT put_LanguageIdentifier(const std::string& language) = 0;
  virtual HRESULT get_LanguageIdentifier(std::string* language) = 0;
  virtual HRESULT get_SDKManager(ISDK2StdCode** value) = 0;

protected:
  ~IDDContext() = default;
};

// Which context a thread uses (MarshalMode under HKEY_LOCAL_MACHINE\SOFTWARE\Brantovaler\EDD, 1 when
// missing): 1 every thread the context itself; 2 every thread the proxy its marshaller advised (or
// null); other values the context's own thread the context, every other thread its proxy.
struct IDDContextMarshal : IUnknown {
  KV_INTERFACE_ID("{5402B564-D27C-4CFF-9E2C-04051D2ED50A}");
  // E_FAIL for a null slot; S_OK with null when the thread has no proxy.
  virtual HRESULT Request(int32_t threadId, IDDContext** context) = 0;
  // Keeps the thread's proxy (the first one when a thread advises twice) and advises its
  // IDDGUIMarshal at the broadcaster (adviseId -1 when that fails). E_FAIL for null arguments.
  virtual HRESULT Advise(int32_t threadId, IDDContext* proxy, int32_t* adviseId) = 0;
  // E_FAIL for a thread without proxy.
  virtual HRESULT Unadvise(int32_t threadId, int32_t adviseId) = 0;

protected:
  ~IDDContextMarshal() = default;
};

class IEngineContext;
class IPackageInformation;

// The engine hub for clients in the same process that call the model's classes directly.
struct IDDContextPointer : IUnknown {
  KV_INTERFACE_ID("{D51214C7-D6FD-418B-BABB-75E78BCE03F3}");
  // The hub, null before Init (no reference is counted: it lives as long as the context).
  virtual HRESULT GetContextPtr(IEngineContext** hub) = 0;
  // The device package's information object that Init bound, null before (owned by the hub).
  virtual HRESULT GetPackageInformation(IPackageInformation** information) = 0;

protected:
  ~IDDContextPointer() = default;
};

// ---- communication --------------------------------------------------------------------------------

// What a communication object asks the bridge: the frames of a transaction (hex text, the frame
// codec), the end of an asynchronous transaction and progress signals. Codec errors are no call
// failures: result false, with the transaction's communication result telling what went wrong.
// Without a bridge (disconnected) the frame members answer S_FALSE and leave their outs alone.
struct IDDCommunicationCallBack : IUnknown {
  KV_INTERFACE_ID("{4A5ED0E2-2487-4F1B-B208-69C018B4F85C}");
  virtual HRESULT AsyncExecuteTransactionEnd(i_enumDDAccessType access, ICDDTransactionDef* transaction,
                                             i_enumDDBuiltinResponses* result) = 0;
  virtual HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) = 0;
  virtual HRESULT GetRequestFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) = 0;
  virtual HRESULT SetRequestFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) = 0;
  virtual HRESULT GetReplyFrame(ICDDTransactionDef* transaction, std::string* frame, bool* result) = 0;
  // Lower-case letters of the frame count as hex digits here.
  virtual HRESULT SetReplyFrame(ICDDTransactionDef* transaction, const std::string& frame, bool* result) = 0;

protected:
  ~IDDCommunicationCallBack() = default;
};

// A communication object: the bridge's face for clients, the main communication object that a
// client installs, and the simulator connector. Transactions are wrappers; their communication
// result and command response code tell the outcome.
struct IDDCommunication : IUnknown {
  KV_INTERFACE_ID("{CF530EE2-FD65-48D3-93E2-B95971775FFA}");
  virtual HRESULT Initialize(IDDCommunicationCallBack* callBack) = 0;
  virtual HRESULT QueryDisconnect(bool* result) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT get_AddressDescription(ICDDNamedVariantSet** value) = 0;
  virtual HRESULT put_AddressDescription(ICDDNamedVariantSet* value) = 0;
  virtual HRESULT ExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) = 0;
  virtual HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) = 0;
  virtual HRESULT EstablishConnection(bool* result) = 0;
  virtual HRESULT DisestablishConnection(bool* result) = 0;
  virtual HRESULT IsOnline(bool* result) = 0;
  virtual HRESULT get_CommunicationMode(i_enumCommunicationMode* mode) = 0;
  virtual HRESULT put_CommunicationMode(i_enumCommunicationMode mode) = 0;

protected:
  ~IDDCommunication() = default;
};

struct IDDCommunicationManage : IUnknown {
  KV_INTERFACE_ID("{D4F04565-5861-40F9-8F85-A32B6A724413}");
  // Installs the object that talks to the device (it gets the bridge's call-back).
  virtual HRESULT SetMainCommunicationObject(IDDCommunication* communication) = 0;

protected:
  ~IDDCommunicationManage() = default;
};

// The bridge with its objects as blobs, for another thread. ExecuteTransaction gives the
// transaction back with its results; AsyncExecuteTransaction hands it over.
struct IDDCommunicationMarshal : IUnknown {
  KV_INTERFACE_ID("{C0A06935-01F4-4A43-99F3-618F245301F0}");
  virtual HRESULT GetAddressDescription(DDBlob* result) = 0;
  virtual HRESULT SetAddressDescription(const DDBlob& addressDescription) = 0;
  virtual HRESULT ExecuteTransaction(i_enumDDAccessType access, DDBlob* transaction, bool* result) = 0;
  virtual HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, const DDBlob& transaction, bool* result) = 0;

protected:
  ~IDDCommunicationMarshal() = default;
};

// ---- information, status and errors ---------------------------------------------------------------

enum i_enumBusType : int32_t {
  i_brvbTUndefined = -1,
  i_brvbTUnknown = 0,
  i_brvbTPB = 1,
  i_brvbTHART = 2,
  i_brvbTFF = 3
};
enum i_enumStandardMenu : int32_t {
  i_brvsMUndefined = -1,
  i_brvsMUpload = 0,
  i_brvsMDownload = 1,
  i_brvsMOnlineParameterize = 2,
  i_brvsMOnlineCompare = 3,
  i_brvsMOfflineParameterize = 4,
  i_brvsMOfflineCompare = 5,
  i_brvsMObserve = 6,
  i_brvsMManagement = 7,
  i_brvsMForce = 8,
  i_brvsMDiagnosis = 9,
  i_brvsMConfiguration = 10,
  i_brvsMAuditTrail = 11,
  i_brvsMAssetManagement = 12,
  i_brvsMAdjustSetValue = 13,
  i_brvsMDynamicParametersTrend = 14,
};
enum i_enumStandardAttributeName : int32_t {
  i_brvsaNUndefined = -1,
  i_brvsaNCommunicationMenu = 0,
  i_brvsaNBusAddress = 1,
  i_brvsaNTag = 2,
};

// The device package's information (every member E_FAIL when the engine has none).
struct IDDInformation : IUnknown {
  KV_INTERFACE_ID("{7879F238-5865-407A-92AD-DD78CCD29DCA}");
  virtual HRESULT get_EDDType(i_enumBusType* value) = 0;
  virtual HRESULT get_ManufacturerID(int32_t* value) = 0;
  virtual HRESULT get_ManufacturerIconID(int32_t* value) = 0;
  virtual HRESULT get_ManufacturerLogoID(int32_t* value) = 0;
  virtual HRESULT get_ManufacturerName(std::string* value) = 0;
  virtual HRESULT get_DeviceID(int32_t* value) = 0;
  virtual HRESULT get_DeviceIconID(int32_t* value) = 0;
  virtual HRESULT get_DeviceIconImage(int32_t* value) = 0;
  virtual HRESULT get_DeviceName(std::string* value) = 0;
  virtual HRESULT get_DeviceDescription(std::string* value) = 0;
  virtual HRESULT get_DeviceVersion(int32_t* value) = 0;
  virtual HRESULT get_ExternalHelpFile(std::string* value) = 0;
  virtual HRESULT get_StandardMenuEntry(i_enumStandardMenu menu, std::string* value) = 0;
  virtual HRESULT get_AdditionalMenuEntryList(std::string* value) = 0;
  virtual HRESULT get_AdditionalMenuEntry(const std::string& name, std::string* value) = 0;
  virtual HRESULT get_StandardAttributeName(i_enumStandardAttributeName name, std::string* value) = 0;
  virtual HRESULT get_DataPath(std::string* value) = 0;
  virtual HRESULT get_ServerName(std::string* value) = 0;
  virtual HRESULT get_CompilerVersion(std::string* value) = 0;
  virtual HRESULT get_ProductVersion(std::string* value) = 0;
  virtual HRESULT get_DDLVersion(std::string* value) = 0;
  virtual HRESULT get_CompilationTime(std::string* value) = 0;
  virtual HRESULT get_TechnicalDescription(std::string* value) = 0;
  // What the package's write actions may owe the device (PackageOwedItem.h), in the package's
  // order; none for a package that declares nothing.
  virtual HRESULT get_OwedItems(std::vector<PackageOwedItem>* items) = 0;

protected:
  ~IDDInformation() = default;
};

// What the DTM owes the device (the engine's own state, ddmodel/engine/OwedToDevice.h), on the
// information object: a device variable of one of the package's owed items and the value to put
// back (a real for a Float or Double variable, else an integer).
struct OwedDeviceValue {
  int32_t device = 0;
  bool real = false;
  double value = 0;
};
struct IDDOwedToDevice : IUnknown {
  KV_INTERFACE_ID("{3C1F7A52-9E4B-4D8A-B6E2-71D05F2A9C43}");
  // Everything owed, in the package's order (the order in which it is put back).
  virtual HRESULT get_OwedValues(std::vector<OwedDeviceValue>* values) = 0;
  // The item ID of the method the package names to put everything owed back; 0 for none.
  virtual HRESULT get_PutBackMethod(int32_t* id) = 0;
  // A write of the device variable that the device took outside the model's transactions (an SDK
  // module's write by slot and index): what it was owed is settled. `settled` tells whether it was.
  virtual HRESULT SettleOwed(int32_t device, bool* settled) = 0;
  // Why a write of the device variable with `value` (a real for a Float or Double variable) must not
  // go to the device: it would put a block back in service while a value of it is still owed. Empty
  // when the write may go. The model's own transactions are checked by the engine itself.
  virtual HRESULT get_PutBackRefusal(int32_t device, bool real, double value, std::string* refusal) = 0;
  // Whether the last load of persistent data was refused because it owed the device a value the
  // device cannot hold (NaN).
  virtual HRESULT get_LoadRefusedValue(bool* refused) = 0;

protected:
  ~IDDOwedToDevice() = default;
};

// The engine's error reporter for automation clients.
struct IDDError : IUnknown {
  KV_INTERFACE_ID("{E17DA0B5-464C-4E1E-A997-F1E0D142FA0E}");
  virtual HRESULT ObjectError(ICDDObject* object, int32_t itemIndex, const std::string& message,
                              i_enumHandlerResult* result) = 0;
  virtual HRESULT ResponseCodeError(ICDDTransactionDef* transaction, ICDDResponseCode* responseCode,
                                    i_enumHandlerResult* result) = 0;
  virtual HRESULT EvaluationError(const std::string& message, i_enumHandlerResult* result) = 0;
  virtual HRESULT RuntimeError(int32_t number, const std::string& source, const std::string& description,
                               i_enumHandlerResult* result) = 0;
  virtual HRESULT put_SilentMode(bool value) = 0;
  virtual HRESULT get_SilentMode(bool* value) = 0;

protected:
  ~IDDError() = default;
};

// ---- user interfaces ------------------------------------------------------------------------------

// A user interface on the context's thread; model objects arrive as wrappers that answer E_FAIL
// once the call that handed them out has returned (copy what must be kept).
struct IDDGUI : IUnknown {
  KV_INTERFACE_ID("{FB8E7FA3-3855-4C07-80B1-36773276466B}");
  virtual HRESULT Initialize(IDDContext* context) = 0;
  virtual HRESULT QueryDisconnect(bool* result) = 0;
  virtual HRESULT Disconnect(bool* result) = 0;
  virtual HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) = 0;
  virtual HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) = 0;
  virtual HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;
  // result: the answer (i_BI_SUCCESS, or i_BI_ABORT when the user cancelled); an input variable
  // takes the value the user entered.
  virtual HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                                  ICDDVariable* inputVariable, const std::string& help, int32_t delay,
                                  i_enumDDBuiltinResponses* result) = 0;
  virtual HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) = 0;
  virtual HRESULT NotifyConnectionStatusChange(bool deviceOnline) = 0;
  virtual HRESULT put_LanguageIdentifier(const std::string& language) = 0;
  virtual HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) = 0;
  virtual HRESULT put_LockUpdate(bool value) = 0;
  virtual HRESULT get_LockUpdate(bool* value) = 0;
  virtual HRESULT RefreshView(bool* result) = 0;
  virtual HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* record) = 0;
  virtual HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* writeAsOne) = 0;
  virtual HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* menu) = 0;
  virtual HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* editDisplay) = 0;
  virtual HRESULT OnLockDataSet(const std::string& userName) = 0;
  virtual HRESULT OnUnlockDataSet(const std::string& userName) = 0;

protected:
  ~IDDGUI() = default;
};

// The container face of a user interface: a sink of the context may answer it besides IDDGUI.
struct IGuiContainer : IUnknown {
  KV_INTERFACE_ID("{C1B09BCC-2F97-45E4-875F-235293B904CE}");
  virtual HRESULT RemoveAllMenus() = 0;
  virtual HRESULT put_ExternalHelpFile(const std::string& path) = 0;
  virtual HRESULT get_BottomBarStyle(int32_t* style) = 0;
  virtual HRESULT put_BottomBarStyle(int32_t style) = 0;

protected:
  ~IGuiContainer() = default;
};

// The same calls with their model objects as blobs, for a user interface on another thread.
// ShowObject carries the object-pointer form, every other call the typed form of its class; an
// absent object travels as the absent marker (Blobs.h). ShowUserMessage carries the input
// variable in and out: a sink that lets the user enter a value writes the variable back.
struct IDDGUIMarshal : IUnknown {
  KV_INTERFACE_ID("{40F51924-E091-4F05-B111-5A0AD86A52F6}");
  virtual HRESULT QueryGUIDisconnect(bool* result) = 0;
  virtual HRESULT GUIDisconnect(bool* result) = 0;
  virtual HRESULT ShowObject(i_enumDDAccessType access, const DDBlob& object) = 0;
  virtual HRESULT StartMenu(i_enumDDAccessType access, const DDBlob& menu) = 0;
  virtual HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                                  DDBlob* inputVariable, const std::string& help, int32_t delay,
                                  i_enumDDBuiltinResponses* result) = 0;
  virtual HRESULT CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& transaction) = 0;
  virtual HRESULT StartEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) = 0;
  virtual HRESULT StartRecord(i_enumDDAccessType access, const DDBlob& record) = 0;
  virtual HRESULT StartWriteAsOne(i_enumDDAccessType access, const DDBlob& writeAsOne) = 0;
  virtual HRESULT UpdateMenu(i_enumDDAccessType access, const DDBlob& menu) = 0;
  virtual HRESULT UpdateEditDisplay(i_enumDDAccessType access, const DDBlob& editDisplay) = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;
  virtual HRESULT NotifyConnectionStatusChange(bool deviceOnline) = 0;
  virtual HRESULT put_GUILanguageIdentifier(const std::string& language) = 0;
  virtual HRESULT StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) = 0;
  virtual HRESULT put_LockUpdate(bool value) = 0;
  virtual HRESULT get_LockUpdate(bool* value) = 0;
  virtual HRESULT RefreshView(bool* result) = 0;
  virtual HRESULT OnLockDataSet(const std::string& userName) = 0;
  virtual HRESULT OnUnlockDataSet(const std::string& userName) = 0;

protected:
  ~IDDGUIMarshal() = default;
};

// How sinks are registered at the broadcaster. Advise ids are shared by both tables, from 1.
struct IDDGUIManage : IUnknown {
  KV_INTERFACE_ID("{BD724D2B-AD53-485B-A2B1-79386E0813A8}");
  virtual HRESULT AdviseMarshal(IDDGUIMarshal* sink, int32_t* adviseId) = 0;
  virtual HRESULT AdviseDirect(IDDGUI* sink, int32_t* adviseId) = 0;
  // E_FAIL for an id that is not in that table.
  virtual HRESULT UnAdviseMarshal(int32_t adviseId) = 0;
  virtual HRESULT UnAdviseDirect(int32_t adviseId) = 0;
  // The one user interface that alone answers user messages while set (null clears it).
  virtual HRESULT put_MessageControl(IDDGUI* control) = 0;
  // A lock object: every user interface stays locked while any lock object lives.
  virtual HRESULT GetLockObject(IUnknown** lockObject) = 0;
  virtual HRESULT IsLocked(bool* locked) = 0;

protected:
  ~IDDGUIManage() = default;
};

// Documentation from the user interfaces: each one that has it may change printData in turn.
struct IDDPrint : IUnknown {
  KV_INTERFACE_ID("{7D82D397-23E1-4289-90BC-04BD7996A421}");
  virtual HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                                   bool* result) = 0;

protected:
  ~IDDPrint() = default;
};

// The page protocol of a control that the user-interface container hosts as a tab page: the start
// menu to show, its title, the definitions a refresh cycle must read, the action type the
// container hands over, and whether the page works on the online data set of a connected device.
struct IGUICtrl : IUnknown {
  KV_INTERFACE_ID("{BB38EA3F-DCBB-4C2C-B145-773C5F32C0E6}");
  virtual HRESULT SetStartMenu(i_enumDDAccessType access, const std::string& menuName) = 0;
  virtual HRESULT get_Title(std::string* title) = 0;
  virtual HRESULT put_Title(const std::string& title) = 0;
  virtual HRESULT CollectRefreshData(ICDDDefinitionSet* dynData) = 0;
  virtual HRESULT get_ActionType(int32_t* actionType) = 0;
  virtual HRESULT put_ActionType(int32_t actionType) = 0;
  virtual HRESULT get_IsOnline(bool* online) = 0;

protected:
  ~IGUICtrl() = default;
};

// A user-interface lock object (no members of its own): releasing the last one unlocks.
struct IBRVLockObj : IUnknown {
  KV_INTERFACE_ID("{EDB084E4-37D5-4052-BC04-E22D3EB8C53E}");

protected:
  ~IBRVLockObj() = default;
};

// ---- tracer ---------------------------------------------------------------------------------------

// The tracer's automation face. Model-object arguments must be wrappers of this library; a null
// or foreign one gives E_FAIL.
struct IDDTracer : IUnknown {
  KV_INTERFACE_ID("{21B3C1CD-FC5F-4A62-B496-433119DB01D2}");
  virtual HRESULT AddStack(const std::string& text, i_enumHandlerResult* result) = 0;
  virtual HRESULT TraceStack(const std::string& text, i_enumHandlerResult* result) = 0;
  virtual HRESULT ReleaseStack(const std::string& text, i_enumHandlerResult* result) = 0;
  virtual HRESULT TraceText(int32_t level, const std::string& text, i_enumHandlerResult* result) = 0;
  virtual HRESULT get_TraceInfoLevel(int32_t* level) = 0;
  virtual HRESULT put_TraceInfoLevel(int32_t level) = 0;
  virtual HRESULT ObjectError(ICDDObject* object, int32_t itemIndex, const std::string& message,
                              i_enumHandlerResult* result) = 0;
  virtual HRESULT ResponseCodeError(ICDDTransactionDef* transaction, ICDDResponseCode* responseCode,
                                    i_enumHandlerResult* result) = 0;
  virtual HRESULT EvaluationError(const std::string& message, i_enumHandlerResult* result) = 0;
  virtual HRESULT RuntimeError(int32_t number, const std::string& source, const std::string& description,
                               i_enumHandlerResult* result) = 0;
  virtual HRESULT get_StackInformation(std::string* text) = 0;

protected:
  ~IDDTracer() = default;
};

// Beside IDDTracer: whether a free text would be shown, so that a caller builds no text the tracer
// drops (a line of every device transaction, while nobody traces).
struct IDDTraceSwitch : IUnknown {
  KV_INTERFACE_ID("{83B6171F-9508-4A70-AE9E-F5289A0E6979}");
  // Whether TraceText at `level` reaches a viewer now; true when the tracer cannot tell at once.
  virtual HRESULT get_ShowsText(int32_t level, bool* shown) = 0;

protected:
  ~IDDTraceSwitch() = default;
};

// ---- resource provider ----------------------------------------------------------------------------

// The library's string table ("KvDdModel.ResourceProvider").
struct IResourceProvider : IUnknown {
  KV_INTERFACE_ID("{1BD8F77E-52F5-4BE5-BCC1-8B1D89AA89B0}");
  // The whole entry (every language), line breaks as CR LF; empty for an id without entry.
  virtual HRESULT LoadStdString(enumStringConstants id, std::string* result) = 0;
  // The entry 1200 + code.
  virtual HRESULT LoadObjectErrorCode(int32_t code, std::string* result) = 0;
  // The part of source for the language (empty: "en").
  virtual HRESULT FilterLanguageText(const std::string& source, const std::string& language, std::string* result) = 0;
  // One value formatted (FormatOneValue, ResourceProvider.h).
  virtual HRESULT PrintF(const std::string& format, const Variant& value, std::string* result) = 0;

protected:
  ~IResourceProvider() = default;
};
