#pragma once
// The button display control: a label and one push button in a display row. The button runs the
// row's device-description method (the control is the status object of the request) or asks the
// frame to show the row's module.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/controlbase/WriteStatus.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkComm.h"
#include "platform/sdk/SdkObserver.h"
#include "platform/variant/Variant.h"

class QLabel;
class QPushButton;
class QWidget;

namespace kv {
class MessageLoop;
}

namespace kv::display {

class CHyperLinkWnd;
class CStateIconWnd;
class ButtonInputFilter;

// The control's own interface; its members behave as the IBaseDisplayCtrl members of the same name.
struct IButtonDisplayCtrl : IUnknown {
  KV_INTERFACE_ID("{D310CD14-1B20-4604-AFFC-F41DB9D36E65}");
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT EnableObservers(int32_t status) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* presentation) = 0;
};

inline constexpr CLSID kButtonDisplayCtrlClsid = kv::MakeGuid("{A1AC8A4F-A8C2-4C01-BB83-38CC1CCEA553}");
inline constexpr const char* kButtonDisplayCtrlProgId = "ORVGui.ButtonDisplayCtrl";

// Whether the button is enabled (and a tab stop) for a display condition and a handling: not with
// a read-only display (condition 1) or read-only handling (0); with read/write (1) and write-only
// (2); any other handling leaves it as it is (nothing).
std::optional<bool> ButtonEnabledFor(int32_t displayCondition, int32_t handling);

class CButtonDisplayCtrl final
    : public kv::ComObject<CButtonDisplayCtrl, IButtonDisplayCtrl, IBaseDisplayCtrl, ISDKObserverCallback,
                           ISDKAsyncStatus, IWidgetControl>,
      public CBaseDisplayCtrl {
public:
  // How long Enter shows the button pressed.
  static constexpr uint32_t kPressedMs = 100;

  CButtonDisplayCtrl();
  ~CButtonDisplayCtrl() override;

  // IButtonDisplayCtrl and IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                          int32_t* xPosUnit, int32_t* dx) override;
  HRESULT SetLabel(const std::string& label) override;
  HRESULT SetText(const std::string& text) override;
  HRESULT SetState(const Variant& state) override;
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) override;
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT SetSize(int32_t, int32_t) override { return S_OK; }
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override;
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t status) override;
  HRESULT SetDDMenuID(IUnknown* ddMenuId, const std::string& menuId, int32_t status) override;
  HRESULT SetIsDeviceStatus(int32_t) override { return S_OK; }
  HRESULT Display() override;
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetHandlingType(const Variant& handlingType) override;
  HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) override;
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override;
  HRESULT SetFormat(const std::string&) override { return E_FAIL; }
  HRESULT SetLabelRef(const std::string&) override { return E_FAIL; }
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;
  HRESULT SetDisplayStyle(int32_t) override { return S_OK; }
  HRESULT SetFontInfo(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&, const Variant&,
                      const Variant&) override { return S_OK; }
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t) override { return S_OK; }
  HRESULT SetValidity(int32_t) override { return S_OK; }
  HRESULT SetTransparentObserver(int32_t, const Variant&) override { return S_OK; }
  HRESULT SetModuleID(const std::string& moduleId) override;
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }

  // ISDKObserverCallback: the item's validity changed; the control repaints.
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // ISDKAsyncStatus: the status object of the control's method requests; the outcome is recorded.
  HRESULT put_WorkerData(const Variant& value) override { return status_.PutWorkerData(value); }
  HRESULT get_WorkerData(Variant* value) override { return status_.GetWorkerData(value); }
  HRESULT putStatus(int32_t status) override;
  HRESULT getStatus(int32_t* status) override { return status_.GetStatus(status); }
  HRESULT SetErrorText(const std::string& text) override { return status_.SetErrorText(text); }
  HRESULT GetErrorText(std::string* text) override { return status_.GetErrorText(text); }
  HRESULT put_UserData(const Variant& value) override { return status_.PutUserData(value); }
  HRESULT get_UserData(Variant* value) override { return status_.GetUserData(value); }
  HRESULT SetValue(const Variant& value) override { return status_.SetValue(value); }
  HRESULT GetValue(Variant* value) override { return status_.GetValue(value); }

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  CHyperLinkWnd* LabelWindow() const { return label_; }
  QPushButton* Button() const { return button_; }
  const std::string& LabelToolTip() const { return labelTip_; }
  // The outcome of the last request.
  WriteOutcome LastOutcome() const { return outcome_; }
  int32_t ObserverKind() const { return item_.GetObserverKind(); }

  // What the button reports (the input filter; tests may call them directly).
  void OnClicked();
  void OnEnter();
  void OnSetFocus();
  void OnKillFocus();

private:
  void Press(bool byEnter);
  void ReleaseLater();
  void StopReleaseTimer();
  void ApplyEnabledState();
  void ApplyLabelAndLink(IUnknown* sdkManager);
  bool UpdateDimensions();
  void Repaint();

  QWidget* widget_ = nullptr;
  CHyperLinkWnd* label_ = nullptr;
  QPushButton* button_ = nullptr;
  CStateIconWnd* icon_ = nullptr;
  std::unique_ptr<ButtonInputFilter> input_;
  kv::MessageLoop* releaseLoop_ = nullptr;
  uint32_t releaseTimer_ = 0;

  std::string moduleId_;
  std::string labelTip_;
  int32_t access_ = 0;
  bool variableBound_ = false;
  WriteStatusRecord status_;
  WriteOutcome outcome_ = WriteOutcome::None;
  CDisplayVariable item_;
  kv::ComPtr<ISDKManager> manager_;
};

}  // namespace kv::display
