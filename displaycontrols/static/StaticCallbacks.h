/*
 * Declares four COM callback classes, each with two sides: a setter interface for the creator and
 * ISDKObserverCallback for the observer. The creator calls a setter to store the target before
 * notifications can have an effect; after a setter call with null they go nowhere again. The
 * status callback keeps one role at a time, so a creator that needs several roles at once needs
 * several objects.
 */
#pragma once
// The static callback objects: each turns the notifications of one SDK attribute observer into
// calls of a display control's or a display dialog's interface, in the role its creator chose.

#include <cstdint>
#include <optional>
#include <string>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkObserver.h"

struct IStaticUnitCallback : IUnknown {
  KV_INTERFACE_ID("{E7ADB138-F5CE-487B-8320-AFA63149FBB2}");
  virtual HRESULT SetUnitWindow(IUnknown* unitControl) = 0;
};

// Each setter picks both the target and the role, and a later setter call replaces the role of the
// earlier one. Callers reach these methods by their position in the table of virtual functions, so
// their order is part of the interface.
struct IStaticStatusCallback : IUnknown {
  KV_INTERFACE_ID("{E0D34F85-BB86-4B5F-ABA4-388698CE3DF9}");
  virtual HRESULT SetStatusWindow(IUnknown* statusControl) = 0;
  virtual HRESULT SetRangesWindow(IUnknown* rangesControl) = 0;
  virtual HRESULT SetHandlingWindow(IUnknown* handlingControl, const std::string& varId) = 0;
  virtual HRESULT SetEnumWindow(IUnknown* enumControl) = 0;
  virtual HRESULT SetExtEnumWindow(IUnknown* extEnumWindow) = 0;
  virtual HRESULT SetFormatWindow(IUnknown* formatControl) = 0;
  virtual HRESULT SetLabelRefWindow(IUnknown* labelRefControl) = 0;
  virtual HRESULT SetMenuItemsExtWindow(IUnknown* menuItemsExtControl) = 0;
  // idx comes back as the second argument of SetType with every notification.
  virtual HRESULT SetTypeWindow(IUnknown* typeControl, int32_t idx) = 0;
  virtual HRESULT SetValidityWindow(IUnknown* validityControl, const std::string& varId) = 0;
  // callbackId is what the target receives instead of the id the observer notifies with.
  virtual HRESULT SetTransparentObserverWindow(IUnknown* transparentControl, int32_t callbackId) = 0;
  virtual HRESULT SetRawObserverWindow(IUnknown* observerControl, int32_t callbackId) = 0;
};

struct IStaticValidityCallback : IUnknown {
  KV_INTERFACE_ID("{A5B20A79-6ADE-4C6B-9839-7799C84755FA}");
  virtual HRESULT SetControlWindow(IUnknown* control, const std::string& varId) = 0;
};

struct IStaticAvailableCallback : IUnknown {
  KV_INTERFACE_ID("{2097AA7E-694E-421E-A82C-D516AAE7218A}");
  virtual HRESULT SetControlWindow(IUnknown* control) = 0;
};

// Declared for completeness; no class implements it.
struct IStaticRangeCallback : IUnknown {
  KV_INTERFACE_ID("{5EBECA82-05FF-457C-A403-BA5C46272E37}");
  virtual HRESULT SetControlWindow(IUnknown* control) = 0;
};

