/*
 * Creates the control for one row, passes settings on to it and keeps type, font, handling and
 * command sink so that they can be sent again. CreateControlWindow has to succeed before the sends
 * can reach a control; ConnectControl then binds it to the row's variable and sets up the validity
 * and handling observers. Calls on the control's interface go through Guarded, so an exception
 * comes back as a failed HRESULT. Parts given up while the row lives on go to a ReleaseQueue,
 * which frees them at once or, while its depth is above zero, when the depth returns to zero. The
 * queue is held by reference and must outlive the rows using it.
 */
#include "framecontrols/displaydlg/DisplayControl.h"

#include <QWidget>

#include "displaycontrols/static/StaticCallbacks.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/ControlHost.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::fparts {

namespace {

constexpr int32_t kConditional = 3;
constexpr int32_t kReadOnly = 0;

// A value control's call: exceptions become E_FAIL.
template <class Call>
HRESULT Guarded(Call call) {
  try {
    return call();
  } catch (...) {
    kv::IgnoreFailure();
    return E_FAIL;
  }
}

}  // namespace

ReleaseQueue::ReleaseQueue() = default;
// Flushes in the destructor body, while the lists still exist, because a row freed here can still
// queue its observer callbacks.
ReleaseQueue::~ReleaseQueue() { Flush(); }

void ReleaseQueue::Later(std::unique_ptr<kv::gui::ControlHost> host) {
  if (!host) return;
  // Hidden right away, because at a depth above zero the host itself lives on until a later flush.
  host->SetVisible(false);
  hosts_.push_back(std::move(host));
  if (depth_ == 0) Flush();
}
void ReleaseQueue::Later(std::unique_ptr<CDisplayControl> item) {
  if (!item) return;
  items_.push_back(std::move(item));
  if (depth_ == 0) Flush();
}
void ReleaseQueue::Later(kv::ComPtr<IUnknown> object) {
  if (!object) return;
  objects_.push_back(std::move(object));
  if (depth_ == 0) Flush();
}
// Must balance an earlier raise of depth_; only the outermost Leave frees, so with depth 2 the
// first call just counts down to 1.
void ReleaseQueue::Leave() {
  if (--depth_ == 0) Flush();
}
void ReleaseQueue::Flush() {
  // Freeing may run code that queues more; loop until nothing is left.
  while (!items_.empty() || !hosts_.empty() || !objects_.empty()) {
    // With the depth raised, a Later call made by something being freed only queues its object; it
    // doesn't start a nested Flush, and the loop picks the object up on its next pass.
    ++depth_;
    // The lists are moved out first so that new entries land in the members and not in a vector
    // that is being cleared.
    auto items = std::move(items_);
    auto hosts = std::move(hosts_);
    auto objects = std::move(objects_);
    items.clear();
    hosts.clear();
    objects.clear();
    --depth_;
  }
}

CDisplayControl::CDisplayControl(QWidget* parent, Row row, ReleaseQueue& releases)
    : parent_(parent), row_(std::move(row)), releases_(releases) {}

// Observers go first, while row_ and the callbacks are still there to be detached; the control
// reference is dropped before the host that supplied it.
CDisplayControl::~CDisplayControl() {
  ReleaseObservers();
  control_.Reset();
  host_.reset();
}

QWidget* CDisplayControl::HostWidget() const { return host_ ? host_->Widget() : nullptr; }

// A row without a control class is a success with no control. If no host comes back but hr reports
// no failure, the result is S_FALSE. A host whose object lacks IBaseDisplayCtrl stays in host_
// although E_FAIL is returned.
HRESULT CDisplayControl::CreateControlWindow() {
  if (row_.controlClass.empty()) return S_OK;
  HRESULT hr = S_OK;
  std::unique_ptr<kv::gui::ControlHost> host = kv::gui::ControlHost::Create(row_.controlClass, parent_, &hr);
  if (!host) return FAILED(hr) ? hr : S_FALSE;
  host_ = std::move(host);
  // Placed before it is shown, so the control doesn't appear first at another position.
  Place();
  host_->SetVisible(true);
  control_ = QueryAs<IBaseDisplayCtrl>(host_->Object());
  return control_ ? S_OK : E_FAIL;
}

void CDisplayControl::Place() {
  // The rectangle holds edges while Move takes a size: left 10 and right 110 give a width of 100.
  if (host_) host_->Move(rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top);
}

// The values are stored before sending, so they are kept even when there is no control yet and
// SendTypeInfo can deliver them later.
HRESULT CDisplayControl::SetTypeInfo(int32_t parType, int32_t varType, int32_t controlType) {
  parType_ = parType;
  varType_ = varType;
  controlType_ = controlType;
  return SendTypeInfo();
}

HRESULT CDisplayControl::SendTypeInfo() {
  if (EmptyElement()) return S_FALSE;
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetType(parType_, varType_, controlType_); });
}

