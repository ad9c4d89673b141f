/*
 * Runs the header band as a COM control around one widget and one CGuiHeaderBase. Initialize packs
 * the caller's interfaces and flags into a HeaderSetup, the base creates the fields from it, and
 * LayoutDisplay then has the base place them and remembers the size they need. A layout starts
 * from Initialize, a resize of the widget or a field's call through the owner link. Widget and
 * link hold raw pointers to the control, so these must be cut before the control goes.
 */
#include "framecontrols/header/HeaderControl.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "framecontrols/header/GuiHeaderBase.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkDD.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fparts {

// The band's dialog: a new size lays the band out again.
class HeaderWidget final : public QWidget {
public:
  explicit HeaderWidget(CHeaderControl* control) : control_(control) { setObjectName(QStringLiteral("HeaderControl")); }
  // Covers a widget deleted ahead of its control, for example by its Qt parent. This body runs
  // before QWidget deletes the child widgets, so the base can still remove its fields first. After
  // Detach the pointer is null and nothing is called.
  ~HeaderWidget() override {
    if (control_) control_->WidgetGone();
  }
  void Detach() { control_ = nullptr; }
  // What the band needs: every field and logo shown, three rows high.
  QSize sizeHint() const override { return control_ ? control_->NeededSize() : QWidget::sizeHint(); }

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (control_) kv::IgnoreFailed(control_->LayoutDisplay(), "LayoutDisplay");
  }

private:
  CHeaderControl* control_;
};

// The band's IBaseDisplayDlg as its fields hold it.
class HeaderOwnerLink final : public kv::ComObject<HeaderOwnerLink, IBaseDisplayDlg> {
public:
  explicit HeaderOwnerLink(CHeaderControl* header) : header_(header) {}
  void Detach() { header_ = nullptr; }

  HRESULT SetValidity(const std::string& id, const Variant& v) override {
    return header_ ? header_->SetValidity(id, v) : S_OK;
  }
  HRESULT UpdateMenuItems(const Variant& menu) override { return header_ ? header_->UpdateMenuItems(menu) : S_OK; }
  HRESULT SetHandling(const std::string& id, const Variant& v) override {
    return header_ ? header_->SetHandling(id, v) : S_OK;
  }
  HRESULT LayoutDisplay() override { return header_ ? header_->LayoutDisplay() : S_OK; }
  HRESULT RestoreFocus(QWidget* window) override { return header_ ? header_->RestoreFocus(window) : S_OK; }
  HRESULT SetMenuItemsExt(const Variant& items) override { return header_ ? header_->SetMenuItemsExt(items) : S_OK; }
  HRESULT SetType(int32_t varType, int32_t index) override { return header_ ? header_->SetType(varType, index) : S_OK; }

private:
  CHeaderControl* header_;
};

CHeaderControl::CHeaderControl() : widget_(new HeaderWidget(this)), link_(kv::MakeCom<HeaderOwnerLink>(this)) {
  widget_->resize(kv::gui::DialogUnitsToPixelsX(kHeaderDialogWidthDlu),
                  kv::gui::DialogUnitsToPixelsY(kHeaderDialogHeightDlu));
  base_ = std::make_unique<CGuiHeaderBase>(widget_);
}

CHeaderControl::~CHeaderControl() {
  // Both back pointers are cut first: a field that calls its owner while it is being removed then
  // gets a plain S_OK, and the widget's destructor no longer calls WidgetGone on a half-destroyed
  // control.
  link_->Detach();
  if (widget_) widget_->Detach();
  // Fields still bound are disconnected before they go.
  if (base_) base_->RemoveFields(0);
  base_.reset();
  if (widget_) kv::gui::DisposeWidget(widget_);
}

void CHeaderControl::WidgetGone() {
  if (base_) base_->RemoveFields(0);
  base_.reset();
  widget_ = nullptr;
}

QWidget* CHeaderControl::Widget() const { return widget_; }

HRESULT CHeaderControl::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

