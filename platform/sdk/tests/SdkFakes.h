/*
 * Stands in for the objects around the SDK manager in tests: the doubles take calls, write down
 * what came in, and answer from public fields or script functions set by the test. Modules, the
 * container and the DTM write to a CallLog held by shared pointer, so handing them the same log
 * gives one order across objects. The status object and the communication server keep their own
 * lists, which have no lock. An asynchronous request stays open until something drives the status
 * kept in FakeCommServer::lastStatus.
 */
#pragma once
// Test doubles of the SDK type library's objects: a status object that records every call in order,
// a protocol data object that keeps what is put into it, an SDK manager whose members all answer
// E_NOTIMPL (derive and override), a scriptable recording SDK module, a recording user-interface
// container, a recording DTM, and a recording communication server and communication module.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComBase.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkDtm.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkModule.h"
#include "platform/variant/Variant.h"

namespace kv::sdktest {

// Plain storage with no rules about status order: a status may go from 6 back to 5, and the test
// judges the sequence from statusHistory. The fields have no lock, so a test must not read them
// while another thread still reports.
class RecordingAsyncStatus final : public kv::ComObject<RecordingAsyncStatus, ISDKAsyncStatus> {
public:
  int32_t status = 0;
  std::vector<int32_t> statusHistory;  // every putStatus in order
  std::string errorText;
  Variant workerData, userData, value;
  // Every member called, in order ("putStatus(5)", "SetValue", "SetErrorText(...)", ...).
  std::vector<std::string> calls;

  HRESULT put_WorkerData(const Variant& v) override {
    calls.push_back("put_WorkerData");
    workerData = v;
    return S_OK;
  }
  HRESULT get_WorkerData(Variant* v) override {
    if (!v) return E_POINTER;
    *v = workerData;
    return S_OK;
  }
  // The number goes into the entry as well as the history, so a test can check its place among the
  // other calls: putStatus(5), SetValue, putStatus(6) leaves status 6, statusHistory 5, 6 and
  // three entries in calls.
  HRESULT putStatus(int32_t s) override {
    calls.push_back("putStatus(" + std::to_string(s) + ")");
    status = s;
    statusHistory.push_back(s);
    return S_OK;
  }
  HRESULT getStatus(int32_t* s) override {
    if (!s) return E_POINTER;
    *s = status;
    return S_OK;
  }
  HRESULT SetErrorText(const std::string& t) override {
    calls.push_back("SetErrorText(" + t + ")");
    errorText = t;
    return S_OK;
  }
  HRESULT GetErrorText(std::string* t) override {
    if (!t) return E_POINTER;
    *t = errorText;
    return S_OK;
  }
  // Stores the value without an entry in calls, so a test that compares the whole list does not
  // see user data being set. The getters leave no entry either.
  HRESULT put_UserData(const Variant& v) override {
    userData = v;
    return S_OK;
  }
  HRESULT get_UserData(Variant* v) override {
    if (!v) return E_POINTER;
    *v = userData;
    return S_OK;
  }
  HRESULT SetValue(const Variant& v) override {
    calls.push_back("SetValue");
    value = v;
    return S_OK;
  }
  HRESULT GetValue(Variant* v) override {
    if (!v) return E_POINTER;
    *v = value;
    return S_OK;
  }
};

class FakeProtocolData final : public kv::ComObject<FakeProtocolData, ISDKProtocolData> {
public:
  int32_t protocolType = 0, slot = 0, index = 0;
  Variant data, responseData, errorCode;
  HRESULT dataResult = S_OK;  // a failure here fails get_Data

