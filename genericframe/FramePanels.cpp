/*
 * Builds the frame's nested widgets and carries each call of the panel interfaces to the host that
 * owns the control concerned. Sizes flow down: Place sets the panels' geometry, and a relay on
 * each panel passes the resulting size to its host. Needs flow up: a layout request inside a panel
 * is posted to the frame, and NeededSize adds up what the hosts ask for. Place also remembers the
 * band and navigation bar heights that NeededSize uses. CreatePanels must run before Set, which
 * reads the navigation control once; the menu bar's control is made separately by Create.
 */
#include "genericframe/FramePanels.h"

#include <functional>

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QSplitter>
#include <QWidget>

#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "genericframe/DisplayHost.h"
#include "genericframe/HeaderHost.h"
#include "genericframe/MenubarHost.h"
#include "genericframe/NavbarHost.h"
#include "genericframe/NavigationHost.h"
#include "genericframe/ToolbarHost.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::gframe {

namespace {

constexpr int32_t kKeyDown = 0x100;

// Hands a panel's new size to the host it carries, and a new need of its content (a layout
// request that the content's size hint changed) to the frame, which lays its panels out again.
class ResizeRelay final : public QObject {
public:
  // The panel is the relay's parent, so Qt deletes the relay with the panel and nobody has to keep
  // a pointer to it.
  ResizeRelay(QWidget* panel, QWidget* frame, std::function<void(int32_t, int32_t)> resize)
      : QObject(panel), frame_(frame), resize_(std::move(resize)) {
    panel->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      // The cast holds because the filter is installed only on the QWidget given to the
      // constructor.
      auto* panel = static_cast<QWidget*>(watched);
      resize_(panel->width(), panel->height());
    } else if (event->type() == QEvent::LayoutRequest) {
      // Posted rather than sent, so the frame lays out after the panel has finished its own event
      // handling. Qt takes ownership of the event.
      QCoreApplication::postEvent(frame_, new QEvent(QEvent::LayoutRequest));
    }
    // Returning false lets the panel process the event as well; true would swallow its resize and
    // layout handling.
    return false;
  }

private:
  QWidget* frame_;
  std::function<void(int32_t, int32_t)> resize_;
};

QWidget* Panel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  return panel;
}

}  // namespace

// Members are initialised in their declaration order in the class, not in the order written here.
// The splitters must therefore stay declared before the panels that use them as parents.
FramePanels::FramePanels(QWidget* frame, kv::gui::FrameCommandSink* sink)
    : frame_(frame),
      sink_(sink),
      menuPanel_(Panel(frame, "menuBarPanel")),
      toolPanel_(Panel(frame, "toolBarPanel")),
      headerPanel_(Panel(frame, "headerPanel")),
      treeSplitter_(new QSplitter(Qt::Horizontal, frame)),
      navPanel_(Panel(treeSplitter_, "navigationPanel")),
      displaySplitter_(new QSplitter(Qt::Vertical, treeSplitter_)),
      displayPanel_(Panel(displaySplitter_, "displayPanel")),
      navbarPanel_(Panel(displaySplitter_, "navigationBarPanel")) {
  treeSplitter_->setObjectName("treeSplitter");
  treeSplitter_->setChildrenCollapsible(false);
  // The order of the addWidget calls fixes the pane indices: 0 is the tree, 1 the displays. The
  // setSizes and sizes calls in AutoPositionTreeSplitter rely on it.
  treeSplitter_->addWidget(navPanel_);
  treeSplitter_->addWidget(displaySplitter_);
  // Together with the ban on collapsing, the minimum width keeps either pane from being dragged
  // away entirely.
  navPanel_->setMinimumWidth(kTreeSplitterMinPane);
  displaySplitter_->setMinimumWidth(kTreeSplitterMinPane);
  displaySplitter_->setObjectName("displaySplitter");
  displaySplitter_->setChildrenCollapsible(false);
  // Without a handle the two panes fill the whole height, which is why Place subtracts no handle
  // width when it splits it.
  displaySplitter_->setHandleWidth(0);
  displaySplitter_->addWidget(displayPanel_);
  displaySplitter_->addWidget(navbarPanel_);
  // Extra height goes to the displays, while the navigation bar keeps its own.
  displaySplitter_->setStretchFactor(0, 1);
  displaySplitter_->setStretchFactor(1, 0);
  // Only a drag by the user moves the bar for good; a resize then leaves it where it is.
  QObject::connect(treeSplitter_, &QSplitter::splitterMoved, treeSplitter_, [this] { userMovedSplitter_ = true; });
  // Both start hidden: ShowTreePane or SetDisconnected reveals the tree, Place the menu bar.
  navPanel_->hide();
  menuPanel_->hide();

  header_ = std::make_unique<CGuiHeaderHost>(headerPanel_, sink);
  menu_ = std::make_unique<CGuiMenubarHost>(menuPanel_, sink);
  tool_ = std::make_unique<CGuiToolbarHost>(toolPanel_, sink);
  navigation_ = std::make_unique<CGuiNavigationHost>(navPanel_);
  navbar_ = std::make_unique<CGuiDisplayNavbarHost>(navbarPanel_, sink);
  // The display host receives the navigation bar host's raw pointer, so navbar_ has to exist first
  // and must outlive it.
  display_ = std::make_unique<CGuiDisplayHost>(displayPanel_, navbar_.get());
  // The relays come last because their callbacks dereference the hosts, and a resize may arrive as
  // soon as a filter is installed.
  new ResizeRelay(headerPanel_, frame_, [this](int32_t w, int32_t h) { header_->Resize(w, h); });
  new ResizeRelay(menuPanel_, frame_, [this](int32_t w, int32_t h) { menu_->Resize(w, h); });
  new ResizeRelay(toolPanel_, frame_, [this](int32_t w, int32_t h) { tool_->Resize(w, h); });
  new ResizeRelay(navPanel_, frame_, [this](int32_t w, int32_t h) { navigation_->Resize(w, h); });
  new ResizeRelay(navbarPanel_, frame_, [this](int32_t w, int32_t h) { navbar_->Resize(w, h); });
  new ResizeRelay(displayPanel_, frame_, [this](int32_t w, int32_t h) { display_->OnSize(w, h); });
}

