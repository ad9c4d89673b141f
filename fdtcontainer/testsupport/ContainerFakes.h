/*
 * Lets a test play every partner of the container and see afterwards what was called and in which
 * order. The container creates the fake controls by ProgID, so a test has no hold on them
 * beforehand; they take their answers from one shared script and log into it. The frame, the DTM
 * and the SDK manager are objects of the test, with their own settings and call lists. The shared
 * script outlives a test, so it has to be reset before the next one relies on its log, its answers
 * or the numbers of the controls.
 */
#pragma once
// Test support of KvFdtContainer (target KvFdtContainerTestSupport):
//   RecordingPage    a page control (IDDGUI, IGUICtrl, IDDPrint) that logs every call
//   RecordingModule  an SDK module page (ISDKModule, ISDKModuleRefresh) with scripted answers
//   PlainControl     a widget control that is neither page nor module
//   RecordingFrame   the frame's container with its events (IDtmEvents)
//   RecordingDtm     the DTM object the frame hands the container: context provider, model
//                    provider, the business object's call-backs, online parameter requests (answered
//                    by downloadAnswer), diagnosis (ReleaseCompare recorded)
//   SdkContext       a real context seen through a wrapper that can name another data folder and
//                    another SDK manager; it hands itself to every thread (direct registration)
//   FakeSdkManager   records StartActiveX and CloseActiveX; StartActiveX calls the container back
// Fake page classes are registered under their own ProgIDs and under "KvStdControls.ctrlStdParam",
// so that the container's standard pages are recording pages.

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "ddmodel/context/Context.h"
#include "ddmodel/context/ContextInterfaces.h"
#include "fdtbusiness/testsupport/InformationOverride.h"
#include "fdtcontainer/ContainerInterfaces.h"
#include "fdttools/FdtToolsInterfaces.h"
#include "platform/com/ComServer.h"
#include "platform/fdt/FdtInterfaces.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"
#include "platform/sdk/SdkModule.h"
#include "platform/sdk/SdkRefresh.h"
#include "platform/sdk/tests/SdkFakes.h"
#include "platform/variant/EnumVariant.h"
#include "platform/variant/Variant.h"

