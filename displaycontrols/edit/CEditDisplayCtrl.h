#pragma once
// The edit display control: one device variable in one editable row (label, input field,
// state icon, unit). Typed text is checked against the variable's type, length and ranges and
// written through the SDK manager's processing inside an edit that follows the field's focus;
// the written value shows on success, the device value again on failure.

#include <cstdint>
#include <memory>
#include <string>

#include <QPointer>
#include <QWidget>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/controlbase/CValueDisplayCtrl.h"
#include "displaycontrols/edit/EditState.h"
#include "displaycontrols/edit/EditValidation.h"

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
class RowToolTips;

// The control's default interface.
struct IEditDisplayCtrl : IValueDisplayCtrl {
  KV_INTERFACE_ID("{D0AB3980-B83A-4773-8087-2848C86DF0B5}");
  virtual HRESULT SetUnit(const std::string& unit) = 0;
};

inline constexpr CLSID kEditDisplayCtrlClsid = kv::MakeGuid("{9E88666D-CAE3-49B3-A45D-7FC675B138A4}");
inline constexpr const char* kEditDisplayCtrlProgId = "ORVGui.EditDisplayCtrl";

class CEditDisplayCtrl final
    : public CValueDisplayCtrl<CEditDisplayCtrl, CRangeDisplayCtrl, IEditDisplayCtrl, IBaseRange> {
public:
  static constexpr int32_t kTemplateWidthDlu = 226;
  static constexpr int32_t kTemplateHeightDlu = 35;

  CEditDisplayCtrl();
  ~CEditDisplayCtrl() override;

  // IEditDisplayCtrl and IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl, int32_t* xPosUnit,
                          int32_t* dx) override;
  HRESULT SetLabel(const std::string& label) override;
  HRESULT SetText(const std::string& text) override;
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string& unit) override;
  HRESULT EnableObservers(int32_t status) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override;
  HRESULT SetFormat(const std::string& format) override;
  HRESULT SetLabelRef(const std::string& labelRef) override;
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;

  // IBaseRange
  HRESULT SetRange(const Variant& ranges) override;

  // ISDKObserverCallback: the variable's value (the callback id is not examined).
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // ISDKAsyncStatus: the sink of this control's writes.
  HRESULT SetValue(const Variant& value) override;

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  QLabel* LabelWindow() const { return label_; }
  QLineEdit* InputField() const { return field_; }
  QLabel* ReadOnlyField() const { return readOnly_; }
  QLabel* UnitWindow() const { return unit_; }
  CStateIconWnd* StateIconWindow() const { return icon_; }
  const std::string& ValueToolTip() const;
  const std::string& ValueToolTipRanges() const { return valueTipRanges_; }
  // The input hint at the state icon: its text, and whether it is shown.
  const std::string& InputHint() const { return hintText_; }
  bool InputHintShown() const;
  QWidget* InputHintWindow() const;
  bool IsOutOfRange() const { return stateRule_.outOfRange; }
  bool EditActive() const { return stateRule_.editActive; }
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
  void ShowDeliveredState(const DeliveredState& delivered) override;
  void OnWriteEnded(bool written) override;
  EditCheck Check() const { return EditCheck{*this, maxTextLength_, ieeeInput_, hints_}; }
  bool Validate(const std::string& text, EditValue* value);
  void ShowHint(const std::string& text);
  void HideHint();
  void Write();
  void Cancel();
  void CheckDeviceTextRange();
  void LoadHintTexts();
  void UpdateRangeToolTip();
  void ApplyLabelText(const std::string& label);
  bool Measure();
  void MeasureAndRelayout();
  void ReadFeatures();
  template <class Callback>
  void AttachCallback(kv::dtm::CTreeDtmObject& item, kv::ComPtr<Callback>& keep, const char* progId,
                      HRESULT (Callback::*role)(IUnknown*), HRESULT* created, bool stateKinds = false);

  // The widget and its children below may go with their host while this control lives on (a write's
  // answer still due): what arrives then finds no widget and shows nothing.
  QPointer<QWidget> widget_;
  QLabel* label_ = nullptr;
  QLabel* unit_ = nullptr;
  CStateIconWnd* icon_ = nullptr;
  QLineEdit* field_ = nullptr;
  QLabel* readOnly_ = nullptr;
  std::unique_ptr<QObject> fieldFilter_;
  std::unique_ptr<kv::gui::TrackingTip> hintTip_;
  std::unique_ptr<RowToolTips> tips_;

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

  bool variableBound_ = false;
  Variant deviceValue_;
  bool valueReceived_ = false;
  std::string deviceText_;
  EditValue input_;
  std::string inputText_;
  HintTexts hints_ = DefaultHintTexts();
  bool ieeeInput_ = false;
  EditStateRule stateRule_;
  bool notifying_ = false;
  std::string varId_;
  std::string unitRef_;
  std::string valueTipRanges_;
  std::string hintText_;
};

}  // namespace kv::display
