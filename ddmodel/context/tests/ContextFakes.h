#pragma once
// Recording test doubles of the context layer, shared by the context's tests and later folders:
// a user interface on the context's thread (IDDGUI and IDDPrint), one on another thread as the
// broadcaster sees it (IDDGUIMarshal), a trace viewer, a main communication object answering from
// a table of frames, an SDK manager, and in-process class registrations for them.
//
// Each records its calls as texts in `calls` ("StartMenu(0,MAIN_MENU)"; a direct sink names the
// object it got through the wrapper, so the wrapper is checked during the call) and runs `onCall`
// (when set) inside every call, so that a test can re-enter the caller.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/context/Blobs.h"
#include "ddmodel/context/CommSimulatorInterfaces.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "ddmodel/engine/IDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/variables/CDDVariable.h"
#include "platform/com/ComBase.h"
#include "platform/com/ComCreate.h"
#include "platform/com/ComServer.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "platform/trace/TraceViewer.h"

namespace contexttest {

// The name of an item wrapper's definition, "<null>" for none, "<failed>" when it refuses.
inline std::string WrappedName(ICDDObject* object) {
  if (!object) return "<null>";
  kv::ComPtr<ICDDDefinition> definition;
  std::string name;
  if (FAILED(object->get_Definition(definition.ReleaseAndGetAddressOf())) || !definition ||
      FAILED(definition->get_Name(&name)))
    return "<failed>";
  return name;
}
inline std::string DefinitionName(ICDDDefinition* definition) {
  std::string name;
  if (!definition) return "<null>";
  return SUCCEEDED(definition->get_Name(&name)) ? name : "<failed>";
}

class RecordingGUISink final : public kv::ComObject<RecordingGUISink, IDDGUI, IDDPrint> {
public:
  std::vector<std::string> calls;
  std::function<void(const std::string& call)> onCall;
  bool queryDisconnectAnswer = true;
  i_enumDDBuiltinResponses messageAnswer = i_BI_SUCCESS;
  // Runs in ShowUserMessage with the input variable (may be null).
  std::function<void(ICDDVariable*)> onMessage;
  // The last object wrapper received (kept past the call).
  kv::ComPtr<IUnknown> lastObject;
  // GetDocumentation appends this text to printData and answers printAnswer.
  std::string printText;
  bool printAnswer = true;
  bool hasPrint = true;

  HRESULT Initialize(IDDContext*) override { return Record("Initialize"); }
  HRESULT QueryDisconnect(bool* result) override {
    *result = queryDisconnectAnswer;
    return Record("QueryDisconnect");
  }
  HRESULT Disconnect(bool* result) override {
    *result = true;
    return Record("Disconnect");
  }
  HRESULT ShowObject(i_enumDDAccessType access, ICDDObject* object) override {
    return Object("ShowObject", access, object);
  }
  HRESULT StartMenu(i_enumDDAccessType access, ICDDMenu* menu) override { return Item("StartMenu", access, menu); }
  HRESULT StartEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* o) override {
    return Item("StartEditDisplay", access, o);
  }
  HRESULT LockGUI() override { return Record("LockGUI"); }
  HRESULT UnlockGUI() override { return Record("UnlockGUI"); }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          ICDDVariable* input, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    lastObject = input;
    if (onMessage) onMessage(input);
    *result = messageAnswer;
    return Record("ShowUserMessage(" + std::to_string(icon) + "," + title + "," + prompt + "," +
                  (input ? WrappedName(input) : "<none>") + "," + help + "," + std::to_string(delay) + ")");
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, ICDDTransactionDef* transaction) override {
    lastObject = transaction;
    int32_t number = -99;
    if (transaction) (void)transaction->get_TransNumber(&number);
    return Record("CommunicationSignal(" + std::to_string(signal) + "," + std::to_string(number) + ")");
  }
  HRESULT NotifyConnectionStatusChange(bool online) override {
    return Record(std::string("NotifyConnectionStatusChange(") + (online ? "1" : "0") + ")");
  }
  HRESULT put_LanguageIdentifier(const std::string& language) override {
    return Record("LanguageIdentifier(" + language + ")");
  }
  HRESULT StopEditItem(ICDDDefinition* context, int32_t item, ICDDDefinition* itemDefinition) override {
    return Record("StopEditItem(" + DefinitionName(context) + "," + std::to_string(item) + "," +
                  DefinitionName(itemDefinition) + ")");
  }
  HRESULT put_LockUpdate(bool value) override { return Record(std::string("LockUpdate(") + (value ? "1" : "0") + ")"); }
  HRESULT get_LockUpdate(bool* value) override {
    *value = true;
    return Record("get_LockUpdate");
  }
  HRESULT RefreshView(bool* result) override {
    *result = true;
    return Record("RefreshView");
  }
  HRESULT StartRecord(i_enumDDAccessType access, ICDDRecord* o) override { return Item("StartRecord", access, o); }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, ICDDWriteAsOne* o) override {
    return Item("StartWriteAsOne", access, o);
  }
  HRESULT UpdateMenu(i_enumDDAccessType access, ICDDMenu* o) override { return Item("UpdateMenu", access, o); }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, ICDDEditDisplay* o) override {
    return Item("UpdateEditDisplay", access, o);
  }
  HRESULT OnLockDataSet(const std::string& user) override { return Record("OnLockDataSet(" + user + ")"); }
  HRESULT OnUnlockDataSet(const std::string& user) override { return Record("OnUnlockDataSet(" + user + ")"); }
  HRESULT GetDocumentation(int32_t functionId, const std::string& printType, std::string* printData,
                           bool* result) override {
    *printData += printText;
    *result = printAnswer;
    return Record("GetDocumentation(" + std::to_string(functionId) + "," + printType + ")");
  }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDPrint::kIid && !hasPrint) return E_NOINTERFACE;
    (void)ppv;
    return S_FALSE;
  }

