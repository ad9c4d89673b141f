/*
 * Hosts the frame's panels in one Qt widget and runs them from start to disconnect. Initialize
 * shows the splash, subscribes to three reserved variables, stores the start data and posts the
 * build; OnTimer later builds the content and hides the splash. Reserved-variable, connection and
 * lock events go into state_, which reports through Sink to the panel manager. The widget's
 * application-wide filter sees key presses before the focused child does and offers them to
 * RouteKey, which handles Tab between displays and navigation panel and out of the frame.
 */
#include "genericframe/FrameControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "genericframe/FrameOptions.h"
#include "genericframe/FramePanels.h"
#include "genericframe/FrameSplash.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::gframe {

namespace {

// Bounds the climb in ActivateEnclosingChild, counted from the widget's direct parent.
constexpr int kMostAncestors = 15;
// The index doubles as the callback id under which a variable reports to ObserverNotify, so the
// order matters. Initialize reads exactly three entries.
constexpr const char* kReservedVariables[] = {kUserLevelVariable, kDataSetLockVariable, kDisabledFunctionsVariable};

bool TakesTabFocus(const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible(); }

// Whether Tab from focus would leave area: no later tab stop of the focus chain lies inside it.
bool LastTabStopIn(QWidget* focus, QWidget* area) {
  // The chain is a ring, so the walk ends at focus again at the latest. The first widget outside
  // area decides for leaving; widgets inside that can't take Tab now are passed over. With stops A
  // and B inside, A yields false because B follows, and B yields true.
  for (QWidget* next = focus->nextInFocusChain(); next && next != focus; next = next->nextInFocusChain()) {
    if (!area->isAncestorOf(next)) return true;
    if (TakesTabFocus(next)) return false;
  }
  return true;
}

// Arrow and page keys are kept from the menu bar even when no panel took them.
bool StaysWithDisplay(int key) {
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: return false;
  }
}

}  // namespace

// The control's widget: resizes and layout requests (a panel whose content needs other room) lay
// the panels out, and a new need of the panels becomes the widget's size hint, which its host
// learns; focus arriving on the frame itself comes from outside, and a key that no panel took
// goes to the menu bar.
class FrameWidget final : public QWidget {
public:
  explicit FrameWidget(CVQGenericDtmGui* control) : control_(control) {
    setObjectName("genericFrame");
    setFocusPolicy(Qt::StrongFocus);
    resize(848, 542);  // the control's natural extent
    // The filter sits on the application because a filter on this widget would not see keys
    // delivered to its children.
    qApp->installEventFilter(this);
  }
  ~FrameWidget() override { qApp->removeEventFilter(this); }
  // Cuts the link before the control's parts go; the handlers check for null and then fall back to
  // plain widget behaviour.
  void Detach() { control_ = nullptr; }
  // Every panel's content whole: the header's fields and logos, the tree's entries and tabs, the
  // display's items.
  QSize sizeHint() const override {
    if (!control_) return QWidget::sizeHint();
    const PanelSize need = control_->Panels().NeededSize();
    return {need.width, need.height};
  }
  // Less room would drop header fields, navigation bar buttons or display items: a host that has
  // less gives the frame this size and scrolls.
  QSize minimumSizeHint() const override { return control_ ? sizeHint() : QWidget::minimumSizeHint(); }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest && control_) {
      // Layout comes first, so the size hint is read from panels already arranged.
      control_->Manager().ApplyLayout();
      control_->Panels().AutoPositionTreeSplitter();
      const QSize hint = sizeHint();
      // The host is told only of a changed need; announcing the same hint on each request would
      // cause needless layout rounds.
      if (hint != lastHint_) {
        lastHint_ = hint;
        updateGeometry();
      }
    }
    return QWidget::event(event);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // An application filter sees the events of all windows, so keys outside this widget's subtree
    // are let through. Returning true would swallow the key.
    if (!control_ || event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target != this && !isAncestorOf(target)) return false;
    return control_->RouteKey(QApplication::focusWidget(), static_cast<QKeyEvent*>(event));
  }
  // A child's ignored key travels up to here. If the menu bar doesn't want it either, ignore lets
  // it go on to the parent.
  void keyPressEvent(QKeyEvent* event) override {
    if (control_ && !StaysWithDisplay(event->key()) && control_->Manager().TranslateMenuKey(event)) {
      event->accept();
      return;
    }
    event->ignore();
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    if (control_) control_->FocusFromOutside();
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!control_) return;
    control_->Manager().ApplyLayout();
    control_->Panels().AutoPositionTreeSplitter();
  }

