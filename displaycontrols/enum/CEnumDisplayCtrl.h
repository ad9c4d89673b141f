#pragma once
// The enumeration display control: one enumerated device variable in one row (label, value,
// state icon, unit), shown as a drop-down list, a list, radio buttons, check boxes or a read-only
// field, bound to the SDK manager's observers; a chosen entry is written through the DD
// processing with the control itself as the status object of the write.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "displaycontrols/controlbase/CValueDisplayCtrl.h"
#include "displaycontrols/enum/EnumRules.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QObject;
class QRect;
class QWidget;

struct IStaticUnitCallback;
struct IStaticStatusCallback;

namespace kv::gui {
class TrackingTip;
}

namespace kv::display {

class CHyperLinkWnd;
class CStateIconWnd;
class EnumCombo;
class EnumInputFilter;

// The control's own interface.
struct IEnumDisplayCtrl : IValueDisplayCtrl {
  KV_INTERFACE_ID("{8D1D6A33-D175-473A-A219-3E62C69DF50B}");
};

inline constexpr CLSID kEnumDisplayCtrlClsid = kv::MakeGuid("{DEE875FD-0F27-49CD-952C-F5CC13A87CE1}");
inline constexpr const char* kEnumDisplayCtrlProgId = "ORVGui.EnumDisplayCtrl";

class CEnumDisplayCtrl final
    : public CValueDisplayCtrl<CEnumDisplayCtrl, CBaseDisplayCtrl, IEnumDisplayCtrl, IBaseAttributes> {
public:
  static constexpr int32_t kTemplateWidthDlu = 226;
  static constexpr int32_t kTemplateHeightDlu = 48;

  // How the value is shown.
  enum class Presentation { None, Combo, List, Radio, CheckBox, ReadOnly };

  CEnumDisplayCtrl();
  ~CEnumDisplayCtrl() override;

  // IEnumDisplayCtrl and IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  HRESULT SetLabel(const std::string& label) override;
  HRESULT SetText(const std::string&) override { return E_FAIL; }
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string& unit) override;
  HRESULT EnableObservers(int32_t status) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetFormat(const std::string&) override { return S_OK; }
  HRESULT SetLabelRef(const std::string& labelRef) override;
  HRESULT SetHandlingByDisplay() override;
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;

  // IBaseAttributes
  HRESULT SetValidEnumItems(const Variant& validItems) override;
  HRESULT SetExtValidEnumItems(const Variant& extValidItems) override;

  // ISDKObserverCallback: the variable's value (the callback identifier is not looked at).
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // ISDKAsyncStatus: the status object of the control's own writes.
  HRESULT SetValue(const Variant& value) override;

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  CDisplayVariable& Variable() { return item_; }
  QLabel* LabelWindow() const;
  QLabel* UnitWindow() const { return unit_; }
  QComboBox* ComboBox() const;
  QListWidget* ListBox() const { return list_; }
  QLabel* ReadOnlyField() const { return readOnly_; }
  CStateIconWnd* StateIconWindow() const { return icon_; }
  Presentation GetPresentation() const { return presentation_; }
  // The radio buttons or check boxes, in entry order.
  std::vector<QAbstractButton*> Buttons() const;
  // The companion texts of read-only buttons, in entry order.
  std::vector<QLabel*> ButtonTexts() const;
  bool HintShown() const;
  std::string HintText() const { return hintText_; }
  QWidget* HintWindow() const;
  int32_t LastShownValue() const { return lastShown_; }
  int32_t StateItemKind() const { return stateItem_.GetObserverKind(); }
  const std::string& LabelToolTip() const { return labelTip_; }
  const std::string& StateToolTip() const { return stateTip_; }

