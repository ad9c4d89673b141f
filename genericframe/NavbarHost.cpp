/*
 * Builds the navigation bar's widgets in the panel and lays them out in one row. Options and sizes
 * are kept in members, and OnSize turns them into positions through LayoutInput and
 * CalculateNavbarLayout; it runs after creation, after new options and on each resize. Tool bar
 * buttons send their commands straight to the frame, while the Events object brings wheel turns
 * and the Close click back to this class. CreateControls has to run before captions, the model or
 * button states can take effect.
 */
#include "genericframe/NavbarHost.h"

#include <array>
#include <fstream>

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWheelEvent>
#include <QWidget>

#include "genericframe/FrameResources.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/TransparentImage.h"
#include "platform/sdk/SdkManager.h"

namespace kv::gframe {

namespace {

constexpr int32_t kStripGrow = 8;

// The navigation tool bar's buttons, left to right (the separator has no command window).
struct NavButton {
  int32_t image;
  int32_t command;
  const char* name;
  int32_t style;
};
// The image index counts pictures, not places in the row: the separator uses none, so Back is the
// fourth entry but has image 2.
constexpr std::array<NavButton, 6> kNavButtons{{
    {0, kNavHomeCommand, "navBarGoHome", kStyleButton},
    {0, 0, "", kStyleSeparator},
    {1, kNavStartCommand, "navBarGoStart", kStyleButton},
    {2, kNavBackCommand, "navBarGoBack", kStyleButton},
    {3, kNavForwardCommand, "navBarGoForward", kStyleButton},
    {4, kNavLastCommand, "navBarGoLast", kStyleButton},
}};

// Tests by opening the file, so a path that exists but can't be read is refused as well. The
// content isn't looked at.
bool Readable(const std::string& path) {
  if (path.empty()) return false;
  std::ifstream file(path, std::ios::binary);
  return file.is_open();
}

}  // namespace

// The bar's own events: the Close button's click and a wheel turned over the bar.
class CGuiDisplayNavbarHost::Events final : public QObject {
public:
  explicit Events(CGuiDisplayNavbarHost& host) : host_(host) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      host_.OnMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
      // Returning true consumes the wheel event, so the panel doesn't handle it a second time;
      // other events pass through.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  CGuiDisplayNavbarHost& host_;
};

CGuiDisplayNavbarHost::CGuiDisplayNavbarHost(QWidget* container, kv::gui::FrameCommandSink* frame)
    : container_(container), frame_(frame) {}

CGuiDisplayNavbarHost::~CGuiDisplayNavbarHost() { DestroyControl(); }

void CGuiDisplayNavbarHost::CreateControls() {
  // events_ doubles as the mark that the controls exist, which keeps a repeated call from making a
  // second set of widgets.
  if (!container_ || events_) return;
  events_ = std::make_unique<Events>(*this);
  container_->installEventFilter(events_.get());
  label_ = new QLabel(container_);
  label_->setObjectName("DisplayLabel");
  label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label_->show();
  close_ = new QPushButton("Close", container_);
  close_->hide();
  // events_ is the connection's context object: once it is destroyed Qt drops the connection, so
  // the lambda can't run with a stale this.
  QObject::connect(close_, &QPushButton::clicked, events_.get(), [this] { OnClose(); });
  logo_ = new kv::gui::CTransparentImage(container_);
  logo_->hide();

  toolbarHost_ = kv::gui::ControlHost::Create(kToolbarControlProgId, container_);
  if (toolbarHost_) {
    toolbarHost_->Move(0, 0, kNavToolbarInitialWidth, kNavToolbarInitialHeight);
    toolbar_ = toolbarHost_->As<IToolbarControl>();
  }
  // The buttons refer to pictures in the strip, so none are added unless it loads. The first
  // button that fails ends the loop, and the resource instance is then not set.
  if (toolbar_ && SUCCEEDED(toolbar_->LoadImageList(&FrameResources(), kNavigationStrip, kStripImageSide,
                                                    kStripImageSide, kStripGrow, kStripMask))) {
    bool added = true;
    for (const NavButton& b : kNavButtons) {
      kv::gui::FrameCommandSink* sink = b.style == kStyleSeparator ? nullptr : frame_;
      added = SUCCEEDED(toolbar_->AddButton(b.image, b.command, b.name, sink, 0, b.style));
      if (!added) break;
    }
    if (added) kv::IgnoreFailed(toolbar_->SetResourceInstance(&FrameResources()), "SetResourceInstance");
  }
  // The flags may have been set by SetOptions before the widgets existed, so they are applied
  // here.
  if (toolbarHost_) toolbarHost_->SetVisible(toolbarShown_);
  close_->setVisible(closeShown_);
  OnSize();
}

HRESULT CGuiDisplayNavbarHost::EnableButton(int32_t commandId, bool enable) {
  return toolbar_ ? toolbar_->EnableButton(commandId, enable) : E_POINTER;
}

void CGuiDisplayNavbarHost::SetLabel(const std::string& caption) {
  if (label_) label_->setText(QString::fromStdString(caption));
}

void CGuiDisplayNavbarHost::SetCloseText(const std::string& text) {
  if (close_) close_->setText(QString::fromStdString(text));
}

void CGuiDisplayNavbarHost::SetModel(IUnknown* model) {
  if (model && toolbar_) kv::IgnoreFailed(toolbar_->SetModel(model), "SetModel");
}

void CGuiDisplayNavbarHost::SetOptions(const std::string& logoPath, bool toolbarShown, bool closeShown) {
  logoShown_ = Readable(logoPath);
  closeShown_ = closeShown;
  toolbarShown_ = toolbarShown;
  if (logoShown_ && logo_) {
    // A file that opens but holds no picture still counts as loaded (no width, a cross when drawn).
    kv::IgnoreFailed(logo_->LoadFile(logoPath), "LoadFile");
    // Stays true from the first load on, so that a later call with an empty or unreadable path can
    // still hide the logo.
    logoLoaded_ = true;
  }
  if (close_) close_->setVisible(closeShown_);
  if (toolbarHost_) toolbarHost_->SetVisible(toolbarShown_);
  if (logoLoaded_ && logo_) logo_->setVisible(logoShown_);
  // What is shown decides the row's positions, so the layout follows the visibility changes.
  OnSize();
  if (container_) container_->update();
}

HRESULT CGuiDisplayNavbarHost::SetSdkManager(IUnknown* manager, const std::string& moduleId) {
  HRESULT hr = S_OK;
  // The old manager is dropped first: after a null or failing manager, Close does nothing instead
  // of reaching the previous one.
  sdkManager_.Reset();
  if (manager) {
    hr = manager->QueryInterface(ISDKManager::kIid, sdkManager_.ReleaseAndGetVoidAddressOf());
    // An object without this interface is accepted as having no manager; only other errors reach
    // the caller.
    if (hr == E_NOINTERFACE) hr = S_OK;
  }
  moduleId_ = moduleId;
  return hr;
}

int32_t CGuiDisplayNavbarHost::GetNeededHeight() const {
  int32_t width = 0, height = 0;
  if (logoShown_ && logo_) kv::IgnoreFailed(logo_->GetSize(&width, &height), "GetSize");
  return NavbarNeededHeight(logoShown_, height);
}

void CGuiDisplayNavbarHost::DestroyControl() {
  sdkManager_.Reset();
  toolbar_.Reset();
  toolbarHost_.reset();
  // The filter is removed before its object is destroyed. container_ is a QPointer and is null if
  // the panel has already gone, in which case there is nothing to remove it from.
  if (container_ && events_) container_->removeEventFilter(events_.get());
  events_.reset();
  // The label, the button and the logo are the panel's children and go with it.
}

void CGuiDisplayNavbarHost::OnClose() {
  if (!sdkManager_) return;
  int32_t state = 4;
  kv::IgnoreFailed(sdkManager_->DestroyModule(moduleId_, &state), "DestroyModule");
}

void CGuiDisplayNavbarHost::OnMouseWheel(int32_t delta) {
  if (frame_) frame_->MouseWheel(delta);
}

void CGuiDisplayNavbarHost::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  OnSize();
}

