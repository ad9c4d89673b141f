#pragma once
// What every value display control shares: its presentation model, type numbers, handling
// mode, column widths, owner and command sink, the library's shared font, and the routines that
// fill the control's variable object from the presentation model and build its texts.
//
// A control derives from a QWidget class, from the display interfaces and from this class (or
// from CRangeDisplayCtrl); it forwards the common IBaseDisplayCtrl calls here.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "displaycontrols/base/BaseDisplayTypes.h"
#include "displaycontrols/dtmobjects/DtmItemObject.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkDD.h"

class QFont;
class QLabel;
class QWidget;
class Variant;

namespace kv::guixml {
struct IGuiXmlModel;
}

namespace kv::display {

// The variable a value control shows: the generic frame's list object plus the texts a control
// builds its label, value, tool tips and help from.
struct CDisplayVariable : kv::dtm::CDtmListObject {
  struct ConditionalLabel {
    std::string first;
    std::string second;
  };

  // The inputs of SetVariableInfo.
  std::string parameterId;
  std::string labelRef;
  std::string legend;
  // What the presentation model gives for them.
  std::string valueText;
  std::string labelText;
  std::string toolTipText;
  std::string helpTopic;
  std::string helpRef;
  int32_t conditionalLabel = 0;
  std::string menuId;
  // Help (application, its argument, anchor mode of the help file).
  std::string helpApplication;
  std::string helpArgument;
  int32_t anchorMode = 0;
  // Keyed by the reference text.
  std::map<std::string, ConditionalLabel> conditionalLabels;
  // The processing object (CParamDtmObject's) and the two object-identifier slots.
  std::array<kv::ComPtr<ISDKDDObjectID>, 2> objectIds;
};

// The small polymorphic root the display-control base derives from.
class QXToolTipCtrl {
public:
  virtual ~QXToolTipCtrl();
};

// The interface T of p into target: empty for a null p or E_NOINTERFACE (no error); any other
// failure is returned and leaves the target empty.
template <class T>
HRESULT QueryOptional(IUnknown* p, kv::ComPtr<T>& target) {
  target = nullptr;
  if (!p) return S_OK;
  const HRESULT hr = p->QueryInterface(IidOf<T>(), target.ReleaseAndGetVoidAddressOf());
  if (FAILED(hr)) {
    target = nullptr;
    if (hr != E_NOINTERFACE) return hr;
  }
  return S_OK;
}

// A call-back that outlives its control in an observer forgets the control, and the control lets
// it go (a null call-back is skipped).
template <class Callback>
void ReleaseCallback(kv::ComPtr<Callback>& callback, HRESULT (Callback::*forget)(IUnknown*)) {
  if (callback) kv::IgnoreFailed(((*callback).*forget)(nullptr), "forgetting the control");
  callback = nullptr;
}

// Binds an attribute item's observer to a call-back object that shows the attribute in the control:
// the call-back learns the control's window in its role (role(window)) and is kept in `keep`, and
// the item observes `name` through the call-back's observer face. With stateKinds the item asks for
// the combined state kind (30) first and the plain status (4) where the manager lacks it. A null
// call-back, or one without an observer face, binds nothing.
template <class Callback>
void BindCallbackObserver(kv::dtm::CTreeDtmObject& item, kv::ComPtr<Callback>& keep, kv::ComPtr<Callback> callback,
                          HRESULT (Callback::*role)(IUnknown*), IUnknown* window, const std::string& name,
                          ISDKManager* manager, int32_t access, bool stateKinds = false) {
  if (!callback) return;
  kv::ComPtr<ISDKObserverCallback> sink;
  if constexpr (std::is_convertible_v<Callback*, ISDKObserverCallback*>) {
    sink = callback.Get();
  } else if (FAILED(QueryOptional(callback.Get(), sink))) {
    return;
  }
  if (!sink) return;
  kv::IgnoreFailed(((*callback).*role)(window), "the call-back's window");
  keep = std::move(callback);
  if (!stateKinds) {
    kv::IgnoreFailed(item.AttachObserver(name, manager, sink.Get(), access), "AttachObserver");
    return;
  }
  item.SetObserverKind(30);
  if (FAILED(item.AttachObserver(name, manager, sink.Get(), access))) {
    item.SetObserverKind(4);
    kv::IgnoreFailed(item.AttachObserver(name, manager, sink.Get(), access), "AttachObserver");
  }
}

// The observers of a control's items (the variable and its attribute items): started on an
// access path, or detached.
void ActivateItemObservers(int32_t access, std::initializer_list<kv::dtm::CBaseDtmObject*> items);
void DetachItemObservers(std::initializer_list<kv::dtm::CBaseDtmObject*> items);

// Column positions from the three widths (see CBaseDisplayCtrl::CalculateLayout).
struct ColumnLayout {
  int32_t valueX = 0;
  int32_t unitX = 0;
  int32_t totalWidth = 0;
};
ColumnLayout CalculateColumns(int32_t labelWidth, int32_t valueWidth, int32_t unitWidth);

// 0 read only, 1 read and write, 2 write only, from the handling bits (1 read, 2 write).
int32_t HandlingModeFromBits(int32_t bits);
// The tool-tip text with a blank line (when it is not empty) and "Variable: " + identifier.
std::string WithVariableLine(const std::string& toolTip, const std::string& parameterId);
// The part of a multilingual text for a language; an empty language counts as "en".
std::string LanguageText(const std::string& text, const std::string& language);

class CBaseDisplayCtrl : public QXToolTipCtrl {
public:
  CBaseDisplayCtrl();
  ~CBaseDisplayCtrl() override;
  CBaseDisplayCtrl(const CBaseDisplayCtrl&) = delete;
  CBaseDisplayCtrl& operator=(const CBaseDisplayCtrl&) = delete;