  HRESULT get_ProtocolType(int32_t* v) override { return Get(v, protocolType); }
  HRESULT put_ProtocolType(int32_t v) override { return Put(protocolType, v); }
  HRESULT get_Slot(int32_t* v) override { return Get(v, slot); }
  HRESULT put_Slot(int32_t v) override { return Put(slot, v); }
  HRESULT get_Index(int32_t* v) override { return Get(v, index); }
  HRESULT put_Index(int32_t v) override { return Put(index, v); }
  // dataResult is looked at before the slot, so a scripted failure wins even over a null slot and
  // leaves *v as it was. A success code such as S_FALSE is not passed on: the data is delivered
  // and the answer is S_OK.
  HRESULT get_Data(Variant* v) override { return FAILED(dataResult) ? dataResult : Get(v, data); }
  HRESULT put_Data(const Variant& v) override { return Put(data, v); }
  HRESULT get_ResponseData(Variant* v) override { return Get(v, responseData); }
  HRESULT put_ResponseData(const Variant& v) override { return Put(responseData, v); }
  HRESULT get_ErrorCode(Variant* v) override { return Get(v, errorCode); }
  HRESULT put_ErrorCode(const Variant& v) override { return Put(errorCode, v); }

private:
  // T is deduced from both arguments, so the slot and the field must have the same type; a
  // mismatch fails to compile instead of converting.
  template <class T>
  static HRESULT Get(T* out, const T& field) {
    if (!out) return E_POINTER;
    *out = field;
    return S_OK;
  }
  template <class T>
  static HRESULT Put(T& field, const T& v) {
    field = v;
    return S_OK;
  }
};

// An SDK manager whose every member answers E_NOTIMPL: derive (ComObject's Derived is D) and
// override what a test needs.
template <class D>
class SdkManagerStub : public kv::ComObject<D, ISDKManager, ISDK2StdCode> {
public:
  // The stubs do not write to their out slots, so a caller under test still finds there what it
  // stored before the call.
  HRESULT CreateCommunicationObject(ISDKCommServer**) override { return E_NOTIMPL; }
  HRESULT GetObjectObserver(ISDKDDObjectID*, ISDKObjectObserver**) override { return E_NOTIMPL; }
  HRESULT RequestModule(const std::string&, ISDKAsyncStatus*) override { return E_NOTIMPL; }
  HRESULT DestroyModule(const std::string&, int32_t*) override { return E_NOTIMPL; }
  HRESULT get_DDInformation(ISDKDDInformation**) override { return E_NOTIMPL; }
  HRESULT get_DDProcessing(ISDKDDProcessing**) override { return E_NOTIMPL; }
  HRESULT GetObjectID(int32_t, const std::string&, ISDKDDObjectID**) override { return E_NOTIMPL; }
  HRESULT FdtPrint(const std::string&, ISDKAsyncStatus*) override { return E_NOTIMPL; }
  HRESULT Print() override { return E_NOTIMPL; }
  HRESULT GetInstanceRelatedPath(std::string*) override { return E_NOTIMPL; }
  HRESULT GetProjectRelatedPath(std::string*) override { return E_NOTIMPL; }
  HRESULT LockGUI() override { return E_NOTIMPL; }
  HRESULT UnlockGUI() override { return E_NOTIMPL; }
  // From here on the members belong to ISDK2StdCode. Having both faces on one object lets a test
  // pass the same stub to modules and to the code that starts and stops them.
  HRESULT GetFunctions(std::string*, bool*) override { return E_NOTIMPL; }
  HRESULT GetDocumentation(int32_t, std::string*, bool*) override { return E_NOTIMPL; }
  HRESULT GetPersistentData(Variant*) override { return E_NOTIMPL; }
  HRESULT SetPersistentData(const Variant&) override { return E_NOTIMPL; }
  HRESULT Initialize(IDDContext*, bool*) override { return E_NOTIMPL; }
  HRESULT StartActiveX(const std::string&, int32_t, const std::string&, ISDKUIContainer*) override { return E_NOTIMPL; }
  HRESULT CloseActiveX(int32_t, const std::string&) override { return E_NOTIMPL; }
  HRESULT Disconnecting() override { return E_NOTIMPL; }
};

// Calls of several objects in one order, from any thread.
class CallLog {
public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.push_back(std::move(call));
  }
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on adding calls.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Calls;
  }
  // The calls that begin with prefix.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    // Calls() takes the lock itself; locking m_Mutex here too would lock a non-recursive mutex
    // twice. The loop runs over a private copy, which is why its strings may be moved out. The
    // prefix must match at position 0: "Dtm." finds "Dtm.CheckConnection" but not
    // "Container.StartSDKUI(Dtm.x)", and an empty prefix finds all calls.
    for (std::string& call : Calls())
      if (call.rfind(prefix, 0) == 0) out.push_back(std::move(call));
    return out;
  }
  // Lets a test drop the calls of its set-up phase. Counters and recorded values in the doubles
  // are not reset with it.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Calls.clear();
  }

