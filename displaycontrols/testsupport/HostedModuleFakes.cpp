/*
 * Provides in-process COM classes that stand in for hosted modules, so tests can script their
 * answers and inspect the calls they receive. Creating a layout or plain module by its class makes
 * a RecordingHostedModule and notes it in the shared script as the last one. The module takes its
 * sizes and results from that script and writes its calls to the script's log. General module
 * calls are forwarded to an inner recording module, while layout and navigation calls are handled
 * here. A third class offers a widget but no module interfaces.
 */
#include "displaycontrols/testsupport/HostedModuleFakes.h"

#include <QLabel>

#include "platform/gui/WidgetDisposal.h"

namespace kv::display::test {

namespace {

// A widget control that is no SDK module.
class NoModule final : public kv::ComObject<NoModule, IWidgetControl> {
public:
  NoModule() : widget_(new QLabel("no module")) {}
  ~NoModule() override { kv::gui::DisposeWidget(widget_.data()); }
  HRESULT GetWidget(QWidget** widget) override {
    *widget = widget_.data();
    // The QPointer turns null if Qt has already deleted the label, for example along with its
    // parent, and the call then fails instead of returning a dangling pointer.
    return widget_ ? S_OK : E_UNEXPECTED;
  }
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

private:
  QPointer<QWidget> widget_;
};

HRESULT MakeHosted(bool withFaces, REFIID iid, void** ppv) {
  auto module = kv::MakeCom<RecordingHostedModule>(withFaces);
  // Noted before the query, so a test can reach the module even when the requested interface is
  // refused. The caller's own reference comes from QueryInterface.
  HostedModules().last = module;
  return module->QueryInterface(iid, ppv);
}

HRESULT CreateLayoutModule(IUnknown* outer, REFIID iid, void** ppv) {
  // An outer object is turned down before a module is made, so the script's last module stays as
  // it was.
  return outer ? CLASS_E_NOAGGREGATION : MakeHosted(true, iid, ppv);
}
HRESULT CreatePlainModule(IUnknown* outer, REFIID iid, void** ppv) {
  return outer ? CLASS_E_NOAGGREGATION : MakeHosted(false, iid, ppv);
}

}  // namespace

HostedModuleScript& HostedModules() {
  // One script serves the whole process, so sizes, results and the last module carry over between
  // tests until they are set again.
  static HostedModuleScript script;
  return script;
}

std::span<const kv::ComClassInfo> HostedModuleClasses() {
  // Static storage keeps the returned span valid after the function ends.
  static const kv::ComClassInfo classes[] = {
      {kv::MakeGuid("{5D0C3A61-0000-4000-8000-0000000000A1}"),
       nullptr,
       kLayoutModuleProgId,
       "layout module",
       &CreateLayoutModule,
       {}},
      {kv::MakeGuid("{5D0C3A61-0000-4000-8000-0000000000A2}"),
       nullptr,
       kPlainModuleProgId,
       "plain module",
       &CreatePlainModule,
       {}},
      {kv::MakeGuid("{5D0C3A61-0000-4000-8000-0000000000A3}"),
       nullptr,
       kNoModuleProgId,
       "no module",
       &kv::CreateComInstance<NoModule>,
       {}},
  };
  return classes;
}

RecordingHostedModule::RecordingHostedModule(bool withFaces)
    : withFaces_(withFaces), inner_(kv::MakeCom<kv::sdktest::RecordingModule>("Module", HostedModules().log)) {
  auto* label = new QLabel(withFaces ? "hosted module (layout, navigation)" : "hosted module");
  label->setFrameStyle(QFrame::Box);
  label->setAlignment(Qt::AlignCenter);
  widget_ = label;
}

RecordingHostedModule::~RecordingHostedModule() { kv::gui::DisposeWidget(widget_.data()); }

HRESULT RecordingHostedModule::OnQueryInterface(REFIID iid, void**) {
  // The class implements both interfaces in either variant, so the plain one has to refuse them
  // here. S_FALSE leaves other interfaces to the regular lookup.
  if (!withFaces_ && (iid == ISTDGUIModuleLayout::kIid || iid == ISTDGUIModuleNavigate::kIid)) return E_NOINTERFACE;
  return S_FALSE;
}

void RecordingHostedModule::Log(const std::string& call) { HostedModules().log->Add("Module." + call); }

void RecordingHostedModule::ReportSizeChanged() {
  // The local copy stays set even if the host answers by calling DetachLayout, which clears the
  // member. Without a callback nothing is reported, and a failed result does not reach the test.
  if (const auto callback = layoutCallback) kv::IgnoreFailed(callback->LayoutChanged(), "LayoutChanged");
}

void RecordingHostedModule::RequestNavigation(const std::string& path) {
  // Works like ReportSizeChanged: a copied callback, and no call once DetachNavigate has run.
  if (const auto callback = navigateCallback) kv::IgnoreFailed(callback->NavigateToPath(path), "NavigateToPath");
}

HRESULT RecordingHostedModule::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_.data();
  return widget_ ? S_OK : E_UNEXPECTED;
}

