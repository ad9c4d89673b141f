/*
 * Exposes the row as a COM object: interface calls pass through Get or Guard to typed members that
 * work in plain C++ and report failure by raising, which the guard turns into an HRESULT. Widget
 * events go the opposite way, into the On* handlers and through Raise to the host's event sink.
 * The horizontal spacing is stored in pixels and exchanged in units of the scale mode, pixels or
 * twips. Notify and LayOut do nothing while restoring_ is set, so a restore can apply its keys in
 * bulk and lay the row out once afterwards.
 */
#pragma once
// The parameter row (KvParamControls.BRVEdit): up to two icons, a label, a value editor chosen
// by the value type and a unit in one line, with a context menu. The class is the row's logic;
// its widget and the child controls forward their events to the On* handlers.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QValidator>

#include "paramcontrols/ArrayValues.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/ControlSupport.h"
#include "paramcontrols/DeferredCalls.h"
#include "paramcontrols/RowLayout.h"
#include "paramcontrols/ValueCodec.h"
#include "paramcontrols/WinSDK.h"
#include "platform/com/Persist.h"
#include "platform/gui/WidgetControl.h"

class QComboBox;
class QFont;
class QPainter;
class QWidget;

namespace kv::gui {
class ControlCollection;
class ControlHost;
}  // namespace kv::gui

namespace kv::brv {

class EditWidget;
class EditChildEvents;
class DropListCombo;

// Declared here so that BagKeys can name it in its return type; code that walks the span needs the
// full definition from BagKeys.h.
template <class C>
struct BagKey;

class BRVEdit final : public BRVControl<BRVEdit, IBRVEdit> {
public:
  static constexpr const CLSID& kClassId = CLSID_BRVEdit;
  BRVEdit();
  // Defined out of line because controls_ is a unique_ptr to ControlCollection, which this header
  // only forward declares: deleting it needs the complete type.
  ~BRVEdit() override;

  HRESULT GetWidget(QWidget** widget) override;
  // Does nothing: a new site does not by itself recolour the row or change its font. Ambient
  // values are read from site_ when they are needed, as InitNew and AmbientFontText do.
  void OnSiteChanged() {}
  // IPersistPropertyBag
  HRESULT InitNew() override;
  HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) override;

