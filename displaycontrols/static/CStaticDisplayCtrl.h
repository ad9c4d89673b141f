/*
 * Puts a group of Qt widgets behind a COM-style object that is driven from two sides: the owner
 * configures, measures and places the row through interface calls, while observer notifications
 * bring in data later. The value, the status reference and the communication status arrive at the
 * object's own ObserverNotify; unit, ranges, state, format, label reference, validity and handling
 * each have a separate callback object. Both sides work on the same private members, so what the
 * row shows combines what was last set with what was last notified. Measuring is separate from
 * placing: when the dimension changes, the control asks its owner for a new layout.
 */
#pragma once
// The static display control: one device variable read-only in one row (label, value, state
// icon, unit), bound to the SDK manager's attribute observers; also a lamp, a headline, a fixed
// text or a header field.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "displaycontrols/static/StaticRules.h"
#include "platform/gui/WidgetControl.h"
#include "platform/variant/Variant.h"

class QLabel;
class QObject;
class QWidget;

namespace kv::display {

class CHyperLinkWnd;
class CStateIconWnd;
class CTrackingToolTip;
// Held below through a unique_ptr to an incomplete type, so the full definition is needed wherever
// the control is constructed or destroyed.
class RowToolTips;

// The control's own interface (besides IBaseDisplayCtrl).
struct IStaticDisplayCtrl : IUnknown {
  // Callers reach the methods by their position in the virtual table, so reordering or inserting
  // one breaks clients that were built against this identifier.
  KV_INTERFACE_ID("{B51DD821-105D-4BE4-BF3D-64309866CCE2}");
  virtual HRESULT SetStatePosition(int32_t position) = 0;
  // Add 512 swaps the framed value field for the frameless one; anything else does nothing.
  virtual HRESULT ModifyStyleStatic(int32_t add, int32_t remove, int32_t flags) = 0;
  virtual HRESULT SetInHeader(int32_t inHeader, IUnknown* header) = 0;
  virtual HRESULT SetStatusVarRef(const std::string& statusVarRef) = 0;
};

inline constexpr CLSID kStaticDisplayCtrlClsid = kv::MakeGuid("{87931096-605B-4A0F-9B2F-BA4C0479D503}");
inline constexpr const char* kStaticDisplayCtrlProgId = "ORVGui.StaticDisplayCtrl";

// The object is not itself a QWidget: it owns the COM identity and the row's state, and GetWidget
// hands out the window. ComObject supplies the listed interfaces, while CRangeDisplayCtrl is a
// plain second base.
class CStaticDisplayCtrl final
    : public kv::ComObject<CStaticDisplayCtrl, IStaticDisplayCtrl, IBaseDisplayCtrl, IBaseRange, IBaseAttributes,
                           ISDKObserverCallback, IWidgetControl>,
      public CRangeDisplayCtrl {
public:
  CStaticDisplayCtrl();
  // Must stay defined out of line: an inline destructor would have to delete RowToolTips here,
  // where the type is only declared.
  ~CStaticDisplayCtrl() override;

  // IStaticDisplayCtrl
  HRESULT SetStatePosition(int32_t position) override;
  HRESULT ModifyStyleStatic(int32_t add, int32_t remove, int32_t flags) override;
  HRESULT SetInHeader(int32_t inHeader, IUnknown* header) override;
  HRESULT SetStatusVarRef(const std::string& statusVarRef) override;

  // IBaseDisplayCtrl
  HRESULT SetVariableInfo(const std::string& varId, const std::string& labelRef, const std::string& legend,
                          int32_t displayCondition, const std::string& alignment, const std::string& formatControl,
                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                          int32_t status) override;
  HRESULT GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) override;
  HRESULT SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) override;
  // Takes the three widths in the same label, control, unit order as GetDimension and SetLayout,
  // and returns positions and a total through the pointers.
  HRESULT CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl, int32_t* xPosUnit,
                          int32_t* dx) override;
  HRESULT SetLabel(const std::string& label) override;
  HRESULT SetText(const std::string& text) override;
  HRESULT SetState(const Variant& state) override;
  HRESULT GetType(int32_t* parType, int32_t* varType, int32_t* controlType) override;
  HRESULT GetSize(int32_t* dx, int32_t* dy) override;
  HRESULT SetSize(int32_t dx, int32_t dy) override;
  HRESULT SetType(int32_t parType, int32_t varType, int32_t controlType) override;
  HRESULT Disconnect() override;
  HRESULT SetUnit(const std::string& unit) override;
  HRESULT EnableObservers(int32_t status) override;
  HRESULT SetDDMenuID(IUnknown* ddMenuId, const std::string& menuId, int32_t status) override;
  HRESULT SetIsDeviceStatus(int32_t isDeviceStatus) override;
  HRESULT Display() override;
  HRESULT SetCmdHandler(kv::gui::FrameCommandSink* commands) override;
  HRESULT OnLanguageIDChange(IUnknown* presentation) override;
  HRESULT SetHandlingType(const Variant& handlingType) override;
  HRESULT GetIsDeviceStatus(int32_t* isDeviceStatus) override;
  HRESULT SetBaseDisplayDlg(IUnknown* baseDisplayDlg) override;
  HRESULT SetFormat(const std::string& format) override;
  HRESULT SetLabelRef(const std::string& labelRef) override;
  HRESULT SetHandlingByDisplay() override { return S_OK; }
  // The flag is dropped: S_OK here tells the caller only that the call was accepted.
  HRESULT SetDisplayConfirmation(bool) override { return S_OK; }
  HRESULT GetPossibleCursorWindow(QWidget** cursorWindow) override;
  HRESULT SetDisplayStyle(int32_t) override { return S_OK; }
  HRESULT SetFontInfo(const Variant& fontName, const Variant& fontColorNormal, const Variant& fontColorVisited,
                      const Variant& fontHeight, const Variant& fontWeight, const Variant& fontItalic,
                      const Variant& fontUnderline) override;
  HRESULT OnConnectionStatusChange(const std::string&, int32_t) override { return S_OK; }
  HRESULT SetFunctionID(int32_t functionId) override;
  HRESULT SetValidity(int32_t validity) override;
  HRESULT SetTransparentObserver(int32_t callbackId, const Variant& observerValue) override;
  HRESULT SetModuleID(const std::string& moduleId) override;
  // Keeps no lock count, so LockGUI and UnlockGUI need not be paired for this control.
  HRESULT LockGUI() override { return S_OK; }
  HRESULT UnlockGUI() override { return S_OK; }

  // IBaseRange, IBaseAttributes
  HRESULT SetRange(const Variant& ranges) override;
  HRESULT SetValidEnumItems(const Variant& validItems) override;
  HRESULT SetExtValidEnumItems(const Variant& extValidItems) override;

  // ISDKObserverCallback: 0 the value, 1 the status reference, 2 the last communication status.
  HRESULT ObserverNotify(int32_t callbackId, const Variant& value) override;

  // IWidgetControl
  HRESULT GetWidget(QWidget** widget) override;
  // The site pointer is not stored, so the control puts no demand on the site's lifetime.
  HRESULT SetSite(kv::gui::IControlSite*) override { return S_OK; }

  // What the row shows (tests and the owners' grabs).
  QWidget* Widget() const { return widget_; }
  QLabel* LabelWindow() const { return label_; }
  QLabel* ValueWindow() const { return value_; }
  QLabel* UnitWindow() const { return unit_; }
  CHyperLinkWnd* LabelLink() const { return labelLink_; }
  CStateIconWnd* StateIconWindow() const { return icon_; }
  const std::string& ValueToolTip() const;
  // Returns a reference to the member, not a copy: it is valid only while the control lives, and
  // its text changes with the next update.
  const std::string& StateToolTip() const { return stateTip_; }
  // Reads the stored selection and checks nothing anew, so the answer is as old as the last change
  // to state_.
  bool IsOutOfRange() const { return state_.outOfRange; }
  const std::string& MenuName() const { return menuName_; }
  int32_t StateItemKind() const { return stateItem_.GetObserverKind(); }
  // The label's and the state icon's tracking tool tips (null without a message loop).
  CTrackingToolTip* ValueTip() const;
  CTrackingToolTip* StateTip() const;