HRESULT CHeaderControl::Initialize(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing, int32_t status,
                                   QWidget* hostWindow, bool leftLogoOnTop, bool rightLogoOnTop,
                                   int32_t backgroundColor, const std::string& moduleId, int32_t functionId) {
  // The base is null only once the widget has gone, so this also guards the widget_ calls below.
  if (!base_) return E_UNEXPECTED;
  try {
    if (IsHeaderColour(backgroundColor)) {
      // The low byte is red: 0x804020 gives red 32, green 64 and blue 128.
      background_ = QColor(backgroundColor & 0xFF, (backgroundColor >> 8) & 0xFF, (backgroundColor >> 16) & 0xFF);
      hasBackground_ = true;
      QPalette palette = widget_->palette();
      palette.setColor(QPalette::Window, background_);
      widget_->setPalette(palette);
      // Without this Qt would not fill a child widget with its palette's window colour.
      widget_->setAutoFillBackground(true);
    }
    hostWindow_ = hostWindow;
    connected_ = true;
    HeaderSetup setup;
    setup.model = QueryAs<kv::guixml::IGuiXmlModel>(model);
    setup.manager = QueryAs<ISDKManager>(sdkManager);
    setup.processing = QueryAs<ISDKDDProcessing>(ddProcessing);
    setup.owner = link_;
    setup.status = status;
    setup.leftLogoOnTop = leftLogoOnTop;
    setup.rightLogoOnTop = rightLogoOnTop;
    setup.colour = backgroundColor;
    setup.moduleId = moduleId;
    setup.functionId = functionId;
    // A missing interface is found here: the base answers 1, which becomes S_FALSE below, not an
    // error.
    const int32_t result = base_->Initialize(setup);
    if (status == 1)
      kv::IgnoreFailed(SetOnline(), "SetOnline");
    else if (status == 0 && result == 0)
      kv::IgnoreFailed(SetOffline(), "SetOffline");
    // Needed although the widget already has a size: Qt holds back the resize event of a hidden
    // widget until it is shown.
    kv::IgnoreFailed(LayoutDisplay(), "LayoutDisplay");
    return result == 0 ? S_OK : S_FALSE;
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
}

HRESULT CHeaderControl::SetOnline() {
  online_ = true;
  if (widget_) widget_->update();
  return S_OK;
}

HRESULT CHeaderControl::SetOffline() {
  online_ = false;
  if (widget_) widget_->update();
  return S_OK;
}

// With reconnection the base keeps its interfaces, so Connect can create the fields again; it does
// so only because connected_ is false from here on.
HRESULT CHeaderControl::Disconnect(bool enableReconnect) {
  if (base_) base_->RemoveFields(enableReconnect ? 1 : 0);
  connected_ = false;
  return S_OK;
}

HRESULT CHeaderControl::SetResourceInstance(const kv::gui::ResourceModule* resources,
                                            kv::gui::FrameCommandSink* commandSink, int32_t resourceId) {
  resources_ = resources;
  commandSink_ = commandSink;
  resourceId_ = resourceId;
  return S_OK;
}

HRESULT CHeaderControl::OnLanguageIDChange(IUnknown* model) {
  if (base_) base_->OnLanguageIDChange(model);
  return S_OK;
}

HRESULT CHeaderControl::Connect(int32_t status) {
  if (!base_) return E_UNEXPECTED;
  if (!connected_) base_->CreateFields(status);
  return online_ ? SetOnline() : SetOffline();
}

QSize CHeaderControl::NeededSize() const { return {neededWidth_, neededHeight_}; }

HRESULT CHeaderControl::GetNeededHeight(int32_t* height) {
  if (height) *height = neededHeight_;
  return S_OK;
}

HRESULT CHeaderControl::LockGUI() {
  // A control that fails does not keep the others from being locked.
  if (base_) base_->ForEachControl([](IBaseDisplayCtrl* control) { kv::IgnoreFailed(control->LockGUI(), "LockGUI"); });
  return S_OK;
}

HRESULT CHeaderControl::UnlockGUI() {
  if (base_)
    base_->ForEachControl([](IBaseDisplayCtrl* control) { kv::IgnoreFailed(control->UnlockGUI(), "UnlockGUI"); });
  return S_OK;
}

HRESULT CHeaderControl::LayoutDisplay() {
  if (!widget_ || !base_) return S_OK;
  const QRect client = widget_->rect();
  // An empty rectangle keeps the needed size of the previous layout.
  if (client.isEmpty()) return S_OK;
  const int32_t needed = base_->Layout(client);
  // More height, or another width, for the band: the host lays its panels out again.
  if ((neededHeight_ < needed || neededWidth_ != base_->NeededWidth()) && hostWindow_)
    QCoreApplication::postEvent(hostWindow_.data(), new QEvent(QEvent::LayoutRequest));
  // Set before the posted event is delivered, so a layout the host starts in answer compares with
  // the new size. A smaller height is stored too: after 60, 93 and 60, a further 93 asks the host
  // again.
  neededHeight_ = needed;
  neededWidth_ = base_->NeededWidth();
  widget_->update();
  return S_OK;
}

}  // namespace kv::fparts