  // IBRVEdit: every property forwards to the typed member of the same name below.
#define BRV_EDIT_PROPERTY(GetType, PutType, Name) \
  HRESULT get_##Name(GetType* v) override {       \
    return Get(v, [&] { return Name(); });        \
  }                                               \
  HRESULT put_##Name(PutType v) override {        \
    return Guard([&] { Set##Name(v); });          \
  }
// No range check happens at this level. The index reaches the typed member unchanged and inside
// the guard, so an error raised there comes back as the HRESULT.
#define BRV_EDIT_INDEXED(IndexType, Name)                      \
  HRESULT get_##Name(IndexType i, Variant* v) override {       \
    return Get(v, [&] { return Name(i); });                    \
  }                                                            \
  HRESULT put_##Name(IndexType i, const Variant& v) override { \
    return Guard([&] { Set##Name(i, v); });                    \
  }
  // The types are those of the interface and can be narrower than the field behind them: Alignment
  // travels as int16_t although alignment_ is an int32_t.
  BRV_EDIT_PROPERTY(int16_t, int16_t, ScaleMode)
  BRV_EDIT_PROPERTY(int32_t, int32_t, ValueType)
  BRV_EDIT_PROPERTY(uint32_t, uint32_t, BackColor)
  BRV_EDIT_PROPERTY(uint32_t, uint32_t, ForeColor)
  BRV_EDIT_PROPERTY(bool, bool, Enabled)
  BRV_EDIT_PROPERTY(std::string, const std::string&, Font)
  BRV_EDIT_PROPERTY(int32_t, int32_t, HorizontalSpacing)
  BRV_EDIT_PROPERTY(int16_t, int16_t, Alignment)
  BRV_EDIT_PROPERTY(Variant, const Variant&, Value)
  BRV_EDIT_PROPERTY(std::string, const std::string&, ValueText)
  BRV_EDIT_PROPERTY(bool, bool, ValueChanged)
  HRESULT get_ValueError(int32_t* v) override {
    // Spelled out instead of using the pair macro, because ValueError can be read but has no
    // setter.
    return Get(v, [&] { return ValueError(); });
  }
  BRV_EDIT_PROPERTY(bool, bool, Redraw)
  BRV_EDIT_PROPERTY(int32_t, int32_t, LabelWidth)
  BRV_EDIT_PROPERTY(bool, bool, LabelVisible)
  BRV_EDIT_PROPERTY(int16_t, int16_t, LabelAlignment)
  BRV_EDIT_PROPERTY(std::string, const std::string&, LabelToolTip)
  BRV_EDIT_PROPERTY(std::string, const std::string&, LabelText)
  BRV_EDIT_PROPERTY(int32_t, int32_t, Icon1Column)
  BRV_EDIT_PROPERTY(std::string, const std::string&, Icon1ToolTip)
  BRV_EDIT_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, Icon1Picture)
  BRV_EDIT_PROPERTY(bool, bool, Icon1Visible)
  BRV_EDIT_PROPERTY(bool, bool, Icon1Hidden)
  BRV_EDIT_PROPERTY(int32_t, int32_t, Icon1ButtonMode)
  BRV_EDIT_PROPERTY(int32_t, int32_t, Icon2Column)
  BRV_EDIT_PROPERTY(std::string, const std::string&, Icon2ToolTip)
  BRV_EDIT_PROPERTY(kv::gui::Picture, const kv::gui::Picture&, Icon2Picture)
  BRV_EDIT_PROPERTY(bool, bool, Icon2Visible)
  BRV_EDIT_PROPERTY(bool, bool, Icon2Hidden)
  BRV_EDIT_PROPERTY(int32_t, int32_t, Icon2ButtonMode)
  BRV_EDIT_PROPERTY(int32_t, int32_t, ValueWidth)
  BRV_EDIT_PROPERTY(bool, bool, ValueVisible)
  BRV_EDIT_PROPERTY(std::string, const std::string&, ValueToolTip)
  BRV_EDIT_PROPERTY(int16_t, int16_t, ValueAlignment)
  BRV_EDIT_PROPERTY(bool, bool, Locked)
  BRV_EDIT_PROPERTY(uint32_t, uint32_t, ValueForeColor)
  BRV_EDIT_PROPERTY(bool, bool, ValueUpperCase)
  BRV_EDIT_PROPERTY(int32_t, int32_t, ValueMaxLength)
  BRV_EDIT_PROPERTY(std::string, const std::string&, ValueRule)
  BRV_EDIT_PROPERTY(std::string, const std::string&, ValueCharSet)
  BRV_EDIT_PROPERTY(int32_t, int32_t, UnitWidth)
  BRV_EDIT_PROPERTY(bool, bool, UnitVisible)
  BRV_EDIT_PROPERTY(std::string, const std::string&, UnitText)
  BRV_EDIT_PROPERTY(std::string, const std::string&, UnitToolTip)
  BRV_EDIT_PROPERTY(int16_t, int16_t, UnitAlignment)
  BRV_EDIT_PROPERTY(std::string, const std::string&, ValueFormat)
  BRV_EDIT_PROPERTY(bool, bool, Password)
  BRV_EDIT_PROPERTY(int16_t, int16_t, ValueCount)
  BRV_EDIT_INDEXED(int16_t, ValueNames)
  BRV_EDIT_INDEXED(int16_t, ValueItems)
  BRV_EDIT_PROPERTY(int32_t, int32_t, ArrayType)
  BRV_EDIT_PROPERTY(int32_t, int32_t, ArraySize)
  BRV_EDIT_INDEXED(int32_t, ArrayValue)
  BRV_EDIT_PROPERTY(int32_t, int32_t, CurrentArrayValueIndex)
  BRV_EDIT_PROPERTY(Variant, const Variant&, CurrentArrayValue)
