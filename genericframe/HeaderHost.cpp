/*
 * Hosts the header control and drives it through three states: no control, created and
 * initialised. CreateControl makes it, InitializeHeader or ConnectHeader hands it the pictures and
 * brings it to the initialised state, and SetHeaderStatus picks the offline or online data set.
 * The arguments of InitializeHeader are kept, so that OnConnectionStatusChange can destroy the
 * control and set up a new one with the same settings.
 */
#include "genericframe/HeaderHost.h"

#include <QWidget>

#include <algorithm>

#include "genericframe/FrameResources.h"
#include "platform/gui/ControlHost.h"

namespace kv::gframe {

CGuiHeaderHost::CGuiHeaderHost(QWidget* container, kv::gui::FrameCommandSink* sink)
    : container_(container), sink_(sink) {}

CGuiHeaderHost::~CGuiHeaderHost() { DestroyControl(); }

void CGuiHeaderHost::CreateControl() {
  host_ = kv::gui::ControlHost::Create(kv::dtm::kHeaderControlProgId, container_);
  control_.Reset();
  if (host_) {
    control_ = host_->As<kv::dtm::IHeaderControl>();
    // A new control takes the size last given to Resize.
    host_->Move(0, 0, width_, height_);
    host_->SetVisible(true);
  }
  controlState_ = kHeaderCreated;
}

HRESULT CGuiHeaderHost::InitializeHeader(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing,
                                         int32_t accessMode, int32_t connectionState, QWidget* hostWindow,
                                         bool leftLogo, bool rightLogo, int32_t colour, const std::string& moduleId,
                                         int32_t functionId) {
  // Stored before the control is checked, so a control made later can be set up with them even if
  // this call finds none.
  hostWindow_ = hostWindow;
  leftLogo_ = leftLogo;
  rightLogo_ = rightLogo;
  colour_ = colour;
  moduleId_ = moduleId;
  functionId_ = functionId;
  const int32_t status = GetHeaderStatus(accessMode, connectionState);
  // 1 equals S_FALSE, which FAILED does not count as a failure, so callers must compare the value
  // to notice a missing control.
  if (!control_) return 1;
  kv::IgnoreFailed(control_->SetResourceInstance(&FrameResources(), sink_, kHeaderPicture), "SetResourceInstance");
  const HRESULT hr = control_->Initialize(model, sdkManager, ddProcessing, status, hostWindow, leftLogo, rightLogo,
                                          colour, moduleId, functionId);
  // On failure the state stays as it was and no status is set.
  if (FAILED(hr)) return hr;
  controlState_ = kHeaderInitialised;
  return SetHeaderStatus(status);
}

HRESULT CGuiHeaderHost::ConnectHeader(IUnknown* /*model*/, IUnknown* /*sdkManager*/, IUnknown* /*ddProcessing*/,
                                      int32_t accessMode) {
  if (!control_) return 1;
  kv::IgnoreFailed(control_->SetResourceInstance(&FrameResources(), sink_, kHeaderPicture), "SetResourceInstance");
  const HRESULT hr = control_->Connect(accessMode);
  if (FAILED(hr)) return hr;
  controlState_ = kHeaderInitialised;
  // The access mode itself is used as the status here; the header references are not consulted.
  return SetHeaderStatus(accessMode);
}

void CGuiHeaderHost::DisconnectHeader(bool mayReconnect) {
  if (control_) kv::IgnoreFailed(control_->Disconnect(mayReconnect), "Disconnect");
  // The control itself is kept, so ConnectHeader can bring it back to the initialised state.
  controlState_ = kHeaderCreated;
}

HRESULT CGuiHeaderHost::SetHeaderStatus(int32_t status) {
  // Kept even without a control or for a value other than 0 and 1, since OnConnectionStatusChange
  // compares against it.
  status_ = status;
  if (!control_) return 1;
  if (status == 0) return control_->SetOffline();
  if (status == 1) return control_->SetOnline();
  return 1;
}

void CGuiHeaderHost::OnConnectionStatusChange(IUnknown* model, IUnknown* sdkManager, IUnknown* ddProcessing,
                                              const std::string& /*busId*/, int32_t connectionState) {
  // When the references do not differ, a connection change leaves the control alone.
  if (!refs_.Differ()) return;
  const int32_t status = GetHeaderStatus(status_, connectionState);
  if (status == status_) return;
  // Disconnected with false, as this control is destroyed next and will not be reconnected.
  if (controlState_ == kHeaderInitialised && control_) kv::IgnoreFailed(control_->Disconnect(false), "Disconnect");
  if (controlState_ != kHeaderNoControl) DestroyControl();
  CreateControl();
  kv::IgnoreFailed(InitializeHeader(model, sdkManager, ddProcessing, status, connectionState, hostWindow_, leftLogo_,
                                    rightLogo_, colour_, moduleId_, functionId_),
                   "InitializeHeader");
  if (host_) host_->Move(0, 0, width_, height_);
}

int32_t CGuiHeaderHost::NeededWidth() const {
  const QWidget* widget = host_ ? host_->Widget() : nullptr;
  // A widget without a size hint reports a width of -1, which is raised to 0.
  return widget ? std::max(widget->sizeHint().width(), 0) : 0;
}

int32_t CGuiHeaderHost::GetNeededHeight() const {
  int32_t height = 0;
  if (!control_ || FAILED(control_->GetNeededHeight(&height))) return 0;
  return height;
}

HRESULT CGuiHeaderHost::LockGUI() { return control_ ? control_->LockGUI() : S_FALSE; }
HRESULT CGuiHeaderHost::UnlockGUI() { return control_ ? control_->UnlockGUI() : S_FALSE; }
HRESULT CGuiHeaderHost::OnLanguageIDChange(IUnknown* model) {
  return control_ ? control_->OnLanguageIDChange(model) : S_FALSE;
}

void CGuiHeaderHost::DestroyControl() {
  // The interface pointer is released before the host that it was obtained from.
  control_.Reset();
  host_.reset();
  controlState_ = kHeaderNoControl;
}

void CGuiHeaderHost::Resize(int32_t width, int32_t height) {
  // The size is remembered without a host too, for CreateControl to apply.
  width_ = width;
  height_ = height;
  if (host_) host_->Move(0, 0, width, height);
}

}  // namespace kv::gframe
