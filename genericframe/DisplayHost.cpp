/*
 * Holds the open displays in a map ordered by key, each with its own page on one stacked widget,
 * and relays the frame's events to them. Creating a display builds its page with MakePage, runs
 * the control's setup calls and hands the finished entry to Record; nothing is shown until
 * ActivateDisplay looks the key up, brings its page forward and gives the caption to the
 * navigation bar. An entry carries either a display dialog or a module, and this decides how it is
 * treated: as a rule a dialog's failure goes back to the caller, while a module's is passed to
 * IgnoreFailed. Removal goes through DropPage, and the display style and write mode are remembered
 * so that dialogs created later start with them.
 */
#include "genericframe/DisplayHost.h"

#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "genericframe/NavbarHost.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/Trim.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::gframe {

using kv::guixml::IGuiXmlModel;

namespace {

constexpr const char* kPathDividerFeature = "SetHorizontalNavigationPathDivider";
constexpr const char* kLogoFeature = "HorizontalNavigationLogoLeftPath";
constexpr const char* kNaviBarFeature = "HorizontalNavigationNaviBarShow";
constexpr const char* kCloseFeature = "HorizontalNavigationCloseButtonShow";
// Feature values are compared with this text exactly, so "disabled" in lower case would count as a
// value that enables.
constexpr const char* kDisabled = "Disabled";

// A module feature's value; empty when the module lacks it. A failing model is returned.
HRESULT Feature(IGuiXmlModel* model, const std::string& moduleId, const char* name, std::string* value) {
  kv::guixml::OptText text;
  const HRESULT hr = model->GetModuleFeature(moduleId, name, &text);
  *value = SUCCEEDED(hr) && text ? *text : std::string();
  // Other success codes are folded into S_OK: a caller tests for failure only and sees a missing
  // feature as an empty value.
  return FAILED(hr) ? hr : S_OK;
}

// The navigation bar's Close text; empty when the model has no such label.
HRESULT CloseText(IGuiXmlModel* model, std::string* text) {
  text->clear();
  const HRESULT hr = model->GetGuiLabel(kNavBarCloseLabel, text);
  // Only S_OK vouches for the text. With S_FALSE, whatever the model left in the buffer is thrown
  // away and the label counts as missing.
  if (hr != S_OK) text->clear();
  return FAILED(hr) ? hr : S_OK;
}

// Stops at the first failure and keeps its code.
struct Chain {
  HRESULT hr = S_OK;
  template <class Call>
  Chain& operator()(Call call) {
    // Once hr holds a failure, later calls are skipped without being run. A success code such as
    // S_FALSE does not stop the chain, and the next call's result overwrites it.
    if (SUCCEEDED(hr)) hr = call();
    return *this;
  }
};

}  // namespace

// QString holds UTF-16 and compares it unit by unit. U+1F600 is stored as D83D DE00 and so sorts
// before U+E000, although its UTF-8 bytes (F0...) sort behind those of U+E000 (EE...).
bool Utf16KeyLess::operator()(const std::string& a, const std::string& b) const {
  // Texts that decode alike (invalid bytes) are told apart by their bytes.
  const int order = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
                        .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())));
  // Without the byte comparison, two different keys with invalid UTF-8, such as the single bytes
  // FE and FF, would both decode to U+FFFD and the map would take them for one key.
  return order != 0 ? order < 0 : a < b;
}

