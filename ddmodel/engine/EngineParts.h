#pragma once
// The parts that the object-model context plugs into the engine context hub, as the engine sees
// them: the communication bridge, the error reporter, the engine-side user-interface sink and the
// tracer, plus the automation face of a data set. The context server implements them; the engine
// only calls these operations.
//
// Every part follows the component protocol that the hub drives: AttachContext (the hub, kept),
// QueryDisconnect (true when the part can be released) and Disconnect (releases what it holds),
// always as the first three operations after the destructor.
//
// Objects passed in stay the caller's; no part keeps one beyond the call.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class CStrPP;
class Variant;
class CDDObject;
class CDDDefinition;
class CDDVariable;
class CDDMenu;
class CDDEditDisplay;
class CDDRecord;
class CDDWriteAsOne;
class CDDTransactionDef;
class CDDResponseCode;
class CDDNamedVariantSet;
class IEngineContext;

// Communication modes of the bridge.
enum i_enumCommunicationMode : int32_t {
  i_brvMUndefined = -1,
  i_brvMDefault = 0,
  i_brvMReflectOnly = 1,
  i_brvMUseSimulator = 2,
  i_brvMCommunicate = 3,
  i_brvMMonitor = 4,
};

// Signals around a bus transaction.
enum i_enumCommunicationSignal : int32_t {
  i_csStarted = 0,
  i_csInProgress = 1,
  i_csPending = 2,
  i_csStopped = 3,
  i_csFinished = 4,
};

// Icons of ShowUserMessage.
enum i_enumDDMessageIcons : int32_t {
  i_ddmICritical = 16,
  i_ddmIQuestion = 32,
  i_ddmIExclamation = 48,
  i_ddmIInformation = 64,
  i_ddmIInput = 80,
  i_ddmIDDAcknowledge = 128,
};

// How a reported error is to be handled.
enum i_enumHandlerResult : int32_t {
  i_ddhrStandard = 0,
  i_ddhrDoNotDisplay = 1,
  i_ddhrAbort = 2,
  i_ddhrFireError = 4,
  i_ddhrAbortApplication = 8,
};

// The answer of ShowUserMessage when the user cancelled.
constexpr int32_t DD_USER_MESSAGE_CANCELLED = -2;

// The communication bridge: hands the engine's transactions to the device or the simulator.
class CCommunicationBridge {
public:
  virtual ~CCommunicationBridge() = default;
  virtual void AttachContext(IEngineContext* context) = 0;
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;
  // The address description (named values, among them "BusAddress"); null while not attached.
  virtual CDDNamedVariantSet* GetAddressDescription() = 0;
  virtual void PutAddressDescription(const CDDNamedVariantSet& set) = 0;
  // Runs one transaction synchronously; the reply values, the communication result and the
  // response code are left in the transaction. Window messages may be dispatched meanwhile.
  virtual bool ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) = 0;
  // Starts one transaction; its end reaches the processing model's AsyncExecuteTransactionEnd.
  virtual bool AsyncExecuteTransaction(int32_t access, CDDTransactionDef* transaction) = 0;
  virtual bool EstablishConnection() = 0;
  virtual bool DisestablishConnection() = 0;
  virtual bool IsOnline() = 0;
  virtual void PutCommunicationMode(int32_t mode) = 0;
  virtual int32_t GetCommunicationMode() = 0;
};

// Engine-side handle of a user-interface lock: destroying it releases the lock.
class CGUILock {
public:
  virtual ~CGUILock() = default;
};

