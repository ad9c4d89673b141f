#pragma once
// The button display control: a label and one push button in a display row. The button runs the
// row's device-description method (the control is the status object of the request) or asks the
// frame to show the row's module.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "displaycontrols/controlbase/CValueDisplayCtrl.h"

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

// The control's own interface.
struct IButtonDisplayCtrl : IValueDisplayCtrl {
  KV_INTERFACE_ID("{D310CD14-1B20-4604-AFFC-F41DB9D36E65}");
};

inline constexpr CLSID kButtonDisplayCtrlClsid = kv::MakeGuid("{A1AC8A4F-A8C2-4C01-BB83-38CC1CCEA553}");
inline constexpr const char* kButtonDisplayCtrlProgId = "ORVGui.ButtonDisplayCtrl";

// Whether the button is enabled (and a tab stop) for a display condition and a handling: not with
// a read-only display (condition 1) or read-only handling (0); with read/write (1) and write-only
// (2); any other handling leaves it as it is (nothing).
std::optional<bool> ButtonEnabledFor(int32_t displayCondition, int32_t handling);

class CButtonDisplayCtrl final : public CValueDisplayCtrl<CButtonDisplayCtrl, CBaseDisplayCtrl, IButtonDisplayCtrl> {
public:
  static constexpr int32_t kTemplateWidthDlu = 188;
  static constexpr int32_t kTemplateHeightDlu = 13;
  // How long Enter shows the button pressed.
  static constexpr uint32_t kPressedMs = 100;

  CButtonDisplayCtrl();
  ~CButtonDisplayCtrl() override;

  // IButtonDisplayCtrl and IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  HRESULT SetLabel(const std::string& label) override;
  HRESULT SetText(const std::string& text) override;
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string&) override { return S_OK; }
  HRESULT EnableObservers(int32_t status) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetHandlingType(const Variant& handlingType) override;
  HRESULT SetFormat(const std::string&) override { return E_FAIL; }
  HRESULT SetLabelRef(const std::string&) override { return E_FAIL; }
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;

  // ISDKObserverCallback: the item's validity changed; the control repaints.
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // ISDKAsyncStatus: the status object of the control's method requests; the outcome is recorded.
  HRESULT putStatus(int32_t status) override;

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  CDisplayVariable& Variable() { return item_; }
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
  void ShowDeliveredState(const DeliveredState&) override { Repaint(); }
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

  std::string labelTip_;
  bool variableBound_ = false;
  WriteOutcome outcome_ = WriteOutcome::None;
  CDisplayVariable item_;
  kv::ComPtr<ISDKManager> manager_;
};

}  // namespace kv::display