private:
  HRESULT Record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
    return S_OK;
  }
  HRESULT Object(const char* name, i_enumDDAccessType access, ICDDObject* object) {
    lastObject = object;
    return Record(std::string(name) + "(" + std::to_string(access) + "," + WrappedName(object) + ")");
  }
  template <class Itf>
  HRESULT Item(const char* name, i_enumDDAccessType access, Itf* object) {
    lastObject = object;
    kv::ComPtr<ICDDObject> item = kv::QueryAs<ICDDObject>(object);
    return Record(std::string(name) + "(" + std::to_string(access) + "," + WrappedName(item.Get()) + ")");
  }
};

class RecordingMarshalSink final : public kv::ComObject<RecordingMarshalSink, IDDGUIMarshal> {
public:
  std::vector<std::string> calls;
  std::function<void(const std::string& call)> onCall;
  bool queryDisconnectAnswer = true;
  i_enumDDBuiltinResponses messageAnswer = i_BI_SUCCESS;
  // Runs in ShowUserMessage with the variable's blob, which it may change.
  std::function<void(DDBlob*)> onMessage;
  // The blobs of the last call, in argument order.
  std::vector<DDBlob> lastBlobs;

  HRESULT QueryGUIDisconnect(bool* result) override {
    *result = queryDisconnectAnswer;
    return Record("QueryGUIDisconnect");
  }
  HRESULT GUIDisconnect(bool* result) override {
    *result = true;
    return Record("GUIDisconnect");
  }
  HRESULT ShowObject(i_enumDDAccessType access, const DDBlob& b) override { return Blob("ShowObject", access, b); }
  HRESULT StartMenu(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartMenu", access, b); }
  HRESULT ShowUserMessage(i_enumDDMessageIcons icon, const std::string& title, const std::string& prompt,
                          DDBlob* variable, const std::string& help, int32_t delay,
                          i_enumDDBuiltinResponses* result) override {
    lastBlobs = {variable ? *variable : DDBlob()};
    if (onMessage) onMessage(variable);
    *result = messageAnswer;
    return Record("ShowUserMessage(" + std::to_string(icon) + "," + title + "," + prompt + "," + help + "," +
                  std::to_string(delay) + ")");
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal signal, const DDBlob& b) override {
    return Blob("CommunicationSignal", signal, b);
  }
  HRESULT StartEditDisplay(i_enumDDAccessType access, const DDBlob& b) override {
    return Blob("StartEditDisplay", access, b);
  }
  HRESULT StartRecord(i_enumDDAccessType access, const DDBlob& b) override { return Blob("StartRecord", access, b); }
  HRESULT StartWriteAsOne(i_enumDDAccessType access, const DDBlob& b) override {
    return Blob("StartWriteAsOne", access, b);
  }
  HRESULT UpdateMenu(i_enumDDAccessType access, const DDBlob& b) override { return Blob("UpdateMenu", access, b); }
  HRESULT UpdateEditDisplay(i_enumDDAccessType access, const DDBlob& b) override {
    return Blob("UpdateEditDisplay", access, b);
  }
  HRESULT LockGUI() override { return Record("LockGUI"); }
  HRESULT UnlockGUI() override { return Record("UnlockGUI"); }
  HRESULT NotifyConnectionStatusChange(bool online) override {
    return Record(std::string("NotifyConnectionStatusChange(") + (online ? "1" : "0") + ")");
  }
  HRESULT put_GUILanguageIdentifier(const std::string& language) override {
    return Record("GUILanguageIdentifier(" + language + ")");
  }
  HRESULT StopEditItem(const DDBlob& context, int32_t item, const DDBlob& itemDefinition) override {
    lastBlobs = {context, itemDefinition};
    return Record("StopEditItem(" + std::to_string(item) + ")");
  }
  HRESULT put_LockUpdate(bool value) override { return Record(std::string("LockUpdate(") + (value ? "1" : "0") + ")"); }
  HRESULT get_LockUpdate(bool* value) override {
    *value = true;
    return Record("get_LockUpdate");
  }
  HRESULT RefreshView(bool* result) override {
    *result = true;
    return Record("RefreshView");
  }
  HRESULT OnLockDataSet(const std::string& user) override { return Record("OnLockDataSet(" + user + ")"); }
  HRESULT OnUnlockDataSet(const std::string& user) override { return Record("OnUnlockDataSet(" + user + ")"); }

private:
  HRESULT Record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
    return S_OK;
  }
  HRESULT Blob(const char* name, int32_t number, const DDBlob& blob) {
    lastBlobs = {blob};
    return Record(std::string(name) + "(" + std::to_string(number) + ")");
  }
};

