/*
 * Hosts an SDK module's control inside this control's own widget and relays the owner's calls to
 * it. Size, connection state and function ID are stored as they arrive, and SetVariableInfo, which
 * creates the host window and initialises the module, hands them on; they have to be set first to
 * take part in the binding. From then on language, locking and layout calls reach the module
 * through the references taken at binding, while LayoutChanged and NavigateToPath carry its
 * requests back to the owner. Disconnect gives these references up, but the host window stays
 * until the destructor.
 */
#include "displaycontrols/module/CModuleCtrl.h"

#include <QWidget>

#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"
#include "platform/variant/Variant.h"

namespace kv::display {

namespace {

// The control's template: 167 x 192 dialog units, no child items.
constexpr int32_t kTemplateWidthDlu = 167;
constexpr int32_t kTemplateHeightDlu = 192;

// The 32-bit value of v (0 when it has none).
int32_t Int32Of(const Variant& v) {
  Variant number;
  // Text converts too, so a size given as "250" counts as 250.
  return SUCCEEDED(VariantChangeType(number, v, VT_I4)) ? number.I4() : 0;
}

}  // namespace

// A unit width of zero or less means no unit column and is left out of the sum, so a negative
// width cannot narrow the host: 100, 50, 20 gives 201, and 0, 0, -5 gives 26.
int32_t ModuleHostWidth(int32_t labelDx, int32_t valueDx, int32_t unitDx) {
  return unitDx <= 0 ? labelDx + valueDx + 26 : labelDx + valueDx + unitDx + 31;
}

CModuleCtrl::CModuleCtrl() {
  widget_ = new QWidget;
  widget_->resize(kv::gui::DialogUnitsToPixelsX(kTemplateWidthDlu), kv::gui::DialogUnitsToPixelsY(kTemplateHeightDlu));
  dialogReady_ = true;
}

CModuleCtrl::~CModuleCtrl() {
  // The module's widget leaves this control's window first: the module may outlive the control,
  // and it disposes of its widget itself.
  if (host_) {
    if (QWidget* hosted = host_->Widget()) {
      hosted->hide();
      // Qt deletes a widget's children along with it, so the hosted widget must have no parent
      // here by the time widget_ is disposed of.
      hosted->setParent(nullptr);
    }
    host_.reset();
  }
  // widget_ is a QPointer and reads null, instead of dangling, if Qt has already deleted the
  // widget.
  kv::gui::DisposeWidget(widget_.data());
}

QWidget* CModuleCtrl::HostWindow() const { return host_ ? host_->Widget() : nullptr; }

// ------------------------------------------------------------------ binding

HRESULT CModuleCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                                     int32_t, const std::string&, const std::string&, IUnknown* presentation,
                                     IUnknown* sdkManager, IUnknown*, int32_t status) {
  kv::ComPtr<ISDKManager> manager;
  // The one stop that hands an error code to the owner; the later ones answer S_FALSE.
  if (const HRESULT hr = QueryOptional(sdkManager, manager); FAILED(hr)) return hr;
  SetStatus(status);
  // On a first binding module_ is still null, so this call just stores the language; the module
  // hears it further down.
  if (FAILED(OnLanguageIDChange(presentation))) return S_FALSE;
  variableId_ = varId;

  // A control that already has a host window does not create a second one.
  if (!widget_ || host_) return S_FALSE;
  host_ = kv::gui::ControlHost::Create(labelRef, widget_.data());
  if (!host_) return S_FALSE;
  host_->SetName(labelRef);
  host_->Move(0, 0, width_, height_);
  host_->SetVisible(true);

  // A control that is no SDK module stays hosted and visible, but with module_ null nothing is
  // passed on to it.
  if (FAILED(QueryOptional(host_->Object(), module_)) || !module_) {
    module_ = nullptr;
    return S_FALSE;
  }
  // Both faces are optional. The call-backs are registered before Initialize, so the module can
  // already use them while it initialises.
  if (SUCCEEDED(QueryOptional(module_.Get(), layout_)) && layout_)
    kv::IgnoreFailed(layout_->SetLayoutCallback(static_cast<ISTDGUIModuleLayoutCB*>(this)), "SetLayoutCallback");
  if (SUCCEEDED(QueryOptional(module_.Get(), navigate_)) && navigate_)
    kv::IgnoreFailed(navigate_->SetNavigateCallback(static_cast<ISTDGUIModuleNavigateCB*>(this)),
                     "SetNavigateCallback");

  // Results of the module's calls are not looked at. The module keeps its own manager reference.
  const kv::ComPtr<ISDKModule> module = module_;
  // The local reference keeps the module alive even if one of these calls leads back to
  // Disconnect, which empties module_.
  kv::IgnoreFailed(module->OnConnectionStatusChange(busId_, connectionStatus_), "OnConnectionStatusChange");
  kv::IgnoreFailed(module->OnLanguageIDChange(language_), "OnLanguageIDChange");
  kv::IgnoreFailed(module->Initialize(variableId_, functionId_, legend, manager.Get()), "Initialize");
  return S_OK;
}