FramePanels::~FramePanels() {
  // The display host knows the navigation bar host: it goes first.
  display_.reset();
  navbar_.reset();
}

// The menu bar is left to Create, and displays are made one at a time by CreateDisplay.
void FramePanels::CreatePanels() {
  header_->CreateControl();
  tool_->CreateControls();
  navigation_->CreateControl();
  navbar_->CreateControls();
}

PanelSet FramePanels::Set(FrameSide* frameSide) {
  // This one object fills the five panel roles. The navigation control is read at this moment, so
  // a set taken before CreatePanels would not hold the control made there.
  PanelSet set{this, this, this, this, this, navigation_->Control(), header_.get(), frameSide, frame_};
  return set;
}

// ---- the frame window ----

bool FramePanels::ClientSize(int32_t* width, int32_t* height) const {
  *width = frame_->width();
  *height = frame_->height();
  return true;
}

// Applies a computed layout. A navbarHeight below 0 means no navigation bar, whereas 0 still
// counts as one.
void FramePanels::Place(const PanelLayout& layout, bool menuBarEnabled, int32_t navbarHeight) {
  const auto place = [](QWidget* panel, const PanelRect& r) {
    // Edges are turned into a size, with inverted rectangles clamped to nothing: top 30 and bottom
    // 58 give a height of 28, top 58 and bottom 30 give 0.
    panel->setGeometry(r.left, r.top, std::max(0, r.right - r.left), std::max(0, r.bottom - r.top));
  };
  menuPanel_->setVisible(menuBarEnabled);
  if (menuBarEnabled) place(menuPanel_, layout.menuBar);
  place(toolPanel_, layout.toolBar);
  place(headerPanel_, layout.header);
  // A header band without height hides the panel, and NeededSize then leaves out the header's
  // width.
  headerPanel_->setVisible(layout.header.bottom > layout.header.top);
  place(treeSplitter_, layout.main);
  navbarPanel_->setVisible(navbarHeight >= 0);
  const int32_t bands = layout.main.top;
  // The request is posted only on a change. The frame answers it by laying out its panels again,
  // so posting on each placing would keep the two triggering each other.
  if (bands != bandsHeight_ || navbarHeight != navbarHeight_) {
    // The frame's need changed with the bands (a header shown or hidden, a taller menu bar).
    bandsHeight_ = bands;
    navbarHeight_ = navbarHeight;
    QCoreApplication::postEvent(frame_, new QEvent(QEvent::LayoutRequest));
  }
  if (navbarHeight >= 0) {
    const int32_t total = displaySplitter_->height();
    // The position is the height of the display pane, and the bar gets the rest: with a total of
    // 600 and a position of 570, the bar is 30 high.
    const int32_t bar = NavbarSplitterPosition(total, navbarHeight);
    displaySplitter_->setSizes({bar, total - bar});
  }
}