#undef BRV_EDIT_PROPERTY
#undef BRV_EDIT_INDEXED
  HRESULT SetSelection(int32_t start, int32_t length) override;
  HRESULT GetMinHeight(int32_t* v) override {
    return Get(v, [&] { return MinHeight(); });
  }
  // The interface counts the icons from 1, the row's own functions from 0, so icon 1 is asked for
  // as IconWidth(0) and icon 2 as IconWidth(1).
  HRESULT GetIcon1Width(int32_t* v) override {
    return Get(v, [&] { return IconWidth(0); });
  }
  HRESULT GetIcon2Width(int32_t* v) override {
    return Get(v, [&] { return IconWidth(1); });
  }
  HRESULT GetMinLabelWidth(int32_t* v) override {
    return Get(v, [&] { return MinLabelWidth(); });
  }
  HRESULT GetMinValueWidth(int32_t* v) override {
    return Get(v, [&] { return MinValueWidth(); });
  }
  HRESULT GetMinUnitWidth(int32_t* v) override {
    return Get(v, [&] { return MinUnitWidth(); });
  }
  HRESULT GetMinWidth(int32_t* v) override {
    return Get(v, [&] { return MinWidth(false); });
  }
  // Shares one computation with GetMinWidth; only the flag differs, so a change to MinWidth
  // affects both results.
  HRESULT GetMinBruttoWidth(int32_t* v) override {
    return Get(v, [&] { return MinWidth(true); });
  }
  HRESULT SetEventSink(IBRVEditEvents* sink) override;

  // ------------------------------------------------------------- typed members (raise BRVError)
  int16_t ScaleMode() const { return scaleMode_; }
  // Changes the unit in which the host sees the spacing, not the spacing itself, because spacing_
  // stays in pixels.
  void SetScaleMode(int16_t mode);
  int32_t ValueType() const { return valueType_; }
  void SetValueType(int32_t type);
  uint32_t BackColor() const { return backColor_; }
  void SetBackColor(uint32_t colour);
  uint32_t ForeColor() const { return foreColor_; }
  void SetForeColor(uint32_t colour);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::string Font() const;
  void SetFont(const std::string& font);
  // Converted at each read: a spacing_ of 4 reads as 4 in pixel mode and as 4 times kTwipsPerPixel
  // in twips mode.
  int32_t HorizontalSpacing() const { return ToUnits(spacing_); }
  void SetHorizontalSpacing(int32_t spacing);
  int16_t Alignment() const { return int16_t(alignment_); }
  void SetAlignment(int16_t alignment);
  Variant Value() const;
  void SetValue(const Variant& value);
  std::string ValueText() const;
  void SetValueText(const std::string& text);
  bool ValueChanged() const;
  void SetValueChanged(bool changed);
  int32_t ValueError() const;
  bool Redraw() const;
  void SetRedraw(bool redraw);
  int32_t LabelWidth() const;
  void SetLabelWidth(int32_t width);
  bool LabelVisible() const { return labelVisible_; }
  void SetLabelVisible(bool visible);
  int16_t LabelAlignment() const;
  void SetLabelAlignment(int16_t alignment);
  std::string LabelToolTip() const;
  void SetLabelToolTip(const std::string& text);
  std::string LabelText() const;
  void SetLabelText(const std::string& text);
  // The interface names the two icons separately, but both sets of members forward to one
  // implementation that takes the index, so a change to icon behaviour belongs in SetIconColumn
  // and its siblings and not here.
  int32_t Icon1Column() const { return icons_[0].column; }
  void SetIcon1Column(int32_t c) { SetIconColumn(0, c); }
  std::string Icon1ToolTip() const { return IconToolTip(0); }
  void SetIcon1ToolTip(const std::string& t) { SetIconToolTip(0, t); }
  kv::gui::Picture Icon1Picture() const { return icons_[0].picture; }
  void SetIcon1Picture(const kv::gui::Picture& p) { SetIconPicture(0, p); }
  bool Icon1Visible() const { return icons_[0].visible; }
  void SetIcon1Visible(bool v) { SetIconVisible(0, v); }
  bool Icon1Hidden() const { return icons_[0].hidden; }
  void SetIcon1Hidden(bool v) { SetIconHidden(0, v); }
  int32_t Icon1ButtonMode() const { return icons_[0].buttonMode; }
  void SetIcon1ButtonMode(int32_t m) { SetIconButtonMode(0, m); }
  int32_t Icon2Column() const { return icons_[1].column; }
  void SetIcon2Column(int32_t c) { SetIconColumn(1, c); }
  std::string Icon2ToolTip() const { return IconToolTip(1); }
  void SetIcon2ToolTip(const std::string& t) { SetIconToolTip(1, t); }
  kv::gui::Picture Icon2Picture() const { return icons_[1].picture; }
  void SetIcon2Picture(const kv::gui::Picture& p) { SetIconPicture(1, p); }
  bool Icon2Visible() const { return icons_[1].visible; }
  void SetIcon2Visible(bool v) { SetIconVisible(1, v); }
  bool Icon2Hidden() const { return icons_[1].hidden; }
  void SetIcon2Hidden(bool v) { SetIconHidden(1, v); }
  int32_t Icon2ButtonMode() const { return icons_[1].buttonMode; }
  void SetIcon2ButtonMode(int32_t m) { SetIconButtonMode(1, m); }
  int32_t ValueWidth() const;
  void SetValueWidth(int32_t width);
  bool ValueVisible() const { return valueVisible_; }
  void SetValueVisible(bool visible);
  std::string ValueToolTip() const;
  void SetValueToolTip(const std::string& text);
  int16_t ValueAlignment() const { return int16_t(valueAlignment_); }
  void SetValueAlignment(int16_t alignment);
  bool Locked() const { return locked_; }
  void SetLocked(bool locked);
  uint32_t ValueForeColor() const;
  void SetValueForeColor(uint32_t colour);
  bool ValueUpperCase() const { return upperCase_; }
  void SetValueUpperCase(bool upper);
  int32_t ValueMaxLength() const { return maxLength_; }
  void SetValueMaxLength(int32_t length);
  std::string ValueRule() const { return rule_; }
  void SetValueRule(const std::string& rule);
  std::string ValueCharSet() const { return charSet_; }
  void SetValueCharSet(const std::string& charSet);
  int32_t UnitWidth() const;
  void SetUnitWidth(int32_t width);
  bool UnitVisible() const { return unitVisible_; }
  void SetUnitVisible(bool visible);
  std::string UnitText() const;
  void SetUnitText(const std::string& text);
  std::string UnitToolTip() const;
  void SetUnitToolTip(const std::string& text);
  int16_t UnitAlignment() const;
  void SetUnitAlignment(int16_t alignment);
  std::string ValueFormat() const { return format_; }
  void SetValueFormat(const std::string& format);
  bool Password() const { return password_; }
  void SetPassword(bool password);
  int16_t ValueCount() const;
  void SetValueCount(int16_t count);
  Variant ValueNames(int16_t index) const;
  void SetValueNames(int16_t index, const Variant& value);
  Variant ValueItems(int16_t index) const;
  void SetValueItems(int16_t index, const Variant& value);
  int32_t ArrayType() const;
  void SetArrayType(int32_t type);
  int32_t ArraySize() const;
  void SetArraySize(int32_t size);
  Variant ArrayValue(int32_t index) const;
  void SetArrayValue(int32_t index, const Variant& value);
  int32_t CurrentArrayValueIndex() const;
  void SetCurrentArrayValueIndex(int32_t index);
  Variant CurrentArrayValue() const;
  void SetCurrentArrayValue(const Variant& value);
  int32_t MinHeight() const;
  int32_t IconWidth(int which) const;
  int32_t MinLabelWidth() const;
  int32_t MinValueWidth() const;
  int32_t MinUnitWidth() const;
  int32_t MinWidth(bool brutto) const;

  // ------------------------------------------------------------- events of the widgets
  enum class Part { Background, Label, Unit, Icon1, Icon2, Text, Check, List, Combo };
  // The part tells which child or area raised the event, so one handler serves the whole row.
  void OnMouseDown(Part part, int32_t button, int16_t shift);
  void OnMouseMove(Part part, int32_t x, int32_t y);
  // x, y: the release point in the part's own pixels.
  void OnMouseUp(Part part, int32_t button, int32_t x, int32_t y);
  void OnKeyDown(int16_t keyCode, int16_t shift);
  // The key arrives by value, so the handler cannot hand a replacement character back to its
  // caller through the argument.
  void OnKeyPress(int16_t keyAscii);
  void OnKeyUp(int16_t keyCode, int16_t shift);
  void OnEnterFocus();
  void OnExitFocus();
  void OnGotFocus() { StartEditing(); }
  // Losing the focus, deactivating the application and hiding the row all end an edit through the
  // same function. EndEditing can therefore be called when no edit is in progress and has to cope
  // with that.
  void OnLostFocus() { EndEditing(); }
  void OnEditorGotFocus();
  void OnEditorLostFocus();
  void OnDropDown();
  void OnTextChanged();
  void OnEditorClick() { RaiseClick(); }
  void OnItemChanged(int row);
  void OnHitTimer();
  void OnAppGotFocus();
  void OnAppLostFocus() { EndEditing(); }
  void OnShow();
  void OnHide() { EndEditing(); }
  // Lays the row out unconditionally. Setters go through LayOut instead, which skips the work
  // during a restore; Load calls this directly once the restore is over.
  void ArrangeControls();
  void Paint(QPainter& painter);

  // Inner parts, for tests.
  QWidget* Widget() const;
  // The inner parts are held by QPointer, so these accessors return null once Qt has destroyed the
  // widget, and also before it was created. Callers have to test the result.
  QLabel* LabelControl() const { return label_; }
  QLabel* UnitControl() const { return unit_; }
  QLabel* IconControl(int which) const;
  QLineEdit* TextBox() const { return txt_; }
  QCheckBox* CheckBox() const { return chk_; }
  QComboBox* DropList() const;
  QListWidget* BitList() const { return lst_; }
  // Null when the row has no editor at present; Load tests this to decide whether it must create
  // one. RequireEditor is the variant for callers that cannot go on without an editor.
  QWidget* CurrentEditor() const;
  int HotIcon() const { return hotIcon_; }  // 0 none, 1, 2
  bool Editing() const { return editing_; }
  bool HitTimerRunning() const { return hoverTimer_.Running(); }
  const Variant& Snapshot() const { return snapshot_; }
  int32_t LayoutCount() const { return layoutCount_; }  // layouts run so far
  const Variant& RawValue() const { return rawValue_; }

  // The persisted keys (restore order) and the save order.
  static std::span<const BagKey<BRVEdit>> BagKeys();
  // Public because the key table in EditPersistence.cpp, which lies outside the class, uses it as
  // the default of the Font key. The default thus follows the host's font at the time of the call.
  std::string AmbientFontText() const { return site_.Ambient().font; }

