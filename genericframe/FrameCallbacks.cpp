/*
 * Turns observer and label notifications into updates of single tree items. An owner gives a
 * callback its module and item numbers through SetEntry and its control through SetNavCtrlPtr; a
 * later ObserverNotify or OnLabel prepares the value and calls the matching update on the held
 * control. Without a control these notifications do nothing and answer S_OK. The
 * conditional-enumeration callback holds no control: it hands its value to the value callback,
 * which then formats its last value again. The table at the end lists the creatable classes for
 * the COM server, together with the frame and tool bar controls.
 */
#include "genericframe/FrameCallbacks.h"

#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "displaycontrols/dtmobjects/FramePartInterfaces.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "genericframe/FrameControl.h"
#include "genericframe/ToolbarControl.h"
#include "platform/com/ComServer.h"
#include "platform/com/ErrorInfo.h"
#include "platform/sdk/SdkLabel.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/variant/Variant.h"

namespace kv::gframe {
namespace {

using kv::dtm::INavigationCtrl;

// The tree item a callback updates and the navigation control it updates it on.
class NavigationReceiver {
protected:
  // S_OK holding a control afterwards, S_FALSE holding none; a failed query other than
  // E_NOINTERFACE is returned after the field was cleared.
  HRESULT SetNavigation(IUnknown* navigation) {
    if (!navigation) {
      nav_.Reset();
      return S_FALSE;
    }
    // The query fills a local, so a failed one leaves it null and the assignment below drops the
    // old control too.
    kv::ComPtr<INavigationCtrl> queried;
    const HRESULT hr = navigation->QueryInterface(IidOf<INavigationCtrl>(), queried.ReleaseAndGetVoidAddressOf());
    nav_ = queried;
    // An object without the interface counts like a null one: nothing is held and the answer is
    // S_FALSE.
    if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
    return nav_ ? S_OK : S_FALSE;
  }

  // Both numbers go unchanged into each update; they stay 0 until SetEntry runs.
  int32_t module_ = 0;
  int32_t item_ = 0;
  kv::ComPtr<INavigationCtrl> nav_;
};

// True only for the callback's own interface; ISupportErrorInfo and the observer interface yield
// false.
template <class Own>
bool SupportsErrorInfo(REFIID iid) {
  return iid == IidOf<Own>();
}

// The five callbacks that hold only the item and the control.
template <class Derived, class Own>
class SimpleCallback : public kv::ComObject<Derived, Own, ISupportErrorInfo, ISDKObserverCallback>,
                       protected NavigationReceiver {
public:
  // Only stores the numbers, so it may run before or after SetNavCtrlPtr; both are read when a
  // notification arrives.
  HRESULT SetEntry(int32_t moduleId, int32_t itemId) override {
    module_ = moduleId;
    item_ = itemId;
    return S_OK;
  }
  HRESULT SetNavCtrlPtr(IUnknown* navigation) override { return SetNavigation(navigation); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return SupportsErrorInfo<Own>(iid) ? S_OK : S_FALSE; }
};

class CVQUnitCallback final : public SimpleCallback<CVQUnitCallback, IVQUnitCallback> {
public:
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    if (!nav_) return S_OK;
    // ChangeType converts in place, hence the copy of the const value. If it can't become text, an
    // empty string is sent instead of skipping the update.
    Variant text = value;
    if (FAILED(text.ChangeType(VT_BSTR))) text = Variant(std::string());
    return nav_->UpdateVariableUnit(module_, item_, text.Bstr());
  }
};

class CVQValidityCallback final : public SimpleCallback<CVQValidityCallback, IVQValidityCallback> {
public:
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override {
    if (!nav_) return S_OK;
    Variant flag = value;
    // A value that can't be read as a boolean counts as invalid. VARIANT_TRUE is -1, so the test
    // is against VARIANT_FALSE, not for 1.
    const bool valid = SUCCEEDED(flag.ChangeType(VT_BOOL)) && flag.BoolValue() != VARIANT_FALSE;
    // Only id 1 means the display; any other id, not just 0, updates the item itself.
    return callbackId == 1 ? nav_->UpdateDisplayValidity(module_, item_, valid)
                           : nav_->UpdateValidity(module_, item_, valid);
  }
};

class CVQMenuCallback final : public SimpleCallback<CVQMenuCallback, IVQMenuCallback> {
public:
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    if (!nav_) return S_OK;
    // The variant goes on unconverted, unlike in the unit and validity callbacks.
    return nav_->UpdateMenu(module_, item_, value);
  }
};

class CVQLabelRefCallback final : public SimpleCallback<CVQLabelRefCallback, IVQLabelRefCallback> {
public:
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    if (!nav_) return S_OK;
    return nav_->UpdateLabelRef(module_, item_, value);
  }
};

