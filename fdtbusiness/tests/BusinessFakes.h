/*
 * Plays the partners of the communication code, so that a test can steer and observe a
 * conversation without a real frame. ScriptedChannel logs a request, picks a script and answers
 * through the callback of the last connect; FakeBusinessObject hands answers on to its sink, and
 * FakeCommClient logs them. The other fakes log or count what reaches the frame's events and the
 * job handler. Tests steer the fakes through public fields and read the records there. A sink or
 * callback has to be in place before an answer arrives, or the answer is dropped silently, and
 * posted answers need the loop to run.
 */
#pragma once
// Test doubles of the business library, shared by its tests and later folders: a business object
// (forwards the frame's communication answers to its sink, answers the system tag, records the
// calls of IFdtBusinessObject), a main communication client (the wrapper as the queue sees it:
// its check state is set by the test, its answers are recorded), and a scripted frame channel.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/comm/CommInterfaces.h"
#include "fdtbusiness/shared/BusinessObject.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/com/ErrorInfo.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/loop/MessageLoop.h"

namespace businesstest {

using kv::ComPtr;

// Sink changes, FDT state changes, online actions, and the release and configuration requests go
// into calls. Forwarded answers, getters and storage state changes leave no entry there.
class FakeBusinessObject final : public kv::ComObject<FakeBusinessObject, IFdtCommunicationEvents, IFdtModelProvider,
                                                      kv::fdtbusiness::IFdtBusinessObject> {
public:
  // The angle brackets make a document that carries this tag unparsable unless the tag was
  // escaped.
  std::string systemTag = "PT<1>";
  // Holds a reference until another sink or null is put; a sink that also holds this object forms
  // a cycle that putting null breaks.
  ComPtr<IFdtCommunicationEvents> sink;
  int32_t fdtState = 0;
  int32_t storageState = 0;
  std::vector<std::string> calls;
  ComPtr<IUnknown> asyncDataHandler;        // what get_AsyncDataHandler answers
  std::function<void(int32_t)> onFdtState;  // runs after each FDT state change

  // Without a sink the abort and the three answers end in S_OK and are lost. With one, the sink's
  // own result goes back, so a failing sink is visible to the sender.
  HRESULT OnAbort(const std::string& reference) override { return sink ? sink->OnAbort(reference) : S_OK; }
  HRESULT OnConnectResponse(const std::string& id, const std::string& r) override {
    return sink ? sink->OnConnectResponse(id, r) : S_OK;
  }
  HRESULT OnDisconnectResponse(const std::string& id, const std::string& r) override {
    return sink ? sink->OnDisconnectResponse(id, r) : S_OK;
  }
  HRESULT OnTransactionResponse(const std::string& id, const std::string& r) override {
    return sink ? sink->OnTransactionResponse(id, r) : S_OK;
  }

  HRESULT get_systemTag(std::string* tag) override {
    *tag = systemTag;
    return S_OK;
  }
  // Succeeds with a null pointer, as get_ParentComm and get_OpenControls do, so a caller has to
  // test the pointer and not just the result.
  HRESULT get_ParentContainer(IFdtContainer** container) override {
    *container = nullptr;
    return S_OK;
  }
  HRESULT get_ParentComm(IFdtCommunication** communication) override {
    *communication = nullptr;
    return S_OK;
  }
  HRESULT get_SchemaPath(std::string* path) override {
    path->clear();
    return S_OK;
  }
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* enabled) override {
    *enabled = VARIANT_TRUE;
    return S_OK;
  }

