/*
 * Stands in for the parts the engine talks to, noting what each was asked and answering from
 * public fields that a test sets. Each part implements its engine interface and also inherits
 * FakePartBase, to whose helpers it forwards attaching and disconnecting. A transaction or user
 * message goes first to the shared log, if there is one, then to the part's typed records, and
 * last to the test's handler or, without one, to the stored answer. FakePackageInformation and
 * TestHubInternal complete a test hub with device data and access to the engine's concrete
 * classes.
 */
#pragma once
// Recording fakes of the parts that the context server plugs into the engine hub (communication
// bridge, user-interface sink, error reporter, tracer), shared by the engine's tests.
//
// Every fake may write each call, as "<Part>.<Operation>", into a shared EngineCallLog, so that a
// test can check the order across parts; typed records keep the details a test may need.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/CProcessingModel.h"
#include "ddmodel/engine/EngineInternal.h"
#include "ddmodel/engine/EngineParts.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/engine/IPackageInformation.h"
#include "ddmodel/foundation/CDDDefinition.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/CStrPP.h"

// One flat list for all parts that were given the same log: the position of an entry is its place
// in time, which the separate typed records cannot show.
struct EngineCallLog {
  std::vector<std::string> calls;
  void Add(const std::string& call) { calls.push_back(call); }
  // The calls that begin with prefix, in order.
  std::vector<std::string> Only(const std::string& prefix) const {
    // The search is pinned to position 0, so the text must start with the prefix and not merely
    // contain it. Only("GUI.") keeps "GUI.Lock" but drops "Communication.IsOnline"; an empty
    // prefix keeps every call.
    std::vector<std::string> out;
    for (const auto& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }
  // Empties the shared log alone. The fakes' typed records and counters stay, so a test that wants
  // a fresh start clears those too, as EditingEngine::Start does with gui.shown.
  void Clear() { calls.clear(); }
};

// What all fakes share: the name in the log, the component protocol and its answers.
class FakePartBase {
public:
  // The log is borrowed, not owned: it must outlive the fake. A null log is allowed and turns
  // Record into a no-op, while the typed records still fill.
  FakePartBase(std::string name, EngineCallLog* log) : m_Name(std::move(name)), m_Log(log) {}

  // Set by DoAttach and reset to null by DoDisconnect, so a non-null value means that the part is
  // attached now. The counters below only grow, so they still show earlier attachments.
  IEngineContext* context = nullptr;  // as attached
  int attachCount = 0;
  int queryDisconnectCount = 0;
  int disconnectCount = 0;
  // Set to false to let the part refuse a disconnect. The query itself changes neither the context
  // nor disconnectCount.
  bool queryDisconnectAnswer = true;

protected:
  // Joins the part's name and the operation with a dot, for example "GUI" and "Lock" to
  // "GUI.Lock". Tests match these strings, so renaming a part or an operation breaks their
  // expectations.
  void Record(const char* operation) {
    if (m_Log) m_Log->Add(m_Name + "." + operation);
  }
  void DoAttach(IEngineContext* c) {
    Record("AttachContext");
    context = c;
    ++attachCount;
  }
  bool DoQueryDisconnect() {
    Record("QueryDisconnect");
    ++queryDisconnectCount;
    return queryDisconnectAnswer;
  }
  // Forgets the context even if the preceding query was answered with false or never made; the
  // fake does not enforce the order of the two calls.
  void DoDisconnect() {
    Record("Disconnect");
    context = nullptr;
    ++disconnectCount;
  }

private:
  std::string m_Name;
  EngineCallLog* m_Log;
};

// The name of an object's definition, or "" (for records of calls).
inline std::string FakeObjectName(const CDDObject* object) {
  // A null object and an object without a definition both give "", so a record cannot tell these
  // two apart, nor from a definition with an empty name.
  if (!object || !object->getcDefinition()) return std::string();
  return object->getcDefinition()->getName().str();
}

// Answers transactions at once and without any bus. The connection state is plain data:
// establishing or ending a connection is logged and succeeds, but leaves online as the test set
// it.
class FakeCommunicationBridge : public CCommunicationBridge, public FakePartBase {
public:
  explicit FakeCommunicationBridge(EngineCallLog* log = nullptr) : FakePartBase("Communication", log) {}