// ------------------------------------------------------------------ layout

HRESULT CModuleCtrl::GetSize(int32_t* dx, int32_t* dy) {
  if (dx && *dx < width_) *dx = width_;
  if (dy && *dy < height_) *dy = height_;
  return S_OK;
}

HRESULT CModuleCtrl::SetSize(int32_t dx, int32_t dy) {
  width_ = dx;
  height_ = dy;
  // Just stores the size: the host window takes the new height at the next SetLayout. S_FALSE is
  // still a success code.
  return S_FALSE;
}

HRESULT CModuleCtrl::GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) {
  if (!labelDx || !controlDx || !unitDx || !dy) return E_POINTER;
  if (const kv::ComPtr<ISTDGUIModuleLayout> layout = layout_) {
    const HRESULT hr = layout->GetModuleDimension(labelDx, controlDx, unitDx, dy);
    // Kept for the next SetLayout, which sizes the host window with it: after an answer of 60, the
    // host becomes 60 high.
    height_ = *dy;
    return hr;
  }
  *labelDx = 0;
  *unitDx = 0;
  // The whole width goes to the control column. GetSize can raise but not lower, so a caller's 150
  // x 30 survives a stored 100 x 20.
  return GetSize(controlDx, dy);
}

// The host window gets its new size before the module arranges its columns in it. The result is
// the module's own, or S_OK when it has no layout face.
HRESULT CModuleCtrl::SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) {
  if (host_) {
    host_->Move(0, 0, ModuleHostWidth(dxLabel, dxValue, dxUnit), height_);
    if (QWidget* hosted = host_->Widget()) hosted->update();
  }
  if (const kv::ComPtr<ISTDGUIModuleLayout> layout = layout_) return layout->SetModuleLayout(dxLabel, dxValue, dxUnit);
  return S_OK;
}

HRESULT CModuleCtrl::SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant& fontHeight,
                                 const Variant& fontWeight, const Variant&, const Variant&) {
  width_ = Int32Of(fontWeight);
  height_ = Int32Of(fontHeight);
  return S_OK;
}

// ------------------------------------------------------------------ passed on to the module

HRESULT CModuleCtrl::OnLanguageIDChange(IUnknown* presentation) {
  kv::ComPtr<kv::guixml::IGuiXmlModel> model;
  if (const HRESULT hr = QueryOptional(presentation, model); FAILED(hr)) return hr;
  // English is stored before the model is asked, so it remains when there is no model, when the
  // query fails and when it answers a success other than S_OK. The module is told of the language
  // for S_OK alone.
  language_ = "en";
  if (!model) return S_OK;
  std::string language;
  const HRESULT hr = model->GetLanguage(&language);
  if (FAILED(hr)) return hr;
  if (hr != S_OK) return S_OK;
  language_ = language;
  if (const kv::ComPtr<ISDKModule> module = module_)
    kv::IgnoreFailed(module->OnLanguageIDChange(language_), "OnLanguageIDChange");
  return S_OK;
}