  HRESULT putref_CommunicationEventsSink(IFdtCommunicationEvents* s) override {
    sink = s;
    return Record(std::string("CommunicationEventsSink(") + (s ? "set" : "none") + ")");
  }
  HRESULT get_AsyncDataHandler(IUnknown** handler) override {
    *handler = asyncDataHandler.Get();
    // The caller receives a reference of its own to release; without this, its Release would use
    // up the one asyncDataHandler holds.
    if (*handler) (*handler)->AddRef();
    return S_OK;
  }
  HRESULT get_FDTDTMState(int32_t* state) override {
    *state = fdtState;
    return S_OK;
  }
  HRESULT put_FDTDTMState(int32_t state) override {
    fdtState = state;
    // The new state is stored before the hook runs, so the hook can already read it. The record
    // follows the hook: if putting 1 makes the hook put 2, calls shows FDTDTMState(2) before
    // FDTDTMState(1), and the state ends as 2.
    if (onFdtState) onFdtState(state);
    return Record("FDTDTMState(" + std::to_string(state) + ")");
  }
  HRESULT get_StorageState(int32_t* state) override {
    *state = storageState;
    return S_OK;
  }
  HRESULT put_StorageState(int32_t state) override {
    // Leaves no entry in calls; a test checks storageState itself.
    storageState = state;
    return S_OK;
  }
  // Kinds 0 and 1 count as started. Kind 2, for instance, is recorded and returns S_OK too, but
  // with started false, so the flag decides and not the result.
  HRESULT StartOnlineAction(const std::string& id, int32_t kind, bool* started) override {
    *started = kind == 0 || kind == 1;
    return Record("StartOnlineAction(" + id + "," + std::to_string(kind) + ")");
  }
  HRESULT EndOnlineAction(const std::string& id, int32_t kind, bool success) override {
    return Record("EndOnlineAction(" + id + "," + std::to_string(kind) + "," + (success ? "1" : "0") + ")");
  }
  HRESULT get_OpenControls(IVariantCollection** controls) override {
    *controls = nullptr;
    return S_OK;
  }
  HRESULT ReleaseFrameReferences() override { return Record("ReleaseFrameReferences"); }
  HRESULT BuildBusMasterConfigurationPart() override { return Record("BuildBusMasterConfigurationPart"); }
  HRESULT get_WriteNotAvailableVariablesToDevice(bool* value) override {
    *value = false;
    return S_OK;
  }

private:
  // Returns S_OK so that a recording member can end in one return statement.
  HRESULT Record(std::string call) {
    calls.push_back(std::move(call));
    return S_OK;
  }
};