private:
  // State of one icon. The initial column of 1 suits the first icon; InitNew and the default of
  // the Icon2Column key put the second one in column 4.
  struct Icon {
    int32_t column = 1;
    bool visible = true;
    bool hidden = false;
    int32_t buttonMode = brvbuttonNone;
    kv::gui::Picture picture;
  };

  // Shared body of the getters. A null output pointer is answered with E_POINTER before f runs.
  // The result is assigned only after f has returned, so when f raises an error the caller's
  // variable keeps its old content.
  template <class T, class F>
  static HRESULT Get(T* out, F&& f) {
    if (!out) return E_POINTER;
    return Guard([&] { *out = f(); });
  }
  // Raises an event on the sink; the row stays alive while the host's handler runs, and the
  // handler's errors are ignored.
  template <class F>
  void Raise(F&& call) {
    if (!sink_) return;
    // Ends with this function. If the handler dropped the last other reference, the row is
    // destroyed when Raise returns, so a caller that goes on using the row afterwards needs a
    // reference of its own.
    const kv::ComPtr<IUnknown> keep(GetUnknown());
    // A second reference to the sink, because the handler may call SetEventSink and replace sink_
    // while a method of the old sink is still running.
    const kv::ComPtr<IBRVEditEvents> sink = sink_;
    kv::IgnoreFailed(call(sink.Get()), "the host's handler");
  }
  void RaiseClick();

  // Units of the scale mode.
  double UnitsPerPixel() const { return scaleMode_ == kScaleTwips ? double(kTwipsPerPixel) : 1.0; }
  // Returns whole units, so a fraction of a unit is lost on the way out; the stored pixel value
  // stays the exact one.
  int32_t ToUnits(double pixels) const;
  // Not rounded: half of kTwipsPerPixel twips gives 0.5 pixels. Code that needs whole pixels has
  // to round for itself.
  double ToPixels(double units) const { return units / UnitsPerPixel(); }

  // Setters report changes here and not to site_ directly; otherwise loading a row would send the
  // host a change note for every key applied.
  void Notify(const char* property) const {
    if (!restoring_) site_.Changed(property);
  }
  // Skipped during a restore because the row is then half configured and each key would cost a
  // layout of its own.
  void LayOut() {
    if (!restoring_) ArrangeControls();
  }
  void EndWatch();
  QFont CurrentFont() const;
  double TextHeight() const;
  ValueRules Rules() const;
  EditorContent Content() const;
  std::vector<std::string> ListEntries() const;
  QWidget* RequireEditor() const;  // raises 91 without one

  // InitNew calls this for the string type. Load calls it only as a fallback, when the restore
  // left the row without the editor its type needs.
  void CreateValueControl(int32_t type);
  void RemoveValueControl();
  void HookEditor(QWidget* editor);
  void FocusEditor();
  void ApplyEditorSettings();
  void ApplyEditorColours();
  // Takes the input by non-const reference, as QValidator::validate does, so the check can rewrite
  // the text as well as judge it.
  QValidator::State TextBoxRule(QString& input) const;
  void ShowIcon(int which);
  void SetIconColumn(int which, int32_t column);
  std::string IconToolTip(int which) const;
  void SetIconToolTip(int which, const std::string& text);
  void SetIconPicture(int which, const kv::gui::Picture& picture);
  void SetIconVisible(int which, bool visible);
  void SetIconHidden(int which, bool hidden);
  void SetIconButtonMode(int which, int32_t mode);
  void WriteValue(const Variant& value);
  // Text the row writes into its text box. A text box that is not being edited shows the start
  // of its text, however long.
  void SetTextBoxText(const QString& text);
  void ShowTextStart();
  ReadResult ReadValue(bool asText) const;
  // No result is different from a result that holds an empty Variant, so test the optional itself
  // and not the type of the value in it.
  std::optional<Variant> EditorValueForCompare() const;

  bool StartEditing();
  bool EndEditing();
  bool IsControlEnabled() const;
  bool IsMouseOverIcon(int which) const;
  void TrackIcon(int which);
  void InvalidateIconFrame(int which);
  bool HitTest(QWidget* part, int32_t x, int32_t y) const;
  void NoteMouseDown(int32_t button);
  void NoteMouseUp(int32_t button, bool checkMenu);
  void ShowContextMenu(bool fromKeyboard);
  InclusiveRect LabelFocusRect() const;
  InclusiveRect IconFrameRect(int which) const;
  void DrawFrame(QPainter& p, const InclusiveRect& r, bool sunken);
  void Terminate();

  // Qt deletes child widgets together with their parent, which can happen while the row object
  // still lives. A QPointer then turns null instead of dangling, so test these pointers before
  // use.
  QPointer<EditWidget> widget_;
  QPointer<EditChildEvents> childEvents_;  // owned by the widget, which its parent may take first
  QPointer<QLabel> label_, unit_;
  QPointer<QLabel> iconControls_[2];
  // The editors behind the Text, Check, Combo and List parts. Which of them exist depends on the
  // value type, and InitNew tests even the text box before reading it.
  QPointer<QLineEdit> txt_;
  QPointer<QCheckBox> chk_;
  QPointer<DropListCombo> cbo_;
  QPointer<QListWidget> lst_;
  // Members are destroyed in reverse order of declaration, so the two control references below are
  // released before this collection is deleted. Keep them after it.
  std::unique_ptr<kv::gui::ControlCollection> controls_;
  // A plain pointer that does not reset itself, unlike the QPointers above: whoever removes the
  // control has to clear it too.
  kv::gui::ControlHost* valueControl_ = nullptr;  // the added editor control (m_ValueControl)
  kv::ComPtr<IBRVCheck> checkControl_;
  kv::ComPtr<IBRVDropList> dropControl_;
  std::unique_ptr<ArrayValues> array_;
  WindowWatcher* watcher_ = nullptr;  // while the row has the focus
  HoverTimer hoverTimer_;
  // A single sink and not a list. Null means that no host listens, in which case Raise returns
  // without building the call.
  kv::ComPtr<IBRVEditEvents> sink_;

  // A remembered value, not the current one: Save writes ValueText() and does not look at this
  // field.
  Variant snapshot_;  // m_Value
  Variant rawValue_;  // m_RawValue
  bool redraw_ = false;
  bool hasFocus_ = false;
  bool checkMouseMoved_ = false;
  bool dropPending_ = false;
  bool editing_ = false;
  bool leftDown_ = false;
  bool rightDown_ = false;
  bool checkGrabbed_ = false;
  bool restoring_ = false;                // restoring persisted properties: no change notes, no layout
  bool writingText_ = false;              // the row itself sets the text box's text: no separator repair
  qsizetype heldTextLength_ = 0;          // characters in the text box before the current change
  std::unordered_set<size_t> heldTexts_;  // hashes of the texts it held since the row last wrote it
  // Counted from 1 with 0 for none, whereas icons_ and iconControls_ are indexed from 0: hot icon
  // 2 is icons_[1].
  int hotIcon_ = 0;
  int32_t changeCounter_ = 0;
  int32_t layoutCount_ = 0;
  int32_t itemCheckCounter_ = 0;
  // Qt's itemChanged signal fires for any change of an item's data, so the earlier states are
  // needed to tell whether a check mark really changed.
  std::vector<bool> lastChecks_;  // the bit list's check states as last seen

  // Many of the initial values below appear again in InitNew and in the default column of
  // kEditKeys. Change them together, or a fresh row and a row loaded without that key will differ.
  int16_t scaleMode_ = kScalePixels;
  int32_t valueType_ = brvTypeString;
  // These two colours equal the defaults of the BackColor and ForeColor keys. InitNew replaces
  // them with the host's ambient colours.
  uint32_t backColor_ = 0x8000000F;
  uint32_t foreColor_ = 0x80000012;
  bool enabled_ = true;
  std::string font_;  // empty: the ambient font
  // In pixels whatever the scale mode. A double, so that a spacing given in twips need not fall on
  // a whole pixel.
  double spacing_ = 4;
  int32_t alignment_ = 0;
  bool labelVisible_ = true;
  Icon icons_[2];
  bool valueVisible_ = true;
  int32_t valueAlignment_ = 0;
  bool locked_ = false;
  uint32_t valueForeColor_ = 0x80000008;
  bool upperCase_ = false;
  int32_t maxLength_ = 65535;
  std::string rule_, charSet_, format_;
  bool unitVisible_ = true;
  bool password_ = false;
};

}  // namespace kv::brv