  // Keeps the address of the transaction, not a copy. To examine its contents, a test must do so
  // inside onExecute, while the call is still running.
  struct Transaction {
    int32_t access;
    CDDTransactionDef* transaction;  // valid only during the call
  };
  std::vector<Transaction> executed;
  std::vector<Transaction> started;
  // Runs instead of the default answer; may fill the transaction's reply.
  std::function<bool(int32_t, CDDTransactionDef*)> onExecute;
  bool executeAnswer = true;
  bool asyncAnswer = true;
  bool online = false;
  int32_t mode = i_brvMDefault;
  // Borrowed from the test and handed out as it is, null by default. PutAddressDescription counts
  // its calls but does not store the new description here.
  CDDNamedVariantSet* addressDescription = nullptr;
  int putAddressCount = 0;

  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
  CDDNamedVariantSet* GetAddressDescription() override {
    Record("GetAddressDescription");
    return addressDescription;
  }
  void PutAddressDescription(const CDDNamedVariantSet&) override {
    Record("PutAddressDescription");
    ++putAddressCount;
  }
  bool ExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override {
    Record("ExecuteTransaction");
    // Noted before the handler runs, so onExecute already finds its own call as the last entry. If
    // the handler causes a further transaction, that one follows the outer one in the list.
    executed.push_back({access, transaction});
    return onExecute ? onExecute(access, transaction) : executeAnswer;
  }
  bool AsyncExecuteTransaction(int32_t access, CDDTransactionDef* transaction) override {
    Record("AsyncExecuteTransaction");
    // Only the start is noted and answered. No completion is reported and onExecute is not used,
    // so a test that needs the transaction to finish has to bring that about itself.
    started.push_back({access, transaction});
    return asyncAnswer;
  }
  bool EstablishConnection() override {
    Record("EstablishConnection");
    return true;
  }
  bool DisestablishConnection() override {
    Record("DisestablishConnection");
    return true;
  }
  bool IsOnline() override {
    Record("IsOnline");
    return online;
  }
  void PutCommunicationMode(int32_t m) override {
    Record("PutCommunicationMode");
    mode = m;
  }
  // Not logged, unlike PutCommunicationMode, so reading the mode leaves no entry among the calls
  // whose order a test checks.
  int32_t GetCommunicationMode() override { return mode; }
};

// Shows nothing; it turns each user-interface call into a record and answers messages from the
// test. Apart from ShowObject and StopEditItem, the object-carrying calls store no name, so their
// entries are told apart by operation, access and object address.
class FakeGUISink : public IBRVGUISink, public FakePartBase {
public:
  explicit FakeGUISink(EngineCallLog* log = nullptr) : FakePartBase("GUI", log) {}