// "10\n25\n31" gives "31". A path that ends in a line feed gives an empty id.
std::string DisplayIdOfPath(const std::string& path) {
  const auto pos = path.rfind('\n');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

CGuiDisplayHost::CGuiDisplayHost(QWidget* container, CGuiDisplayNavbarHost* navbar)
    : container_(container), navbar_(navbar) {
  // As a child of the container the stack is destroyed with it, and the guarded pointers then read
  // null. This is why the methods test stack_ before they use it.
  stack_ = new QStackedWidget(container_);
  // The blank page is what the panel shows while no display is current. It belongs to the stack
  // for the whole life of the host and never has an entry.
  blank_ = new QWidget(stack_);
  stack_->addWidget(blank_);
  ShowPage(blank_);
  // Qt does not show a child by itself when it is added to a parent that is already visible.
  stack_->show();
}

CGuiDisplayHost::~CGuiDisplayHost() {
  // The entries release their interfaces; the pages go with the panel (or here, without one).
  for (auto& [key, entry] : displays_) entry.host.reset();
  // If the panel went first, the guarded pointer is null here and nothing is deleted twice. A
  // stack that still has a parent is left to that parent.
  if (stack_ && !stack_->parent()) delete stack_.data();
}

// The pointer stays valid while other keys come and go, since map nodes do not move. It ends with
// its own entry, so it must not be kept across a removal.
CDisplayEntry* CGuiDisplayHost::Find(const std::string& key) {
  const auto it = displays_.find(key);
  return it == displays_.end() ? nullptr : &it->second;
}

const CDisplayEntry* CGuiDisplayHost::Entry(const std::string& key) const {
  const auto it = displays_.find(key);
  return it == displays_.end() ? nullptr : &it->second;
}

bool CGuiDisplayHost::HasDisplay(const std::string& key) const {
  const CDisplayEntry* entry = Entry(key);
  return entry && (entry->flags & kDisplayCreated) != 0;
}

// Builds the control and a page around it. The entry is written only at the end, so a null result
// leaves it as it was and the caller has nothing to undo.
QWidget* CGuiDisplayHost::MakePage(const std::string& progId, CDisplayEntry& entry) {
  if (!stack_) return nullptr;
  auto host = kv::gui::ControlHost::Create(progId, nullptr);
  if (!host || !host->Widget()) return nullptr;
  auto* page = new QWidget(stack_);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  // The control was created without a parent; adding it to the layout makes it a child of the
  // page.
  layout->addWidget(host->Widget());
  host->SetVisible(true);
  stack_->addWidget(page);
  entry.window = page;
  entry.host = std::move(host);
  return page;
}

// Lets go of the interface pointers first, then of the host that supplied them, then of the page,
// so no pointer into the control outlives its host. Every step tolerates an empty member, so a
// second call does nothing.
void CGuiDisplayHost::DropPage(CDisplayEntry& entry) {
  entry.displayDialog.Reset();
  entry.module.Reset();
  entry.host.reset();
  if (entry.window) {
    if (stack_) {
      // The blank page is brought forward first; otherwise the stacked widget would pick another
      // page by itself when its current one is removed, and a display nobody activated would
      // appear.
      if (stack_->currentWidget() == entry.window) ShowPage(blank_);
      // removeWidget only takes the page off the stack and does not delete it, so its disposal is
      // a separate step.
      stack_->removeWidget(entry.window);
    }
    kv::gui::DisposeWidget(entry.window);
    entry.window = nullptr;
  }
}

// A null page, such as one whose widget is already gone, leaves the shown page as it is. The
// layout request is posted, not sent, so the container handles it when the event loop next runs
// and not inside this call; the event queue owns the event.
void CGuiDisplayHost::ShowPage(QWidget* page) {
  if (!stack_ || !page) return;
  stack_->setCurrentWidget(page);
  // Another display, another need: the panel's container learns it as a layout request.
  if (container_) QCoreApplication::postEvent(container_, new QEvent(QEvent::LayoutRequest));
}

QSize CGuiDisplayHost::NeededSize() const {
  const QWidget* page = stack_ ? stack_->currentWidget() : nullptr;
  // A widget without a size hint reports -1 x -1; expandedTo raises each side to at least 0.
  return page && page != blank_ ? page->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
}

QStackedWidget* CGuiDisplayHost::Stack() const { return stack_.data(); }

void CGuiDisplayHost::Record(const std::string& key, CDisplayEntry entry) {
  // This flag is what HasDisplay tests, so a display counts as present only after it was recorded.
  entry.flags |= kDisplayCreated;
  if (CDisplayEntry* held = Find(key)) {
    // A key created again: the display it held is disconnected and its page goes; the new one
    // is shown by the next activation.
    kv::IgnoreFailed(DisconnectEntry(*held), "DisconnectEntry");
    // ActivateDisplay returns early for the current key. If the key stayed current here, the
    // replacement page would not be shown when it is activated.
    if (key == currentKey_) currentKey_.clear();
    *held = std::move(entry);
    return;
  }
  displays_.emplace(key, std::move(entry));
}

// Joins the labels of the path's lines with the module's divider. The caption is cleared at the
// start and stored at the end, so a failure on the way leaves it empty and not half built.
HRESULT CGuiDisplayHost::BuildCaption(CDisplayEntry& entry, IUnknown* model, const std::string& moduleId) {
  entry.caption.clear();
  const auto xml = kv::QueryAs<IGuiXmlModel>(model);
  if (!xml) return S_OK;
  std::string divider;
  HRESULT hr = Feature(xml.Get(), moduleId, kPathDividerFeature, &divider);
  if (FAILED(hr)) return hr;
  std::string caption;
  bool any = false;
  HRESULT last = S_OK;
  // The added line feed lets the loop treat the last line like the others: "10\n25" becomes
  // "10\n25\n" and yields "10" and "25".
  const std::string path = entry.path + "\n";
  for (std::size_t start = 0, end; (end = path.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string segment = path.substr(start, end - start);
    if (segment.empty()) continue;
    std::string label;
    kv::guixml::DisplayType type{};
    std::string validity;
    last = xml->GetDisplayInfo(moduleId, segment, &label, &type, &validity);
    if (FAILED(last)) return last;
    // A line without a label is left out together with its divider, so the caption shows no gap
    // for it.
    if (last != S_OK || label.empty()) continue;
    // Labels are trimmed only when they are joined. With the divider " > ", " Device " and "Setup
    // " become "Device > Setup", while a path with the single label " Device " keeps its blanks.
    caption = any ? kv::Trim(caption, kv::kWhiteSpace) + divider + kv::Trim(label, kv::kWhiteSpace) : label;
    any = true;
  }
  entry.caption = caption;
  // This is the answer for the last non-empty line. It may be S_FALSE, which callers testing with
  // FAILED accept; with no such line it stays S_OK.
  return last;
}

// Builds the page, reads navigation targets, options and caption from the model, then sets up the
// dialog. The steps run through one Chain, so the first failure skips the rest, and the entry
// reaches the map only when all succeeded. The failure value 1 passes SUCCEEDED, so a caller has
// to compare with 1 itself.
HRESULT CGuiDisplayHost::CreateDisplayDialog(const std::string& moduleId, const std::string& menuId,
                                             const std::string& path, IUnknown* model, IUnknown* frame,
                                             DisplayNavTargets* targets, IUnknown* sdkManager, IUnknown* ddProcessing,
                                             IUnknown* menuObject, kv::gui::FrameCommandSink* commandSink,
                                             QWidget* progress, int32_t accessMode, int32_t functionId,
                                             const std::string& busId, int32_t connectionState) {
  CDisplayEntry entry;
  entry.moduleId = moduleId;
  entry.path = path;
  entry.displayId = DisplayIdOfPath(path);
  if (!MakePage(kv::dtm::kDisplayDlgControlProgId, entry)) return 1;
  entry.displayDialog = entry.host->As<kv::dtm::IDisplayDlgControl>();
  if (!entry.displayDialog) {
    DropPage(entry);
    return 1;
  }
  DisplayNavTargets nav;
  const auto xml = kv::QueryAs<IGuiXmlModel>(model);
  std::string closeText;
  kv::dtm::IDisplayDlgControl* dialog = entry.displayDialog.Get();
  Chain chain;
  if (xml) {
    chain([&] {
      const HRESULT hr = xml->GetDisplayButtonNav(moduleId, entry.displayId, &nav.first, &nav.previous, &nav.next,
                                                  &nav.last, &nav.home);
      // Targets may be partly filled when the answer is not S_OK, so they are all emptied. A mere
      // S_FALSE then counts as a display without targets and creation goes on.
      if (hr != S_OK) nav = {};
      return FAILED(hr) ? hr : S_OK;
    });
  }
  chain([&] { return ApplyNavigationOptions(sdkManager, model, moduleId); });
  if (SUCCEEDED(chain.hr)) {
    if (navbar_) navbar_->SetModel(model);
    if (xml) chain([&] { return CloseText(xml.Get(), &closeText); });
  }
  // Without an XML model closeText is still empty here, so the bar loses the text of an earlier
  // display.
  if (SUCCEEDED(chain.hr) && navbar_) navbar_->SetCloseText(closeText);
  chain([&] { return BuildCaption(entry, model, moduleId); });
  if (SUCCEEDED(chain.hr) && targets) *targets = nav;
  // The connection state, function, write mode and frame reach the dialog before Initialize, and
  // the display style after it.
  chain([&] { return dialog->OnConnectionStatusChange(busId, connectionState); })([&] {
    return dialog->SetFunctionID(functionId);
  })([&] { return dialog->SetDTMWriteHandling(writable_); })([&] { return dialog->SetGenericDtmGuiPtr(frame); })([&] {
    return dialog->Initialize(moduleId, menuId, entry.displayId, model, sdkManager, ddProcessing, menuObject,
                              commandSink, progress, accessMode);
  })([&] { return dialog->SetDisplayStyle(displayStyle_); });
  if (FAILED(chain.hr)) {
    // The dialog may hold the frame and observers by now: it lets them go before it is dropped.
    kv::IgnoreFailed(DisconnectEntry(entry), "DisconnectEntry");
    return 1;
  }
  // The id is copied because the entry is moved from in the next call, and its own displayId can
  // no longer serve as the key.
  const std::string key = entry.displayId;
  Record(key, std::move(entry));
  // The local entry is empty by now, so the dialog is reached through the map. Find cannot return
  // null directly after Record.
  const HRESULT hr = Find(key)->displayDialog->SetDTMWriteHandling(writable_);
  return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CGuiDisplayHost::CreateModuleDisplay(const std::string& key, IUnknown* model, DisplayNavTargets* /*targets*/,
                                             IUnknown* sdkManager, int32_t functionId, const std::string& busId,
                                             int32_t connectionState, const std::string& languageId,
                                             const std::string& progId, const std::string& initText) {
  // A given ProgID is used as it stands and the description is not asked, so the label and thus
  // the caption stay empty. With an empty ProgID the description supplies module and label, and
  // its init text replaces initText unless it is empty.
  std::string module = progId, label, init = initText;
  if (module.empty()) {
    const auto xml = kv::QueryAs<IGuiXmlModel>(model);
    if (!xml) return 1;
    std::string describedInit;
    if (FAILED(xml->GetExternModule(key, &module, &label, &describedInit))) return 1;
    if (!describedInit.empty()) init = describedInit;
  }
  // Nothing recorded is a failure (1), also when the description knew the module.
  CDisplayEntry entry;
  // Path and display id stay empty for a module.
  entry.moduleId = key;
  if (module.empty() || !MakePage(module, entry)) return 1;
  entry.module = entry.host->As<ISDKModule>();
  if (!entry.module) {
    DropPage(entry);
    return 1;
  }
  entry.caption = label;
  const auto manager = kv::QueryAs<ISDKManager>(sdkManager);
  // The module hears of the connection and the language before Initialize. None of these answers
  // matters: a module whose Initialize fails is still recorded and hosted.
  kv::IgnoreFailed(entry.module->OnConnectionStatusChange(busId, connectionState), "OnConnectionStatusChange");
  kv::IgnoreFailed(entry.module->OnLanguageIDChange(languageId), "OnLanguageIDChange");
  kv::IgnoreFailed(entry.module->Initialize(key, functionId, init, manager.Get()), "Initialize");
  AskModuleResources(entry, languageId);
  Record(key, std::move(entry));
  return S_OK;
}

void CGuiDisplayHost::AskModuleResources(CDisplayEntry& entry, const std::string& languageId) {
  // The module's object is asked for its faces (its ISDKModule may be a part of it). The library
  // it names is never loaded: no code runs from a path that a module gives.
  const auto extension = kv::QueryAs<IModuleGuiExtension>(entry.host ? entry.host->Object() : nullptr);
  const auto resources = kv::QueryAs<IModuleGuiResources>(extension.Get());
  if (!resources) return;
  std::string path;
  // A failing answer keeps the path stored earlier, for instance the one for the previous
  // language.
  if (SUCCEEDED(resources->GetResourceLibrary(languageId, &path))) entry.resourceLibraryPath = path;
}

QWidget* CGuiDisplayHost::GetHostedWindow(const std::string& key) const {
  const CDisplayEntry* entry = Entry(key);
  return entry && entry->host ? entry->host->Widget() : nullptr;
}

const kv::gui::ResourceModule* CGuiDisplayHost::GetModuleResources(const std::string& key, int32_t* menuId,
                                                                   int32_t* toolbarId, int32_t* acceleratorId,
                                                                   kv::ComPtr<IModuleResourceInfo>* info) {
  const CDisplayEntry* entry = Entry(key);
  if (!entry) return nullptr;
  if (menuId) *menuId = entry->menuId;
  if (toolbarId) *toolbarId = entry->toolbarId;
  if (acceleratorId) *acceleratorId = entry->acceleratorId;
  if (info) {
    // Cleared before the module is asked, so the caller never keeps a pointer from an earlier
    // display, also when this one is a dialog.
    info->Reset();
    if (entry->module) {
      const auto extension = kv::QueryAs<IModuleGuiExtension>(entry->host ? entry->host->Object() : nullptr);
      *info = kv::QueryAs<IModuleResourceInfo>(extension.Get());
    }
  }
  return entry->resourceLibrary;
}

HRESULT CGuiDisplayHost::ActivateDisplay(const std::string& key, int32_t /*show*/) {
  // Activating the current display again is no change: it returns 0 and Display is not called a
  // second time.
  if (key == currentKey_) return 0;
  // The old page is put away before the new key is looked up, so an unknown key leaves the blank
  // page and no current display.
  if (!currentKey_.empty() && Find(currentKey_)) ShowPage(blank_);
  currentKey_.clear();
  CDisplayEntry* entry = Find(key);
  if (!entry) return 0;
  // The display becomes current before its Display runs; if that call fails, the page stays up and
  // the key stays current.
  currentKey_ = key;
  ShowPage(entry->window);
  if (navbar_) navbar_->SetLabel(entry->caption);
  if (entry->displayDialog) {
    const HRESULT hr = entry->displayDialog->Display();
    if (FAILED(hr)) return hr;
  }
  return 1;
}

// The display is only put out of sight. Its entry and page remain, so ActivateDisplay can bring it
// back without creating it again.
int32_t CGuiDisplayHost::HideCurrentDisplay() {
  if (Find(currentKey_)) ShowPage(blank_);
  currentKey_.clear();
  return 1;
}

HRESULT CGuiDisplayHost::RelayToModule(const std::string& key, int32_t a, int32_t b) {
  CDisplayEntry* entry = Find(key);
  return entry && entry->module ? entry->module->Reserved3(a, b) : S_OK;
}

HRESULT CGuiDisplayHost::ChangeDisplayLanguage(const std::string& key, IUnknown* model, const std::string& languageId) {
  CDisplayEntry* entry = Find(key);
  return entry ? ChangeLanguage(*entry, model, languageId) : S_OK;
}

// A dialog takes its new texts from the model, a module gets the language id. The dialog's caption
// is rebuilt first, and a failure there returns before the dialog is told; without an XML model
// the old caption stays.
HRESULT CGuiDisplayHost::ChangeLanguage(CDisplayEntry& entry, IUnknown* model, const std::string& languageId) {
  if (entry.displayDialog) {
    if (kv::QueryAs<IGuiXmlModel>(model)) {
      const HRESULT hr = BuildCaption(entry, model, entry.moduleId);
      if (FAILED(hr)) return hr;
    }
    return entry.displayDialog->OnLanguageIDChange(model);
  }
  if (entry.module) {
    kv::IgnoreFailed(entry.module->OnLanguageIDChange(languageId), "OnLanguageIDChange");
    AskModuleResources(entry, languageId);
  }
  return S_OK;
}

// The state is preset to ready, so a dialog, an absent key or a module that fails without
// answering does not hold up the caller.
void CGuiDisplayHost::QueryDisplayDisconnect(const std::string& key, int32_t* state) {
  if (!state) return;
  *state = kDisplayReady;
  if (CDisplayEntry* entry = Find(key); entry && entry->module)
    kv::IgnoreFailed(entry->module->QueryDisconnect(state), "QueryDisconnect");
}

void CGuiDisplayHost::QueryDisplayModuleRelease(const std::string& key, const std::string& moduleId, int32_t* state) {
  if (!state) return;
  *state = kDisplayReady;
  if (CDisplayEntry* entry = Find(key); entry && entry->module)
    kv::IgnoreFailed(entry->module->QueryModuleRelease(moduleId, state), "QueryModuleRelease");
}

HRESULT CGuiDisplayHost::SetDisplayConnectionStatus(const std::string& key, const std::string& busId, int32_t state) {
  CDisplayEntry* entry = Find(key);
  return entry ? SetEntryConnectionStatus(*entry, busId, state) : S_OK;
}

// A module always yields S_OK here, so in a walk over all displays only a dialog's failure can end
// it.
HRESULT CGuiDisplayHost::SetEntryConnectionStatus(CDisplayEntry& entry, const std::string& busId, int32_t state) {
  if (entry.module) {
    kv::IgnoreFailed(entry.module->OnConnectionStatusChange(busId, state), "OnConnectionStatusChange");
    return S_OK;
  }
  return entry.displayDialog ? entry.displayDialog->OnConnectionStatusChange(busId, state) : S_OK;
}

// Disconnect is called while the control still exists, and the page is dropped even when that call
// fails. The emptied entry stays in the map; the caller erases or replaces it.
HRESULT CGuiDisplayHost::DisconnectEntry(CDisplayEntry& entry) {
  HRESULT hr = S_OK;
  if (entry.displayDialog) hr = entry.displayDialog->Disconnect();
  if (entry.module) kv::IgnoreFailed(entry.module->Disconnect(), "Disconnect");
  DropPage(entry);
  return hr;
}

HRESULT CGuiDisplayHost::RemoveDisplay(const std::string& key) {
  const auto it = displays_.find(key);
  if (it == displays_.end()) return S_OK;
  const HRESULT hr = DisconnectEntry(it->second);
  displays_.erase(it);
  return hr;
}

void CGuiDisplayHost::OnSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (stack_) stack_->setGeometry(0, 0, width, height);
}

// Drops every page without calling Disconnect on the controls. DisconnectAll is the variant that
// takes leave of them first.
void CGuiDisplayHost::DestroyControls() {
  for (auto& [key, entry] : displays_) DropPage(entry);
  displays_.clear();
}

HRESULT CGuiDisplayHost::DisconnectAll() {
  HRESULT first = S_OK;
  for (auto& [key, entry] : displays_) {
    const HRESULT hr = DisconnectEntry(entry);
    // The walk goes on after a failure so that every display is disconnected, but the first
    // failure is kept: S_OK, E_FAIL, S_OK returns E_FAIL.
    if (SUCCEEDED(first)) first = hr;
  }
  displays_.clear();
  return first;
}

void CGuiDisplayHost::RelayToModules(int32_t a, int32_t b) {
  for (auto& [key, entry] : displays_)
    if (entry.module) kv::IgnoreFailed(entry.module->Reserved3(a, b), "Reserved3");
}

HRESULT CGuiDisplayHost::ForEachDialog(const std::function<HRESULT(kv::dtm::IDisplayDlgControl&)>& call) {
  for (auto& [key, entry] : displays_)
    if (entry.displayDialog)
      if (const HRESULT hr = call(*entry.displayDialog.Get()); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CGuiDisplayHost::LockGUI(bool wholeFrame) { return Lock(true, wholeFrame); }
HRESULT CGuiDisplayHost::UnlockGUI(bool wholeFrame) { return Lock(false, wholeFrame); }

// Without wholeFrame only the modules are locked. A failure undoes nothing: displays earlier in
// key order keep the state they were just given, and later ones are not reached.
HRESULT CGuiDisplayHost::Lock(bool lock, bool wholeFrame) {
  // In key order: a module's answer is not looked at, a display dialog's failure ends the walk.
  for (auto& [key, entry] : displays_) {
    if (entry.module)
      kv::IgnoreFailed(lock ? entry.module->LockGUI() : entry.module->UnlockGUI(), lock ? "LockGUI" : "UnlockGUI");
    if (wholeFrame && entry.displayDialog) {
      const HRESULT hr = lock ? entry.displayDialog->LockGUI() : entry.displayDialog->UnlockGUI();
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT CGuiDisplayHost::OnLanguageIDChange(IUnknown* model, const std::string& languageId) {
  for (auto& [key, entry] : displays_)
    if (const HRESULT hr = ChangeLanguage(entry, model, languageId); FAILED(hr)) return hr;
  // Without a model the Close text is left alone. A model that lacks the XML interface goes on
  // with an empty text and so clears it.
  if (!model) return S_OK;
  std::string text;
  if (const auto xml = kv::QueryAs<IGuiXmlModel>(model)) {
    if (const HRESULT hr = CloseText(xml.Get(), &text); FAILED(hr)) return hr;
  }
  if (navbar_) navbar_->SetCloseText(text);
  return S_OK;
}

// Combines the modules' answers. With 4, 3, 4 the state becomes 3; with 4, 1, 2 it becomes 1 and
// the third module is not asked. With no module it stays at ready.
void CGuiDisplayHost::QueryModules(int32_t* state, const std::function<void(ISDKModule&, int32_t*)>& ask) {
  if (!state) return;
  *state = kDisplayReady;
  for (auto& [key, entry] : displays_) {
    if (!entry.module) continue;
    // Preset anew for each module, so one that fails without writing counts as ready and does not
    // inherit its neighbour's answer.
    int32_t answer = kDisplayReady;
    ask(*entry.module.Get(), &answer);
    // 1 overrides every other answer, even a smaller one: after a 0 the walk continues, and a
    // later 1 still replaces it.
    if (answer == 1) {
      *state = 1;
      return;
    }
    *state = std::min(*state, answer);
  }
}

void CGuiDisplayHost::QueryDisconnect(int32_t* state) {
  QueryModules(state, [](ISDKModule& module, int32_t* answer) {
    kv::IgnoreFailed(module.QueryDisconnect(answer), "QueryDisconnect");
  });
}

void CGuiDisplayHost::QueryModuleRelease(const std::string& moduleId, int32_t* state) {
  QueryModules(state, [&](ISDKModule& module, int32_t* answer) {
    kv::IgnoreFailed(module.QueryModuleRelease(moduleId, answer), "QueryModuleRelease");
  });
}

HRESULT CGuiDisplayHost::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  for (auto& [key, entry] : displays_)
    if (const HRESULT hr = SetEntryConnectionStatus(entry, busId, state); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CGuiDisplayHost::SetDisplayStyle(int32_t style) {
  // Stored before the walk, so dialogs created later get the new style even if a present one
  // refuses it.
  displayStyle_ = style;
  return ForEachDialog([style](kv::dtm::IDisplayDlgControl& d) { return d.SetDisplayStyle(style); });
}

HRESULT CGuiDisplayHost::SetDisplaysWritable(bool writable) {
  writable_ = writable;
  return ForEachDialog([writable](kv::dtm::IDisplayDlgControl& d) { return d.SetDTMWriteHandling(writable); });
}

// For a dialog the window is the one its control names, for a module it is the hosted widget.
// isModule is reset first, so it reads 0 when there is no current display.
QWidget* CGuiDisplayHost::GetCurrentWindow(int32_t* isModule) {
  if (isModule) *isModule = 0;
  CDisplayEntry* entry = currentKey_.empty() ? nullptr : Find(currentKey_);
  if (!entry) return nullptr;
  if (entry->displayDialog) {
    QWidget* window = nullptr;
    return SUCCEEDED(entry->displayDialog->GetControlWindow(&window)) ? window : nullptr;
  }
  if (entry->module) {
    if (isModule) *isModule = 1;
    return entry->host ? entry->host->Widget() : nullptr;
  }
  return nullptr;
}

HRESULT CGuiDisplayHost::GetHostedModules(Variant* modules) const {
  if (!modules) return E_POINTER;
  uint32_t count = 0;
  // The modules are counted first because the array gets its size when it is constructed.
  for (const auto& [key, entry] : displays_) count += entry.module ? 1 : 0;
  if (count == 0) return E_FAIL;
  SafeArray array(VT_VARIANT, count);
  int32_t index = 0;
  for (const auto& [key, entry] : displays_) {
    if (!entry.module) continue;
    // The caller's variant is assigned only after the loop, so it is untouched when an element
    // cannot be stored.
    if (FAILED(array.PutElement(index++, Variant(static_cast<IUnknown*>(entry.module.Get()))))) return S_FALSE;
  }
  *modules = Variant(std::move(array));
  return S_OK;
}

void CGuiDisplayHost::ForwardMouseWheel(int32_t delta, int32_t modifiers) {
  CDisplayEntry* entry = currentKey_.empty() ? nullptr : Find(currentKey_);
  // Only a current display dialog gets the wheel; modules are left out.
  if (!entry || !entry->displayDialog || entry->module || entry->displayId.empty()) return;
  kv::IgnoreFailed(entry->displayDialog->MouseWheel(delta, modifiers), "MouseWheel");
}

HRESULT CGuiDisplayHost::ApplyNavigationOptions(IUnknown* sdkManager, IUnknown* model, const std::string& moduleId) {
  const auto xml = kv::QueryAs<IGuiXmlModel>(model);
  std::string logo, naviBar, close;
  if (xml) {
    Chain chain;
    chain([&] { return Feature(xml.Get(), moduleId, kLogoFeature, &logo); })([&] {
      return Feature(xml.Get(), moduleId, kNaviBarFeature, &naviBar);
    })([&] { return Feature(xml.Get(), moduleId, kCloseFeature, &close); });
    // A failing model returns before the bar is touched, so its earlier options stay whole.
    if (FAILED(chain.hr)) return chain.hr;
  }
  std::string logoPath;
  if (!logo.empty()) {
    logoPath = logo;
    kv::ComPtr<ISDKDDInformation> info;
    const auto manager = kv::QueryAs<ISDKManager>(sdkManager);
    if (manager && SUCCEEDED(manager->get_DDInformation(info.ReleaseAndGetAddressOf())) && info) {
      std::string dataPath;
      kv::IgnoreFailed(info->get_DataPath(&dataPath), "get_DataPath");
      // With the data path "/data" and the logo "logo.png" the bar gets "/data/logo.png". Without
      // a manager or a data path the feature's value is used as it stands.
      if (!dataPath.empty()) logoPath = dataPath + "/" + logo;
    }
  }
  // The defaults differ. The tool bar is on unless the feature says "Disabled", while Close needs
  // a value that is not "Disabled"; with both features missing the bar gets true and false.
  if (navbar_) navbar_->SetOptions(logoPath, naviBar != kDisabled, !close.empty() && close != kDisabled);
  return S_OK;
}

}  // namespace kv::gframe