private:
  CVQGenericDtmGui* control_;
  QSize lastHint_;
};

// What the frame's state passes on: to the panel manager.
struct CVQGenericDtmGui::Sink final : FramePanelSink {
  // Holds only a reference, so the manager must outlive the sink.
  explicit Sink(CGuiPanelManager& manager) : manager(manager) {}
  void OnConnectionStatusChange(const std::string& busId, int32_t state) override {
    manager.OnConnectionStatusChange(busId, state);
  }
  void StoreConnectionStatus(const std::string& busId, int32_t state) override {
    manager.StoreConnectionStatus(busId, state);
  }
  void SetGuiWritable(bool writable) override { manager.SetGuiWritable(writable); }
  void SetDisabledFunctionIds(const std::string& ids) override { manager.SetDisabledFunctionIds(ids); }
  void LockGUI(bool wholeFrame) override { manager.LockGUI(wholeFrame); }
  void UnlockGUI(bool wholeFrame) override { manager.UnlockGUI(wholeFrame); }
  CGuiPanelManager& manager;
};

// The state takes the sink by reference, and the sink takes the manager, so they must be built in
// the order manager_, sink_, state_. The panels need the widget as well, and the manager must have
// them before the first layout.
CVQGenericDtmGui::CVQGenericDtmGui()
    : widget_(new FrameWidget(this)), sink_(std::make_unique<Sink>(manager_)), state_(*sink_) {
  panels_ = std::make_unique<FramePanels>(widget_, &manager_);
  panels_->CreatePanels();
  manager_.SetPanels(panels_->Set(this), true);
  splash_ = std::make_unique<FrameSplash>(widget_);
  manager_.ApplyLayout();
}

// The order matters. Clearing alive_ turns a build still waiting in the message loop into a no-op.
// Disconnect needs the manager and observers intact. Then the widget is detached so that its
// events no longer reach the control, the manager gives up the panels before they are destroyed,
// and the widget they were built on goes last.
CVQGenericDtmGui::~CVQGenericDtmGui() {
  *alive_ = false;
  if (!disconnected_) kv::IgnoreFailed(Disconnect(), "Disconnect");
  widget_->Detach();
  manager_.SetPanels({}, false);
  splash_.reset();
  panels_.reset();
  kv::gui::DisposeWidget(widget_);
}

HRESULT CVQGenericDtmGui::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return S_OK;
}

// The splash appears even without a manager or data dictionary; picture and language are set only
// when they can be read.
void CVQGenericDtmGui::ShowSplash(ISDKManager* manager) {
  kv::ComPtr<ISDKDDInformation> information;
  std::string dataPath;
  if (manager && SUCCEEDED(manager->get_DDInformation(information.ReleaseAndGetAddressOf())) && information &&
      SUCCEEDED(information->get_DataPath(&dataPath)))
    (void)splash_->LoadPicture(dataPath);
  std::string language;
  if (information && SUCCEEDED(information->get_LanguageIdentifier(&language))) splash_->SetLanguage(language);
  splash_->Center();
  splash_->Show();
}

void CVQGenericDtmGui::HideSplash() {
  splash_->Hide();
  // The layout is done again once the splash is gone, and the splitter is placed after it.
  manager_.ApplyLayout();
  panels_->AutoPositionTreeSplitter();
  widget_->update();
  // Posted, not sent, so the widget compares its size hint only after the current call has
  // returned to the event loop.
  QCoreApplication::postEvent(widget_, new QEvent(QEvent::LayoutRequest));  // the built panels' need
}

// Asks about visibility relative to the frame, so it can be true while the frame itself is not on
// screen yet.
bool CVQGenericDtmGui::SplashShown() const { return splash_ && splash_->Block()->isVisibleTo(widget_); }

