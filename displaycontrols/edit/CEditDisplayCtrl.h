#pragma once
// The edit display control: one device variable in one editable row (label, input field,
// state icon, unit). Typed text is checked against the variable's type, length and ranges and
// written through the SDK manager's processing inside an edit that follows the field's focus;
// the written value shows on success, the device value again on failure.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/controlbase/WriteStatus.h"
#include "displaycontrols/edit/EditState.h"
#include "displaycontrols/edit/EditValidation.h"
#include "platform/gui/WidgetControl.h"
#include "platform/sdk/SdkComm.h"
#include "platform/variant/Variant.h"

class QLabel;
class QLineEdit;
class QObject;
class QWidget;
struct IStaticStatusCallback;
struct IStaticUnitCallback;

namespace kv::gui {
class TrackingTip;
}

namespace kv::display {

class CStateIconWnd;
class CTrackingToolTip;

// The control's default interface.
struct IEditDisplayCtrl : IUnknown {
  KV_INTERFACE_ID("{D0AB3980-B83A-4773-8087-2848C86DF0B5}");
  virtual HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) = 0;
  virtual HRESULT GetSize(int32_t* dx, int32_t* dy) = 0;
  virtual HRESULT SetSize(int32_t dx, int32_t dy) = 0;
  virtual HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT SetUnit(const std::string& unit) = 0;
  virtual HRESULT EnableObservers(int32_t status) = 0;
  virtual HRESULT OnLanguageIDChange(IUnknown* presentation) = 0;
};

inline constexpr CLSID kEditDisplayCtrlClsid = kv::MakeGuid("{9E88666D-CAE3-49B3-A45D-7FC675B138A4}");
inline constexpr const char* kEditDisplayCtrlProgId = "ORVGui.EditDisplayCtrl";

class CEditDisplayCtrl final
    : public kv::ComObject<CEditDisplayCtrl, IEditDisplayCtrl, IBaseDisplayCtrl, IBaseRange, ISDKObserverCallback,
                           ISDKAsyncStatus, IWidgetControl>,
      public CRangeDisplayCtrl {
public:
  CEditDisplayCtrl();
  ~CEditDisplayCtrl() override;

  // IEditDisplayCtrl and IBaseDisplayCtrl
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
  HRESULT SetUnit(const std::string& unit) override;
  HRESULT EnableObservers(int32_t status) override;
  HRESULT SetDDMenuID(IUnknown* ddMenuId, const std::string& menuId, int32_t status) override;
  HRESULT SetIsDeviceStatus(int32_t) override { return S_OK; }
  HRESULT Display() override;
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetHandlingType(const Variant& handlingType) override;
  HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) override;
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override;
  HRESULT SetFormat(const std::string& format) override;
  HRESULT SetLabelRef(const std::string& labelRef) override;
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  HRESULT SetDisplayConfirmation(bool displayConfirmation) override;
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

  // IBaseRange
  HRESULT SetRange(const Variant& ranges) override;

  // ISDKObserverCallback: the variable's value (the callback id is not examined).
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // ISDKAsyncStatus: the sink of this control's writes.
  HRESULT put_WorkerData(const Variant& value) override;
  HRESULT get_WorkerData(Variant* value) override;
  HRESULT putStatus(int32_t status) override;
  HRESULT getStatus(int32_t* status) override;
  HRESULT SetErrorText(const std::string& text) override;
  HRESULT GetErrorText(std::string* text) override;
  HRESULT put_UserData(const Variant& value) override;
  HRESULT get_UserData(Variant* value) override;
  HRESULT SetValue(const Variant& value) override;
  HRESULT GetValue(Variant* value) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  QLabel* LabelWindow() const { return label_; }
  QLineEdit* InputField() const { return field_; }
  QLabel* ReadOnlyField() const { return readOnly_; }
  QLabel* UnitWindow() const { return unit_; }
  CStateIconWnd* StateIconWindow() const { return icon_; }
  const std::string& ValueToolTip() const { return valueTip_; }
  const std::string& ValueToolTipRanges() const { return valueTipRanges_; }
  // The input hint at the state icon: its text, and whether it is shown.
  const std::string& InputHint() const { return hintText_; }
  bool InputHintShown() const;
  QWidget* InputHintWindow() const;
  bool WritePending() const { return writePending_; }
  bool IsOutOfRange() const { return stateRule_.outOfRange; }
  bool EditActive() const { return stateRule_.editActive; }
  bool Confirmation() const { return confirmation_; }
  uint32_t MaxLength() const { return maxTextLength_; }
  const std::string& DeviceText() const { return deviceText_; }

  // The field's events, as its event filter delivers them.
  void OnFieldFocusIn();
  void OnFieldFocusOut();
  // Tab, Enter or Escape typed in the field.
  void OnFieldKey(int32_t character);
  void OnFieldEdited();
  void OnFieldClicked();