// The engine-side user-interface sink: every call goes to every advised user interface.
class IBRVGUISink {
public:
  virtual ~IBRVGUISink() = default;
  virtual void AttachContext(IEngineContext* context) = 0;
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;
  virtual void ShowObject(int32_t access, CDDObject* object) = 0;
  virtual void StartMenu(int32_t access, CDDMenu* menu) = 0;
  virtual void StartEditDisplay(int32_t access, CDDEditDisplay* editDisplay) = 0;
  virtual void StartRecord(int32_t access, CDDRecord* record) = 0;
  virtual void StartWriteAsOne(int32_t access, CDDWriteAsOne* writeAsOne) = 0;
  // Keeps its slot; no user interface acts on it.
  virtual void Reserved(int32_t access, CDDObject* object) = 0;
  virtual void UpdateMenu(int32_t access, CDDMenu* menu) = 0;
  virtual void UpdateEditDisplay(int32_t access, CDDEditDisplay* editDisplay) = 0;
  // Ends the editing of element `item` of the container `context`.
  virtual void StopEditItem(CDDDefinition* context, int32_t item, CDDDefinition* itemDefinition) = 0;
  // A new lock, owned by the caller.
  [[nodiscard]] virtual CGUILock* Lock() = 0;
  virtual bool IsLocked() = 0;
  // Asks the user interfaces in turn; the answer after the last one (0 when none is advised,
  // DD_USER_MESSAGE_CANCELLED when the user cancelled). An input variable comes back with the
  // value the user entered. A delay of -1 means no time limit.
  virtual int32_t ShowUserMessage(int32_t icon, const CStrPP& title, const CStrPP& prompt, CDDVariable* inputVariable,
                                  const CStrPP& help, int32_t delay) = 0;
  virtual void CommunicationSignal(int32_t signal, CDDTransactionDef* transaction) = 0;
  virtual void NotifyConnectionStatusChange(bool deviceOnline) = 0;
  virtual void SetLanguageIdentifier(const CStrPP& language) = 0;
  virtual void SetLockUpdate(bool lockUpdate) = 0;
  virtual bool GetLockUpdate() = 0;
  virtual void RefreshView() = 0;
  virtual void OnLockDataSet(const CStrPP& userName) = 0;
  virtual void OnUnlockDataSet(const CStrPP& userName) = 0;
};

// The error reporter: traces errors met during evaluation and shows them to the user.
class IBRVErrorReporter {
public:
  virtual ~IBRVErrorReporter() = default;
  virtual void AttachContext(IEngineContext* context) = 0;
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;
  // errorType is an object error code (-2 to 13); the answer is an i_enumHandlerResult.
  virtual int32_t ObjectError(CDDObject* object, int32_t errorType, const CStrPP& message) = 0;
  virtual int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) = 0;
  virtual int32_t EvaluationError(const CStrPP& message) = 0;
  virtual int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) = 0;
  // While silent, reports (other than run-time errors) are not shown to the user.
  virtual void SetSilentMode(bool silent) = 0;
  virtual bool GetSilentMode() = 0;
};

// The tracer: the engine's call stack and the link to an outside trace viewer. Callers swallow
// what its operations throw.
class IBRVTracer {
public:
  virtual ~IBRVTracer() = default;
  virtual void AttachContext(IEngineContext* context) = 0;
  virtual bool QueryDisconnect() = 0;
  virtual void Disconnect() = 0;
  // The detail level (also the ToString depth of objects in trace lines).
  virtual int32_t GetTraceLevel() = 0;
  virtual void SetTraceLevel(int32_t level) = 0;
  virtual int32_t AddStack(const CStrPP& text) = 0;
  virtual int32_t TraceStack(const CStrPP& text) = 0;
  virtual int32_t ReleaseStack(const CStrPP& text) = 0;
  // Forwarded when level is not above the trace level.
  virtual int32_t TraceText(int32_t level, const CStrPP& text) = 0;
  virtual int32_t ObjectError(CDDObject* object, int32_t itemIndex, const CStrPP& message) = 0;
  virtual int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* responseCode) = 0;
  virtual int32_t EvaluationError(const CStrPP& message) = 0;
  virtual int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) = 0;
  // The whole call stack as text.
  virtual CStrPP StackInformation() = 0;
  // True while an outside trace viewer is connected.
  virtual bool IsConnected() = 0;
};

