#pragma once
// The generic frame control "ORVGui.VQGenericDtmGui": the SDK module that shows one DTM function
// built at run time from the user-interface description. It shows a splash while the build runs
// (posted once after Initialize), observes the FDT user level, the data-set lock and the disabled
// functions, holds a connection status until the build and replays it once, locks on request,
// passes the rest to its panel manager and routes the keyboard between the panels: Qt's focus
// chain, Tab from the last control of a display to the tree, Shift+Tab from the tree out of the
// frame, and a key no panel took to the menu bar.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "genericframe/FrameState.h"
#include "genericframe/PanelHosts.h"
#include "genericframe/PanelManager.h"
#include "platform/com/ComBase.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkModule.h"
#include "platform/sdk/SdkObserver.h"

namespace kv::gframe {

struct IVQGenericDtmGui : IUnknown {
  KV_INTERFACE_ID("{578FAFD6-E3AE-4B99-B046-2B758EB5E3E2}");
  virtual HRESULT TestSetDTMOffline() = 0;
  virtual HRESULT TestSetDTMOnline() = 0;

protected:
  ~IVQGenericDtmGui() = default;
};

inline constexpr GUID kGenericDtmGuiClassId = kv::MakeGuid("{82D99A88-1A25-4A0E-BF2F-E95AA7C88429}");
inline constexpr const char* kGenericDtmGuiProgId = "ORVGui.VQGenericDtmGui";

class FramePanels;
class FrameSplash;
class FrameWidget;

class CVQGenericDtmGui final
    : public kv::ComObject<CVQGenericDtmGui, IVQGenericDtmGui, ISDKModule, ISDKModule2, ISDKObserverCallback,
                           ISDKAsyncStatus, ISTDGUIModuleNavigateCB, IWidgetControl>,
      public FrameSide {
public:
  CVQGenericDtmGui();
  ~CVQGenericDtmGui() override;

  // IVQGenericDtmGui
  HRESULT TestSetDTMOffline() override { return S_OK; }
  HRESULT TestSetDTMOnline() override { return S_OK; }
  // ISDKModule
  HRESULT Initialize(const std::string& moduleId, int32_t functionId, const std::string& initText,
                     ISDKManager* manager) override;
  HRESULT OnConnectionStatusChange(const std::string& busId, int32_t state) override;
  HRESULT Reserved3(int32_t first, int32_t second) override;
  HRESULT QueryModuleRelease(const std::string& moduleId, int32_t* answer) override;
  HRESULT QueryDisconnect(int32_t* answer) override;
  HRESULT Disconnect() override;
  HRESULT LockGUI() override;
  HRESULT UnlockGUI() override;
  HRESULT OnLanguageIDChange(const std::string& language) override;
  HRESULT Reserved10(int32_t, int32_t) override { return S_OK; }
  HRESULT Reserved11(int32_t, int32_t, int32_t) override { return S_OK; }
  HRESULT GetPersistentData(Variant*) override { return S_OK; }
  HRESULT SetPersistentData(const Variant&) override { return S_OK; }
  HRESULT Reserved14(int32_t) override { return S_OK; }
  // ISDKModule2
  HRESULT GetHostedModules(Variant* modules) override;
  // ISDKObserverCallback
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;
  // ISDKAsyncStatus: SetValue hands over the requested label module; the rest does nothing.
  HRESULT put_WorkerData(const Variant&) override { return S_OK; }
  HRESULT get_WorkerData(Variant*) override { return S_OK; }
  HRESULT putStatus(int32_t) override { return S_OK; }
  HRESULT getStatus(int32_t*) override { return S_OK; }
  HRESULT SetErrorText(const std::string&) override { return S_OK; }
  HRESULT GetErrorText(std::string*) override { return S_OK; }
  HRESULT put_UserData(const Variant&) override { return S_OK; }
  HRESULT get_UserData(Variant*) override { return S_OK; }
  HRESULT SetValue(const Variant& value) override;
  HRESULT GetValue(Variant*) override { return S_OK; }
  // ISTDGUIModuleNavigateCB
  HRESULT ReleaseNavigate() override { return S_OK; }
  HRESULT NavigateToPath(const std::string& path) override;
  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // FrameSide
  void ActivateEnclosingChild() override;
  void MoveFocus(QWidget* from, QWidget* to) override;

  // The posted build (runs once).
  void OnTimer();
  // The focus comes from outside the frame: the last active panel or the tree gets it.
  void FocusFromOutside();
  // Keyboard routing; true when the key was taken.
  bool RouteKey(QWidget* focus, QKeyEvent* key);

  // For the frame's hosts and tests.
  CGuiPanelManager& Manager() { return manager_; }
  const FrameState& State() const { return state_; }
  FramePanels& Panels() { return *panels_; }
  bool SplashShown() const;
  bool BuildPosted() const { return buildPosted_; }
  bool IsDisconnected() const { return disconnected_; }

private:
  void ShowSplash(ISDKManager* manager);
  void HideSplash();
  void PostBuild();

  struct Sink;
  FrameWidget* widget_;
  CGuiPanelManager manager_;
  std::unique_ptr<Sink> sink_;
  FrameState state_;
  std::unique_ptr<FramePanels> panels_;
  std::unique_ptr<FrameSplash> splash_;
  std::array<kv::dtm::CDtmItemObject, 3> reserved_;
  std::string moduleId_;
  int32_t functionId_ = 0;
  std::string initText_;
  std::string dataPath_, descriptionFile_, localizedFile_, languageId_;
  bool disconnected_ = false;
  bool buildPosted_ = false;
  bool focusMoveBusy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv::gframe