  // The IBaseDisplayCtrl calls every control forwards.
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl, int32_t* xPosUnit,
                          int32_t* dx);
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) const;
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType);
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands);
  HRESULT SetHandlingType(const Variant& handlingType);
  HRESULT SetBaseDisplayDlg(IUnknown* owner);
  // Shows the control's window (when it has one) without activating it.
  HRESULT Display(QWidget* window);
  // Schedules a repaint of a window of the control (null: nothing).
  static void RepaintWindow(QWidget* window);

  // The starting figures of every control's GetDimension; S_FALSE.
  static HRESULT GetDefaultDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy);

  // The presentation model's text for a GUI label (empty when it has none); without a model the
  // identifier. A failing model call throws kv::dtm::ComCallError.
  std::string GetGuiLabel(const std::string& labelId) const;
  // The value text of a static item, shown as it stands: ampersands are never mnemonic marks
  // there (a label without a buddy shows them as they are).
  static void SetStaticText(QLabel* label, const std::string& text);
  // The library's shared font (the application's); counts this control as a user once.
  const QFont* SharedFont();
  void ReleaseSharedFont();
  static int32_t SharedFontUsers();

  // The registry's "ShowVariableName", read once per control (missing or unreadable: off).
  bool ShowVariableName();
  void AppendVariableName(const CDisplayVariable& variable, std::string& toolTip) const;
  // A label's tool tip: the text, with the variable line when "ShowVariableName" is on.
  std::string LabelTipText(const CDisplayVariable& variable, std::string toolTip);
  static std::string GetLanguageText(const CDisplayVariable& variable, const std::string& text);

  // Readers of the presentation model into the variable object: 1 without a model, else the
  // call's result; a failing call throws kv::dtm::ComCallError.
  HRESULT ReadParameterInfo(CDisplayVariable& variable, const std::string& parameterId, const std::string& labelRef,
                            const std::string& legend, int32_t parType, kv::guixml::IGuiXmlModel* model);
  HRESULT ReadParameterDatatype(CDisplayVariable& variable, const std::string& parameterId, int32_t parType,
                                kv::guixml::IGuiXmlModel* model);
  void ReadConditionalLabels(CDisplayVariable& variable, const std::string& variableId,
                             kv::guixml::IGuiXmlModel* model);
  // A language change: the new presentation model taken, the variable's texts and conditional
  // labels read again from it (with the variable's own identifier, label reference and legend).
  void ReloadVariableTexts(CDisplayVariable& variable, IUnknown* presentation);

  void SetDisplayInfo(int32_t displayCondition, const std::string& alignment, const std::string& formatControl);
  // 0 not writable (display condition 1 or read only), else the handling mode.
  int32_t IsWritable() const;
  // Tells the owner and the command sink that a window of this control took the focus.
  void ReportFocus(QWidget* window);
  // 1 when no processing object is held afterwards. Throws ComCallError for failures other
  // than E_NOINTERFACE.
  int32_t AttachProcessing(CDisplayVariable& variable, IUnknown* processing);
  // 0 when an object is held in the slot afterwards; an index other than 0 and 1 returns 1.
  int32_t AttachMenuObject(CDisplayVariable& variable, IUnknown* objectId, const std::string& menuId, int32_t index);
  // As AttachMenuObject; the variable's edits (BeginEdit, writes, EndEdit) then use that menu object.
  int32_t AttachEditMenuObject(CDisplayVariable& variable, IUnknown* objectId, const std::string& menuId,
                               int32_t index);

  // The presentation model from SetVariableInfo (a missing interface leaves it empty).
  void SetPresentationModel(IUnknown* presentation);
  kv::guixml::IGuiXmlModel* PresentationModel() const { return model_.Get(); }
  IBaseDisplayDlg* Owner() const { return owner_.Get(); }
  kv::gui::FrameCommandSink* CommandSink() const { return commands_; }
  int32_t HandlingMode() const { return handlingMode_; }
  int32_t DisplayCondition() const { return displayCondition_; }
  int32_t ParType() const { return parType_; }
  int32_t VarType() const { return varType_; }
  int32_t CtrlType() const { return ctrlType_; }

protected:
  std::string alignment_;
  std::string formatControl_;
  std::array<int32_t, 3> appliedWidths_{};  // label, value, unit of the last SetLayout
  std::array<int32_t, 4> wantedWidths_{};   // label, value, unit, height of GetDimension

private:
  kv::gui::FrameCommandSink* commands_ = nullptr;
  kv::ComPtr<kv::guixml::IGuiXmlModel> model_;
  int32_t parType_ = 0;
  int32_t varType_ = 0;
  int32_t ctrlType_ = 0;
  bool variableNameRead_ = false;
  bool showVariableName_ = false;
  int32_t handlingMode_ = 1;
  int32_t displayCondition_ = 0;
  kv::ComPtr<IBaseDisplayDlg> owner_;
  bool fontHeld_ = false;
};

// The state in a SetState argument: a VT_I4 is the state alone (tip unchanged); an array of at
// least three elements gives state, error code and error text, and the tip text; anything else
// is state 1 (tip unchanged).
struct DeliveredState {
  int32_t state = 1;
  bool tipChanged = false;
  std::string tipText;
};
// (Defined with the state icon.)
DeliveredState ReadDeliveredState(const Variant& state, const CBaseDisplayCtrl& ctrl, const CDisplayVariable* variable);

}  // namespace kv::display
