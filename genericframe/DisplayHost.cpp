#include "genericframe/DisplayHost.h"

#include "platform/gui/ControlHost.h"

namespace kv::gframe {

bool Utf16KeyLess::operator()(const std::string& a, const std::string& b) const { return a < b; }

std::string DisplayIdOfPath(const std::string& path) {
  const auto pos = path.rfind('\n');
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

CGuiDisplayHost::CGuiDisplayHost(QWidget* container, CGuiDisplayNavbarHost* navbar)
    : container_(container), navbar_(navbar) {}
CGuiDisplayHost::~CGuiDisplayHost() = default;

bool CGuiDisplayHost::HasDisplay(const std::string&) const { return false; }
HRESULT CGuiDisplayHost::CreateModuleDisplay(const std::string&, IUnknown*, DisplayNavTargets*, IUnknown*, int32_t,
                                             const std::string&, int32_t, const std::string&, const std::string&,
                                             const std::string&) {
  return 1;
}
HRESULT CGuiDisplayHost::CreateDisplayDialog(const std::string&, const std::string&, const std::string&, IUnknown*,
                                             IUnknown*, DisplayNavTargets*, IUnknown*, IUnknown*, IUnknown*,
                                             kv::gui::FrameCommandSink*, QWidget*, int32_t, int32_t,
                                             const std::string&, int32_t) {
  return 1;
}
QWidget* CGuiDisplayHost::GetHostedWindow(const std::string&) const { return nullptr; }
const kv::gui::ResourceModule* CGuiDisplayHost::GetModuleResources(const std::string&, int32_t*, int32_t*, int32_t*,
                                                                   kv::ComPtr<IModuleResourceInfo>*) {
  return nullptr;
}
HRESULT CGuiDisplayHost::ActivateDisplay(const std::string&, int32_t) { return 0; }
int32_t CGuiDisplayHost::HideCurrentDisplay() {
  currentKey_.clear();
  return 1;
}
HRESULT CGuiDisplayHost::RelayToModule(const std::string&, int32_t, int32_t) { return 0; }
HRESULT CGuiDisplayHost::ChangeDisplayLanguage(const std::string&, IUnknown*, const std::string&) { return S_OK; }
void CGuiDisplayHost::QueryDisplayDisconnect(const std::string&, int32_t* state) {
  if (state) *state = kDisplayReady;
}
void CGuiDisplayHost::QueryDisplayModuleRelease(const std::string&, const std::string&, int32_t* state) {
  if (state) *state = kDisplayReady;
}
HRESULT CGuiDisplayHost::SetDisplayConnectionStatus(const std::string&, const std::string&, int32_t) { return S_OK; }
HRESULT CGuiDisplayHost::RemoveDisplay(const std::string&) { return S_OK; }
void CGuiDisplayHost::OnSize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
}
void CGuiDisplayHost::DestroyControls() {}
HRESULT CGuiDisplayHost::DisconnectAll() { return S_OK; }
void CGuiDisplayHost::RelayToModules(int32_t, int32_t) {}
HRESULT CGuiDisplayHost::LockGUI(bool) { return S_OK; }
HRESULT CGuiDisplayHost::UnlockGUI(bool) { return S_OK; }
HRESULT CGuiDisplayHost::OnLanguageIDChange(IUnknown*, const std::string&) { return S_OK; }
void CGuiDisplayHost::QueryDisconnect(int32_t* state) {
  if (state) *state = kDisplayReady;
}
void CGuiDisplayHost::QueryModuleRelease(const std::string&, int32_t* state) {
  if (state) *state = kDisplayReady;
}
HRESULT CGuiDisplayHost::OnConnectionStatusChange(const std::string&, int32_t) { return S_OK; }
HRESULT CGuiDisplayHost::SetDisplayStyle(int32_t style) {
  displayStyle_ = style;
  return S_OK;
}
HRESULT CGuiDisplayHost::SetDisplaysWritable(bool writable) {
  writable_ = writable;
  return S_OK;
}
QWidget* CGuiDisplayHost::GetCurrentWindow(int32_t* isModule) {
  if (isModule) *isModule = 0;
  return nullptr;
}
HRESULT CGuiDisplayHost::GetHostedModules(Variant*) const { return E_FAIL; }
void CGuiDisplayHost::ForwardMouseWheel(int32_t, int32_t) {}
HRESULT CGuiDisplayHost::ApplyNavigationOptions(IUnknown*, IUnknown*, const std::string&) { return S_OK; }
const CDisplayEntry* CGuiDisplayHost::Entry(const std::string&) const { return nullptr; }

}  // namespace kv::gframe