namespace kv::fdtcontainer::test {

// What the fake controls answer and where they log; reset by each test.
struct ControlScript {
  // An entry is the control's number, a dot and the call, such as "1.QueryDisconnect", so the log
  // shows the order across all controls.
  std::vector<std::string> log;
  // This result and the next are returned after the call was logged, so a refused call is in the
  // log as well.
  HRESULT setStartMenuHr = S_OK;
  HRESULT showObjectHr = S_OK;
  // Read when a control is created; a later change has no effect on controls that exist already.
  int32_t minWidth = 0, minHeight = 0;
  // The result flag of a page's GetDocumentation.
  bool printAnswer = false;
  // The answer of pages; modules take theirs from moduleAnswers.
  bool queryDisconnect = true;
  std::deque<int32_t> moduleAnswers;                // QueryDisconnect of modules; empty: 4
  std::function<void(const std::string&)> during;   // runs inside every logged call
  std::function<void(ICDDDefinitionSet*)> collect;  // fills a page's refresh set
  // Numbers the controls of all fake classes in the order of their creation; the first after a
  // reset is "1".
  int32_t counter = 0;
  // Also drops the two functions, which may refer to locals of a test that has ended. It must not
  // run from inside one of them, since it would destroy the function being executed.
  void Reset() { *this = ControlScript(); }
  // The calls logged whose text starts with prefix.
  std::vector<std::string> Calls(const std::string& prefix = "") const {
    std::vector<std::string> out;
    // The prefix has to include the control's number: "2.Show" finds the ShowObject calls of the
    // second control, while "Show" finds nothing. An empty prefix returns the whole log. rfind
    // with position 0 looks at the start of the text only.
    for (const std::string& c : log)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};
// An inline function has one static object for the whole program, so the controls and the tests
// see the same script even from different source files.
inline ControlScript& Script() {
  static ControlScript script;
  return script;
}

// Widget, number and logging shared by the fake controls. They inherit it privately, so none of it
// shows on their outside, and each gives its widget away through GetWidget.
class FakeWidgetControl {
protected:
  // The minimum size is set before anybody can ask for the widget, so a container that sizes
  // itself by its page finds the scripted values at once.
  FakeWidgetControl() : widget_(new QWidget) {
    widget_->setMinimumSize(Script().minWidth, Script().minHeight);
    name_ = std::to_string(++Script().counter);
  }
  // The pointer turns null if the widget was deleted elsewhere, for instance together with its Qt
  // parent, so no dangling address is handed on.
  ~FakeWidgetControl() { kv::gui::DisposeWidget(widget_.data()); }
  // The entry is written before the hook runs, so the hook finds its own call last in the log, and
  // calls it causes itself follow behind it.
  void Log(const std::string& call) {
    Script().log.push_back(name_ + "." + call);
    // The hook gets the call without the number. It runs again for calls it triggers on a fake
    // control, so it needs its own condition to end such a recursion.
    if (Script().during) Script().during(call);
  }
  QPointer<QWidget> widget_;
  std::string name_;
};

// Most calls go through Note, which logs and succeeds. GetWidget, SetSite, the title, and the
// getters of lock, action type and online state leave no entry, so a test cannot count on seeing
// them. Arguments appear in an entry only where the method writes them into its text.
class RecordingPage final : public kv::ComObject<RecordingPage, IDDGUI, IGUICtrl, IDDPrint, IWidgetControl>,
                            FakeWidgetControl {
public:
  // Hands out the widget without giving up ownership: the control's destructor still disposes of
  // it.
  HRESULT GetWidget(QWidget** w) override {
    *w = widget_;
    return S_OK;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  // The entry tells a call with a context from one with null.
  HRESULT Initialize(IDDContext* c) override {
    return Note(std::string("Initialize(") + (c ? "context" : "null") + ")");
  }
  // The answer is stored before the call is logged, so a hook that changes queryDisconnect affects
  // the next query and not this one.
  HRESULT QueryDisconnect(bool* r) override {
    *r = Script().queryDisconnect;
    return Note("QueryDisconnect");
  }
  // Agrees whatever queryDisconnect says; a refusal can be scripted for the query alone.
  HRESULT Disconnect(bool* r) override {
    *r = true;
    return Note("Disconnect");
  }
  HRESULT ShowObject(i_enumDDAccessType a, ICDDObject*) override {
    // The result is read after the hook has run, unlike in QueryDisconnect, so a hook may still
    // decide how this very call ends.
    Log("ShowObject(" + std::to_string(a) + ")");
    return Script().showObjectHr;
  }
  HRESULT StartMenu(i_enumDDAccessType, ICDDMenu*) override { return Note("StartMenu"); }
  HRESULT StartEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return Note("StartEditDisplay"); }
  HRESULT LockGUI() override { return Note("LockGUI"); }
  HRESULT UnlockGUI() override { return Note("UnlockGUI"); }
  // Answers as if the user had confirmed, without a dialog, so a test does not block here. The
  // title and the text are not logged.
  HRESULT ShowUserMessage(i_enumDDMessageIcons, const std::string&, const std::string&, ICDDVariable*,
                          const std::string&, int32_t, i_enumDDBuiltinResponses* r) override {
    *r = i_BI_SUCCESS;
    return Note("ShowUserMessage");
  }
  HRESULT CommunicationSignal(i_enumCommunicationSignal s, ICDDTransactionDef*) override {
    return Note("CommunicationSignal(" + std::to_string(s) + ")");
  }
  HRESULT NotifyConnectionStatusChange(bool online) override {
    return Note(std::string("NotifyConnectionStatusChange(") + (online ? "true" : "false") + ")");
  }
  // Logged without the "put_", as are LockUpdate and ActionType: the entry for "de" is
  // "LanguageIdentifier(de)".
  HRESULT put_LanguageIdentifier(const std::string& l) override { return Note("LanguageIdentifier(" + l + ")"); }
  HRESULT StopEditItem(ICDDDefinition*, int32_t i, ICDDDefinition*) override {
    return Note("StopEditItem(" + std::to_string(i) + ")");
  }
  HRESULT put_LockUpdate(bool v) override { return Note(std::string("LockUpdate(") + (v ? "true" : "false") + ")"); }
  // Does not follow put_LockUpdate: it reports false even after true was set. The log is the place
  // to check the lock.
  HRESULT get_LockUpdate(bool* v) override {
    *v = false;
    return S_OK;
  }
  HRESULT RefreshView(bool* r) override {
    *r = false;
    return Note("RefreshView");
  }
  HRESULT StartRecord(i_enumDDAccessType, ICDDRecord*) override { return Note("StartRecord"); }
  HRESULT StartWriteAsOne(i_enumDDAccessType, ICDDWriteAsOne*) override { return Note("StartWriteAsOne"); }
  HRESULT UpdateMenu(i_enumDDAccessType, ICDDMenu*) override { return Note("UpdateMenu"); }
  HRESULT UpdateEditDisplay(i_enumDDAccessType, ICDDEditDisplay*) override { return Note("UpdateEditDisplay"); }
  HRESULT OnLockDataSet(const std::string& u) override { return Note("OnLockDataSet(" + u + ")"); }
  HRESULT OnUnlockDataSet(const std::string& u) override { return Note("OnUnlockDataSet(" + u + ")"); }
  // Logs access and menu as "SetStartMenu(1,menu)" and then returns the scripted result, which can
  // make the container's start of a page fail.
  HRESULT SetStartMenu(i_enumDDAccessType a, const std::string& m) override {
    Log("SetStartMenu(" + std::to_string(a) + "," + m + ")");
    return Script().setStartMenuHr;
  }
  HRESULT get_Title(std::string* t) override {
    *t = "";
    return S_OK;
  }
  HRESULT put_Title(const std::string&) override { return S_OK; }
  // The set is filled before the call is logged, so a hook on this entry already sees the
  // collected definitions.
  HRESULT CollectRefreshData(ICDDDefinitionSet* set) override {
    if (Script().collect) Script().collect(set);
    return Note("CollectRefreshData");
  }
  HRESULT get_ActionType(int32_t* a) override {
    *a = 0;
    return S_OK;
  }
  HRESULT put_ActionType(int32_t a) override { return Note("ActionType(" + std::to_string(a) + ")"); }
  HRESULT get_IsOnline(bool* o) override {
    *o = false;
    return S_OK;
  }
  // The string for the document is left untouched; only the flag carries the scripted answer.
  HRESULT GetDocumentation(int32_t f, const std::string& type, std::string*, bool* r) override {
    *r = Script().printAnswer;
    return Note("GetDocumentation(" + std::to_string(f) + "," + type + ")");
  }

private:
  // For calls that cannot fail. Methods with a scripted result call Log and return that result
  // themselves.
  HRESULT Note(const std::string& call) {
    Log(call);
    return S_OK;
  }
};

// Only QueryDisconnect and RefreshView are logged; the remaining methods succeed silently. The
// shared numbering keeps its entries apart from those of pages, whose log texts can be the same.
class RecordingModule final : public kv::ComObject<RecordingModule, ISDKModule, ISDKModuleRefresh, IWidgetControl>,
                              FakeWidgetControl {
public:
  HRESULT GetWidget(QWidget** w) override {
    *w = widget_;
    return S_OK;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  HRESULT Initialize(const std::string&, int32_t, const std::string&, ISDKManager*) override { return S_OK; }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT Reserved3(int32_t, int32_t) override { return S_OK; }
  // Not scripted: moduleAnswers applies to QueryDisconnect alone.
  HRESULT QueryModuleRelease(const std::string&, int32_t* a) override {
    *a = 4;
    return S_OK;
  }
  HRESULT QueryDisconnect(int32_t* answer) override {
    *answer = 4;
    // The answers are used up from the front, but the last one stays. With {2, 4} the first query
    // gets 2 and all later ones get 4; with a single entry each query gets it. The queue is
    // shared, so with several modules the order of the queries decides which one gets which
    // answer.
    if (!Script().moduleAnswers.empty()) {
      *answer = Script().moduleAnswers.front();
      if (Script().moduleAnswers.size() > 1) Script().moduleAnswers.pop_front();
    }
    // The entry holds the answer given, for instance "3.QueryDisconnect=4", so the log shows how
    // the queue was shared out.
    Log("QueryDisconnect=" + std::to_string(*answer));
    return S_OK;
  }
  HRESULT Disconnect() override { return S_OK; }
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }
  HRESULT OnLanguageIDChange(const std::string&) override { return S_OK; }
  HRESULT Reserved10(int32_t, int32_t) override { return S_OK; }
  HRESULT Reserved11(int32_t, int32_t, int32_t) override { return S_OK; }
  // Leaves the caller's Variant as it is and still reports success.
  HRESULT GetPersistentData(Variant*) override { return S_OK; }
  HRESULT SetPersistentData(const Variant&) override { return S_OK; }
  HRESULT Reserved14(int32_t) override { return S_OK; }
  HRESULT RefreshView() override {
    Log("RefreshView");
    return S_OK;
  }
};

// Offers neither IDDGUI nor ISDKModule, so a query for either fails, while its widget can still be
// placed. It writes no log entries but takes a number like the others, which shifts the numbers of
// controls created after it.
class PlainControl final : public kv::ComObject<PlainControl, IWidgetControl>, FakeWidgetControl {
public:
  HRESULT GetWidget(QWidget** w) override {
    *w = widget_;
    return S_OK;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
};

// ProgIDs of the fakes alone, for tests that want a certain kind of control and not the standard
// page.
inline constexpr const char* kPageProgId = "KvFdtContainerTest.Page";
inline constexpr const char* kModuleProgId = "KvFdtContainerTest.Module";
inline constexpr const char* kPlainProgId = "KvFdtContainerTest.Plain";

// The fake classes; the standard parameter page's ProgID names the recording page.
inline std::span<const kv::ComClassInfo> FakeControlClasses() {
  // Static, because the returned span only refers to the entries and would dangle with a local
  // array. Two entries create the same page class under different class ids and ProgIDs; each
  // created page is still an object of its own, with its own number.
  static const kv::ComClassInfo classes[] = {
      {kv::MakeGuid("{7A1E0C11-0000-4000-8000-000000000001}"),
       nullptr,
       kPageProgId,
       "page",
       &kv::CreateComInstance<RecordingPage>,
       {}},
      {kv::MakeGuid("{7A1E0C11-0000-4000-8000-000000000002}"),
       nullptr,
       kModuleProgId,
       "module",
       &kv::CreateComInstance<RecordingModule>,
       {}},
      {kv::MakeGuid("{7A1E0C11-0000-4000-8000-000000000003}"),
       nullptr,
       kPlainProgId,
       "plain",
       &kv::CreateComInstance<PlainControl>,
       {}},
      {kv::MakeGuid("{7A1E0C11-0000-4000-8000-000000000004}"),
       nullptr,
       "KvStdControls.ctrlStdParam",
       "std page",
       &kv::CreateComInstance<RecordingPage>,
       {}},
  };
  return classes;
}

// Logs error messages, closed applications, changed channel functions and print requests. The
// other events succeed without an entry, and the requests to save, lock and unlock are granted.
class RecordingFrame final : public kv::ComObject<RecordingFrame, IFdtContainer, IDtmEvents> {
public:
  std::vector<std::string> calls;
  // With a failure code OnPrint logs the request first and fails then, so a test can check both
  // the document and the container's reaction.
  HRESULT printHr = S_OK;