// The pane is disabled as well as hidden. The layout request is needed because the tree's size
// counts in NeededSize only while the pane is shown.
void FramePanels::ShowTreePane(bool shown) {
  navPanel_->setVisible(shown);
  navPanel_->setEnabled(shown);
  QCoreApplication::postEvent(frame_, new QEvent(QEvent::LayoutRequest));
}

void FramePanels::AutoPositionTreeSplitter() {
  // isVisibleTo ignores whether the frame itself is on screen, so the tree can be positioned
  // before the frame is first shown.
  if (!navPanel_->isVisibleTo(frame_)) return;
  const int32_t total = treeSplitter_->width();
  // The user's drag flag and the current tree width go in along with the width the tree needs, so
  // that a bar the user has moved can stay where it is.
  const int32_t bar = TreeSplitterPosition(frame_->width(), total, treeSplitter_->handleWidth(), userMovedSplitter_,
                                           treeSplitter_->sizes().value(0), navigation_->NeededSize().width());
  // Both panes and the handle must add up to the total: 1000 wide with the bar at 250 and a handle
  // of 4 leaves 746 for the displays.
  treeSplitter_->setSizes({bar, total - bar - treeSplitter_->handleWidth()});
}

// Relies on the heights stored by the last Place; before the first one both are 0. Hidden parts
// are judged relative to the frame, so the result is also usable while the frame is not on screen.
PanelSize FramePanels::NeededSize() const {
  FrameNeeds needs;
  needs.bandsHeight = bandsHeight_;
  needs.headerWidth = headerPanel_->isVisibleTo(frame_) ? header_->NeededWidth() : 0;
  needs.treeShown = navPanel_->isVisibleTo(frame_);
  const QSize tree = navigation_->NeededSize();
  needs.treeWidth = tree.width();
  needs.treeHeight = tree.height();
  needs.splitterBar = treeSplitter_->handleWidth();
  const QSize display = display_->NeededSize();
  needs.displayWidth = display.width();
  needs.displayHeight = display.height();
  // A stored height of -1 means there is no bar, so its width must not widen the frame. The -1
  // itself is passed on as the height.
  needs.navbarWidth = navbarHeight_ >= 0 ? navbar_->NeededWidth() : 0;
  needs.navbarHeight = navbarHeight_;
  return FrameNeededSize(needs);
}

// Disconnecting hides the tree and the whole main area and disables the frame, which in Qt
// disables its children too; the bands stay visible but take no input. On reconnection the tree
// comes back only if treeShown says so.
void FramePanels::SetDisconnected(bool disconnected, bool treeShown) {
  navPanel_->setVisible(!disconnected && treeShown);
  navPanel_->setEnabled(!disconnected && treeShown);
  treeSplitter_->setVisible(!disconnected);
  frame_->setEnabled(!disconnected);
  if (!disconnected) frame_->update();
}

// Null tells the caller that the tree cannot take the focus, because it has no widget or its pane
// is hidden. A returned widget means the focus was requested, not that it has already arrived.
QWidget* FramePanels::FocusNavigation() {
  QWidget* tree = navigation_->ControlWidget();
  if (!tree || !tree->isVisibleTo(frame_)) return nullptr;
  tree->setFocus(Qt::OtherFocusReason);
  return tree;
}

void FramePanels::Repaint() { frame_->update(); }

// Only the controls are given up here. The hosts and panels remain, since the hosts go with this
// object and the panels with the frame widget.
void FramePanels::DestroyPanels() {
  header_->DestroyControl();
  tool_->DestroyControls();
  menu_->DestroyControl();
  navbar_->DestroyControl();
  display_->DestroyControls();
  navigation_->DestroyControl();
}

// ---- menu bar ----

bool FramePanels::Create() {
  // The result of CreateControl is not used; success is judged by whether the host has a control
  // afterwards.
  menu_->CreateControl();
  return menu_->Control() != nullptr;
}

// This three-argument overload belongs to the menu bar, while the one taking only the model
// initialises the tool bars. The argument list alone decides which host is reached.
HRESULT FramePanels::Initialize(IUnknown* model, IUnknown* sdkManager, int32_t status) {
  return menu_->Initialize(model, sdkManager, status);
}