  // One entry per object-carrying call: operation, access (the item index for StopEditItem), the
  // object passed (valid only during the call) and, for ShowObject and StopEditItem, the name of
  // its definition.
  struct Shown {
    std::string operation;
    int32_t access;
    const void* object;
    std::string name;
  };
  std::vector<Shown> shown;
  struct Message {
    int32_t icon;
    std::string title, prompt, help;
    bool hasInput;
    int32_t delay;
  };
  std::vector<Message> messages;
  // Runs instead of the default answer; may change the input variable.
  std::function<int32_t(CDDVariable*)> onMessage;
  int32_t messageAnswer = 0;
  std::vector<int32_t> signals;
  std::vector<std::string> languages;
  // Raised and lowered by FakeLock. It is independent of lockUpdate, which only keeps the last
  // value given to SetLockUpdate.
  int lockCount = 0;  // live locks
  bool lockUpdate = false;

  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
  void ShowObject(int32_t access, CDDObject* o) override { Show("ShowObject", access, o, FakeObjectName(o)); }
  void StartMenu(int32_t access, CDDMenu* o) override { Show("StartMenu", access, o); }
  void StartEditDisplay(int32_t access, CDDEditDisplay* o) override { Show("StartEditDisplay", access, o); }
  void StartRecord(int32_t access, CDDRecord* o) override { Show("StartRecord", access, o); }
  void StartWriteAsOne(int32_t access, CDDWriteAsOne* o) override { Show("StartWriteAsOne", access, o); }
  void Reserved(int32_t, CDDObject*) override { Record("Reserved"); }
  void UpdateMenu(int32_t access, CDDMenu* o) override { Show("UpdateMenu", access, o); }
  void UpdateEditDisplay(int32_t access, CDDEditDisplay* o) override { Show("UpdateEditDisplay", access, o); }
  void StopEditItem(CDDDefinition* ctx, int32_t item, CDDDefinition*) override {
    // The item index travels in the access field. A null context gives an empty name, and the
    // second definition is not recorded.
    Show("StopEditItem", item, ctx, ctx ? ctx->getName().str() : std::string());
  }
  CGUILock* Lock() override {
    Record("Lock");
    // Each call creates a new lock, which counts until it is deleted. With two locks taken the
    // count is 2, and IsLocked stays true until both are gone.
    return new FakeLock(this);
  }
  bool IsLocked() override { return lockCount > 0; }
  int32_t ShowUserMessage(int32_t icon, const CStrPP& title, const CStrPP& prompt, CDDVariable* input,
                          const CStrPP& help, int32_t delay) override {
    Record("ShowUserMessage");
    // The texts are copied, so they can be checked after the call. For the input variable only its
    // presence is kept; its value can be read or changed in onMessage.
    messages.push_back({icon, title.str(), prompt.str(), help.str(), input != nullptr, delay});
    return onMessage ? onMessage(input) : messageAnswer;
  }
  void CommunicationSignal(int32_t signal, CDDTransactionDef*) override {
    Record("CommunicationSignal");
    signals.push_back(signal);
  }
  void NotifyConnectionStatusChange(bool) override { Record("NotifyConnectionStatusChange"); }
  void SetLanguageIdentifier(const CStrPP& language) override {
    Record("SetLanguageIdentifier");
    languages.push_back(language.str());
  }
  void SetLockUpdate(bool value) override {
    Record("SetLockUpdate");
    lockUpdate = value;
  }
  bool GetLockUpdate() override { return lockUpdate; }
  void RefreshView() override { Record("RefreshView"); }
  void OnLockDataSet(const CStrPP&) override { Record("OnLockDataSet"); }
  void OnUnlockDataSet(const CStrPP&) override { Record("OnUnlockDataSet"); }

private:
  // Ties the count to the lifetime of the object, so a lock that is never deleted shows up as a
  // lockCount above 0. It holds a plain pointer to the sink and must be destroyed before it.
  class FakeLock : public CGUILock {
  public:
    explicit FakeLock(FakeGUISink* sink) : m_Sink(sink) { ++m_Sink->lockCount; }
    ~FakeLock() override { --m_Sink->lockCount; }

  private:
    FakeGUISink* m_Sink;
  };
  // Common path of the object-carrying calls: one log entry and one Shown entry each, so both
  // lists keep the same order. Without a name argument the entry's name is empty.
  void Show(const char* operation, int32_t access, const void* o, std::string name = std::string()) {
    Record(operation);
    shown.push_back({operation, access, o, std::move(name)});
  }
};

// Keeps each kind of error in its own list, so the order between kinds can be seen only in the
// shared log.
class FakeErrorReporter : public IBRVErrorReporter, public FakePartBase {
public:
  explicit FakeErrorReporter(EngineCallLog* log = nullptr) : FakePartBase("ErrorReporter", log) {}