HRESULT CDisplayControl::SetCmdHandlerWindow(kv::gui::FrameCommandSink* commands) {
  commands_ = commands;
  return SendCmdHandlerWindow();
}

HRESULT CDisplayControl::SendCmdHandlerWindow() {
  if (EmptyElement()) return S_FALSE;
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetCmdHandler(commands_); });
}

HRESULT CDisplayControl::SendHandlingType() {
  if (EmptyElement()) return S_FALSE;
  if (!control_) return E_FAIL;
  // Works on a copy, so neither the conversion nor the cleared write bit changes the stored
  // handling; once the read-only condition is gone, a resend gives the write bit back. A value
  // that can't be converted counts as 0, no handling at all.
  Variant value = handling;
  uint32_t bits = SUCCEEDED(value.ChangeType(VT_UI4)) ? value.UI4() : 0;
  if ((menuItemFlags & MENUITEM_READONLY) || writeDenied == 1 || handlingType == kReadOnly)
    bits &= ~uint32_t{HANDLING_WRITE};
  return Guarded([&] { return control_->SetHandlingType(Variant(bits)); });
}

HRESULT CDisplayControl::SetHandlingValue(const Variant& value) {
  handling = value;
  return SendHandlingType();
}

void CDisplayControl::HandlingByDisplay() {
  if (EmptyElement() || !control_) return;
  kv::IgnoreFailed(Guarded([&] { return control_->SetHandlingByDisplay(); }), "Guarded");
}

HRESULT CDisplayControl::SetFontInfo(const FontInfo& font) {
  font_ = font;
  return SendFontInfo();
}

HRESULT CDisplayControl::SendFontInfo() {
  if (!control_) return E_FAIL;
  return Guarded(
      [&] { return control_->SetFontInfo(font_[0], font_[1], font_[2], font_[3], font_[4], font_[5], font_[6]); });
}

HRESULT CDisplayControl::SendConnectionStatus(const std::string& busId, int32_t status) {
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->OnConnectionStatusChange(busId, status); });
}

HRESULT CDisplayControl::SendFunctionID(int32_t functionId) {
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetFunctionID(functionId); });
}

HRESULT CDisplayControl::SendDisplayStyle(int32_t style) {
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetDisplayStyle(style); });
}

HRESULT CDisplayControl::SendDisplayConfirmation(bool confirm) {
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetDisplayConfirmation(confirm); });
}

HRESULT CDisplayControl::EnableObservers(int32_t status) {
  // The status is recorded before the early returns, so a row without a control still has it.
  SetStatus(status);
  if (EmptyElement()) return S_OK;
  if (!control_) return S_FALSE;
  return Guarded([&] { return control_->EnableObservers(status); });
}

HRESULT CDisplayControl::LanguageChange(IUnknown* model) {
  if (EmptyElement()) return S_OK;
  if (!control_) return S_FALSE;
  return Guarded([&] { return control_->OnLanguageIDChange(model); });
}

// An empty element has no control to ask, so it answers from the stored types; the pointers must
// not be null.
HRESULT CDisplayControl::GetType(int32_t* parType, int32_t* varType, int32_t* controlType) {
  if (EmptyElement()) {
    *parType = parType_;
    *varType = varType_;
    *controlType = controlType_;
    return S_OK;
  }
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->GetType(parType, varType, controlType); });
}

HRESULT CDisplayControl::GetDimension(int32_t* label, int32_t* value, int32_t* unit, int32_t* height) {
  if (!control_) return E_FAIL;
  *height = 0;
  return Guarded([&] { return control_->GetDimension(label, value, unit, height); });
}

HRESULT CDisplayControl::SetLayout(int32_t label, int32_t value, int32_t unit) {
  if (!control_) return E_FAIL;
  // After an accepted layout the stored types are read back from the control, so that a later
  // SendTypeInfo sends what the control now reports. A failed read doesn't change the result.
  const HRESULT hr = Guarded([&] { return control_->SetLayout(label, value, unit); });
  if (SUCCEEDED(hr))
    kv::IgnoreFailed(Guarded([&] { return control_->GetType(&parType_, &varType_, &controlType_); }), "Guarded");
  return hr;
}

HRESULT CDisplayControl::LayoutType(int32_t* controlType) {
  int32_t parType = 0, varType = 0;
  return GetType(&parType, &varType, controlType);
}

HRESULT CDisplayControl::LayoutDimension(int32_t* label, int32_t* value, int32_t* unit, int32_t* height) {
  return GetDimension(label, value, unit, height);
}

HRESULT CDisplayControl::DisconnectControl(bool destroy) {
  if (EmptyElement()) return S_OK;
  if (!control_) return S_FALSE;
  const HRESULT hr = Guarded([&] { return control_->Disconnect(); });
  // Host and control are given up even if Disconnect failed; the caller still gets that failure.
  // At a depth above zero the queue's reference keeps the control alive after the Reset.
  if (destroy) {
    releases_.Later(std::move(host_));
    releases_.Later(kv::ComPtr<IUnknown>(control_.Get()));
    control_.Reset();
  }
  return hr;
}

