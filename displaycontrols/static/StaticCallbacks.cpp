/*
 * Receives SDK attribute notifications and forwards each value to one interface of a display
 * control or dialog. A setter first queries the given object for the interface its role needs and
 * stores it; ObserverNotify later converts the value where the target wants text or an integer and
 * calls the target. A notification that finds no stored target is dropped with a success code, so
 * a creator can detach by passing null to the setter it used.
 */
#include "displaycontrols/static/StaticCallbacks.h"

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "platform/variant/Variant.h"

namespace kv::display {

namespace {

template <class T>
HRESULT QueryTarget(kv::ComPtr<T>& target, IUnknown* p) {
  return QueryOptional(p, target);
}

// The value as a 32-bit integer; a value that does not change keeps 0.
int32_t AsInt(const Variant& value) {
  Variant converted;
  // Text "3" becomes 3 and a boolean true becomes -1, the COM value of true. A failed conversion
  // cannot be told from a real 0.
  if (FAILED(VariantChangeType(converted, value, VT_I4))) return 0;
  return converted.I4();
}

// Numbers are converted too, so 2.5 arrives as "2.5"; a value without a text form yields an empty
// string, which callers still pass on.
std::string AsText(const Variant& value) {
  Variant converted;
  if (FAILED(VariantChangeType(converted, value, VT_BSTR))) return {};
  return converted.Bstr();
}

}  // namespace

HRESULT CStaticUnitCallback::SetUnitWindow(IUnknown* unitControl) { return QueryTarget(control_, unitControl); }

HRESULT CStaticUnitCallback::ObserverNotify(int32_t, const Variant& value) {
  if (!control_) return S_FALSE;
  return control_->SetUnit(AsText(value));
}

template <class T>
HRESULT CStaticStatusCallback::Take(kv::ComPtr<T>& target, IUnknown* p, Role role) {
  // The role changes even when the query leaves the target empty, so a later notification takes
  // the new role's branch and stops at its null check.
  role_ = role;
  return QueryTarget(target, p);
}

HRESULT CStaticStatusCallback::SetStatusWindow(IUnknown* p) { return Take(control_, p, kStatus); }
HRESULT CStaticStatusCallback::SetRangesWindow(IUnknown* p) { return Take(range_, p, kRanges); }
HRESULT CStaticStatusCallback::SetHandlingWindow(IUnknown* p, const std::string& varId) {
  varId_ = varId;
  return Take(owner_, p, kHandling);
}
HRESULT CStaticStatusCallback::SetEnumWindow(IUnknown* p) { return Take(attributes_, p, kEnum); }
HRESULT CStaticStatusCallback::SetExtEnumWindow(IUnknown* p) { return Take(attributes_, p, kExtEnum); }
HRESULT CStaticStatusCallback::SetFormatWindow(IUnknown* p) { return Take(control_, p, kFormat); }
HRESULT CStaticStatusCallback::SetLabelRefWindow(IUnknown* p) { return Take(control_, p, kLabelRef); }
HRESULT CStaticStatusCallback::SetMenuItemsExtWindow(IUnknown* p) { return Take(owner_, p, kMenuItemsExt); }
HRESULT CStaticStatusCallback::SetTypeWindow(IUnknown* p, int32_t idx) {
  number_ = idx;
  return Take(owner_, p, kType);
}
HRESULT CStaticStatusCallback::SetValidityWindow(IUnknown* p, const std::string& varId) {
  varId_ = varId;
  return Take(control_, p, kValidity);
}
HRESULT CStaticStatusCallback::SetTransparentObserverWindow(IUnknown* p, int32_t callbackId) {
  number_ = callbackId;
  return Take(control_, p, kTransparent);
}
HRESULT CStaticStatusCallback::SetRawObserverWindow(IUnknown* p, int32_t callbackId) {
  number_ = callbackId;
  return Take(raw_, p, kRaw);
}

HRESULT CStaticStatusCallback::ObserverNotify(int32_t, const Variant& value) {
  switch (role_) {
    case kStatus: {
      if (!control_) return S_OK;
      int32_t isDeviceStatus = 0;
      const HRESULT hr = control_->GetIsDeviceStatus(&isDeviceStatus);
      if (FAILED(hr)) return hr;
      // For a device status field the value is dropped, yet S_OK is returned.
      return isDeviceStatus ? S_OK : control_->SetState(value);
    }
    case kRanges: return range_ ? range_->SetRange(value) : S_OK;
    // The value is turned into a 32-bit integer first, so text "3" reaches SetHandling as the
    // number 3.
    case kHandling: return owner_ ? owner_->SetHandling(varId_.value_or(""), Variant(AsInt(value))) : S_OK;
    case kEnum: return attributes_ ? attributes_->SetValidEnumItems(value) : S_OK;
    case kExtEnum: return attributes_ ? attributes_->SetExtValidEnumItems(value) : S_OK;
    case kFormat: return control_ ? control_->SetFormat(AsText(value)) : S_OK;
    case kLabelRef: return control_ ? control_->SetLabelRef(AsText(value)) : S_OK;
    case kMenuItemsExt: return owner_ ? owner_->SetMenuItemsExt(value) : S_OK;
    // No conversion here: only an exact VT_I4 counts, so a 16-bit 9 is passed as type 0.
    case kType: return owner_ ? owner_->SetType(value.Type() == VT_I4 ? value.I4() : 0, number_) : S_OK;
    case kValidity: return control_ ? control_->SetValidity(AsInt(value)) : S_OK;
    // The number stored by the setter replaces the id of this notification, here and in the raw
    // role.
    case kTransparent: return control_ ? control_->SetTransparentObserver(number_, value) : S_OK;
    case kRaw: return raw_ ? raw_->ObserverNotify(number_, value) : S_OK;
    case kNone: return S_OK;
  }
  return S_OK;
}

HRESULT CStaticValidityCallback::SetControlWindow(IUnknown* control, const std::string& varId) {
  varId_ = varId;
  return QueryTarget(owner_, control);
}

HRESULT CStaticValidityCallback::ObserverNotify(int32_t, const Variant& value) {
  // S_FALSE tells the caller that nothing was delivered, whereas the status callback answers S_OK
  // in that case.
  if (!owner_) return S_FALSE;
  return owner_->SetValidity(varId_, value);
}

HRESULT CStaticAvailableCallback::SetControlWindow(IUnknown* control) { return QueryTarget(owner_, control); }

HRESULT CStaticAvailableCallback::ObserverNotify(int32_t, const Variant& value) {
  if (!owner_) return S_FALSE;
  return owner_->UpdateMenuItems(value);
}

}  // namespace kv::display
