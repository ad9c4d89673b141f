#pragma once
// The frame's callback objects: each receives one observed attribute of one tree item and turns
// it into one update of the navigation control for that item (module number, item handle).
//
//   CVQObserverCallbackGui  the value, as text through the item's list object
//   CVQUnitCallback         the unit text
//   CVQValidityCallback     the item's validity (callback id 0) or its display's (id 1)
//   CVQMenuCallback         a menu's items
//   CVQLabelRefCallback     a referenced label
//   CVQCondEnumCallback     the valid enumeration entries, handed to the value callback
//   CVQLabelCallback        a label supplied by the label module
//   CVQIconCallback         the icon
//
// A failing navigation-control call is returned from the notification (the observers go on).

#include <cstdint>
#include <span>
#include <string>

#include "platform/com/ComBase.h"

class Variant;

namespace kv {
struct ComClassInfo;
}

namespace kv::gframe {

struct IVQObserverCallbackGui : IUnknown {
  KV_INTERFACE_ID("{93be6b4f-c7f1-4508-8678-a73e5ef7fa94}");
  // Stores the numbers; a variable item (type 3) loads language and parameter data from model.
  virtual HRESULT SetEntry(const std::string& id, int32_t type, int32_t moduleId, int32_t itemId, IUnknown* model) = 0;
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;
  // The valid entries ("key:text" items) as the conditional-enumeration observer delivers them.
  virtual HRESULT UpdateCondEnum(const Variant& value) = 0;

protected:
  ~IVQObserverCallbackGui() = default;
};

struct IVQUnitCallback : IUnknown {
  KV_INTERFACE_ID("{8206829a-4878-41a8-a2ec-0090c04a07dd}");
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId) = 0;
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;

protected:
  ~IVQUnitCallback() = default;
};

struct IVQValidityCallback : IUnknown {
  KV_INTERFACE_ID("{c6ee685b-95f0-481e-9aa0-230e6c00ad19}");
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId) = 0;

protected:
  ~IVQValidityCallback() = default;
};

struct IVQMenuCallback : IUnknown {
  KV_INTERFACE_ID("{656e9864-00d4-4da2-a90f-ace7628fb452}");
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId) = 0;

protected:
  ~IVQMenuCallback() = default;
};

struct IVQLabelRefCallback : IUnknown {
  KV_INTERFACE_ID("{24933b70-0f06-47ef-8927-3f8648f7ba7f}");
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId) = 0;
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;

protected:
  ~IVQLabelRefCallback() = default;
};

struct IVQCondEnumCallback : IUnknown {
  KV_INTERFACE_ID("{6471eaea-0105-44a8-bb78-c202aad0b2ab}");
  // The value callback of the same item; null lets it go.
  virtual HRESULT SetOCBGuiPtr(IVQObserverCallbackGui* target) = 0;

protected:
  ~IVQCondEnumCallback() = default;
};

struct IVQLabelCallback : IUnknown {
  KV_INTERFACE_ID("{c31bbdfe-5365-478b-bc1b-531264ed0cbb}");
  // status: 1 online, 0 offline.
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId, const std::string& name, int32_t status) = 0;
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;
  // Null cancels the open request and unregisters first.
  virtual HRESULT SetLabelModule(IUnknown* labelModule) = 0;

protected:
  ~IVQLabelCallback() = default;
};

struct IVQIconCallback : IUnknown {
  KV_INTERFACE_ID("{11850dda-3251-4d4c-983d-ea7adcb2e7da}");
  virtual HRESULT SetEntry(int32_t moduleId, int32_t itemId) = 0;
  virtual HRESULT SetNavCtrlPtr(IUnknown* navigation) = 0;

protected:
  ~IVQIconCallback() = default;
};

inline constexpr GUID kObserverCallbackGuiClassId = kv::MakeGuid("{9f60cb74-c838-49a5-b74d-027f94b8d4b1}");
inline constexpr GUID kUnitCallbackClassId = kv::MakeGuid("{402eac4e-ddd0-4a21-a185-6fe1fa9cf84d}");
inline constexpr GUID kValidityCallbackClassId = kv::MakeGuid("{2a4147c9-f70e-4e3b-b336-7e41d8df234f}");
inline constexpr GUID kMenuCallbackClassId = kv::MakeGuid("{1b4558ba-51cd-4cbf-9b9d-0cfb496b2032}");
inline constexpr GUID kLabelRefCallbackClassId = kv::MakeGuid("{5785cc63-a1cc-4394-b4b6-95fce3537d25}");
inline constexpr GUID kCondEnumCallbackClassId = kv::MakeGuid("{cf71ca02-381f-4329-ad8a-1f80ddc10930}");
inline constexpr GUID kLabelCallbackClassId = kv::MakeGuid("{6a7e332e-59b5-4448-bdc0-3371f2eb653d}");
inline constexpr GUID kIconCallbackClassId = kv::MakeGuid("{44a0cdd5-3cbe-45eb-b84d-6e0d547249c3}");

inline constexpr const char* kObserverCallbackGuiProgId = "ORVGui.VQObserverCallbackGui";
inline constexpr const char* kUnitCallbackProgId = "ORVGui.VQUnitCallback";
inline constexpr const char* kValidityCallbackProgId = "ORVGui.VQValidityCallback";
inline constexpr const char* kMenuCallbackProgId = "ORVGui.VQMenuCallback";
inline constexpr const char* kLabelRefCallbackProgId = "ORVGui.VQLabelRefCallback";
inline constexpr const char* kCondEnumCallbackProgId = "ORVGui.VQCondEnumCallback";
inline constexpr const char* kLabelCallbackProgId = "ORVGui.VQLabelCallback";
inline constexpr const char* kIconCallbackProgId = "ORVGui.VQIconCallback";

// The classes of the frame library (for its server and for programs that link it directly).
std::span<const kv::ComClassInfo> GenericFrameClasses();

}  // namespace kv::gframe