// Records every viewer call as "<member>[ <number>]: <text>" (the text unescaped). A call whose
// member name is in `failOn` fails (E_FAIL). With keepSink the sink of Connect is kept until
// Disconnect (a reference cycle that the tracer's release of its viewer ends).
class RecordingTraceViewer final : public kv::ComObject<RecordingTraceViewer, ITraceViewer> {
public:
  std::vector<std::string> lines;
  std::vector<std::string> failOn;
  bool keepSink = false;
  kv::ComPtr<ITraceViewerSink> sink;

  HRESULT AddStack(int32_t depth, const std::string& text) override { return Line("AddStack", &depth, text); }
  HRESULT ReleaseStack(int32_t depth, const std::string& text) override { return Line("ReleaseStack", &depth, text); }
  HRESULT TraceStack(int32_t depth, const std::string& text) override { return Line("TraceStack", &depth, text); }
  HRESULT TraceText(int32_t level, const std::string& text) override { return Line("TraceText", &level, text); }
  HRESULT ObjectError(const std::string& text) override { return Line("ObjectError", nullptr, text); }
  HRESULT EvaluationError(const std::string& text) override { return Line("EvaluationError", nullptr, text); }
  HRESULT ResponseCodeError(const std::string& text) override { return Line("ResponseCodeError", nullptr, text); }
  HRESULT Connect(ITraceViewerSink* s) override {
    if (keepSink) sink = s;
    return Line("Connect", nullptr, "");
  }
  HRESULT Disconnect() override {
    sink = nullptr;
    return Line("Disconnect", nullptr, "");
  }

private:
  HRESULT Line(const char* member, const int32_t* number, const std::string& text) {
    lines.push_back(std::string(member) + (number ? " " + std::to_string(*number) : std::string()) + ": " + text);
    for (const std::string& f : failOn)
      if (f == member) return E_FAIL;
    return S_OK;
  }
};