private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex m_Mutex;
  std::vector<std::string> m_Calls;
};

// An SDK module (and print module) that logs every call as "<name>.<member>(<arguments>)" and
// answers as scripted. Script members are set before the module is handed out; they run on the
// thread that calls the module.
class RecordingModule final : public kv::ComObject<RecordingModule, ISDKModule, ISDKPrintModule> {
public:
  // The parameters hide the members of the same name, so the moves take from the parameters. A
  // null log is allowed and switches recording off.
  RecordingModule(std::string name, std::shared_ptr<CallLog> log) : name(std::move(name)), log(std::move(log)) {}

  std::string name;
  std::shared_ptr<CallLog> log;
  // Answers of QueryDisconnect and QueryModuleRelease by the call's number (from 1); 4 when unset.
  std::function<int32_t(int call)> queryDisconnect;
  // The count covers queries for all module ids together. A script returning call < 3 ? 3 : 4
  // answers busy twice and ready from the third query on.
  std::function<int32_t(int call, const std::string& moduleId)> queryModuleRelease;
  // Runs inside Initialize (after it was logged) with the manager it got.
  std::function<void(ISDKManager* manager)> onInitialize;
  // SetPersistentData overwrites this field, so data restored into the module is what the next
  // GetPersistentData gives back.
  Variant persistentData;  // what GetPersistentData answers
  Variant lastPrintable;   // what SetPrintableModules got

