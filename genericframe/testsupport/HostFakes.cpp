/*
 * Supplies COM objects that stand in for the menu bar, display dialog, tool bar, navigation
 * control and external modules, each with a label as its widget. Most of their calls pass through
 * Record, which adds a line to FramePartLog() and answers with a result scripted in HostParts().
 * Sizes, ids and accelerators come from the same script, and creating a navigation control or an
 * external module stores it there, so a test can reach the instance its host made. HostPartClasses
 * registers the part classes together with a test's additions. Script and log are shared by the
 * whole process, so a test has to put them in a known state first.
 */
#include "genericframe/testsupport/HostFakes.h"

#include <QLabel>
#include <QPointer>

#include "genericframe/DisplayHost.h"
#include "genericframe/MenubarHost.h"
#include "genericframe/ToolbarControl.h"
#include "genericframe/testsupport/FramePartFakes.h"
#include "platform/gui/InProcessClasses.h"
#include "platform/gui/WidgetControl.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/tests/SdkFakes.h"

namespace kv::gftest {

// Created on first use and kept until the process ends. The fakes read it during a call, so a test
// can change an answer between two calls to the same object.
HostPartScript& HostParts() {
  static HostPartScript script;
  return script;
}

namespace {

std::string Flag(bool value) { return value ? "1" : "0"; }

// Logs "<fake>.<call>" and answers the scripted failure of "<fake>.<member>", else S_OK.
HRESULT Record(const char* fake, const std::string& call) {
  // Record("MenuBar", "Initialize(2)") logs "MenuBar.Initialize(2)" and looks for
  // "MenuBar.Initialize": the key ends at the first parenthesis, so a scripted result holds for
  // any arguments. It is returned unchanged, so a success code such as S_FALSE can be scripted as
  // well.
  const std::string line = std::string(fake) + "." + call;
  FramePartLog().Add(line);
  const auto it = HostParts().fail.find(line.substr(0, line.find('(')));
  return it == HostParts().fail.end() ? S_OK : it->second;
}

// The widget a fake shows, disposed of with the fake.
class FakeWidget {
public:
  explicit FakeWidget(const char* text) : widget_(new QLabel(text)) {
    widget_->setFrameStyle(QFrame::Box);
    widget_->setAlignment(Qt::AlignCenter);
  }
  // The label has no parent at first, so the fake disposes of it. If a host's widget tree has
  // deleted it already, the QPointer is null by now and no dangling pointer is passed on.
  ~FakeWidget() { kv::gui::DisposeWidget(widget_.data()); }
  HRESULT Get(QWidget** out) const {
    // Once the label is gone, the caller gets a null widget and E_UNEXPECTED; a null out pointer
    // is refused before anything is written.
    if (!out) return E_POINTER;
    *out = widget_.data();
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  void SetText(const std::string& text) {
    if (widget_) widget_->setText(QString::fromStdString(text));
  }

private:
  QPointer<QLabel> widget_;
};

// Stores neither the models nor the sinks it is given. Where a pointer matters to a test, the log
// says whether it was null, because an address would differ from run to run.
class RecordingMenuBar final
    : public kv::ComObject<RecordingMenuBar, kv::dtm::IMenuBarCtrl, kv::dtm::IMenuKeyTranslation, IWidgetControl> {
public:
  HRESULT GetWidget(QWidget** out) override { return widget_.Get(out); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  HRESULT Initialize(IUnknown*, IUnknown*, int32_t status) override {
    return Log("Initialize(" + std::to_string(status) + ")");
  }
  HRESULT LoadDtmMenu(IUnknown*, kv::gui::FrameCommandSink* sink, int32_t* menuHeight) override {
    // The height is written before the scripted result is looked up, so a failing call delivers it
    // as well. A caller may pass null if it does not need the height.
    if (menuHeight) *menuHeight = HostParts().menuHeight;
    return Log(std::string("LoadDtmMenu(") + (sink ? "sink" : "null") + ")");
  }
  HRESULT LoadModuleMenu(IUnknown*, kv::gui::FrameCommandSink*, const std::string& moduleId) override {
    return Log("LoadModuleMenu(" + moduleId + ")");
  }
  HRESULT LoadModuleMenuH(const kv::gui::ResourceModule*, int32_t menuId, int32_t acceleratorId,
                          const ModuleMenuDescription*, IModuleMenuTarget* target) override {
    // Menu 10, accelerator 11 and a target that is set give
    // "MenuBar.LoadModuleMenuH(10,11,target)"; the resource module and the description leave no
    // trace.
    return Log("LoadModuleMenuH(" + std::to_string(menuId) + "," + std::to_string(acceleratorId) + "," +
               (target ? "target" : "null") + ")");
  }
  HRESULT GetControlWindow(QWidget** window) override { return widget_.Get(window); }
  // Both pointers must be valid. The height is the one LoadDtmMenu reports, so the two answers
  // agree as long as the script is unchanged between them.
  HRESULT GetMaxSize(int32_t* width, int32_t* height) override {
    *width = 400;
    *height = HostParts().menuHeight;
    return Log("GetMaxSize()");
  }
  HRESULT Disconnect() override { return Log("Disconnect()"); }
  HRESULT RemoveModuleMenu(const std::string& moduleId) override { return Log("RemoveModuleMenu(" + moduleId + ")"); }
  HRESULT LoadImageList(IUnknown*, kv::gui::FrameCommandSink*, const kv::gui::ResourceModule*, int32_t id, int32_t,
                        int32_t, uint32_t) override {
    return Log("LoadImageList(" + std::to_string(id) + ")");
  }
  HRESULT AddButton(const std::string& item, int32_t commandId, kv::gui::FrameCommandSink*, uint8_t, uint8_t) override {
    return Log("AddButton(" + item + "," + std::to_string(commandId) + ")");
  }
  HRESULT LoadToolbarImageList(kv::gui::FrameCommandSink*, const kv::gui::ResourceModule*, int32_t id, int32_t, int32_t,
                               uint32_t) override {
    return Log("LoadToolbarImageList(" + std::to_string(id) + ")");
  }
  HRESULT AddToolbarButton(int32_t image, int32_t commandId, kv::gui::FrameCommandSink*, uint8_t, uint8_t) override {
    return Log("AddToolbarButton(" + std::to_string(image) + "," + std::to_string(commandId) + ")");
  }
  // The key alone decides, and the message is just logged: with 65 in the accelerators, key 65
  // counts as translated and key 66 does not. S_OK comes back in both cases, so the caller has to
  // look at the flag.
  HRESULT TranslateAccelerator(int32_t message, int32_t key, bool* translated) override {
    *translated = HostParts().accelerators.count(key) > 0;
    return Log("TranslateAccelerator(" + std::to_string(message) + "," + std::to_string(key) + ")");
  }

private:
  static HRESULT Log(const std::string& call) { return Record("MenuBar", call); }
  FakeWidget widget_{"Menu bar"};
};

class RecordingDisplayDialog final
    : public kv::ComObject<RecordingDisplayDialog, kv::dtm::IDisplayDlgControl, IWidgetControl> {
public:
  HRESULT GetWidget(QWidget** out) override { return widget_.Get(out); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  HRESULT Initialize(const std::string& moduleId, const std::string& menuId, const std::string& displayId, IUnknown*,
                     IUnknown*, IUnknown*, IUnknown*, kv::gui::FrameCommandSink*, QWidget*, int32_t status) override {
    // The label shows the display id, so several hosted dialogs can be told apart on screen. The
    // text changes even when Initialize is scripted to fail.
    widget_.SetText("Display " + displayId);
    return Log("Initialize(" + moduleId + "," + menuId + "," + displayId + "," + std::to_string(status) + ")");
  }
  HRESULT Disconnect() override { return Log("Disconnect()"); }
  HRESULT GetControlWindow(QWidget** window) override {
    // Logged and open to a scripted failure, unlike the menu bar's method of this name. On failure
    // the window pointer is left unwritten.
    const HRESULT hr = Log("GetControlWindow()");
    return FAILED(hr) ? hr : widget_.Get(window);
  }
  HRESULT Display() override { return Log("Display()"); }
  HRESULT OnLanguageIDChange(IUnknown*) override { return Log("OnLanguageIDChange()"); }
  HRESULT SetDisplayStyle(int32_t style) override { return Log("SetDisplayStyle(" + std::to_string(style) + ")"); }
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t status) override {
    return Log("OnConnectionStatusChange(" + busId + "," + std::to_string(status) + ")");
  }
  HRESULT SetFunctionID(int32_t id) override { return Log("SetFunctionID(" + std::to_string(id) + ")"); }
  HRESULT SetDTMWriteHandling(bool writable) override { return Log("SetDTMWriteHandling(" + Flag(writable) + ")"); }
  HRESULT MouseWheel(int32_t delta, int32_t modifiers) override {
    return Log("MouseWheel(" + std::to_string(delta) + "," + std::to_string(modifiers) + ")");
  }
  HRESULT LockGUI() override { return Log("LockGUI()"); }
  HRESULT UnlockGUI() override { return Log("UnlockGUI()"); }
  HRESULT SetGenericDtmGuiPtr(IUnknown* frame) override {
    // Records whether a frame was passed but keeps no reference, so the dialog cannot keep the
    // frame alive.
    return Log(std::string("SetGenericDtmGuiPtr(") + (frame ? "frame" : "null") + ")");
  }

private:
  static HRESULT Log(const std::string& call) { return Record("Display", call); }
  FakeWidget widget_{"Display"};
};

class RecordingToolbar final : public kv::ComObject<RecordingToolbar, kv::gframe::IToolbarControl, IWidgetControl> {
public:
  HRESULT GetWidget(QWidget** out) override { return widget_.Get(out); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // The scripted size is written before the result is looked up, so both pointers must be valid
  // even if a failure is scripted.
  HRESULT GetMaxSize(int32_t* width, int32_t* height) override {
    *width = HostParts().toolbarWidth;
    *height = HostParts().toolbarHeight;
    return Record("Toolbar", "GetMaxSize()");
  }
  HRESULT LoadImageList(const kv::gui::ResourceModule*, int32_t id, int32_t w, int32_t h, int32_t grow,
                        uint32_t mask) override {
    return Log("LoadImageList(" + std::to_string(id) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
               std::to_string(grow) + "," + std::to_string(mask) + ")");
  }
  HRESULT AddButton(int32_t image, int32_t commandId, const std::string& name, kv::gui::FrameCommandSink* sink,
                    int32_t state, int32_t style) override {
    // Image 3, command 100, name "Open", a sink, state 4 and style 0 give
    // "Toolbar.AddButton(3,100,Open,sink,4,0)". The button itself is not kept, so later calls with
    // its id cannot find out anything about it.
    return Log("AddButton(" + std::to_string(image) + "," + std::to_string(commandId) + "," + name + "," +
               (sink ? "sink" : "null") + "," + std::to_string(state) + "," + std::to_string(style) + ")");
  }
  HRESULT SetResourceInstance(const kv::gui::ResourceModule*) override { return Log("SetResourceInstance()"); }
  HRESULT CheckButton(int32_t id, bool checked) override {
    return Log("CheckButton(" + std::to_string(id) + "," + Flag(checked) + ")");
  }
  HRESULT EnableButton(int32_t id, bool enabled) override {
    return Log("EnableButton(" + std::to_string(id) + "," + Flag(enabled) + ")");
  }
  HRESULT Initialize(IUnknown* model, kv::gui::FrameCommandSink* sink) override {
    return Log(std::string("Initialize(") + (model ? "model" : "null") + "," + (sink ? "sink" : "null") + ")");
  }
  HRESULT LoadModuleToolbar(int32_t id, const kv::gui::ResourceModule*, kv::gui::FrameCommandSink*, IUnknown* info,
                            bool standAlone) override {
    return Log("LoadModuleToolbar(" + std::to_string(id) + "," + (info ? "info" : "null") + "," + Flag(standAlone) +
               ")");
  }
  HRESULT SetWriteHandling(bool writable) override { return Log("SetWriteHandling(" + Flag(writable) + ")"); }
  HRESULT SetDisabledFunctionIds(const std::string& ids) override { return Log("SetDisabledFunctionIds(" + ids + ")"); }
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state) override {
    return Log("OnConnectionStatusChange(" + busId + "," + std::to_string(state) + ")");
  }
  HRESULT SetModel(IUnknown* model) override {
    return Log(std::string("SetModel(") + (model ? "model" : "null") + ")");
  }
  // As no buttons are kept, every id is answered as unknown, with -1 and S_FALSE. GetToolTip does
  // the same with an empty text, and neither call is logged.
  HRESULT GetButtonState(int32_t, int32_t* state) override {
    *state = -1;
    return S_FALSE;
  }
  HRESULT GetToolTip(int32_t, std::string* tip) override {
    tip->clear();
    return S_FALSE;
  }
  // Leaves a log entry and sends no command to a sink; a test that needs the command's effect must
  // call the sink itself.
  HRESULT Click(int32_t id) override { return Log("Click(" + std::to_string(id) + ")"); }

private:
  static HRESULT Log(const std::string& call) { return Record("Toolbar", call); }
  FakeWidget widget_{"Tool bar"};
};

// The recording navigation control as a control a panel can host.
class HostedNavigationCtrl final : public RecordingNavigationCtrl, public IWidgetControl {
public:
  // The outer shared_ptr is built from an empty owner and the log's address. It therefore points
  // to the static log without owning it, and its destruction does not try to delete an object that
  // was never allocated with new.
  HostedNavigationCtrl()
      : RecordingNavigationCtrl(std::shared_ptr<CallLog>(std::shared_ptr<CallLog>(), &FramePartLog())) {}
  HRESULT QueryInterface(REFIID iid, void** ppv) override {
    // The base class does not implement IWidgetControl, so that id is answered here and the rest,
    // including a null ppv, goes to the base. The cast is needed because the two bases lie at
    // different addresses in the object. AddRef comes with the pointer, as COM requires of a
    // successful query.
    if (ppv && iid == IWidgetControl::kIid) {
      *ppv = static_cast<IWidgetControl*>(this);
      AddRef();
      return S_OK;
    }
    return RecordingNavigationCtrl::QueryInterface(iid, ppv);
  }
  // One override serves both bases, so references taken through IWidgetControl and through the
  // navigation interface share a single count and the object lives until the last of either is
  // released.
  uint32_t AddRef() override { return RecordingNavigationCtrl::AddRef(); }
  uint32_t Release() override { return RecordingNavigationCtrl::Release(); }
  HRESULT GetWidget(QWidget** out) override { return widget_.Get(out); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }
  HRESULT GetControlWindow(QWidget** window) override { return widget_.Get(window); }

private:
  FakeWidget widget_{"Navigation"};
};

// An external SDK module: the recording module behind ISDKModule, the resource faces (or none),
// and a widget. kind 0: with the faces, 1: without, 2: no SDK module at all.
class ExternalModule final : public kv::ComObject<ExternalModule, IWidgetControl, IModuleGuiExtension,
                                                  IModuleGuiResources, IModuleResourceInfo> {
public:
  // The recording module is made for every kind, even for kind 2, whose callers cannot query it.
  // Storing it in the script replaces the one from an earlier creation, so with several modules a
  // test sees the latest.
  explicit ExternalModule(int kind) : kind_(kind), module_(kv::MakeCom<kv::sdktest::RecordingModule>("Module", Log())) {
    HostParts().module = module_;
  }
  HRESULT GetWidget(QWidget** out) override { return widget_.Get(out); }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // The path is the scripted prefix followed by the language: "res_" and "en" give "res_en". The
  // result has a script field of its own and does not come from the fail table, and the path is
  // written even when that result is a failure.
  HRESULT GetResourceLibrary(const std::string& languageId, std::string* path) override {
    *path = HostParts().resourceLibrary + languageId;
    FramePartLog().Add("Module.GetResourceLibrary(" + languageId + ")");
    return HostParts().resourceLibraryResult;
  }
  HRESULT GetMenuId(int32_t* id) override { return Id("GetMenuId()", HostParts().menuId, id); }
  HRESULT GetToolbarId(int32_t* id) override { return Id("GetToolbarId()", HostParts().toolbarId, id); }
  HRESULT GetAcceleratorId(int32_t* id) override { return Id("GetAcceleratorId()", HostParts().acceleratorId, id); }
  HRESULT ExecuteCommand(int16_t id) override { return Record("Module", "ExecuteCommand(" + std::to_string(id) + ")"); }
  HRESULT GetCommandState(int32_t, int16_t*, int16_t*) override { return S_OK; }

protected:
  HRESULT OnQueryInterface(REFIID iid, void** ppv) override {
    // The query is passed on to the inner module, so the reference the caller receives belongs to
    // module_ and not to this object.
    if (iid == ISDKModule::kIid) return kind_ == 2 ? E_NOINTERFACE : module_->QueryInterface(iid, ppv);
    // The class implements the three resource faces for every kind, so kinds 1 and 2 have to
    // refuse them explicitly; otherwise a host would find menus and tool bars on a plain module.
    // S_FALSE is the answer for ids this hook does not decide, such as IWidgetControl.
    if (kind_ != 0 &&
        (iid == IModuleGuiExtension::kIid || iid == IModuleGuiResources::kIid || iid == IModuleResourceInfo::kIid))
      return E_NOINTERFACE;
    return S_FALSE;
  }

private:
  // Points to the static log without owning it, in the same way as the navigation control's
  // constructor.
  static std::shared_ptr<CallLog> Log() {
    return std::shared_ptr<CallLog>(std::shared_ptr<CallLog>(), &FramePartLog());
  }
  // The id is written before the scripted result is looked up, so a failing call still changes the
  // caller's variable.
  static HRESULT Id(const char* call, int32_t value, int32_t* out) {
    *out = value;
    return Record("Module", call);
  }
  int kind_;
  kv::ComPtr<kv::sdktest::RecordingModule> module_;
  FakeWidget widget_{"External module"};
};

HRESULT CreateExternal(int kind, IUnknown* outer, REFIID iid, void** ppv) {
  // Refused before anything is created, so a failed aggregation leaves the module stored in
  // HostParts() as it was.
  if (outer) return CLASS_E_NOAGGREGATION;
  // The temporary pointer holds the new object during the query. A successful query leaves the
  // caller with its own reference; a failed one lets the object go at the end of the statement.
  return kv::MakeCom<ExternalModule>(kind)->QueryInterface(iid, ppv);
}

// Kept apart from the part classes, so registering those does not replace the tool bar; a test
// that wants this fake adds RecordingToolbarClasses() to its list.
const kv::ComClassInfo kRecordingToolbar[] = {
    {kv::MakeGuid("{7d5b8a31-2f64-4c1e-9b0a-6e3c5d7f9a27}"),
     nullptr,
     kv::gframe::kToolbarControlProgId,
     "Recording tool bar",
     &kv::CreateComInstance<RecordingToolbar>,
     {}},
};

}  // namespace

std::span<const kv::ComClassInfo> RecordingToolbarClasses() { return kRecordingToolbar; }

HRESULT CreateRecordingMenuBar(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<RecordingMenuBar>(outer, iid, ppv);
}
HRESULT CreateRecordingDisplayDialog(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<RecordingDisplayDialog>(outer, iid, ppv);
}
HRESULT CreateHostedNavigationCtrl(IUnknown* outer, REFIID iid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto control = kv::MakeCom<HostedNavigationCtrl>();
  // Stored before the query, so a test finds the control here even if the requested interface is
  // not supported. A later creation replaces it.
  HostParts().navigation = control;
  return control->QueryInterface(iid, ppv);
}
HRESULT CreateExternalModule(IUnknown* outer, REFIID iid, void** ppv) { return CreateExternal(0, outer, iid, ppv); }
HRESULT CreatePlainModule(IUnknown* outer, REFIID iid, void** ppv) { return CreateExternal(1, outer, iid, ppv); }
HRESULT CreateNoModule(IUnknown* outer, REFIID iid, void** ppv) { return CreateExternal(2, outer, iid, ppv); }

HostPartClasses::HostPartClasses(std::span<const kv::ComClassInfo> extra) {
  // The part classes come first and the additions follow, without a check for duplicates. The
  // entries are copied into classes_, and the list has to be complete before InProcessClasses
  // receives it in the next step.
  for (const auto part : {FramePartClassInfos(), extra}) classes_.insert(classes_.end(), part.begin(), part.end());
  inProcess_ = std::make_unique<kv::gui::InProcessClasses>(classes_);
}

HostPartClasses::~HostPartClasses() = default;

}  // namespace kv::gftest