// Stores the FDT state in the online data set as the DTM does (7: online, the engine talks to the
// device only in the online states).
inline void SetFdtState(IEngineContext* hub, int32_t state) {
  IDataSet* online = hub->GetDataSet(DD_ACCESS_ONLINE);
  std::unique_ptr<CDDDefinition> definition(online->Definition(CStrPP("__BRV__FDTDTMState")));
  if (!definition) return;
  std::unique_ptr<CDDObject> object(online->ReadObject(*definition));
  CDDVariable* variable = object ? object->CastToVariable() : nullptr;
  if (!variable) return;
  variable->putValue(CDDCommonVariant(state));
  variable->putAvailable(true);
  DefinitionLockPtr lock(online->LockDefinition(*definition));
  online->StoreObject(lock.get(), variable);
}

// A communication object (the main object a client installs, or the simulator connector) that
// answers from a table of frames: a transaction's request frame is taken from the call-back, the
// first row for the command's number (and, when the row names one, the same request frame) gives
// the reply frame, response code and answer, and the reply goes back through SetReplyFrame. A
// transaction without a row ends with i_BI_COMM_ERR. Asynchronous transactions wait in `pending`
// until FinishAsync (or end inside the call with asyncInsideCall).
class FakeCommunication final : public kv::ComObject<FakeCommunication, IDDCommunication> {
public:
  struct Frame {
    int32_t command;            // the command's number
    std::string reply;          // hex text given to SetReplyFrame
    int32_t responseCode = 0;   // left in the transaction
    bool answer = true;         // false: the channel fails the transaction (i_BI_COMM_ERR)
    std::string request = "*";  // the request frame expected ("*": any)
  };
  std::vector<Frame> frames;
  std::vector<std::string> calls;  // every member, with the request frame of transactions
  bool recordCalls = true;         // off: `calls` stays empty (long runs)
  std::function<void(const std::string& call)> onCall;
  kv::ComPtr<IDDCommunicationCallBack> callBack;
  kv::ComPtr<ICDDNamedVariantSet> address;
  bool online = true;
  bool queryDisconnectAnswer = true;
  bool connectAnswer = true;
  bool asyncAnswer = true;
  bool asyncInsideCall = false;
  i_enumCommunicationMode mode = i_brvMCommunicate;
  struct Pending {
    i_enumDDAccessType access;
    kv::ComPtr<ICDDTransactionDef> transaction;
  };
  std::deque<Pending> pending;

  HRESULT Initialize(IDDCommunicationCallBack* c) override {
    callBack = c;
    return Record("Initialize");
  }
  HRESULT QueryDisconnect(bool* result) override {
    *result = queryDisconnectAnswer;
    return Record("QueryDisconnect");
  }
  HRESULT Disconnect() override {
    callBack = nullptr;
    pending.clear();
    return Record("Disconnect");
  }
  HRESULT get_AddressDescription(ICDDNamedVariantSet** value) override { return address.CopyTo(value); }
  HRESULT put_AddressDescription(ICDDNamedVariantSet* value) override {
    address = value;
    return Record("AddressDescription");
  }
  HRESULT ExecuteTransaction(i_enumDDAccessType, ICDDTransactionDef* transaction, bool* result) override {
    *result = Run(transaction, "ExecuteTransaction");
    return S_OK;
  }
  HRESULT AsyncExecuteTransaction(i_enumDDAccessType access, ICDDTransactionDef* transaction, bool* result) override {
    (void)Record("AsyncExecuteTransaction");
    *result = asyncAnswer;
    if (!asyncAnswer) return S_OK;
    if (asyncInsideCall) {
      End({access, transaction});
    } else {
      pending.push_back({access, transaction});
    }
    return S_OK;
  }
  HRESULT EstablishConnection(bool* result) override {
    *result = connectAnswer;
    return Record("EstablishConnection");
  }
  HRESULT DisestablishConnection(bool* result) override {
    *result = connectAnswer;
    return Record("DisestablishConnection");
  }
  HRESULT IsOnline(bool* result) override {
    *result = online;
    return S_OK;
  }
  HRESULT get_CommunicationMode(i_enumCommunicationMode* value) override {
    *value = mode;
    return S_OK;
  }
  HRESULT put_CommunicationMode(i_enumCommunicationMode value) override {
    mode = value;
    return Record("CommunicationMode(" + std::to_string(value) + ")");
  }