  HRESULT SaveRequest(const std::string&, VARIANT_BOOL* r) override { return Answer(r); }
  HRESULT LockDataSet(const std::string&, VARIANT_BOOL* r) override { return Answer(r); }
  HRESULT UnlockDataSet(const std::string&, VARIANT_BOOL* r) override { return Answer(r); }
  HRESULT GetXmlSchemaPath(std::string* r) override {
    r->clear();
    return S_OK;
  }
  // Tag and message stand side by side, so a message for DTM1 reads "OnErrorMessage(DTM1,text)".
  HRESULT OnErrorMessage(const std::string& tag, const std::string& m) override {
    return Note("OnErrorMessage(" + tag + "," + m + ")");
  }
  HRESULT OnProgress(const std::string&, const std::string&, int16_t, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnUploadFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnDownloadFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnFunctionChanged(const std::string&) override { return S_OK; }
  HRESULT OnOnlineStateChanged(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnPreparedToRelease(const std::string&) override { return S_OK; }
  HRESULT OnPreparedToReleaseCommunication(const std::string&) override { return S_OK; }
  HRESULT OnInvokedFunctionFinished(const std::string&, VARIANT_BOOL) override { return S_OK; }
  HRESULT OnParameterChanged(const std::string&, const std::string&) override { return S_OK; }
  HRESULT OnApplicationClosed(const std::string& id) override { return Note("OnApplicationClosed(" + id + ")"); }
  HRESULT OnChannelFunctionChanged(const std::string& t, const std::string& p) override {
    return Note("OnChannelFunctionChanged(" + t + "," + p + ")");
  }
  HRESULT OnPrint(const std::string& tag, const std::string& call) override {
    Log("OnPrint(" + tag + "," + call + ")");
    // Goes through ReportError and not through a bare return, so that the failure comes with a
    // source and a description.
    if (FAILED(printHr)) return kv::ReportError(printHr, "frame", "printer offline");
    return S_OK;
  }

private:
  // -1 is VARIANT_TRUE, the value with all bits set.
  HRESULT Answer(VARIANT_BOOL* r) {
    *r = -1;
    return S_OK;
  }
  void Log(const std::string& call) { calls.push_back(call); }
  HRESULT Note(const std::string& call) {
    Log(call);
    return S_OK;
  }
};

// A channel of the DTM, known by its path.
class PathChannel final : public kv::ComObject<PathChannel, IFdtChannel> {
public:
  // The path is all that tells one channel from another; parameters are empty, and setting them is
  // refused through the result flag while the call itself succeeds.
  explicit PathChannel(std::string path) : path_(std::move(path)) {}
  HRESULT GetChannelParameters(const std::string&, const std::string&, std::string* r) override {
    r->clear();
    return S_OK;
  }
  HRESULT GetChannelPath(std::string* r) override {
    *r = path_;
    return S_OK;
  }
  HRESULT SetChannelParameters(const std::string&, const std::string&, const std::string&, VARIANT_BOOL* r) override {
    *r = 0;
    return S_OK;
  }

private:
  std::string path_;
};

// The DTM's channels by their paths.
class PathChannels final : public kv::ComObject<PathChannels, ChannelCollectionFdtView> {
public:
  // Creates one channel for each path and keeps their order. The same path twice gives two
  // channels.
  explicit PathChannels(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) channels_.push_back(kv::MakeCom<PathChannel>(p));
  }
  // Access by index is not offered: a caller has to go through the enumerator.
  HRESULT get_Item(const Variant&, IFdtChannel**) override { return E_NOTIMPL; }
  HRESULT get_Count(int32_t* count) override {
    *count = static_cast<int32_t>(channels_.size());
    return S_OK;
  }
  HRESULT get_NewEnum(IUnknown** enumerator) override {
    // The enumerator gets a list of its own, so each call starts again at the first channel.
    std::vector<Variant> items;
    // The cast goes by way of IFdtChannel, which settles which IUnknown base is meant before the
    // pointer is stored in a Variant.
    for (auto& c : channels_) items.emplace_back(static_cast<IUnknown*>(static_cast<IFdtChannel*>(c.Get())));
    *enumerator = kv::CreateEnumVariant(std::move(items)).Detach();
    return S_OK;
  }

private:
  // Holds a reference to each channel for as long as the collection lives.
  std::vector<kv::ComPtr<PathChannel>> channels_;
};

// One object answers for all the roles in which the container knows its DTM, so a query from any
// of its interfaces leads to the same settings and the same call list. Requests are recorded and
// answered but start nothing: a test that needs their effect has to bring it about itself.
class RecordingDtm final
    : public kv::ComObject<RecordingDtm, IDtm, IFdtModelProvider, IContextProvider, IActiveXCallBack, IGUIContCallBack,
                           IDtmOnlineParameter, IDtmChannel, IDtmDiagnosis> {
public:
  bool downloadAnswer = true;  // DownloadRequest takes the request
  // Read at every GetChannels, which builds a new collection, so a change shows with the next call
  // and leaves collections handed out before as they were.
  std::vector<std::string> channelPaths{"CH1", "CH2"};
  HRESULT GetChannels(ChannelCollectionFdtView** channels) override {
    *channels = kv::ComPtr<ChannelCollectionFdtView>(kv::MakeCom<PathChannels>(channelPaths)).Detach();
    return S_OK;
  }
  // Set by the test. If it is left null while provideContext is true, the getter succeeds with a
  // null context.
  kv::ComPtr<IDDContext> context;
  kv::ComPtr<RecordingFrame> frame{new RecordingFrame()};
  // Sent back as the DTM's tag, by which entries of the frame can be matched to this DTM.
  std::string systemTag = "DTM1";
  bool privateDialogs = true;
  // False refuses a control through the flag of ActiveXControlInit; the call itself still succeeds
  // and is logged.
  bool allowInit = true;
  // False makes the context getter fail with E_FAIL and a null pointer, even if a context is set.
  bool provideContext = true;
  std::vector<std::string> calls;
  // Each of the interfaces brings its own IUnknown base, so a direct conversion would be
  // ambiguous; going through IDtm picks one.
  IUnknown* Unknown() { return static_cast<IDtm*>(this); }

  // IContextProvider
  HRESULT get_ContextObject(IDDContext** c) override {
    *c = provideContext ? kv::ComPtr<IDDContext>(context).Detach() : nullptr;
    // The pointer was set on the line above through a temporary ComPtr whose Detach gives the
    // caller a reference of its own, so the DTM keeps its context. The other getters for objects
    // work the same way.
    return provideContext ? S_OK : E_FAIL;
  }
  // IActiveXCallBack, IGUIContCallBack
  HRESULT ActiveXControlInit(int32_t* f, VARIANT_BOOL* allowed) override {
    *allowed = allowInit ? VARIANT_TRUE : VARIANT_FALSE;
    // Reads the number behind the pointer, so the caller must not pass null. The entry appears
    // whether the control is allowed or not.
    return Note("ActiveXControlInit(" + std::to_string(*f) + ")");
  }
  HRESULT ActiveXControlRelease(int32_t* f, VARIANT_BOOL* result) override {
    *result = VARIANT_TRUE;
    return Note("ActiveXControlRelease(" + std::to_string(*f) + ")");
  }
  HRESULT OnActionStart(const std::string& id) override { return Note("OnActionStart(" + id + ")"); }
  HRESULT OnActionFinished(const std::string& id) override { return Note("OnActionFinished(" + id + ")"); }
  HRESULT OnActiveXControlInit(const std::string& id) override { return Note("OnActiveXControlInit(" + id + ")"); }
  HRESULT OnActiveXControlTerminate(const std::string& id) override {
    return Note("OnActiveXControlTerminate(" + id + ")");
  }
  // IFdtModelProvider
  HRESULT get_systemTag(std::string* t) override {
    *t = systemTag;
    return S_OK;
  }
  HRESULT get_ParentContainer(IFdtContainer** c) override {
    *c = kv::ComPtr<IFdtContainer>(frame).Detach();
    // The caller owns the reference it got; the frame stays held by this object as well.
    return S_OK;
  }
  // Succeeds with null: this DTM has no parent communication.
  HRESULT get_ParentComm(IFdtCommunication** c) override {
    *c = nullptr;
    return S_OK;
  }
  HRESULT get_SchemaPath(std::string* p) override {
    p->clear();
    return S_OK;
  }
  HRESULT get_PrivateDialogsEnabled(VARIANT_BOOL* e) override {
    *e = privateDialogs ? -1 : 0;
    return S_OK;
  }
  // IDtm
  HRESULT Environment(const std::string&, IFdtContainer*, VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT InitNew(const std::string&, VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT Config(const std::string&, VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT SetCommunication(IFdtCommunication*, VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT PrepareToRelease(VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT PrepareToReleaseCommunication(VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT ReleaseCommunication(VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT PrepareToDelete(VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT SetLanguage(int32_t, VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT GetFunctions(const std::string&, std::string* r) override {
    r->clear();
    return S_OK;
  }
  // Keeps the id and the whole function call document in the entry, so a test can compare the text
  // the container sent.
  HRESULT InvokeFunctionRequest(const std::string& id, const std::string& call, VARIANT_BOOL* r) override {
    Log("InvokeFunctionRequest(" + id + "," + call + ")");
    return Yes(r);
  }
  HRESULT PrivateDialogEnabled(VARIANT_BOOL, VARIANT_BOOL* r) override { return Yes(r); }
  // IDtmOnlineParameter
  HRESULT CancelAction(const std::string&, VARIANT_BOOL* r) override { return Yes(r); }
  // A refusal shows in the flag and not in the result code, so a caller that looks only at the
  // HRESULT would take the request as accepted. UploadRequest below has no such switch and agrees
  // each time.
  HRESULT DownloadRequest(const std::string& id, const std::string& path, VARIANT_BOOL* r) override {
    Log("DownloadRequest(" + id + "," + path + ")");
    *r = downloadAnswer ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT UploadRequest(const std::string& id, const std::string& path, VARIANT_BOOL* r) override {
    Log("UploadRequest(" + id + "," + path + ")");
    return Yes(r);
  }
  // IDtmDiagnosis
  HRESULT Verify(VARIANT_BOOL* r) override { return Yes(r); }
  // InitCompare and ReleaseCompare are logged, so a test can check that they come in pairs; Verify
  // and Compare leave no entry.
  HRESULT InitCompare(const std::string& tag, VARIANT_BOOL* r) override {
    Log("InitCompare(" + tag + ")");
    return Yes(r);
  }
  HRESULT Compare(VARIANT_BOOL* r) override { return Yes(r); }
  HRESULT ReleaseCompare(VARIANT_BOOL* r) override {
    Log("ReleaseCompare");
    return Yes(r);
  }

private:
  // Grants a request with -1, which is VARIANT_TRUE.
  static HRESULT Yes(VARIANT_BOOL* r) {
    *r = -1;
    return S_OK;
  }
  void Log(const std::string& call) { calls.push_back(call); }
  HRESULT Note(const std::string& call) {
    Log(call);
    return S_OK;
  }
};

// The package's information with another data folder.
class SdkContext final : public kv::ComObject<SdkContext, IDDContext, IDDContextMarshal> {
public:
  // Wraps a context that works already. Calls go on to it unless a field below replaces the
  // answer, so a test changes a single property and keeps the real behaviour for the rest. The
  // fields are read at each call and may be set after the container got the wrapper.
  explicit SdkContext(kv::ComPtr<IDDContext> inner) : inner_(std::move(inner)) {}
  kv::ComPtr<ISDK2StdCode> sdk;          // null: the real context's
  std::string dataFolder;                // empty: the package's
  kv::ComPtr<IDDProcessingModel> model;  // null: the real context's
  // Wins over model: the getter then fails with a null pointer even if a model is set.
  bool noModel = false;
  // A failure code is returned without asking the real context, and the caller's pointer is not
  // written. With a success code the real context's own result counts.
  HRESULT typesFactoryHr = S_OK;

  HRESULT Init(const std::string& d) override { return inner_->Init(d); }
  HRESULT InitProcessingModel() override { return inner_->InitProcessingModel(); }
  HRESULT QueryDisconnect(bool* r) override { return inner_->QueryDisconnect(r); }
  // Passed on, so disconnecting the wrapper disconnects the real context too.
  HRESULT Disconnect() override { return inner_->Disconnect(); }
  HRESULT SetMainCommunicationObject(IDDCommunication* c) override { return inner_->SetMainCommunicationObject(c); }
  HRESULT get_TypesFactory(IBRVPBTypesFactory** v) override {
    return FAILED(typesFactoryHr) ? typesFactoryHr : inner_->get_TypesFactory(v);
  }
  HRESULT get_ProcessingModel(IDDProcessingModel** v) override {
    if (noModel) {
      *v = nullptr;
      return E_FAIL;
    }
    // Copying into a temporary ComPtr and detaching it gives the caller its own reference, while
    // the field keeps the replacement for the next call.
    if (model) {
      *v = kv::ComPtr<IDDProcessingModel>(model).Detach();
      return S_OK;
    }
    return inner_->get_ProcessingModel(v);
  }
  HRESULT get_DDDTMGUI(IDDGUI** v) override { return inner_->get_DDDTMGUI(v); }
  HRESULT get_ErrorHandler(IDDError** v) override { return inner_->get_ErrorHandler(v); }
  HRESULT get_Information(IDDInformation** v) override {
    kv::ComPtr<IDDInformation> real;
    // The real information is fetched in either case, because the override is built around it. If
    // that fails, or no folder is named, the real result and pointer go back unchanged.
    const HRESULT hr = inner_->get_Information(real.ReleaseAndGetAddressOf());
    if (FAILED(hr) || dataFolder.empty()) {
      *v = real.Detach();
      return hr;
    }
    // Created anew for each call, so a later change of dataFolder does not reach information
    // objects handed out earlier.
    auto overrides = std::make_shared<kv::fdtbusiness::testsupport::InformationOverrides>();
    overrides->dataPath = dataFolder;
    *v = kv::ComPtr<IDDInformation>(kv::MakeCom<kv::fdtbusiness::testsupport::OverridingInformation>(real, overrides))
             .Detach();
    return S_OK;
  }
  HRESULT get_Status(i_enumDDAccessType m, IDDStatus** v) override { return inner_->get_Status(m, v); }
  HRESULT get_Tracer(IDDTracer** v) override { return inner_->get_Tracer(v); }
  HRESULT get_Communication(IDDCommunication** v) override { return inner_->get_Communication(v); }
  HRESULT put_LanguageIdentifier(const std::string& l) override { return inner_->put_LanguageIdentifier(l); }
  HRESULT get_LanguageIdentifier(std::string* l) override { return inner_->get_LanguageIdentifier(l); }
  // Returns the test's manager if one is set, which is the way a FakeSdkManager gets to the
  // container.
  HRESULT get_SDKManager(ISDK2StdCode** v) override {
    if (sdk) {
      *v = kv::ComPtr<ISDK2StdCode>(sdk).Detach();
      return S_OK;
    }
    return inner_->get_SDKManager(v);
  }
  // Ignores the cookie and returns the wrapper and not the inner context; otherwise the replaced
  // answers would be lost on the way to another thread.
  HRESULT Request(int32_t, IDDContext** c) override {
    *c = kv::ComPtr<IDDContext>(this).Detach();
    return S_OK;
  }
  // Registration is not offered here: Request needs no cookie from it.
  HRESULT Advise(int32_t, IDDContext*, int32_t*) override { return E_NOTIMPL; }
  HRESULT Unadvise(int32_t, int32_t) override { return E_NOTIMPL; }

private:
  // Held for the wrapper's whole life, since the calls passed on use it without a null check.
  kv::ComPtr<IDDContext> inner_;
};

// Adds recording to the manager stub for the two calls that open and close a module's user
// interface.
class FakeSdkManager final : public kv::sdktest::SdkManagerStub<FakeSdkManager> {
public:
  std::vector<std::string> calls;
  // The module the container returned from the last start. It is held here until the next start or
  // until the test clears it, which can keep a module alive after the container has let go of it.
  kv::ComPtr<ISDKModule> started;
  // Logs first and then calls the container back before returning, so the container is entered
  // again while its own call to the manager is still running. The result of StartSDKUI becomes the
  // result of the start, and a null container gives E_POINTER with the entry already written.
  HRESULT StartActiveX(const std::string& progId, int32_t f, const std::string& id, ISDKUIContainer* c) override {
    calls.push_back("StartActiveX(" + progId + "," + std::to_string(f) + "," + id + ")");
    return c ? c->StartSDKUI(progId, started.ReleaseAndGetAddressOf()) : E_POINTER;
  }
  // Records the request and nothing more: the module in started stays referenced.
  HRESULT CloseActiveX(int32_t f, const std::string& id) override {
    calls.push_back("CloseActiveX(" + std::to_string(f) + "," + id + ")");
    return S_OK;
  }
};

}  // namespace kv::fdtcontainer::test