  // What the control's windows report (the input filter; tests may call them directly).
  void OnEnter();
  void OnEscape();
  // A letter typed into the drop-down list; true when it selected another entry.
  bool OnLetter(char32_t letter);
  // An arrow key in the control: -1 Left or Up, +1 Right or Down.
  void OnArrow(int32_t step);
  void OnComboSetFocus();
  void OnComboKillFocus(QWidget* newFocus);
  // A selection of the drop-down list: from its open list, or stepped by keys while it is closed.
  void OnComboSelChange(bool steppedWhileClosed);
  void OnComboDropDown(bool open);
  void OnListSetFocus();
  void OnListKillFocus(QWidget* newFocus);
  void OnListSelChange();
  void OnButtonClicked();
  void OnButtonSetFocus(QWidget* button);
  void OnButtonKillFocus(QWidget* button, QWidget* newFocus);
  void OnDialogSetFocus();
  void OnDialogKillFocus(QWidget* newFocus);
  // The row was resized: a shown hint moves to the state icon's lower left corner.
  void OnResized();

private:
  struct ButtonRow;

  void ShowDeliveredState(const DeliveredState& delivered) override;
  void OnWriteEnded(bool written) override;

  void BuildPresentation(bool editable);
  void FillEntries(bool atBinding);
  void AddButton(int32_t index, const std::string& text, const QRect& rect, bool editable);
  void DestroyButtons();
  void BindObservers(const std::string& varId, IUnknown* sdkManager);
  kv::ComPtr<IStaticStatusCallback> MakeStatusCallback();

  bool ShowValue(int32_t value);
  void UpdateStateIcon(int32_t request);
  void WriteSelection();
  // The value the current selection writes; false when there is none.
  bool SelectedValue(int32_t* value) const;
  void RevertSelection();
  void LeaveControl(QWidget* newFocus);
  void ShowHint();
  void HideHint();
  void PendingConfirmation();
  void ApplyLabel(const std::string& text);
  void SetLabelToolTip(const std::string& text);
  void Place(QWidget* child, int32_t left, int32_t right);
  bool UpdateDimensions();
  void RequestLayout();
  void SizeCheck();
  void Repaint();
  bool IsDescendant(QWidget* window) const;
  int32_t DropDownWidth() const;
  bool Editable() const { return editable_; }
  std::vector<std::string> EntryTexts() const;

  QWidget* widget_ = nullptr;
  CHyperLinkWnd* label_ = nullptr;
  QLabel* unit_ = nullptr;
  EnumCombo* combo_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* readOnly_ = nullptr;
  CStateIconWnd* icon_ = nullptr;
  QButtonGroup* radioGroup_ = nullptr;
  std::unique_ptr<EnumInputFilter> input_;
  std::vector<std::unique_ptr<ButtonRow>> buttons_;
  std::unique_ptr<kv::gui::TrackingTip> hint_;

  Presentation presentation_ = Presentation::None;
  int32_t valueLeft_ = 0, valueTop_ = 0, valueRight_ = 0, valueBottom_ = 0;
  int32_t rowHeight_ = 0;
  int32_t widestText_ = 0;
  int32_t lastShown_ = 0;
  int32_t valueBeingWritten_ = 0;
  Variant savedValidItems_;
  int32_t validItemsMode_ = 0;
  bool handlingByDisplay_ = false;
  bool editable_ = false;
  bool updating_ = false;      // the control changes its own windows
  bool keySelection_ = false;  // a closed drop-down list was stepped by keys and not yet written
  bool dropDownOpen_ = false;
  int32_t comboIndex_ = -1;
  EnumStateIcon state_;
  std::string hintText_;
  std::string labelTip_;
  std::string stateTip_;
  std::string unitRef_;
  bool variableBound_ = false;
  std::string varId_;

  CDisplayVariable item_;
  kv::dtm::CTreeDtmObject unitItem_{15};
  kv::dtm::CTreeDtmObject stateItem_{30};
  kv::dtm::CTreeDtmObject validItem_{8};
  kv::dtm::CTreeDtmObject extValidItem_{9};
  kv::dtm::CTreeDtmObject labelRefItem_{11};
  kv::ComPtr<IStaticUnitCallback> unitCallback_;
  kv::ComPtr<IStaticStatusCallback> stateCallback_;
  kv::ComPtr<IStaticStatusCallback> validCallback_;
  kv::ComPtr<IStaticStatusCallback> extValidCallback_;
  kv::ComPtr<IStaticStatusCallback> labelRefCallback_;
  kv::ComPtr<ISDKManager> manager_;
};

}  // namespace kv::display