  // Ends every waiting asynchronous transaction, oldest first; the answers of the ends.
  std::vector<i_enumDDBuiltinResponses> FinishAsync() {
    std::vector<i_enumDDBuiltinResponses> answers;
    while (!pending.empty()) {
      Pending next = pending.front();
      pending.pop_front();
      answers.push_back(End(next));
    }
    return answers;
  }

private:
  HRESULT Record(const std::string& call) {
    if (recordCalls) calls.push_back(call);
    if (onCall) onCall(call);
    return S_OK;
  }
  static int32_t CommandNumber(ICDDTransactionDef* transaction) {
    kv::ComPtr<ICDDCommand> command;
    int32_t number = -1;
    if (SUCCEEDED(transaction->get_Command(command.ReleaseAndGetAddressOf())) && command)
      (void)command->get_Number(&number);
    return number;
  }
  // Sends the transaction and writes the device's answer into it; whether it succeeded.
  bool Run(ICDDTransactionDef* transaction, const std::string& what) {
    std::string request;
    bool built = false;
    if (!callBack || FAILED(callBack->GetRequestFrame(transaction, &request, &built))) built = false;
    (void)Record(what + "(" + request + ")");
    const int32_t number = CommandNumber(transaction);
    const Frame* row = nullptr;
    for (const Frame& f : frames) {
      if (f.command == number && (f.request == "*" || f.request == request)) {
        row = &f;
        break;
      }
    }
    if (!built || !row || !row->answer) {
      (void)transaction->put_CommunicationResult(i_BI_COMM_ERR);
      return false;
    }
    (void)transaction->put_CommunicationResult(i_BI_SUCCESS);
    bool parsed = false;
    (void)callBack->SetReplyFrame(transaction, row->reply, &parsed);
    (void)transaction->put_CommandResponseCode(row->responseCode);
    i_enumDDBuiltinResponses result = i_BI_ERROR;
    (void)transaction->get_CommunicationResult(&result);
    return result == i_BI_SUCCESS;
  }
  i_enumDDBuiltinResponses End(const Pending& p) {
    (void)Run(p.transaction.Get(), "End");
    i_enumDDBuiltinResponses answer = i_BI_ERROR;
    if (callBack) (void)callBack->AsyncExecuteTransactionEnd(p.access, p.transaction.Get(), &answer);
    return answer;
  }
};

// A thread's context proxy as a context sees it: IDDContext (every member E_NOTIMPL) and, through
// QueryInterface, the recording marshalled sink `sink` that the context advises at the broadcaster.
class FakeThreadProxy final : public kv::ComObject<FakeThreadProxy, IDDContext> {
public:
  kv::ComPtr<RecordingMarshalSink> sink{new RecordingMarshalSink()};

  HRESULT Init(const std::string&) override { return E_NOTIMPL; }
  HRESULT InitProcessingModel() override { return E_NOTIMPL; }
  HRESULT QueryDisconnect(bool*) override { return E_NOTIMPL; }
  HRESULT Disconnect() override { return E_NOTIMPL; }
  HRESULT SetMainCommunicationObject(IDDCommunication*) override { return E_NOTIMPL; }
  HRESULT get_TypesFactory(IBRVPBTypesFactory**) override { return E_NOTIMPL; }
  HRESULT get_ProcessingModel(IDDProcessingModel**) override { return E_NOTIMPL; }
  HRESULT get_DDDTMGUI(IDDGUI**) override { return E_NOTIMPL; }
  HRESULT get_ErrorHandler(IDDError**) override { return E_NOTIMPL; }
  HRESULT get_Information(IDDInformation**) override { return E_NOTIMPL; }
  HRESULT get_Status(i_enumDDAccessType, IDDStatus**) override { return E_NOTIMPL; }
  HRESULT get_Tracer(IDDTracer**) override { return E_NOTIMPL; }
  HRESULT get_Communication(IDDCommunication**) override { return E_NOTIMPL; }
  HRESULT put_LanguageIdentifier(const std::string&) override { return E_NOTIMPL; }
  HRESULT get_LanguageIdentifier(std::string*) override { return E_NOTIMPL; }
  HRESULT get_SDKManager(ISDK2StdCode**) override { return E_NOTIMPL; }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    if (iid == IDDGUIMarshal::kIid) return sink->QueryInterface(iid, ppv);
    return S_FALSE;
  }
};