// Returns before anything is built. S_FALSE means no data path was found; the build is posted in
// that case too.
HRESULT CVQGenericDtmGui::Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                                     ISDKManager* manager) {
  HRESULT result = S_OK;
  try {
    ShowSplash(manager);
    for (int32_t i = 0; i < 3; ++i) {
      kv::dtm::CDtmItemObject& reserved = reserved_[static_cast<std::size_t>(i)];
      // A second Initialize skips variables that are already attached, which avoids subscribing
      // twice.
      if (reserved.IsAttached(0)) continue;
      // Id and kind are set before attaching, so the first notification already carries the right
      // id.
      reserved.SetCallbackId(0, i);
      reserved.SetObserverKind(1);
      kv::IgnoreFailed(
          reserved.AttachObserver(kReservedVariables[i], manager, static_cast<ISDKObserverCallback*>(this), 0),
          "AttachObserver");
      kv::IgnoreFailed(reserved.ActivateAccess(0), "ActivateAccess");
    }
    moduleId_ = moduleId;
    functionId_ = functionId;
    initText_ = initText;
    // Hands over the init text before the GetInitValue lookups below.
    manager_.SetInitData(moduleId_, functionId_, initText_, manager);
    kv::ComPtr<ISDKDDInformation> information;
    if (manager && SUCCEEDED(manager->get_DDInformation(information.ReleaseAndGetAddressOf())) && information) {
      if (FAILED(information->get_DataPath(&dataPath_))) dataPath_.clear();
      if (FAILED(information->get_LanguageIdentifier(&languageId_))) languageId_.clear();
    }
    // Without a data path the file names, the label module and the lock setting are not read.
    if (dataPath_.empty()) {
      result = S_FALSE;
    } else {
      descriptionFile_ = DescriptionFileName(manager_.GetInitValue("DuvoveName"));
      localizedFile_ = LocalizedFileName(manager_.GetInitValue("DuvoveLocName"));
      const std::string labelModule = manager_.GetInitValue("LabelModuleID");
      if (!labelModule.empty() && manager)
        kv::IgnoreFailed(manager->RequestModule(labelModule, static_cast<ISDKAsyncStatus*>(this)), "RequestModule");
      state_.SetLockGuiAll(LockGuiAll(manager_.GetInitValue("LockGui")));
    }
  } catch (const std::exception&) {
    // An error ends the current step; the build is posted all the same.
    kv::IgnoreFailure();
  }
  PostBuild();
  return result;
}

void CVQGenericDtmGui::PostBuild() {
  buildPosted_ = true;
  if (kv::MessageLoop* loop = kv::MessageLoop::Current()) {
    // The lambda owns a copy of the alive_ pointer, so the flag can still be read after the
    // control is gone; the destructor sets it to false.
    loop->Post([alive = alive_, this] {
      if (*alive) OnTimer();
    });
  } else {
    QTimer::singleShot(0, widget_, [this] { OnTimer(); });
  }
}

void CVQGenericDtmGui::OnTimer() {
  // A build runs once per post and not again after a success. The flag is cleared before BuildGui,
  // so a nested call during the build returns here.
  if (state_.Built() || !buildPosted_) return;
  buildPosted_ = false;
  const HRESULT built = manager_.BuildGui(dataPath_, descriptionFile_, localizedFile_, languageId_, functionId_,
                                          static_cast<IVQGenericDtmGui*>(this), splash_.get());
  // Only S_OK marks the state as built; another success code such as S_FALSE does not. The layout
  // is released and the splash hidden either way.
  if (built == S_OK) state_.OnBuilt();
  manager_.ReleaseLayout();
  HideSplash();
}

HRESULT CVQGenericDtmGui::OnConnectionStatusChange(const std::string& busId, int32_t state) {
  // Takes the way through state_ and Sink instead of calling the manager directly, so the state
  // sees the change first.
  state_.OnConnectionStatusChange(busId, state);
  return S_OK;
}

HRESULT CVQGenericDtmGui::Reserved3(int32_t first, int32_t second) {
  manager_.RelayToModules(first, second);
  return S_OK;
}

HRESULT CVQGenericDtmGui::QueryModuleRelease(const std::string& moduleId, int32_t* answer) {
  manager_.QueryModuleRelease(moduleId, answer);
  return S_OK;
}

HRESULT CVQGenericDtmGui::QueryDisconnect(int32_t* answer) {
  manager_.QueryDisconnect(answer);
  return S_OK;
}

// Runs once; later calls, including the destructor's, find disconnected_ set. Observers are
// detached first so that no reserved variable reports into a manager that is shutting down. The
// start data is then stored again with a null manager, and the remembered focus window is dropped.
HRESULT CVQGenericDtmGui::Disconnect() {
  if (disconnected_) return S_OK;
  for (kv::dtm::CDtmItemObject& reserved : reserved_) kv::IgnoreFailed(reserved.DetachObservers(), "DetachObservers");
  manager_.Disconnect(false);
  manager_.SetInitData(moduleId_, functionId_, initText_, nullptr);
  manager_.SetLastActiveWindow(nullptr);
  disconnected_ = true;
  return S_OK;
}

HRESULT CVQGenericDtmGui::LockGUI() {
  state_.LockGUI();
  return S_OK;
}