private:
  bool LampMode() const;
  // Asks CtrlType() on each call instead of keeping a flag, so there is no second copy of the mode
  // to update when the type changes.
  bool Headline() const { return CtrlType() == CONTROL_HEADLINE; }
  bool FixedText() const;
  void ShowState(int32_t index);
  void ShowValue(const Variant& value);
  // Re-measures; asks the owner for a new layout when the dimension changed.
  void MeasureAndRelayout();
  // The result lets MeasureAndRelayout leave out RequestLayout when the dimension has stayed the
  // same; otherwise every new value could start a layout round.
  bool Measure();
  void RequestLayout();
  void ReadHeaderFeatures();
  void ApplyLabelText(const std::string& label, bool atBinding);
  // Builds the variable's help command and makes the label a link when there is one.
  void EnableLabelLink(IUnknown* sdkManager);
  // One routine serves several attributes: the member pointer picks which CStaticStatusCallback
  // role is attached, and keep receives the reference that holds the callback for this control.
  void BindCallback(kv::dtm::CTreeDtmObject& item, kv::ComPtr<CStaticStatusCallback>& keep,
                    HRESULT (CStaticStatusCallback::*role)(IUnknown*), const std::string& varId);
  void Place(QWidget* child, const Extent& extent);

  // The window pointers start out null, so the accessors above can return null until the windows
  // exist.
  QWidget* widget_ = nullptr;
  std::unique_ptr<RowToolTips> tips_;
  QLabel* label_ = nullptr;
  CHyperLinkWnd* labelLink_ = nullptr;  // the label window
  QLabel* framedValue_ = nullptr;
  QLabel* plainValue_ = nullptr;
  // Stands for whichever of the two labels above is in use; go through it rather than through
  // either label, and do not cache it across a style change.
  QLabel* value_ = nullptr;
  CStateIconWnd* icon_ = nullptr;
  QLabel* unit_ = nullptr;

  bool variableBound_ = false;
  int32_t access_ = 0;
  // Holding the raw value beside its text makes it possible to format again without waiting for
  // another notification.
  Variant lastValue_;
  std::string valueText_;
  bool hasValue_ = false;
  bool rangeChecking_ = false;
  int32_t maxCharacters_ = 0;
  StateSelection state_;
  std::string statusRef_;
  int32_t statePosition_ = 0;
  bool inHeader_ = false;
  bool invalidInHeader_ = false;
  bool unitLeft_ = false;
  bool showCommunicationStatus_ = false;
  int32_t measuredValueWidth_ = 0;
  int32_t previousMeasuredValueWidth_ = 0;
  std::string moduleId_;
  int32_t functionId_ = 0;
  std::string unitRef_;
  // MenuName() returns this default until another name is assigned.
  std::string menuName_ = "PseudoHeaderMenu";
  int32_t isDeviceStatus_ = 0;
  // Empty means that no colour is set, which a plain number could not tell apart from the colour
  // value 0.
  std::optional<uint32_t> background_;
  std::string fontName_;
  int32_t fontHeight_ = 0;
  int32_t fontWeight_ = 0;
  bool fontItalic_ = false;
  bool fontUnderline_ = false;
  std::string stateTip_;
  std::string varId_;
  StaticDimension dimension_;

  // Members are destroyed in reverse order of declaration, so this reference outlasts the items
  // and callbacks below; keep it declared before them.
  kv::ComPtr<ISDKManager> manager_;
  kv::dtm::CTreeDtmObject unitItem_{15};
  kv::dtm::CTreeDtmObject rangesItem_{7};
  kv::dtm::CTreeDtmObject stateItem_{30};
  kv::dtm::CTreeDtmObject formatItem_{10};
  kv::dtm::CTreeDtmObject labelRefItem_{11};
  kv::dtm::CTreeDtmObject statusRefItem_{1};
  // Starts with the same number as statusRefItem_ but is a separate item; ObserverNotify tells the
  // two apart by callback id, 1 and 2.
  kv::dtm::CTreeDtmObject communicationItem_{1};
  kv::dtm::CTreeDtmObject validityItem_{5};
  kv::dtm::CTreeDtmObject handlingItem_{6};
  // These references are released before the items above are destroyed, because they are declared
  // after them.
  kv::ComPtr<CStaticUnitCallback> unitCallback_;
  kv::ComPtr<CStaticStatusCallback> rangesCallback_;
  kv::ComPtr<CStaticStatusCallback> stateCallback_;
  kv::ComPtr<CStaticStatusCallback> formatCallback_;
  kv::ComPtr<CStaticStatusCallback> labelRefCallback_;
  kv::ComPtr<CStaticStatusCallback> validityCallback_;
  kv::ComPtr<CStaticStatusCallback> handlingCallback_;
};

}  // namespace kv::display