// The SDK manager as the context creates it: records the contexts it was initialised with (kept
// only with keepContext).
class FakeSDKManager final : public kv::sdktest::SdkManagerStub<FakeSDKManager> {
public:
  int initializeCount = 0;
  bool keepContext = false;
  kv::ComPtr<IDDContext> context;

  HRESULT Initialize(IDDContext* c, bool* result) override {
    ++initializeCount;
    if (keepContext) context = c;
    *result = true;
    return S_OK;
  }
};

// Makes a class of this process creatable by a ProgID while it lives: the ProgID and the class id
// in the current registry, the class object registered in-process. Each creation hands out what
// `make` gives (or the one `object`).
class ScopedClass {
public:
  using Maker = std::function<kv::ComPtr<IUnknown>()>;
  ScopedClass(const char* progId, const char* clsid, Maker make) {
    m_Clsid = *kv::GuidFromString(clsid);
    kv::CurrentRegistry().SetValue(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID", "", kv::RegValue::Sz(clsid));
    m_Factory = kv::ComPtr<Factory>(new Factory(std::move(make)));
    (void)CoRegisterClassObject(m_Clsid, m_Factory->GetUnknown(), &m_Cookie);
  }
  ScopedClass(const char* progId, const char* clsid, kv::ComPtr<IUnknown> object)
      : ScopedClass(progId, clsid, Maker([object] { return object; })) {}
  ~ScopedClass() { (void)CoRevokeClassObject(m_Cookie); }
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

private:
  class Factory final : public kv::ComObject<Factory, IClassFactory> {
  public:
    explicit Factory(Maker make) : m_Make(std::move(make)) {}
    HRESULT CreateInstance(IUnknown*, REFIID iid, void** ppv) override {
      kv::ComPtr<IUnknown> object = m_Make();
      return object ? object->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    HRESULT LockServer(bool) override { return S_OK; }

  private:
    Maker m_Make;
  };
  CLSID m_Clsid{};
  uint32_t m_Cookie = 0;
  kv::ComPtr<Factory> m_Factory;
};

// The outside communication simulator, as the simulator connector uses it: a data object that
// keeps its properties and an entry that ends each transaction after `latency` ms on the thread's
// message loop (0: inside StartCommunication; kNever: never) with the status, response type,
// response data and code given here. An asynchronous end calls the data object's call-back.
class FakeSimulator {
public:
  static constexpr uint32_t kNever = 0xFFFFFFFFu;
  uint32_t latency = 0;
  enumCommandStatus endStatus = csFinisched;
  enumResponseType responseType = rtData;
  std::string response;  // hex text; empty: the data object's own ResponseData (the model's reply)
  int32_t responseCode = 0;
  // Failures the data objects give: when putting the request, when reading the response.
  HRESULT requestRefused = S_OK, responseRefused = S_OK;
  int started = 0;
  kv::ComPtr<IEDDCommSilmulatorData> last;  // the last data object started

  class Data final : public kv::ComObject<Data, IEDDCommSilmulatorData> {
  public:
    HRESULT get_AddressInformation(ICDDNamedVariantSet** v) override { return address.CopyTo(v); }
    HRESULT putref_AddressInformation(ICDDNamedVariantSet* v) override { return Set(address, v); }
    HRESULT get_TransactionDef(ICDDTransactionDef** v) override { return transaction.CopyTo(v); }
    HRESULT putref_TransactionDef(ICDDTransactionDef* v) override { return Set(transaction, v); }
    HRESULT get_RequestData(std::string* v) override { return Get(v, request); }
    HRESULT put_RequestData(const std::string& v) override {
      return FAILED(requestRefused) ? requestRefused : Set(request, v);
    }
    HRESULT get_ResponseData(std::string* v) override {
      return FAILED(responseRefused) ? responseRefused : Get(v, responseData);
    }
    HRESULT put_ResponseData(const std::string& v) override { return Set(responseData, v); }
    HRESULT get_ResponseCode(int32_t* v) override { return Get(v, code); }
    HRESULT put_ResponseCode(int32_t v) override { return Set(code, v); }
    HRESULT get_ResponseType(enumResponseType* v) override { return Get(v, type); }
    HRESULT put_ResponseType(enumResponseType v) override { return Set(type, v); }
    HRESULT get_Callback(IEDDCommSilmulatorCallBack** v) override { return callBack.CopyTo(v); }
    HRESULT putref_Callback(IEDDCommSilmulatorCallBack* v) override { return Set(callBack, v); }
    HRESULT get_TagData(Variant*) override { return E_NOTIMPL; }
    HRESULT put_TagData(const Variant&) override { return E_NOTIMPL; }
    HRESULT get_CommandStatus(enumCommandStatus* v) override { return Get(v, status); }
    HRESULT put_CommandStatus(enumCommandStatus v) override { return Set(status, v); }
    HRESULT get_CommandCallType(enumCommandCallType* v) override { return Get(v, callType); }
    HRESULT put_CommandCallType(enumCommandCallType v) override { return Set(callType, v); }

    kv::ComPtr<ICDDNamedVariantSet> address;
    kv::ComPtr<ICDDTransactionDef> transaction;
    std::string request, responseData;
    int32_t code = 0;
    enumResponseType type = rtData;
    kv::ComPtr<IEDDCommSilmulatorCallBack> callBack;
    enumCommandStatus status = csPreparation;
    enumCommandCallType callType = cctSynchronous;
    HRESULT requestRefused = S_OK, responseRefused = S_OK;

  private:
    template <class T>
    static HRESULT Get(T* out, const T& value) {
      if (!out) return E_POINTER;
      *out = value;
      return S_OK;
    }
    template <class T, class V>
    static HRESULT Set(T& field, const V& value) {
      field = value;
      return S_OK;
    }
  };

  class Entry final : public kv::ComObject<Entry, IEDDCommSilmulatorEntry> {
  public:
    explicit Entry(FakeSimulator& simulator) : m_Simulator(simulator) {}
    HRESULT StartCommunication(IEDDCommSilmulatorData* data) override {
      ++m_Simulator.started;
      m_Simulator.last = data;
      kv::ComPtr<Data> d(static_cast<Data*>(data));
      FakeSimulator& s = m_Simulator;
      auto finish = [&s, d] {
        d->status = s.endStatus;
        d->type = s.responseType;
        d->code = s.responseCode;
        if (!s.response.empty()) d->responseData = s.response;
        if (d->callType == cctAsynchronous && d->callBack) (void)d->callBack->Finisched(d.Get());
      };
      if (s.latency == 0) {
        finish();
        return S_OK;
      }
      d->status = csInProgress;
      if (s.latency == kNever) return S_OK;
      kv::MessageLoop* loop = kv::MessageLoop::Current();
      auto timer = std::make_shared<kv::TimerId>(0);
      *timer = loop->StartTimer(s.latency, [loop, timer, finish] {
        loop->StopTimer(*timer);
        finish();
      });
      return S_OK;
    }

  private:
    FakeSimulator& m_Simulator;
  };

  // Registers both classes under the simulator's ProgIDs while the returned objects live.
  std::pair<std::unique_ptr<ScopedClass>, std::unique_ptr<ScopedClass>> Register() {
    return {std::make_unique<ScopedClass>("KvCommSimulator.CommunicationData", "{3C7B8E52-1A0F-4D2E-9B6A-5F4E3D2C1B0A}",
                                          [this] {
                                            auto* data = new Data();
                                            data->requestRefused = requestRefused;
                                            data->responseRefused = responseRefused;
                                            return kv::ComPtr<IUnknown>(data->GetUnknown());
                                          }),
            std::make_unique<ScopedClass>("KvCommSimulator.CommInterface", "{4D8C9F63-2B1A-4E3F-8C7B-6A5F4E3D2C1B}",
                                          [this] { return kv::ComPtr<IUnknown>((new Entry(*this))->GetUnknown()); })};
  }
};

}  // namespace contexttest
