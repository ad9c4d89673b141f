#pragma once
// The faces of an SDK module as the SDK manager, the user-interface container and the display host
// drive it, the print module's face, the container's face that starts a module's page, and the
// call-backs a hosted module gets (layout and navigation) with the module's own faces for them.

#include <cstdint>
#include <string>

#include "platform/com/ComBase.h"

class Variant;
struct ISDKManager;

// Connection states: 0 online, 1 the DTM releases its communication, 2 offline. Answers of
// QueryModuleRelease and QueryDisconnect: 1 or 2 not ready, 3 busy (ask again at once), any
// other value (4) ready. Function id -1 marks a non-visual module.
struct ISDKModule : IUnknown {
  KV_INTERFACE_ID("{E3641A33-DBB8-4265-B19E-36D5DFB3346B}");
  virtual HRESULT Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                             ISDKManager* manager) = 0;
  virtual HRESULT OnConnectionStatusChange(const std::string& protocol, int32_t state) = 0;
  virtual HRESULT Reserved3(int32_t first, int32_t second) = 0;
  virtual HRESULT QueryModuleRelease(const std::string& moduleId, int32_t* answer) = 0;
  virtual HRESULT QueryDisconnect(int32_t* answer) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT LockGUI() = 0;
  virtual HRESULT UnlockGUI() = 0;
  virtual HRESULT OnLanguageIDChange(const std::string& language) = 0;
  virtual HRESULT Reserved10(int32_t first, int32_t second) = 0;
  virtual HRESULT Reserved11(int32_t first, int32_t second, int32_t third) = 0;
  virtual HRESULT GetPersistentData(Variant* data) = 0;
  virtual HRESULT SetPersistentData(const Variant& data) = 0;
  virtual HRESULT Reserved14(int32_t value) = 0;

protected:
  ~ISDKModule() = default;
};

// The SDK modules a module hosts as displays: an array of Variant (VT_UNKNOWN each).
struct ISDKModule2 : IUnknown {
  KV_INTERFACE_ID("{AE000F10-BAE8-47C2-BA28-01B0F2BB42F9}");
  virtual HRESULT GetHostedModules(Variant* modules) = 0;

protected:
  ~ISDKModule2() = default;
};

// A print module: told which modules may be printed (a 1-D array, lower bound 0, of VT_UNKNOWN).
struct ISDKPrintModule : IUnknown {
  KV_INTERFACE_ID("{8157D8B5-5723-4A13-99DF-00BA2AF6E4E6}");
  virtual HRESULT SetPrintableModules(const Variant& modules) = 0;

protected:
  ~ISDKPrintModule() = default;
};

// The user-interface container: creates the control of progId as a page; *module null when it
// could not.
struct ISDKUIContainer : IUnknown {
  KV_INTERFACE_ID("{ED387CCE-A93F-4438-A8F6-BB2E31395217}");
  virtual HRESULT StartSDKUI(const std::string& progId, ISDKModule** module) = 0;

protected:
  ~ISDKUIContainer() = default;
};

// Given to a hosted module: the module's size changed, or the host drops its reference.
struct ISTDGUIModuleLayoutCB : IUnknown {
  KV_INTERFACE_ID("{CA46F444-DD2C-4501-B715-306DCEEEACB1}");
  virtual HRESULT ReleaseLayout() = 0;
  virtual HRESULT LayoutChanged() = 0;

protected:
  ~ISTDGUIModuleLayoutCB() = default;
};

// Given to a hosted module: a navigation request along a tree path, or the host drops its reference.
struct ISTDGUIModuleNavigateCB : IUnknown {
  KV_INTERFACE_ID("{264ECC40-5E85-46AF-99D4-52BDCC1412BA}");
  virtual HRESULT ReleaseNavigate() = 0;
  virtual HRESULT NavigateToPath(const std::string& path) = 0;

protected:
  ~ISTDGUIModuleNavigateCB() = default;
};

// Offered by a hosted module that takes part in its owner's column layout: the widths it needs
// (label, value, unit) and its height, the widths it gets, and the call-back for size changes.
// DetachLayout: the host drops its reference after this call.
struct ISTDGUIModuleLayout : IUnknown {
  KV_INTERFACE_ID("{990D46A8-E83B-4D95-B15B-DCF3D9ADCDF2}");
  virtual HRESULT DetachLayout() = 0;
  virtual HRESULT GetModuleDimension(int32_t* labelDx, int32_t* valueDx, int32_t* unitDx, int32_t* dy) = 0;
  virtual HRESULT SetModuleLayout(int32_t labelDx, int32_t valueDx, int32_t unitDx) = 0;
  virtual HRESULT SetLayoutCallback(ISTDGUIModuleLayoutCB* callback) = 0;

protected:
  ~ISTDGUIModuleLayout() = default;
};

// Offered by a hosted module that asks its owner to navigate: it gets the call-back for that.
// DetachNavigate: the host drops its reference after this call.
struct ISTDGUIModuleNavigate : IUnknown {
  KV_INTERFACE_ID("{3365E46B-3175-4DAB-B6D6-70E36AC8422F}");
  virtual HRESULT DetachNavigate() = 0;
  virtual HRESULT SetNavigateCallback(ISTDGUIModuleNavigateCB* callback) = 0;

protected:
  ~ISTDGUIModuleNavigate() = default;
};