// Automation objects of the model (declared with the automation layer).
struct ICDDDefinition;
struct ICDDDefinitionSet;
struct ICDDObject;

// Automation face of one data set. Getters hand out new objects owned by the caller (null when
// the data set does not know the item); WriteObject locks the object's definition, stores a copy
// and answers done = false, with S_OK, when the definition is already locked. Members return
// E_POINTER for a null out pointer and E_FAIL when the data set raises an error.
struct IDDStatus : IUnknown {
  KV_INTERFACE_ID("{6D46DB72-E081-433F-B4A4-A40FCBEB3A60}");
  virtual HRESULT get_Definition(const std::string& ident, ICDDDefinition** result) = 0;
  virtual HRESULT get_DefinitionById(int32_t ident, ICDDDefinition** result) = 0;
  virtual HRESULT get_DefinitionSet(int32_t kind, ICDDDefinitionSet** result) = 0;
  virtual HRESULT ReadObject(ICDDDefinition* definition, ICDDObject** result) = 0;
  // The number the object ReadObject gives holds, in one call instead of one per part: *held
  // answers whether that object is a variable that is available and has a type of a known kind;
  // then *value is its Value's Long (0 without a value), and a value that is no number fails.
  virtual HRESULT ReadStoredLong(ICDDDefinition* definition, bool* held, int32_t* value) = 0;
  // Whether the object ReadObject gives is a variable that is available and whose Value, as
  // ICDDVariable::Value gives it as a variant, equals `value`: the same answer as those parts give,
  // without the copy.
  virtual HRESULT HoldsStoredValue(ICDDDefinition* definition, const Variant& value, bool* holds) = 0;
  // Whether the object ReadObject gives is a variable or an array whose ErrorText (as
  // ICDDVariable::ErrorText and ICDDArray::ErrorText give it) is not empty, without the copy.
  virtual HRESULT HoldsErrorText(ICDDDefinition* definition, bool* holds) = 0;
  virtual HRESULT WriteObject(ICDDObject* object, bool* done) = 0;
  virtual HRESULT SetVariableAvailable(ICDDDefinition* definition, bool value) = 0;
  virtual HRESULT GetVariableAvailable(ICDDDefinition* definition, bool* value) = 0;
  virtual HRESULT SetAttributesAvailable(ICDDDefinition* definition, bool value) = 0;
  virtual HRESULT GetAttributesAvailable(ICDDDefinition* definition, bool* value) = 0;
  virtual HRESULT SetVariableIsChecked(ICDDDefinition* definition, bool value) = 0;
  virtual HRESULT GetVariableIsChecked(ICDDDefinition* definition, bool* value) = 0;
  virtual HRESULT SetVariableToBeWritten(ICDDDefinition* definition, bool value) = 0;
  // With a null definition: whether any item of the data set is marked to be written (E_NOTIMPL
  // for a data set that is not the engine's own).
  virtual HRESULT GetVariableToBeWritten(ICDDDefinition* definition, bool* value) = 0;
  // Always false; putting it has no effect.
  virtual HRESULT get_IsDirty(bool* value) = 0;
  virtual HRESULT put_IsDirty(bool value) = 0;
  // Whether a definition is locked in the data set.
  virtual HRESULT IsDefinitionLocked(ICDDDefinition* definition, bool* locked) = 0;
  // Copies the variables (but those of data category 4), arrays and records of the data set behind
  // `source` (another data set of the same engine) into this one, as an upload's end and a download's
  // start do (CDataSet::CopyValuesFrom). With `compare`, *differed answers whether a variable's value
  // (as ICDDVariable::Value gives it) differed from the one held here before it was stored.
  // E_INVALIDARG for a source of another engine or kind.
  virtual HRESULT CopyValuesFrom(IDDStatus* source, bool available, bool compare, bool* differed) = 0;

protected:
  ~IDDStatus() = default;
};