bool FramePanels::LoadDtmMenu(IUnknown* model, int32_t* menuHeight) { return menu_->LoadDtmMenu(model, menuHeight); }

bool FramePanels::LoadModuleMenu(IUnknown* model, const std::string& displayId, kv::gui::FrameCommandSink* window) {
  // A null window falls back to the frame's own sink, so that commands from the module's menu
  // still have a receiver.
  return menu_->LoadModuleMenu(model, displayId, window ? window : sink_);
}

bool FramePanels::Disconnect() { return menu_->Disconnect(); }

bool FramePanels::TranslateAccelerator(QKeyEvent* key) {
  // A null key counts as not taken. Key and modifiers travel in one integer: Ctrl+S is 0x04000000
  // | 0x53 = 0x04000053.
  return key && menu_->TranslateAccelerator(kKeyDown, key->keyCombination().toCombined());
}

// ---- tool bars ----

bool FramePanels::Initialize(IUnknown* model) { return tool_->Initialize(model); }
HRESULT FramePanels::ResetModuleToolbar() { return tool_->ResetModuleToolbar(); }
void FramePanels::AddUIHelpButton(int32_t imageIndex) { tool_->AddUIHelpButton(imageIndex); }
// The interface returns nothing, so a failed result ends in IgnoreFailed and the caller does not
// learn of it. The other void forwarders below work the same way.
void FramePanels::SetWriteHandling(bool writable) {
  kv::IgnoreFailed(tool_->SetWriteHandling(writable), "SetWriteHandling");
}
void FramePanels::SetDisabledFunctionIds(const std::string& ids) {
  kv::IgnoreFailed(tool_->SetDisabledFunctionIds(ids), "SetDisabledFunctionIds");
}
void FramePanels::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  kv::IgnoreFailed(tool_->OnConnectionStatusChange(busId, state), "OnConnectionStatusChange");
}
void FramePanels::EnableButton(int32_t commandId, bool enabled) {
  // Without a main tool bar the request is dropped and not remembered, so the state has to be set
  // again once there is one.
  if (IToolbarControl* main = tool_->MainToolbar())
    kv::IgnoreFailed(main->EnableButton(commandId, enabled), "EnableButton");
}
void FramePanels::CheckButton(int32_t commandId, bool checked) {
  if (IToolbarControl* main = tool_->MainToolbar())
    kv::IgnoreFailed(main->CheckButton(commandId, checked), "CheckButton");
}

// ---- displays ----

bool FramePanels::HasDisplay(const std::string& displayId) const { return display_->HasDisplay(displayId); }

HRESULT FramePanels::CreateDisplay(const DisplayRequest& r, bool external) {
  // The targets are picked by named index, so the request's array order need not match the
  // structure's. The structure lives only until this method returns.
  DisplayNavTargets targets{r.targets[kTargetHome], r.targets[kTargetFirst], r.targets[kTargetPrevious],
                            r.targets[kTargetNext], r.targets[kTargetLast]};
  // An external display is a module, created from its program id and init string; the other kind
  // is a dialog built from a path.
  if (external)
    return display_->CreateModuleDisplay(r.displayId, r.model, &targets, r.sdkManager, r.functionId, r.busId,
                                         r.connectionState, r.languageId, r.progId, r.initString);
  // A request without a path uses its display id instead: with an empty path and the id "D1", the
  // host is given "D1".
  return display_->CreateDisplayDialog(r.moduleId, {}, r.path.empty() ? r.displayId : r.path, r.model, r.frame,
                                       &targets, r.sdkManager, r.ddProcessing, r.menuObject, sink_, nullptr,
                                       r.accessMode, r.functionId, r.busId, r.connectionState);
}

HRESULT FramePanels::ActivateDisplay(const std::string& displayId) {
  // Any answer other than 1 becomes S_FALSE, which still passes SUCCEEDED. Callers have to compare
  // with S_OK to know that the display was activated.
  return display_->ActivateDisplay(displayId, 1) == 1 ? S_OK : S_FALSE;
}