  HRESULT Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                     ISDKManager* manager) override {
    // Logged before the script runs, so calls the script makes on the manager appear after this
    // entry. The module does not keep the manager; a script that needs it later must hold its own
    // reference.
    Note("Initialize(" + moduleId + "," + std::to_string(functionId) + "," + initText + "," +
         (manager ? "manager" : "null") + ")");
    if (onInitialize) onInitialize(manager);
    return S_OK;
  }
  HRESULT OnConnectionStatusChange(const std::string& protocol, int32_t state) override {
    Note("OnConnectionStatusChange(" + protocol + "," + std::to_string(state) + ")");
    return S_OK;
  }
  // The reserved members are refused without a log entry, so a call to one shows up only in its
  // E_NOTIMPL.
  HRESULT Reserved3(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT QueryModuleRelease(const std::string& moduleId, int32_t* answer) override {
    Note("QueryModuleRelease(" + moduleId + ")");
    // Counted before the script is asked, so the first query passes 1. The counter is a plain int:
    // queries must not overlap on several threads.
    ++m_ReleaseQueries;
    *answer = queryModuleRelease ? queryModuleRelease(m_ReleaseQueries, moduleId) : 4;
    return S_OK;
  }
  HRESULT QueryDisconnect(int32_t* answer) override {
    Note("QueryDisconnect");
    // Separate from the release counter, so the two kinds of query can be scripted independently.
    ++m_DisconnectQueries;
    *answer = queryDisconnect ? queryDisconnect(m_DisconnectQueries) : 4;
    return S_OK;
  }
  HRESULT Disconnect() override { return Log("Disconnect"); }
  HRESULT LockGUI() override { return Log("LockGUI"); }
  HRESULT UnlockGUI() override { return Log("UnlockGUI"); }
  HRESULT OnLanguageIDChange(const std::string& language) override {
    return Log("OnLanguageIDChange(" + language + ")");
  }
  HRESULT Reserved10(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT Reserved11(int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT GetPersistentData(Variant* data) override {
    Note("GetPersistentData");
    *data = persistentData;
    return S_OK;
  }
  HRESULT SetPersistentData(const Variant& data) override {
    Note("SetPersistentData");
    persistentData = data;
    return S_OK;
  }
  HRESULT Reserved14(int32_t) override { return E_NOTIMPL; }
  HRESULT SetPrintableModules(const Variant& modules) override {
    Note("SetPrintableModules");
    // Keeps the latest array only; how often the member was called has to be read from the log.
    lastPrintable = modules;
    return S_OK;
  }

private:
  // The dot after the name keeps similar names apart: CallsOf("M1.") finds "M1.LockGUI" but not
  // "M10.LockGUI".
  void Note(const std::string& call) {
    if (log) log->Add(name + "." + call);
  }
  HRESULT Log(const std::string& call) {
    Note(call);
    return S_OK;
  }
  int m_DisconnectQueries = 0;
  int m_ReleaseQueries = 0;
};

// The user-interface container: StartSDKUI logs "Container.StartSDKUI(<progId>)" and answers
// what `make` gives (null: no module).
class RecordingContainer final : public kv::ComObject<RecordingContainer, ISDKUIContainer> {
public:
  explicit RecordingContainer(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  // When unset, or when it returns an empty pointer, StartSDKUI still answers S_OK with a null
  // module, which is how a container reports that it could not create the page.
  std::function<kv::ComPtr<ISDKModule>(const std::string& progId)> make;

  HRESULT StartSDKUI(const std::string& progId, ISDKModule** module) override {
    // Checked before logging, so a call refused for its null slot leaves no entry.
    if (!module) return E_POINTER;
    if (log) log->Add("Container.StartSDKUI(" + progId + ")");
    *module = nullptr;
    if (make) {
      // Detach hands the pointer's reference to the caller without another AddRef, so the caller
      // has to release it. To inspect the module afterwards, the test must hold a reference of its
      // own.
      kv::ComPtr<ISDKModule> made = make(progId);
      *module = made.Detach();
    }
    return S_OK;
  }
};

// The DTM as the SDK manager sees it: logs "Dtm.<member>(<arguments>)" and answers from its fields.
class RecordingDtm final : public kv::ComObject<RecordingDtm, IDtmSDK, IDtmSDKAuditTrailEvents> {
public:
  explicit RecordingDtm(std::shared_ptr<CallLog> log) : log(std::move(log)) {}
  std::shared_ptr<CallLog> log;
  // False makes the DTM decline through *started, while the HRESULT stays S_OK; a caller that
  // checks just the HRESULT would miss it.
  bool startFunctionAnswer = true;
  bool privateDialogs = true;
  std::string instancePath = "/instance", projectPath = "/project";
  std::string userDialogAnswer;
  std::string description = "Pressure transmitter", systemTag = "TAG1";
  // The old and new value of every OnAuditTrailVarEvent, in order.
  std::vector<std::pair<Variant, Variant>> auditValues;

  HRESULT StartFunction(int32_t functionId, bool* started) override {
    Note("StartFunction(" + std::to_string(functionId) + ")");
    *started = startFunctionAnswer;
    return S_OK;
  }
  HRESULT GetInstanceRelatedPath(std::string* path) override {
    return Answer("GetInstanceRelatedPath", path, instancePath);
  }
  HRESULT GetProjectRelatedPath(std::string* path) override {
    return Answer("GetProjectRelatedPath", path, projectPath);
  }
  HRESULT OnProgress(const std::string& title, int16_t value, bool enabled) override {
    // The title is not escaped and the flag is written as 1 or 0: title "Upload", value 50 and
    // enabled true give "Dtm.OnProgress(Upload,50,1)".
    return Log("OnProgress(" + title + "," + std::to_string(value) + "," + (enabled ? "1" : "0") + ")");
  }
  HRESULT OnErrorMessage(const std::string& message) override { return Log("OnErrorMessage(" + message + ")"); }
  HRESULT UserDialog(const std::string& document, std::string* answer) override {
    Note("UserDialog(" + document + ")");
    *answer = userDialogAnswer;
    return S_OK;
  }
  HRESULT PrivateDialogEnabled(bool* enabled) override {
    *enabled = privateDialogs;
    return Log("PrivateDialogEnabled");
  }
  // Fixed at true, as in the two transaction members, with no field to change it.
  HRESULT CheckConnection(bool* result) override {
    *result = true;
    return Log("CheckConnection");
  }
  HRESULT DtmDescription(std::string* value) override { return Answer("DtmDescription", value, description); }
  HRESULT GetSystemTag(std::string* value) override { return Answer("GetSystemTag", value, systemTag); }
  HRESULT OnAuditTrailVarEvent(const std::string& varName, const Variant& oldValue, const Variant& newValue) override {
    // The log entry carries just the variable name, so the values are kept here. If neither list
    // was cleared in between, the second OnAuditTrailVarEvent entry belongs to auditValues[1].
    // This list is outside the log's lock.
    auditValues.emplace_back(oldValue, newValue);
    return Log("OnAuditTrailVarEvent(" + varName + ")");
  }
  HRESULT OnAuditTrailMthEvent(const std::string& varName, const std::string& message) override {
    return Log("OnAuditTrailMthEvent(" + varName + "," + message + ")");
  }
  HRESULT OnEndTransaction(bool* result) override {
    *result = true;
    return Log("OnEndTransaction");
  }
  HRESULT OnStartTransaction(bool* result) override {
    *result = true;
    return Log("OnStartTransaction");
  }

private:
  void Note(const std::string& call) {
    if (log) log->Add("Dtm." + call);
  }
  HRESULT Log(const std::string& call) {
    Note(call);
    return S_OK;
  }
  // Shared by the members that hand out a text: it logs the bare member name, without brackets,
  // and then copies the field, so a test may change the field between two calls.
  HRESULT Answer(const char* member, std::string* out, const std::string& value) {
    Note(member);
    *out = value;
    return S_OK;
  }
};

// A communication server that records its calls ("Attach", "RequestExclusive", ...) and answers
// requestResult / releaseResult for exclusive use; other members answer S_OK.
class FakeCommServer final : public kv::ComObject<FakeCommServer, ISDKCommServer> {
public:
  // Read at the time of the call, so a test can let the first request fail and then set S_OK for a
  // retry.
  HRESULT requestResult = S_OK, releaseResult = S_OK;
  std::vector<std::string> calls;
  // Holds a reference, so the test can finish the request later with SetValue and putStatus even
  // if the caller has let go of the status.
  kv::ComPtr<ISDKAsyncStatus> lastStatus;  // of the last RequestExclusive or AsynchronousTransaction

  HRESULT Attach(ISDKCommClient*) override { return Log("Attach", S_OK); }
  HRESULT RequestExclusive(ISDKAsyncStatus* status) override {
    // Stored before the result is returned, so the status is kept even when requestResult is a
    // failure.
    lastStatus = status;
    return Log("RequestExclusive", requestResult);
  }
  HRESULT ReleaseExclusive() override { return Log("ReleaseExclusive", releaseResult); }
  HRESULT OnPreparedToReleaseCommServer() override { return Log("OnPreparedToReleaseCommServer", S_OK); }
  // Leaves lastStatus alone: the status object stays referenced until the next request replaces it
  // or the server is destroyed.
  HRESULT Detach() override { return Log("Detach", S_OK); }
  HRESULT SynchronousTransaction(IUnknown*, const Variant&) override { return Log("SynchronousTransaction", S_OK); }
  HRESULT AsynchronousTransaction(ISDKAsyncStatus* status, const Variant&) override {
    // S_OK means no more than that the call was accepted; no status or value is set here, so code
    // waiting for completion waits until the test drives lastStatus.
    lastStatus = status;
    return Log("AsynchronousTransaction", S_OK);
  }
  size_t Count(const std::string& call) const {
    size_t n = 0;
    // Compares whole names and adds the bool as 0 or 1: with Attach, Detach, Attach recorded,
    // Count("Attach") is 2 and Count("Att") is 0.
    for (const std::string& c : calls) n += c == call;
    return n;
  }

private:
  HRESULT Log(const char* call, HRESULT result) {
    calls.emplace_back(call);
    return result;
  }
};

// A communication module handing out a new FakeCommServer per call (kept in servers), or
// createResult when that is a failure.
class FakeCommModule final : public kv::ComObject<FakeCommModule, ICommunicationSDK> {
public:
  HRESULT createResult = S_OK;
  // In order of creation, and still holding its references after the clients released theirs, so a
  // test can read a server's calls at the end.
  std::vector<kv::ComPtr<FakeCommServer>> servers;

  HRESULT CreateCommServer(ISDKCommServer** server) override {
    if (!server) return E_POINTER;
    *server = nullptr;
    // The slot is already null here, so a failed call leaves no stale pointer behind and adds
    // nothing to servers.
    if (FAILED(createResult)) return createResult;
    // The list keeps one reference and the AddRef below gives the caller a second; without it, the
    // caller's Release would use up the one that servers relies on.
    servers.push_back(kv::MakeCom<FakeCommServer>());
    *server = servers.back().Get();
    (*server)->AddRef();
    return S_OK;
  }
};

}  // namespace kv::sdktest