  struct ObjectErrorCall {
    std::string name;  // of the object's definition
    int32_t errorType;
    std::string message;
  };
  std::vector<ObjectErrorCall> objectErrors;
  std::vector<std::string> evaluationErrors;
  // Holds bare pointers that the fake does not own. Comparing addresses is always possible, but
  // following them needs objects that the test keeps alive.
  std::vector<std::pair<CDDTransactionDef*, CDDResponseCode*>> responseCodeErrors;
  struct RuntimeErrorCall {
    int32_t number;
    std::string source, description;
  };
  std::vector<RuntimeErrorCall> runtimeErrors;
  // Returned for object and response code errors only; evaluation and run-time errors give
  // i_ddhrStandard whatever is set here.
  int32_t answer = i_ddhrStandard;
  // Merely stored: errors are still recorded and answered in the same way when silent mode is on.
  bool silent = false;

  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
  int32_t ObjectError(CDDObject* object, int32_t errorType, const CStrPP& message) override {
    Record("ObjectError");
    objectErrors.push_back({FakeObjectName(object), errorType, message.str()});
    return answer;
  }
  int32_t ResponseCodeError(CDDTransactionDef* transaction, CDDResponseCode* code) override {
    Record("ResponseCodeError");
    responseCodeErrors.emplace_back(transaction, code);
    return answer;
  }
  int32_t EvaluationError(const CStrPP& message) override {
    Record("EvaluationError");
    evaluationErrors.push_back(message.str());
    return i_ddhrStandard;
  }
  int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) override {
    Record("RuntimeError");
    runtimeErrors.push_back({number, source.str(), description.str()});
    return i_ddhrStandard;
  }
  void SetSilentMode(bool value) override { silent = value; }
  bool GetSilentMode() override { return silent; }
};

// Its stack, text and error calls go to lines and errors, not to the shared log, which receives
// just the attach and disconnect calls of this part.
class FakeTracer : public IBRVTracer, public FakePartBase {
public:
  explicit FakeTracer(EngineCallLog* log = nullptr) : FakePartBase("Tracer", log) {}

  bool connected = false;
  int32_t traceLevel = 1;
  // Every stack and text call as "Add:<text>", "Stack:<text>", "Release:<text>", "Text<level>:<text>".
  std::vector<std::string> lines;
  std::vector<std::string> errors;  // texts of the four error operations
  // Calls to AddStack not yet matched by ReleaseStack. It should be back at its earlier value once
  // a traced operation has ended.
  int32_t depth = 0;
  // Throws from every stack and text operation (callers must swallow tracer errors).
  bool throwOnTrace = false;

  void AttachContext(IEngineContext* c) override { DoAttach(c); }
  bool QueryDisconnect() override { return DoQueryDisconnect(); }
  void Disconnect() override { DoDisconnect(); }
  int32_t GetTraceLevel() override { return traceLevel; }
  void SetTraceLevel(int32_t level) override { traceLevel = level; }
  int32_t AddStack(const CStrPP& text) override {
    // Runs before the depth changes: when Line throws, the call leaves neither a text nor a new
    // level behind.
    Line("Add:", text);
    ++depth;
    return 0;
  }
  int32_t TraceStack(const CStrPP& text) override {
    Line("Stack:", text);
    return 0;
  }
  int32_t ReleaseStack(const CStrPP& text) override {
    Line("Release:", text);
    // The depth stops at 0, so a surplus release does not make it negative; it can be found only
    // in lines.
    if (depth > 0) --depth;
    return 0;
  }
  int32_t TraceText(int32_t level, const CStrPP& text) override {
    // The temporary string lives until the end of the full expression, so its characters remain
    // valid while Line copies them. Level 2 with "abc" gives "Text2:abc".
    Line(("Text" + std::to_string(level) + ":").c_str(), text);
    return 0;
  }
  int32_t ObjectError(CDDObject* object, int32_t, const CStrPP& message) override {
    errors.push_back("ObjectError:" + FakeObjectName(object) + ":" + message.str());
    return 0;
  }
  int32_t ResponseCodeError(CDDTransactionDef*, CDDResponseCode*) override {
    errors.push_back("ResponseCodeError");
    return 0;
  }
  int32_t EvaluationError(const CStrPP& message) override {
    errors.push_back("EvaluationError:" + message.str());
    return 0;
  }
  int32_t RuntimeError(int32_t number, const CStrPP& source, const CStrPP& description) override {
    // Number 13, source "S" and description "d" give "RuntimeError:13:S:d".
    // EditingEngine::RuntimeErrors selects by the leading "RuntimeError:", so the two must change
    // together.
    errors.push_back("RuntimeError:" + std::to_string(number) + ":" + source.str() + ":" + description.str());
    return 0;
  }
  CStrPP StackInformation() override {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return CStrPP(all);
  }
  bool IsConnected() override { return connected; }

private:
  void Line(const char* kind, const CStrPP& text) {
    // The error operations do not pass through here, so they go on recording while throwOnTrace is
    // set.
    if (throwOnTrace) throw std::runtime_error("tracer failed");
    lines.push_back(std::string(kind) + text.str());
  }
};

