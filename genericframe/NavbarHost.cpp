#include "genericframe/NavbarHost.h"

#include "platform/gui/ControlHost.h"
#include "platform/sdk/SdkManager.h"

namespace kv::gframe {

class CGuiDisplayNavbarHost::Events {};

CGuiDisplayNavbarHost::CGuiDisplayNavbarHost(QWidget* container, kv::gui::FrameCommandSink* frame)
    : container_(container), frame_(frame) {}

CGuiDisplayNavbarHost::~CGuiDisplayNavbarHost() = default;

void CGuiDisplayNavbarHost::CreateControls() {}
HRESULT CGuiDisplayNavbarHost::EnableButton(int32_t commandId, bool enable) {
  return toolbar_ ? toolbar_->EnableButton(commandId, enable) : E_POINTER;
}
void CGuiDisplayNavbarHost::SetLabel(const std::string&) {}
void CGuiDisplayNavbarHost::SetCloseText(const std::string&) {}
void CGuiDisplayNavbarHost::SetModel(IUnknown*) {}
void CGuiDisplayNavbarHost::SetOptions(const std::string&, bool, bool) {}
HRESULT CGuiDisplayNavbarHost::SetSdkManager(IUnknown*, const std::string& moduleId) {
  moduleId_ = moduleId;
  return S_OK;
}
int32_t CGuiDisplayNavbarHost::GetNeededHeight() const { return NavbarNeededHeight(false, 0); }
void CGuiDisplayNavbarHost::DestroyControl() {}
void CGuiDisplayNavbarHost::OnClose() {}
void CGuiDisplayNavbarHost::OnMouseWheel(int32_t) {}
void CGuiDisplayNavbarHost::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}
void CGuiDisplayNavbarHost::OnSize() {}
QWidget* CGuiDisplayNavbarHost::ToolbarWidget() const { return toolbarHost_ ? toolbarHost_->Widget() : nullptr; }

}  // namespace kv::gframe