HRESULT RecordingHostedModule::Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                                          ISDKManager* manager) {
  // This and the other module calls down to Reserved14 return the inner module's result unchanged
  // and add no log entry of their own.
  return inner_->Initialize(moduleId, functionId, initText, manager);
}
HRESULT RecordingHostedModule::OnConnectionStatusChange(const std::string& protocol, int32_t state) {
  return inner_->OnConnectionStatusChange(protocol, state);
}
HRESULT RecordingHostedModule::Reserved3(int32_t first, int32_t second) { return inner_->Reserved3(first, second); }
HRESULT RecordingHostedModule::QueryModuleRelease(const std::string& moduleId, int32_t* answer) {
  return inner_->QueryModuleRelease(moduleId, answer);
}
HRESULT RecordingHostedModule::QueryDisconnect(int32_t* answer) { return inner_->QueryDisconnect(answer); }
HRESULT RecordingHostedModule::Disconnect() { return inner_->Disconnect(); }
HRESULT RecordingHostedModule::LockGUI() { return inner_->LockGUI(); }
HRESULT RecordingHostedModule::UnlockGUI() { return inner_->UnlockGUI(); }
HRESULT RecordingHostedModule::OnLanguageIDChange(const std::string& language) {
  return inner_->OnLanguageIDChange(language);
}
HRESULT RecordingHostedModule::Reserved10(int32_t first, int32_t second) { return inner_->Reserved10(first, second); }
HRESULT RecordingHostedModule::Reserved11(int32_t first, int32_t second, int32_t third) {
  return inner_->Reserved11(first, second, third);
}
HRESULT RecordingHostedModule::GetPersistentData(Variant* data) { return inner_->GetPersistentData(data); }
HRESULT RecordingHostedModule::SetPersistentData(const Variant& data) { return inner_->SetPersistentData(data); }
HRESULT RecordingHostedModule::Reserved14(int32_t value) { return inner_->Reserved14(value); }

HRESULT RecordingHostedModule::DetachLayout() {
  Log("DetachLayout");
  // From here on ReportSizeChanged does nothing until a new callback is set.
  layoutCallback = nullptr;
  return S_OK;
}

HRESULT RecordingHostedModule::GetModuleDimension(int32_t* labelDx, int32_t* valueDx, int32_t* unitDx, int32_t* dy) {
  Log("GetModuleDimension");
  // The four sizes are written even when the scripted result is a failure, so a host that ignores
  // the result would still read them. All four pointers must be valid.
  const auto& d = HostedModules().dimension;
  *labelDx = d[0];
  *valueDx = d[1];
  *unitDx = d[2];
  *dy = d[3];
  return HostedModules().dimensionResult;
}

HRESULT RecordingHostedModule::SetModuleLayout(int32_t labelDx, int32_t valueDx, int32_t unitDx) {
  // The widths are only logged, not applied to the label: 100, 50 and 20 appear as
  // "Module.SetModuleLayout(100,50,20)".
  Log("SetModuleLayout(" + std::to_string(labelDx) + "," + std::to_string(valueDx) + "," + std::to_string(unitDx) +
      ")");
  return HostedModules().layoutResult;
}

HRESULT RecordingHostedModule::SetLayoutCallback(ISTDGUIModuleLayoutCB* callback) {
  Log("SetLayoutCallback");
  // A later callback replaces the earlier one, and null has the same effect as detaching, apart
  // from the log entry.
  layoutCallback = callback;
  return S_OK;
}

HRESULT RecordingHostedModule::DetachNavigate() {
  Log("DetachNavigate");
  // Layout and navigation are detached separately; this leaves the layout callback in place.
  navigateCallback = nullptr;
  return S_OK;
}

HRESULT RecordingHostedModule::SetNavigateCallback(ISTDGUIModuleNavigateCB* callback) {
  Log("SetNavigateCallback");
  navigateCallback = callback;
  return S_OK;
}

}  // namespace kv::display::test
