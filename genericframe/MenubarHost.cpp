/*
 * Owns the hosted menu bar control and forwards the frame's calls to it, turning failed HRESULTs
 * into false for the bool methods. CreateControl must succeed before the loading and key calls
 * have any effect. The size from Resize is remembered, so it also applies to a control made later.
 */
#include "genericframe/MenubarHost.h"

#include "platform/gui/ControlHost.h"

namespace kv::gframe {

CGuiMenubarHost::CGuiMenubarHost(QWidget* container, kv::gui::FrameCommandSink* frame)
    : container_(container), frame_(frame) {}

CGuiMenubarHost::~CGuiMenubarHost() { DestroyControl(); }

void CGuiMenubarHost::CreateControl() {
  // A second call replaces the control, so interface pointers taken from Control() before it
  // belong to the old one.
  DestroyControl();
  host_ = kv::gui::ControlHost::Create(kv::dtm::kMenuBarCtrlProgId, container_);
  if (!host_) return;
  control_ = host_->As<kv::dtm::IMenuBarCtrl>();
  host_->Move(0, 0, width_, height_);
  host_->SetVisible(true);
}

HRESULT CGuiMenubarHost::Initialize(IUnknown* model, IUnknown* sdkManager, int32_t accessMode) {
  // S_FALSE is a success code: SUCCEEDED alone doesn't tell a caller that the control is missing.
  return control_ ? control_->Initialize(model, sdkManager, accessMode) : S_FALSE;
}

bool CGuiMenubarHost::LoadDtmMenu(IUnknown* model, int32_t* menuHeight) {
  return control_ && SUCCEEDED(control_->LoadDtmMenu(model, frame_, menuHeight));
}

bool CGuiMenubarHost::LoadModuleMenu(IUnknown* model, const std::string& displayId,
                                     kv::gui::FrameCommandSink* commandSink) {
  return control_ && SUCCEEDED(control_->LoadModuleMenu(model, commandSink, displayId));
}

bool CGuiMenubarHost::LoadModuleMenuH(int32_t menuId, int32_t acceleratorId, const kv::gui::ResourceModule* resources,
                                      const ModuleMenuDescription* menu, IModuleMenuTarget* resourceInfo) {
  return control_ && SUCCEEDED(control_->LoadModuleMenuH(resources, menuId, acceleratorId, menu, resourceInfo));
}

bool CGuiMenubarHost::Disconnect() { return control_ && SUCCEEDED(control_->Disconnect()); }

bool CGuiMenubarHost::TranslateAccelerator(int32_t message, int32_t keyCombination) {
  if (!control_ || !container_) return false;
  QWidget* window = nullptr;
  if (FAILED(control_->GetControlWindow(&window)) || !window) return false;
  // Key translation is a separate interface of the control. If it isn't offered, the key counts as
  // unused, as it does when the call succeeds but leaves translated false.
  const auto keys = kv::QueryAs<kv::dtm::IMenuKeyTranslation>(control_.Get());
  bool translated = false;
  return keys && SUCCEEDED(keys->TranslateAccelerator(message, keyCombination, &translated)) && translated;
}

void CGuiMenubarHost::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (!host_) return;
  if (control_) {
    int32_t w = 0, h = 0;
    kv::IgnoreFailed(control_->GetMaxSize(&w, &h), "GetMaxSize");
  }
  host_->Move(0, 0, width, height);
}

void CGuiMenubarHost::DestroyControl() {
  // The interface goes before the host that it was obtained from; CreateControl and the destructor
  // rely on this order too.
  control_.Reset();
  host_.reset();
}

QWidget* CGuiMenubarHost::ControlWidget() const { return host_ ? host_->Widget() : nullptr; }

}  // namespace kv::gframe