HRESULT CModuleCtrl::OnConnectionStatusChange(const std::string& busId, int32_t status) {
  // Kept even without a module, since SetVariableInfo delivers the last state to a module created
  // later.
  busId_ = busId;
  connectionStatus_ = status;
  if (const kv::ComPtr<ISDKModule> module = module_)
    kv::IgnoreFailed(module->OnConnectionStatusChange(busId, status), "OnConnectionStatusChange");
  return S_OK;
}

HRESULT CModuleCtrl::LockGUI() {
  if (const kv::ComPtr<ISDKModule> module = module_) kv::IgnoreFailed(module->LockGUI(), "LockGUI");
  return S_OK;
}

HRESULT CModuleCtrl::UnlockGUI() {
  if (const kv::ComPtr<ISDKModule> module = module_) kv::IgnoreFailed(module->UnlockGUI(), "UnlockGUI");
  return S_OK;
}

HRESULT CModuleCtrl::Disconnect() {
  // module_ is emptied below, so a second call ends here.
  if (!module_) return S_OK;
  // Each reference leaves its member before the call: the module may call back into this control.
  if (const kv::ComPtr<ISTDGUIModuleLayout> layout = std::move(layout_))
    kv::IgnoreFailed(layout->DetachLayout(), "DetachLayout");
  if (const kv::ComPtr<ISTDGUIModuleNavigate> navigate = std::move(navigate_))
    kv::IgnoreFailed(navigate->DetachNavigate(), "DetachNavigate");
  // The owner goes before the module is asked to end, so call-backs made during QueryDisconnect or
  // Disconnect are dropped by CallbacksReachOwner.
  kv::IgnoreFailed(CBaseDisplayCtrl::SetBaseDisplayDlg(nullptr), "SetBaseDisplayDlg");
  const kv::ComPtr<ISDKModule> module = std::move(module_);
  int32_t answer = 0;
  // The answer is not read: the module is asked but cannot hold up the disconnection.
  kv::IgnoreFailed(module->QueryDisconnect(&answer), "QueryDisconnect");
  kv::IgnoreFailed(module->Disconnect(), "Disconnect");
  return S_OK;
}

// ------------------------------------------------------------------ the module's call-backs

bool CModuleCtrl::CallbacksReachOwner() const { return dialogReady_ && widget_ && Owner(); }

// Called when the module gives its layout face up; GetDimension then falls back to the stored size
// and SetLayout just moves the host window.
HRESULT CModuleCtrl::ReleaseLayout() {
  layout_ = nullptr;
  return S_OK;
}

HRESULT CModuleCtrl::LayoutChanged() {
  if (!CallbacksReachOwner()) return S_OK;
  // The reference holds the owner for the length of the call, during which it may be replaced in
  // this control.
  const kv::ComPtr<IBaseDisplayDlg> owner(Owner());
  kv::IgnoreFailed(owner->LayoutDisplay(), "LayoutDisplay");
  // Checked again, because the owner's layout may have destroyed the widget.
  if (widget_) widget_->update();
  return S_OK;
}

HRESULT CModuleCtrl::ReleaseNavigate() {
  navigate_ = nullptr;
  return S_OK;
}

HRESULT CModuleCtrl::NavigateToPath(const std::string& path) {
  if (!CallbacksReachOwner()) return S_OK;
  // Navigation is optional for an owner; without that face the request is dropped and still
  // answers S_OK.
  if (const auto target = kv::QueryAs<ISTDGUIModuleNavigateCB>(Owner()))
    kv::IgnoreFailed(target->NavigateToPath(path), "NavigateToPath");
  return S_OK;
}

// ------------------------------------------------------------------ the rest of the base

HRESULT CModuleCtrl::SetFunctionID(int32_t functionId) {
  // Reaches the module through Initialize alone, so a change after binding is not passed on.
  functionId_ = functionId;
  return S_OK;
}

}  // namespace kv::display