HRESULT CVQGenericDtmGui::UnlockGUI() {
  state_.UnlockGUI();
  return S_OK;
}

HRESULT CVQGenericDtmGui::OnLanguageIDChange(const std::string& language) {
  manager_.OnLanguageIDChange(language, nullptr);
  return S_OK;
}

HRESULT CVQGenericDtmGui::GetHostedModules(Variant* modules) {
  if (!modules) return E_POINTER;
  return manager_.GetHostedModules(modules);
}

HRESULT CVQGenericDtmGui::ObserverNotify(int32_t callbackId, const Variant& value) {
  return state_.ObserverNotify(callbackId, value);
}

HRESULT CVQGenericDtmGui::SetValue(const Variant& value) {
  // A value of any type other than VT_UNKNOWN passes null and so takes the label module away.
  manager_.SetLabelModule(value.Type() == VT_UNKNOWN ? value.Unknown() : nullptr);
  return S_OK;
}

HRESULT CVQGenericDtmGui::NavigateToPath(const std::string& path) {
  manager_.NavigateToPath(path);
  return S_OK;
}

// ---- focus and keyboard ----

void CVQGenericDtmGui::ActivateEnclosingChild() {
  // MoveFocus sets this flag, so a focus change made by the frame itself does not activate the MDI
  // child.
  if (focusMoveBusy_) return;
  QWidget* at = widget_->parentWidget();
  for (int i = 0; at && i < kMostAncestors; ++i, at = at->parentWidget()) {
    // The nearest enclosing MDI window wins and ends the climb; a frame hosted elsewhere changes
    // nothing.
    if (auto* child = qobject_cast<QMdiSubWindow*>(at)) {
      if (QMdiArea* area = child->mdiArea()) area->setActiveSubWindow(child);
      return;
    }
  }
}

// The flag spans setFocus because Qt can deliver the resulting focus events before that call
// returns. A null target moves nothing.
void CVQGenericDtmGui::MoveFocus(QWidget* /*from*/, QWidget* to) {
  focusMoveBusy_ = true;
  if (to) to->setFocus(Qt::OtherFocusReason);
  focusMoveBusy_ = false;
}

void CVQGenericDtmGui::FocusFromOutside() {
  QWidget* last = manager_.GetLastActiveWindow();
  // The remembered widget is used only while it is still inside the frame and visible; otherwise
  // the navigation gets the focus.
  if (last && widget_->isAncestorOf(last) && last->isVisible())
    MoveFocus(nullptr, last);
  else
    manager_.FocusNavigation();
}

// True means the key was used up and the focused widget won't see it. False leaves it to Qt's
// normal handling, as for any key with Ctrl.
bool CVQGenericDtmGui::RouteKey(QWidget* focus, QKeyEvent* key) {
  if (!focus || !widget_->isAncestorOf(focus) || (key->modifiers() & Qt::ControlModifier)) return false;
  // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier; both count as
  // backwards.
  const bool backwards =
      key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
  if (key->key() == Qt::Key_Tab && !backwards) {
    QWidget* displays = manager_.GetDisplayWindow(nullptr);
    // Only Tab on the last stop of the displays is redirected to the navigation; between earlier
    // stops Qt moves the focus as usual.
    if (!displays || !displays->isAncestorOf(focus) || !LastTabStopIn(focus, displays)) return false;
    manager_.FocusNavigation();
    return true;
  }
  if (backwards) {
    QWidget* tree = panels_->NavigationPanel();
    // Backwards steps outside the navigation panel stay with Qt.
    if (!tree->isAncestorOf(focus)) return false;
    // Out of the frame: the tab stop before it, or no focus when there is none.
    for (QWidget* prev = widget_->previousInFocusChain(); prev && prev != widget_;
         prev = prev->previousInFocusChain()) {
      // The frame's own widgets are skipped, as are those that can't take Tab at the moment.
      if (!widget_->isAncestorOf(prev) && TakesTabFocus(prev)) {
        prev->setFocus(Qt::BacktabFocusReason);
        // Forgetting the last window makes the next entry into the frame start at the navigation,
        // see FocusFromOutside.
        manager_.SetLastActiveWindow(nullptr);
        return true;
      }
    }
    // With no stop elsewhere the focus is dropped and the key still used up, so Qt doesn't wrap it
    // back into the frame.
    focus->clearFocus();
    manager_.SetLastActiveWindow(nullptr);
    return true;
  }
  return false;
}

}  // namespace kv::gframe