private:
  bool Busy() const { return writePending_ || notifying_; }
  bool Writable() const { return IsWritable() != 0; }
  void ApplyState(int32_t state);
  EditCheck Check() const { return EditCheck{*this, maxTextLength_, ieeeInput_, hints_}; }
  bool Validate(const std::string& text, EditValue* value);
  void ShowHint(const std::string& text);
  void HideHint();
  void Write();
  void Cancel();
  void ApplyOutcome(WriteOutcome outcome);
  void CheckDeviceTextRange();
  void LoadHintTexts();
  void UpdateRangeToolTip();
  void ApplyLabelText(const std::string& label);
  void SetLabelToolTip(const std::string& text);
  void SetStateToolTip(const std::string& text);
  bool Measure();
  void MeasureAndRelayout();
  void ReadFeatures();
  template <class Callback>
  void AttachCallback(kv::dtm::CTreeDtmObject& item, kv::ComPtr<Callback>& keep, const char* progId,
                      HRESULT (Callback::*role)(IUnknown*), HRESULT* created);

  QWidget* widget_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* unit_ = nullptr;
  CStateIconWnd* icon_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* readOnly_ = nullptr;
  std::unique_ptr<QObject> fieldFilter_;
  std::unique_ptr<QObject> tipRouter_;
  std::unique_ptr<kv::gui::TrackingTip> hintTip_;
  std::unique_ptr<CTrackingToolTip> valueTipWnd_;
  std::unique_ptr<CTrackingToolTip> stateTipWnd_;

  kv::ComPtr<ISDKManager> manager_;
  kv::dtm::CTreeDtmObject rangesItem_{7};
  kv::dtm::CTreeDtmObject unitItem_{15};
  kv::dtm::CTreeDtmObject stateItem_{30};
  kv::dtm::CTreeDtmObject formatItem_{10};
  kv::dtm::CTreeDtmObject labelRefItem_{11};
  kv::ComPtr<IStaticStatusCallback> rangesCallback_;
  kv::ComPtr<IStaticUnitCallback> unitCallback_;
  kv::ComPtr<IStaticStatusCallback> stateCallback_;
  kv::ComPtr<IStaticStatusCallback> formatCallback_;
  kv::ComPtr<IStaticStatusCallback> labelRefCallback_;

  int32_t access_ = 0;
  bool variableBound_ = false;
  bool confirmation_ = true;
  Variant deviceValue_;
  bool valueReceived_ = false;
  std::string deviceText_;
  EditValue input_;
  std::string inputText_;
  std::string moduleId_;
  HintTexts hints_ = DefaultHintTexts();
  bool ieeeInput_ = false;
  EditStateRule stateRule_;
  bool writePending_ = false;
  bool notifying_ = false;
  WriteStatusRecord writeStatus_;
  std::string varId_;
  std::string unitRef_;
  std::string valueTip_;
  std::string valueTipRanges_;
  std::string hintText_;
  std::array<int32_t, 4> measured_{};  // label, value, unit, height
};

}  // namespace kv::display