void FramePanels::DestroyDisplay(const std::string& displayId) {
  kv::IgnoreFailed(display_->RemoveDisplay(displayId), "RemoveDisplay");
}
std::string FramePanels::CurrentDisplay() const { return display_->GetCurrentKey(); }
void FramePanels::HideCurrent() { kv::Discard(display_->HideCurrentDisplay()); }
// Makes the same host call as HideCurrent; DestroyDisplay is the one that removes a display.
void FramePanels::ReleaseCurrent() { kv::Discard(display_->HideCurrentDisplay()); }
// The display id is ignored: each display reports to the frame's sink.
kv::gui::FrameCommandSink* FramePanels::CommandWindow(const std::string&) { return sink_; }
void FramePanels::SetDisplayStyle(int32_t style) {
  kv::IgnoreFailed(display_->SetDisplayStyle(style), "SetDisplayStyle");
}
// The second argument, the status, is not passed on; the host gets just the bus and its connection
// state for this one display.
void FramePanels::SetModuleStatus(const std::string& moduleItemId, int32_t, const std::string& busId, int32_t state) {
  kv::IgnoreFailed(display_->SetDisplayConnectionStatus(moduleItemId, busId, state), "SetDisplayConnectionStatus");
}
void FramePanels::SetConnectionStatus(const std::string& busId, int32_t state) {
  kv::IgnoreFailed(display_->OnConnectionStatusChange(busId, state), "OnConnectionStatusChange");
}
void FramePanels::DisconnectDisplays() { kv::IgnoreFailed(display_->DisconnectAll(), "DisconnectAll"); }
void FramePanels::Lock(bool lock, bool wholeFrame) {
  kv::IgnoreFailed(lock ? display_->LockGUI(wholeFrame) : display_->UnlockGUI(wholeFrame),
                   lock ? "LockGUI" : "UnlockGUI");
}

// With a module id only that module is asked, with null the question is about disconnecting as a
// whole. The state starts as ready, so it stays ready if the host leaves it untouched.
int32_t FramePanels::QueryRelease(const std::string* moduleId) {
  int32_t state = kDisplayReady;
  if (moduleId)
    display_->QueryModuleRelease(*moduleId, &state);
  else
    display_->QueryDisconnect(&state);
  return state;
}

HRESULT FramePanels::GetHostedModules(Variant* modules) { return display_->GetHostedModules(modules); }
void FramePanels::Relay(int32_t first, int32_t second) { display_->RelayToModules(first, second); }
void FramePanels::SetGuiWritable(bool writable) {
  kv::IgnoreFailed(display_->SetDisplaysWritable(writable), "SetDisplaysWritable");
}
void FramePanels::OnLanguageIDChange(IUnknown* model, const std::string& languageId) {
  kv::IgnoreFailed(display_->OnLanguageIDChange(model, languageId), "OnLanguageIDChange");
}
void FramePanels::MouseWheel(int32_t delta) { display_->ForwardMouseWheel(delta, 0); }

// The caller may pass null for isModule when only the window matters. Any non-zero answer from the
// host counts as a module.
QWidget* FramePanels::DisplayWindow(bool* isModule) const {
  int32_t module = 0;
  QWidget* window = display_->GetCurrentWindow(&module);
  if (isModule) *isModule = module != 0;
  return window;
}

void FramePanels::SetNavigationOptions(ISDKManager* manager, IUnknown* model, const std::string& moduleId) {
  kv::IgnoreFailed(display_->ApplyNavigationOptions(manager, model, moduleId), "ApplyNavigationOptions");
}

// ---- navigation bar ----

void FramePanels::SetServices(ISDKManager* manager, const std::string& moduleId) {
  kv::IgnoreFailed(navbar_->SetSdkManager(manager, moduleId), "SetSdkManager");
}

// The host uses other names than the target indices: Start is first, Back is previous and Forward
// is next. Each result is ignored separately, so one failure does not keep the remaining buttons
// from being set.
void FramePanels::EnableButtons(const std::array<bool, 5>& enabled) {
  kv::IgnoreFailed(navbar_->EnableHome(enabled[kTargetHome]), "EnableHome");
  kv::IgnoreFailed(navbar_->EnableStart(enabled[kTargetFirst]), "EnableStart");
  kv::IgnoreFailed(navbar_->EnableBack(enabled[kTargetPrevious]), "EnableBack");
  kv::IgnoreFailed(navbar_->EnableForward(enabled[kTargetNext]), "EnableForward");
  kv::IgnoreFailed(navbar_->EnableLast(enabled[kTargetLast]), "EnableLast");
}

int32_t FramePanels::NeededHeight() const { return navbar_->GetNeededHeight(); }

}  // namespace kv::gframe
