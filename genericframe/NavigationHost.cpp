/*
 * Owns the hosted navigation tree control and passes the frame's calls on to it. CreateControl
 * makes the host, takes the control's interface from it, applies the last size given to Resize and
 * then loads the tree icons. Until then the calls have no control to reach, though sizes are
 * already remembered.
 */
#include "genericframe/NavigationHost.h"

#include <QSize>
#include <QWidget>

#include "genericframe/FrameResources.h"
#include "genericframe/ToolbarControl.h"
#include "platform/gui/ControlHost.h"

namespace kv::gframe {

CGuiNavigationHost::CGuiNavigationHost(QWidget* container) : container_(container) {}

CGuiNavigationHost::~CGuiNavigationHost() { DestroyControl(); }

void CGuiNavigationHost::CreateControl() {
  DestroyControl();
  host_ = kv::gui::ControlHost::Create(kv::dtm::kNavigationCtrlProgId, container_);
  if (!host_) return;
  control_ = host_->As<kv::dtm::INavigationCtrl>();
  host_->Move(0, 0, width_, height_);
  host_->SetVisible(true);
  // A host may exist without the expected interface; it is still placed and shown, only without
  // icons.
  if (control_)
    kv::IgnoreFailed(control_->LoadStdImageList(&FrameResources(), kTreeIconStrip, kStripMask), "LoadStdImageList");
}

HRESULT CGuiNavigationHost::SetStatus(int32_t accessMode) {
  return control_ ? control_->SetStatus(accessMode) : S_FALSE;
}

HRESULT CGuiNavigationHost::GetControlWindow(QWidget** window) {
  // The out pointer is checked and cleared first, so a caller never reads a stale window when
  // there is no control.
  if (!window) return E_POINTER;
  *window = nullptr;
  return control_ ? control_->GetControlWindow(window) : S_FALSE;
}

HRESULT CGuiNavigationHost::GetLastMenu(Variant* menu) { return control_ ? control_->GetLastMenu(menu) : S_FALSE; }

bool CGuiNavigationHost::ExpandTreePath(const std::string& path) {
  return control_ && SUCCEEDED(control_->ExpandTreePath(path));
}

void CGuiNavigationHost::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (host_) host_->Move(0, 0, width, height);
}

void CGuiNavigationHost::DestroyControl() {
  // Interface first, then the host it came from.
  control_.Reset();
  host_.reset();
}

QWidget* CGuiNavigationHost::ControlWidget() const { return host_ ? host_->Widget() : nullptr; }

QSize CGuiNavigationHost::NeededSize() const {
  const QWidget* widget = ControlWidget();
  // A widget without a size hint reports -1 x -1; expandedTo raises that to 0 x 0, so callers
  // never get a negative size.
  return widget ? widget->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
}

}  // namespace kv::gframe