class CVQIconCallback final : public SimpleCallback<CVQIconCallback, IVQIconCallback> {
public:
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    if (!nav_) return S_OK;
    // Keeps the low 16 bits: 65537 is passed on as 1, and -1 as 65535.
    return nav_->UpdateIcon(module_, item_, static_cast<uint16_t>(kv::dtm::VariantInt32(value) & 0xFFFF));
  }
};

class CVQObserverCallbackGui final
    : public kv::ComObject<CVQObserverCallbackGui, IVQObserverCallbackGui, ISupportErrorInfo, ISDKObserverCallback>,
      protected NavigationReceiver {
public:
  HRESULT SetEntry(const std::string& id, int32_t type, int32_t moduleId, int32_t itemId, IUnknown* model) override {
    module_ = moduleId;
    item_ = itemId;
    type_ = type;
    // Other item types keep their numbers but load nothing, and Shows later holds back their
    // updates.
    if (type != kv::guixml::ITEM_VARIABLE) return S_OK;
    // A throw while loading the language skips the parameter data as well. The answer stays S_OK,
    // and later values are still formatted with whatever the list object holds.
    try {
      list_.LoadLanguage(model);
    } catch (...) {
      kv::IgnoreFailure();
      return S_OK;
    }
    try {
      kv::IgnoreFailed(list_.LoadParameterInfo(id, kv::guixml::PAR_VARIABLE, model), "LoadParameterInfo");
    } catch (...) {
      kv::IgnoreFailure();
    }
    return S_OK;
  }
  HRESULT SetNavCtrlPtr(IUnknown* navigation) override { return SetNavigation(navigation); }
  HRESULT UpdateCondEnum(const Variant& value) override {
    // Entries arriving before the control, or for another item type, are dropped and not kept for
    // later.
    if (!Shows()) return S_OK;
    kv::Discard(list_.SetValidEntries(value, 2));
    // The same value can have another text under the new entries, so the last one is formatted and
    // sent again.
    return Show(held_);
  }
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    if (!Shows()) return S_OK;
    held_ = value;
    return Show(value);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return SupportsErrorInfo<IVQObserverCallbackGui>(iid) ? S_OK : S_FALSE;
  }

private:
  bool Shows() const { return nav_ && type_ == kv::guixml::ITEM_VARIABLE; }
  HRESULT Show(const Variant& value) {
    std::string text;
    // A failed format does not stop the update; the control gets whatever text was left.
    kv::IgnoreFailed(list_.FormatListValue(&text, value), "FormatListValue");
    return nav_ ? nav_->UpdateVariable(module_, item_, text) : S_OK;
  }

  // The last value that passed Shows, kept so that UpdateCondEnum can format it again.
  Variant held_;
  int32_t type_ = -1;  // no updates before SetEntry
  kv::dtm::CDtmListObject list_;
};

class CVQCondEnumCallback final
    : public kv::ComObject<CVQCondEnumCallback, IVQCondEnumCallback, ISupportErrorInfo, ISDKObserverCallback> {
public:
  // Takes one target at a time: a second non-null one is refused with S_FALSE and the first stays,
  // so a change needs a null call in between. Null with nothing held also answers S_FALSE.
  HRESULT SetOCBGuiPtr(IVQObserverCallbackGui* target) override {
    if (!target_) {
      if (!target) return S_FALSE;
      target_ = target;
      return S_OK;
    }
    if (target) return S_FALSE;
    target_.Reset();
    return S_OK;
  }
  HRESULT ObserverNotify(int32_t /*callbackId*/, const Variant& value) override {
    // The result is dropped, so the observer gets S_OK even when the value callback fails.
    if (target_) kv::IgnoreFailed(target_->UpdateCondEnum(value), "UpdateCondEnum");
    return S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return SupportsErrorInfo<IVQCondEnumCallback>(iid) ? S_OK : S_FALSE;
  }

private:
  kv::ComPtr<IVQObserverCallbackGui> target_;
};