// The device package's information object: a device name and the tag's item name; every other
// answer is empty or 0.
class FakePackageInformation : public IPackageInformation {
public:
  explicit FakePackageInformation(std::string name = "TestDevice") : deviceName(std::move(name)) {}
  std::string deviceName;
  // While this is empty, the tag attribute gets the same empty answer as any other attribute.
  std::string tagName;

  int32_t EDDType() const override { return 0; }
  int32_t ManufacturerID() const override { return 0; }
  int32_t ManufacturerIconID() const override { return 0; }
  int32_t ManufacturerLogoID() const override { return 0; }
  CStrPP ManufacturerName() const override { return CStrPP(); }
  int32_t DeviceID() const override { return 0; }
  int32_t DeviceIconID() const override { return 0; }
  int32_t DeviceIconImage() const override { return 0; }
  CStrPP DeviceName() const override { return CStrPP(deviceName); }
  CStrPP DeviceDescription() const override { return CStrPP(); }
  int32_t DeviceVersion() const override { return 0; }
  CStrPP ExternalHelpFile() const override { return CStrPP(); }
  CStrPP StandardMenuEntry(int32_t) const override { return CStrPP(); }
  CStrPP AdditionalMenuEntryList() const override { return CStrPP(); }
  CStrPP AdditionalMenuEntry(const CStrPP&) const override { return CStrPP(); }
  CStrPP StandardAttributeName(int32_t id) const override {
    return id == DD_STANDARD_ATTRIBUTE_TAG ? CStrPP(tagName) : CStrPP();
  }
  CStrPP DataPath() const override { return CStrPP(); }
  CStrPP ServerName() const override { return CStrPP(); }
  CStrPP CompilerVersion() const override { return CStrPP(); }
  CStrPP ProductVersion() const override { return CStrPP(); }
  CStrPP DDLVersion() const override { return CStrPP(); }
  CStrPP TechnicalDescription() const override { return CStrPP(); }
  CStrPP CompilationTime() const override { return CStrPP(); }
};

// The engine-internal face of a test hub (Hub derives from it): the data sets and processing model
// that the hub hands out, when they are the engine's own classes; error 1001 otherwise, as the
// engine's hub answers for parts of another make. The hub supplies GetInformation.
template <class Hub>
class TestHubInternal : public IEngineInternal {
public:
  CDataSet& GetEngineDataSet(int32_t access) override {
    // The static_cast holds only if Hub really derives from TestHubInternal<Hub>. The dynamic_cast
    // gives null both for a missing part and for one of another class, so the two cases end in the
    // same error.
    auto* own = dynamic_cast<CDataSet*>(static_cast<Hub*>(this)->GetDataSet(access));
    if (!own) ThrowEngineNotInitialized("TestHub", "DataSet");
    return *own;
  }
  CProcessingModel& GetEngineProcessingModel() override {
    // Follows the same rule as the data set. The dereference below relies on
    // ThrowEngineNotInitialized not returning.
    auto* own = dynamic_cast<CProcessingModel*>(static_cast<Hub*>(this)->GetProcessingModel());
    if (!own) ThrowEngineNotInitialized("TestHub", "ProcessingModel");
    return *own;
  }
};