// The queue's main client: records every answer as "Connect|Disconnect|Transaction(id)" and its
// document; onAnswer runs inside the call (a test may send from there or fail the call).
class FakeCommClient final : public kv::ComObject<FakeCommClient, IFdtCommunicationEvents, IFDTCommWrapper,
                                                  kv::fdtbusiness::ICommunicationClient> {
public:
  // Handed out unchanged by get_ConnectionCheckState; a test has to change it to play a connection
  // that is not yet checked.
  int32_t checkState = kv::fdtbusiness::ccsChecked;
  // Runs parallel to documents: the same index in both belongs to the same call, and an abort adds
  // an empty document to keep them in step.
  std::vector<std::string> answers;
  std::vector<std::string> documents;
  // Its result becomes the result of the answer call; when it is not set, each answer succeeds.
  std::function<HRESULT(const std::string& kind, const std::string& id, const std::string& document)> onAnswer;
  ComPtr<IDDContext> context;

  // The communication reference takes the place of the invoke identifier, as in "Abort(REF)".
  HRESULT OnAbort(const std::string& reference) override { return Answer("Abort", reference, ""); }
  HRESULT OnConnectResponse(const std::string& id, const std::string& d) override { return Answer("Connect", id, d); }
  HRESULT OnDisconnectResponse(const std::string& id, const std::string& d) override {
    return Answer("Disconnect", id, d);
  }
  HRESULT OnTransactionResponse(const std::string& id, const std::string& d) override {
    return Answer("Transaction", id, d);
  }
  // Recorded exactly like OnTransactionResponse, so the log does not tell the two routes apart.
  // The document is copied, not moved from, and the caller's string keeps its content.
  HRESULT TakeTransactionResponse(const std::string& id, std::string&& d) override {
    return Answer("Transaction", id, d);
  }

  HRESULT get_FDTCommunication(IFdtCommunication** c) override {
    *c = nullptr;
    return S_OK;
  }
  // Accepted but not kept: get_FDTCommunication still answers null afterwards. The container pair
  // behaves the same way.
  HRESULT putref_FDTCommunication(IFdtCommunication*) override { return S_OK; }
  HRESULT get_FDTContainer(IFdtContainer** c) override {
    *c = nullptr;
    return S_OK;
  }
  HRESULT putref_FDTContainer(IFdtContainer*) override { return S_OK; }
  HRESULT get_IsConnecting(VARIANT_BOOL* c) override {
    *c = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_BRVCommunicationCallBack(IUnknown** c) override {
    *c = nullptr;
    return S_OK;
  }
  HRESULT get_BRVContext(IUnknown** c) override {
    *c = context.Get();
    // The reference belongs to the caller, while context keeps its own.
    if (*c) (*c)->AddRef();
    return S_OK;
  }
  HRESULT get_ConnectionCheckState(int32_t* state) override {
    *state = checkState;
    return S_OK;
  }

private:
  // Both records are written before onAnswer runs, so the hook finds its own call as the last
  // entry, and answers it provokes are logged behind it.
  HRESULT Answer(const std::string& kind, const std::string& id, const std::string& document) {
    answers.push_back(kind + "(" + id + ")");
    documents.push_back(document);
    return onAnswer ? onAnswer(kind, id, document) : S_OK;
  }
};

// A frame channel that records each request ("Connect(id,protocol)", "Disconnect(id)",
// "Transaction(id)") and answers as scripted per request: later (posted on the loop), inside the
// call, not at all, refused (false), or by failing the call.
class ScriptedChannel final : public kv::ComObject<ScriptedChannel, IFdtCommunication> {
public:
  // To the requester, Never looks like Later at first: the request is accepted and only the answer
  // stays out. Refuse and Raise send no answer either.
  enum class Mode { Later, InCall, Never, Refuse, Raise };
  struct Script {
    Mode mode = Mode::Later;
    // Used by Later and InCall only.
    std::string answer = "<answer/>";
  };

  // Only a reference to the loop is kept, so the loop has to outlive the channel.
  explicit ScriptedChannel(kv::MessageLoop& loop) : loop_(loop) {}

  std::vector<std::string> requests;
  std::vector<std::string> documents;
  // An entry is not used up: each request with that identifier gets the same script again.
  std::map<std::string, Script> scriptFor;  // by invoke identifier, first
  // Used up from the front, one per request that has no entry in scriptFor.
  std::deque<Script> scripts;               // else one per request; Later with "<answer/>" when empty
  // Replaced by each connect request, even a refused one, and not cleared by a disconnect.
  ComPtr<IFdtCommunicationEvents> callback;

  HRESULT ConnectRequest(IFdtCommunicationEvents* cb, const std::string& id, const std::string& protocol,
                         const std::string& request, VARIANT_BOOL* result) override {
    // Has to be set before Take, which for InCall sends the answer at once through this pointer.
    callback = cb;
    return Take("Connect(" + id + "," + protocol + ")", 1, id, request, result);
  }
  HRESULT DisconnectRequest(const std::string& id, const std::string& request, VARIANT_BOOL* result) override {
    return Take("Disconnect(" + id + ")", 2, id, request, result);
  }
  HRESULT TransactionRequest(const std::string& id, const std::string& request, VARIANT_BOOL* result) override {
    return Take("Transaction(" + id + ")", 3, id, request, result);
  }
  HRESULT Abort(const std::string&) override { return S_OK; }
  HRESULT GetSupportedProtocols(std::string* r) override {
    r->clear();
    return S_OK;
  }
  // Sequences are declined by VARIANT_FALSE with S_OK, and no request is recorded.
  HRESULT SequenceBegin(const std::string&, VARIANT_BOOL* r) override { return False(r); }
  HRESULT SequenceStart(const std::string&, VARIANT_BOOL* r) override { return False(r); }
  HRESULT SequenceEnd(const std::string&, VARIANT_BOOL* r) override { return False(r); }

  // Sends an answer of a kind (1 connect, 2 disconnect, 3 transaction) to the callback now.
  void AnswerNow(int kind, const std::string& id, const std::string& document) {
    // The local reference keeps the receiver alive when its handler connects again and thereby
    // replaces callback during the call.
    ComPtr<IFdtCommunicationEvents> cb = callback;
    if (!cb) return;
    if (kind == 1)
      (void)cb->OnConnectResponse(id, document);
    else if (kind == 2)
      (void)cb->OnDisconnectResponse(id, document);
    else
      (void)cb->OnTransactionResponse(id, document);
  }

private:
  static HRESULT False(VARIANT_BOOL* r) {
    *r = VARIANT_FALSE;
    return S_OK;
  }
  // Shared path of the three requests; kind is the number AnswerNow uses to choose the event. The
  // request is recorded before the script acts, so refused and failing ones appear in the log too.
  HRESULT Take(std::string record, int kind, const std::string& id, const std::string& request, VARIANT_BOOL* result) {
    requests.push_back(std::move(record));
    documents.push_back(request);
    Script script;
    // The identifier wins over the queue. With Never for "a" and one Refuse in scripts, request
    // "a" gets no answer and the Refuse waits for the next other identifier.
    if (auto it = scriptFor.find(id); it != scriptFor.end()) {
      script = it->second;
    } else if (!scripts.empty()) {
      script = scripts.front();
      scripts.pop_front();
    }
    *result = VARIANT_TRUE;
    switch (script.mode) {
      case Mode::Later: {
        // Keeps the channel alive until the posted answer has run, even if the test lets go of it
        // earlier.
        ComPtr<ScriptedChannel> self(this);
        // Identifier and answer are captured as copies, because the originals may be gone when the
        // loop runs. The callback is looked up only then, so a connect made in between receives
        // the answer.
        loop_.Post([self, kind, id, answer = script.answer] { self->AnswerNow(kind, id, answer); });
        break;
      }
      // The receiver is entered before the request returns, so a client must have noted the
      // identifier before it sends.
      case Mode::InCall: AnswerNow(kind, id, script.answer); break;
      case Mode::Never: break;
      case Mode::Refuse: *result = VARIANT_FALSE; break;
      // The result already says VARIANT_TRUE here; the failing HRESULT is what tells the
      // requester.
      case Mode::Raise: return kv::ReportError(static_cast<HRESULT>(0x80041234u), "channel", "broken link");
    }
    return S_OK;
  }
  kv::MessageLoop& loop_;
};

// The frame's event interface that records each call as "Member(first argument)" and fails the
// members listed in `failing` (E_FAIL with an error record).
class FailingDtmEvents final : public kv::ComObject<FailingDtmEvents, IDtmEvents> {
public:
  std::vector<std::string> calls;
  // Whole member names such as "OnProgress"; a listed member fails on each call until the test
  // removes it.
  std::vector<std::string> failing;

  HRESULT OnErrorMessage(const std::string& tag, const std::string&) override { return Call("OnErrorMessage", tag); }
  HRESULT OnProgress(const std::string& tag, const std::string&, int16_t, VARIANT_BOOL) override {
    return Call("OnProgress", tag);
  }
  HRESULT OnUploadFinished(const std::string& id, VARIANT_BOOL) override { return Call("OnUploadFinished", id); }
  HRESULT OnDownloadFinished(const std::string& id, VARIANT_BOOL) override { return Call("OnDownloadFinished", id); }
  HRESULT OnFunctionChanged(const std::string& tag) override { return Call("OnFunctionChanged", tag); }
  HRESULT OnOnlineStateChanged(const std::string& tag, VARIANT_BOOL) override {
    return Call("OnOnlineStateChanged", tag);
  }
  HRESULT OnPreparedToRelease(const std::string& tag) override { return Call("OnPreparedToRelease", tag); }
  HRESULT OnPreparedToReleaseCommunication(const std::string& tag) override {
    return Call("OnPreparedToReleaseCommunication", tag);
  }
  HRESULT OnInvokedFunctionFinished(const std::string& id, VARIANT_BOOL) override {
    return Call("OnInvokedFunctionFinished", id);
  }
  HRESULT OnParameterChanged(const std::string& tag, const std::string&) override {
    return Call("OnParameterChanged", tag);
  }
  HRESULT OnApplicationClosed(const std::string& id) override { return Call("OnApplicationClosed", id); }
  HRESULT OnChannelFunctionChanged(const std::string& tag, const std::string&) override {
    return Call("OnChannelFunctionChanged", tag);
  }
  HRESULT OnPrint(const std::string& tag, const std::string&) override { return Call("OnPrint", tag); }

private:
  HRESULT Call(const std::string& member, const std::string& argument) {
    // Logged before the failure check, so failing calls count as well. With "OnPrint" in failing,
    // OnPrint for tag T logs "OnPrint(T)" and fails with the text "OnPrint failed", while other
    // members return S_OK.
    calls.push_back(member + "(" + argument + ")");
    for (const std::string& f : failing)
      if (f == member) return kv::ReportError(E_FAIL, "frame", member + " failed");
    return S_OK;
  }
};

// ---- the connection side

// The job handler as the communication wrapper reaches it: counts FailTransferJobs.
class FakeTransferJobs final : public kv::ComObject<FakeTransferJobs, kv::fdtbusiness::ITransferJobs> {
public:
  // Counts the calls, not the jobs they would end.
  int failed = 0;
  HRESULT FailTransferJobs() override {
    ++failed;
    return S_OK;
  }
};

// The frame's container as the communication wrapper sees it: records the IDtmEvents calls it
// makes ("OnOnlineStateChanged(tag,1)", "OnFunctionChanged(tag)", "OnErrorMessage(tag,text)").
class RecordingFrameContainer final : public kv::ComObject<RecordingFrameContainer, IFdtContainer, IDtmEvents> {
public:
  // In call order. The events that return S_OK directly leave no trace here, nor do the
  // container's own requests.
  std::vector<std::string> events;

  // Saving, locking and unlocking are granted without bookkeeping, so unmatched locks go
  // unnoticed.
  HRESULT SaveRequest(const std::string&, VARIANT_BOOL* r) override { return True(r); }
  HRESULT LockDataSet(const std::string&, VARIANT_BOOL* r) override { return True(r); }
  HRESULT UnlockDataSet(const std::string&, VARIANT_BOOL* r) override { return True(r); }
  HRESULT GetXmlSchemaPath(std::string* path) override {
    path->clear();
    return S_OK;
  }
  HRESULT OnErrorMessage(const std::string& tag, const std::string& message) override {
    return Record("OnErrorMessage(" + tag + "," + message + ")");
  }
  HRESULT OnProgress(const std::string&, const std::string&, int16_t, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnUploadFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnDownloadFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnFunctionChanged(const std::string& tag) override { return Record("OnFunctionChanged(" + tag + ")"); }
  HRESULT OnOnlineStateChanged(const std::string& tag, VARIANT_BOOL online) override {
    return Record("OnOnlineStateChanged(" + tag + "," + (online ? "1" : "0") + ")");
  }
  HRESULT OnPreparedToRelease(const std::string&) override { return S_OK; }
  HRESULT OnPreparedToReleaseCommunication(const std::string&) override { return S_OK; }
  HRESULT OnInvokedFunctionFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnParameterChanged(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnApplicationClosed(const std::string&) override { return S_OK; }
  HRESULT OnChannelFunctionChanged(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnPrint(const std::string&, const std::string&) override { return S_OK; }

  // The online-state reports only ("1" or "0" each).
  std::string OnlineReports() const {
    std::string out;
    // The flag is the character before the closing bracket: "OnOnlineStateChanged(PT<1>,1)" yields
    // 1. Counting from the end works whatever the tag contains. Going online and then offline
    // gives "10", and no reports give empty text.
    for (const std::string& event : events)
      if (event.rfind("OnOnlineStateChanged(", 0) == 0) out += event[event.size() - 2];
    return out;
  }

private:
  static HRESULT True(VARIANT_BOOL* r) {
    *r = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT Record(std::string event) {
    events.push_back(std::move(event));
    return S_OK;
  }
};

}  // namespace businesstest