class CVQLabelCallback final
    : public kv::ComObject<CVQLabelCallback, IVQLabelCallback, ISupportErrorInfo, ISDKLabelModuleCB>,
      protected NavigationReceiver {
public:
  // Needs SetLabelModule first: without a module only the numbers are stored and no label is
  // requested.
  HRESULT SetEntry(int32_t moduleId, int32_t itemId, const std::string& name, int32_t status) override {
    module_ = moduleId;
    item_ = itemId;
    if (!labels_) return S_OK;
    // Status 1 gives mode 0; any other status gives mode 1.
    const int32_t mode = status == 1 ? 0 : 1;
    // Registering yields the client cookie that the request passes on, so it comes first. The
    // request cookie is kept for cancelling.
    kv::IgnoreFailed(labels_->RegisterClient(this, "GUI", &clientCookie_), "RegisterClient");
    int32_t extra = 0;
    kv::IgnoreFailed(labels_->RequestLabel(clientCookie_, mode, name, "", "", item_, &requestCookie_, &extra),
                     "RequestLabel");
    return S_OK;
  }
  HRESULT SetNavCtrlPtr(IUnknown* navigation) override { return SetNavigation(navigation); }
  HRESULT SetLabelModule(IUnknown* labelModule) override {
    // Undoes SetEntry in reverse order while labels_ is still held: first the request, then the
    // client registration. A cookie below 0 means there is nothing to undo.
    if (!labelModule && labels_) {
      if (requestCookie_ >= 0) {
        kv::IgnoreFailed(labels_->CancelRequest(requestCookie_), "CancelRequest");
        requestCookie_ = -1;
      }
      if (clientCookie_ >= 0) {
        kv::IgnoreFailed(labels_->UnregisterClient(clientCookie_), "UnregisterClient");
        clientCookie_ = -1;
      }
    }
    labels_.Reset();
    if (labelModule) labels_ = kv::QueryAs<ISDKLabelModule>(labelModule);
    return S_OK;
  }
  HRESULT OnLabelModuleEvent() override { return S_OK; }
  // The cookie is not compared; the label goes to the item that SetEntry stored last.
  HRESULT OnLabel(int32_t /*requestCookie*/, const std::string& label) override {
    return nav_ ? nav_->UpdateLabel(module_, item_, label) : S_OK;
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    return SupportsErrorInfo<IVQLabelCallback>(iid) ? S_OK : S_FALSE;
  }

private:
  kv::ComPtr<ISDKLabelModule> labels_;
  int32_t clientCookie_ = -1;
  int32_t requestCookie_ = -1;
};

// A row pairs a class id with its versioned and version-independent ProgID, a description and a
// factory. The tool bar brings its own factory function; the other rows use CreateComInstance.
const kv::ComClassInfo kClasses[] = {
    {kObserverCallbackGuiClassId,
     "ORVGui.VQObserverCallbackGui.1",
     kObserverCallbackGuiProgId,
     "DAVUZA.VQObserverCallbackGui Class",
     &kv::CreateComInstance<CVQObserverCallbackGui>,
     {}},
    {kUnitCallbackClassId,
     "ORVGui.VQUnitCallback.1",
     kUnitCallbackProgId,
     "DAVUZA.VQUnitCallback Class",
     &kv::CreateComInstance<CVQUnitCallback>,
     {}},
    {kValidityCallbackClassId,
     "ORVGui.VQValidityCallback.1",
     kValidityCallbackProgId,
     "DAVUZA.VQValidityCallback Class",
     &kv::CreateComInstance<CVQValidityCallback>,
     {}},
    {kMenuCallbackClassId,
     "ORVGui.VQMenuCallback.1",
     kMenuCallbackProgId,
     "DAVUZA.VQMenuCallback Class",
     &kv::CreateComInstance<CVQMenuCallback>,
     {}},
    {kLabelRefCallbackClassId,
     "ORVGui.VQLabelRefCallback.1",
     kLabelRefCallbackProgId,
     "DAVUZA.VQLabelRefCallback Class",
     &kv::CreateComInstance<CVQLabelRefCallback>,
     {}},
    {kCondEnumCallbackClassId,
     "ORVGui.VQCondEnumCallback.1",
     kCondEnumCallbackProgId,
     "DAVUZA.VQCondEnumCallback Class",
     &kv::CreateComInstance<CVQCondEnumCallback>,
     {}},
    {kLabelCallbackClassId,
     "ORVGui.VQLabelCallback.1",
     kLabelCallbackProgId,
     "DAVUZA.VQLabelCallback Class",
     &kv::CreateComInstance<CVQLabelCallback>,
     {}},
    {kIconCallbackClassId,
     "ORVGui.VQIconCallback.1",
     kIconCallbackProgId,
     "VQIconCallback Class",
     &kv::CreateComInstance<CVQIconCallback>,
     {}},
    {kToolbarControlClassId,
     "ORVGui.ToolbarControl.1",
     kToolbarControlProgId,
     "ToolbarControl Class",
     &CreateToolbarControl,
     {}},
    {kGenericDtmGuiClassId,
     "ORVGui.VQGenericDtmGui.1",
     kGenericDtmGuiProgId,
     "DAVUZA.VQGenericDtmGui Ctrl",
     &kv::CreateComInstance<CVQGenericDtmGui>,
     {}},
};

}  // namespace

// The span views the static table, so callers may keep it without copying.
std::span<const kv::ComClassInfo> GenericFrameClasses() { return kClasses; }

}  // namespace kv::gframe

KV_COM_SERVER(kv::gframe::GenericFrameClasses())