// Collects the wished widths of the parts. Logo and tool bar are measured only while shown, and a
// tool bar that can't tell its width counts as 0.
NavbarLayoutInput CGuiDisplayNavbarHost::LayoutInput() const {
  NavbarLayoutInput in;
  in.clientRight = width_;
  in.logoShown = logoShown_;
  if (logoShown_ && logo_) {
    int32_t h = 0;
    kv::IgnoreFailed(logo_->GetSize(&in.logoWidth, &h), "GetSize");
  }
  in.toolbarShown = toolbarShown_;
  if (toolbarShown_ && toolbar_) {
    int32_t h = 0;
    if (FAILED(toolbar_->GetMaxSize(&in.toolbarWidth, &h))) in.toolbarWidth = 0;
  }
  in.closeShown = closeShown_;
  if (close_) in.closeWidth = close_->sizeHint().width();
  return in;
}

// Uses the same input as the real layout and adds the label's full text width, so it depends on
// the current options and caption but moves nothing.
int32_t CGuiDisplayNavbarHost::NeededWidth() const {
  return NavbarNeededWidth(LayoutInput(), label_ ? label_->sizeHint().width() : 0);
}

void CGuiDisplayNavbarHost::OnSize() {
  const NavbarLayoutInput in = LayoutInput();
  layout_ = CalculateNavbarLayout(in);
  if (logoShown_ && logo_) logo_->move(layout_.logoLeft, 0);
  if (toolbarShown_ && toolbarHost_) toolbarHost_->Move(layout_.toolbarLeft, 0, layout_.toolbarWidth, height_);
  if (closeShown_ && close_) {
    close_->setGeometry(layout_.closeLeft, 0, in.closeWidth, height_);
    // Close can be switched on and still be hidden here, when the layout reports it as not
    // visible.
    close_->setVisible(layout_.closeVisible);
  }
  if (label_) {
    // In a narrow panel the label's right edge can fall left of its start: with left 300 and right
    // 250 the width becomes 0, not -50.
    label_->setGeometry(layout_.labelLeft, 0, std::max(0, layout_.labelRight - layout_.labelLeft), height_);
    label_->update();
  }
}

kv::gui::CTransparentImage* CGuiDisplayNavbarHost::Logo() const { return logo_.data(); }

QWidget* CGuiDisplayNavbarHost::ToolbarWidget() const { return toolbarHost_ ? toolbarHost_->Widget() : nullptr; }

}  // namespace kv::gframe