// Once the control is destroyed, SetHandlingValue can only store the value and its send fails,
// which is why that result is ignored. The new handling reaches the next control through
// SendHandlingType. Without a control the result is S_FALSE.
HRESULT CDisplayControl::ResetHandling(const Variant& value) {
  if (EmptyElement()) return S_FALSE;
  HRESULT hr = S_FALSE;
  if (control_) hr = DisconnectControl(true);
  kv::IgnoreFailed(SetHandlingValue(value), "SetHandlingValue");
  return hr;
}

HRESULT CDisplayControl::SetBaseDisplayDlg(IUnknown* owner) {
  if (!control_) return E_FAIL;
  return Guarded([&] { return control_->SetBaseDisplayDlg(owner); });
}

HRESULT CDisplayControl::ConnectControl(const DisplayBinding& b) {
  SetStatus(b.status);
  if (EmptyElement()) return S_OK;
  if (!control_) return S_FALSE;
  return Guarded([&]() -> HRESULT {
    // S_FALSE passes SUCCEEDED, so without a model the binding is skipped but the observers below
    // are still set up.
    HRESULT hr = S_FALSE;
    if (b.model) {
      // Menu, module and variable are set in this order, each only after the one before succeeded;
      // a failure returns before an observer is attached.
      hr = control_->SetDDMenuID(b.menuObject, row_.menuId, b.status);
      if (SUCCEEDED(hr)) hr = control_->SetModuleID(row_.moduleId);
      if (SUCCEEDED(hr))
        hr = control_->SetVariableInfo(row_.varId, row_.labelRef, row_.legend, row_.displayCondition, row_.alignment,
                                       row_.formatControl, b.model, b.manager, b.processing, b.status);
      if (FAILED(hr)) return hr;
    }
    // The null check keeps a second connect from attaching another observer; ReleaseObservers
    // clears the pointer and so allows a new one.
    if (!validityCallback_) {
      hr = kv::CreateInstance(kv::display::kStaticValidityCallbackProgId, &validityCallback_);
      if (SUCCEEDED(hr) && validityCallback_) {
        kv::IgnoreFailed(validityCallback_->SetControlWindow(b.owner, row_.varId), "SetControlWindow");
        kv::IgnoreFailed(
            validityObserver.AttachObserver(row_.varId, b.manager,
                                            QueryAs<ISDKObserverCallback>(validityCallback_.Get()).Get(), GetStatus()),
            "AttachObserver");
      }
    }
    // Only conditional handling needs this second observer. It is skipped if creating the validity
    // callback failed, and that failure is then the result.
    if (SUCCEEDED(hr) && !handlingCallback_ && handlingType == kConditional) {
      hr = kv::CreateInstance(kv::display::kStaticStatusCallbackProgId, &handlingCallback_);
      if (SUCCEEDED(hr) && handlingCallback_) {
        kv::IgnoreFailed(handlingCallback_->SetHandlingWindow(b.owner, row_.varId), "SetHandlingWindow");
        kv::IgnoreFailed(
            handlingObserver.AttachObserver(row_.varId, b.manager,
                                            QueryAs<ISDKObserverCallback>(handlingCallback_.Get()).Get(), GetStatus()),
            "AttachObserver");
      }
    }
    return hr;
  });
}

// Observers are disabled and detached before their callback is let go. The callback's window is
// cleared first because the queue may keep the callback alive longer than the owner. A repeated
// call finds the callbacks null and queues nothing twice.
void CDisplayControl::ReleaseObservers() {
  kv::IgnoreFailed(validityObserver.DisableObservers(), "DisableObservers");
  kv::IgnoreFailed(validityObserver.DetachObservers(), "DetachObservers");
  if (validityCallback_) {
    kv::IgnoreFailed(validityCallback_->SetControlWindow(nullptr, row_.varId), "SetControlWindow");
    releases_.Later(kv::ComPtr<IUnknown>(validityCallback_.Get()));
    validityCallback_.Reset();
  }
  kv::IgnoreFailed(handlingObserver.DisableObservers(), "DisableObservers");
  kv::IgnoreFailed(handlingObserver.DetachObservers(), "DetachObservers");
  if (handlingCallback_) {
    kv::IgnoreFailed(handlingCallback_->SetHandlingWindow(nullptr, row_.varId), "SetHandlingWindow");
    releases_.Later(kv::ComPtr<IUnknown>(handlingCallback_.Get()));
    handlingCallback_.Reset();
  }
}

HRESULT CDisplayControl::Lock(bool lock) {
  if (!control_) return S_FALSE;
  return Guarded([&] { return lock ? control_->LockGUI() : control_->UnlockGUI(); });
}

}  // namespace kv::fparts