namespace kv::display {

inline constexpr CLSID kStaticUnitCallbackClsid = kv::MakeGuid("{BD2F4278-92F5-4D37-A06C-13AAA2A01682}");
inline constexpr CLSID kStaticStatusCallbackClsid = kv::MakeGuid("{130C02E8-5DBC-4D19-BF30-4B939B64727F}");
inline constexpr CLSID kStaticValidityCallbackClsid = kv::MakeGuid("{D1786B2D-FF39-4C5B-ABC9-91502F43BF4B}");
inline constexpr CLSID kStaticAvailableCallbackClsid = kv::MakeGuid("{7144941F-ECC6-4CB5-8269-AAE9FFAC831B}");
// Names without a version; the registration table pairs each with a variant ending in ".1".
inline constexpr const char* kStaticUnitCallbackProgId = "ORVGui.StaticUnitCallback";
inline constexpr const char* kStaticStatusCallbackProgId = "ORVGui.StaticStatusCallback";
inline constexpr const char* kStaticValidityCallbackProgId = "ORVGui.StaticValidityCallback";
inline constexpr const char* kStaticAvailableCallbackProgId = "ORVGui.StaticAvailableCallback";

class CStaticUnitCallback final : public kv::ComObject<CStaticUnitCallback, IStaticUnitCallback, ISDKObserverCallback> {
public:
  HRESULT SetUnitWindow(IUnknown* unitControl) override;
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

private:
  kv::ComPtr<IBaseDisplayCtrl> control_;
};

class CStaticStatusCallback final
    : public kv::ComObject<CStaticStatusCallback, IStaticStatusCallback, ISDKObserverCallback> {
public:
  // kStatus is 0, so a zeroed role would mean the status role; kNone, the last value, is the idle
  // one and must be set explicitly.
  enum Role : int32_t {
    kStatus = 0,
    kRanges,
    kHandling,
    kEnum,
    kExtEnum,
    kFormat,
    kLabelRef,
    kMenuItemsExt,
    kType,
    kValidity,
    kTransparent,
    kRaw,
    kNone,
  };

  HRESULT SetStatusWindow(IUnknown* p) override;
  HRESULT SetRangesWindow(IUnknown* p) override;
  HRESULT SetHandlingWindow(IUnknown* p, const std::string& varId) override;
  HRESULT SetEnumWindow(IUnknown* p) override;
  HRESULT SetExtEnumWindow(IUnknown* p) override;
  HRESULT SetFormatWindow(IUnknown* p) override;
  HRESULT SetLabelRefWindow(IUnknown* p) override;
  HRESULT SetMenuItemsExtWindow(IUnknown* p) override;
  HRESULT SetTypeWindow(IUnknown* p, int32_t idx) override;
  HRESULT SetValidityWindow(IUnknown* p, const std::string& varId) override;
  HRESULT SetTransparentObserverWindow(IUnknown* p, int32_t callbackId) override;
  HRESULT SetRawObserverWindow(IUnknown* p, int32_t callbackId) override;
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  Role GetRole() const { return role_; }

private:
  // Defined in the .cpp file, which is enough because its only callers are the setters there.
  template <class T>
  HRESULT Take(kv::ComPtr<T>& target, IUnknown* p, Role role);

  // Shared by the status, format, label reference, validity and transparent roles; role_ decides
  // which method is called on it.
  kv::ComPtr<IBaseDisplayCtrl> control_;
  // Target of the handling, extended menu items and type roles.
  kv::ComPtr<IBaseDisplayDlg> owner_;
  kv::ComPtr<IBaseRange> range_;
  kv::ComPtr<IBaseAttributes> attributes_;
  kv::ComPtr<ISDKObserverCallback> raw_;
  Role role_ = kNone;
  // Read by the handling role as the first argument of SetHandling; its setter fills it before the
  // role is set.
  std::optional<std::string> varId_;
  // The index of the type role or the callback id of the transparent and raw roles; one number is
  // enough because one role is active at a time.
  int32_t number_ = 0;
};

class CStaticValidityCallback final
    : public kv::ComObject<CStaticValidityCallback, IStaticValidityCallback, ISDKObserverCallback> {
public:
  HRESULT SetControlWindow(IUnknown* control, const std::string& varId) override;
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

private:
  kv::ComPtr<IBaseDisplayDlg> owner_;
  // Passed as the first argument of SetValidity, so the dialog can tell which variable the value
  // belongs to.
  std::string varId_;
};

class CStaticAvailableCallback final
    : public kv::ComObject<CStaticAvailableCallback, IStaticAvailableCallback, ISDKObserverCallback> {
public:
  HRESULT SetControlWindow(IUnknown* control) override;
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

private:
  kv::ComPtr<IBaseDisplayDlg> owner_;
};

}  // namespace kv::display
