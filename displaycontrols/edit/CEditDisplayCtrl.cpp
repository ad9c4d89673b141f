/*
 * Shows one variable as a row of label, value, unit and state icon, and sends values the user
 * types. SetVariableInfo binds the variable and creates the callbacks, EnableObservers switches
 * them on, and Disconnect takes them down again. Device values arrive in ObserverNotify, which
 * keeps them as deviceValue_ and deviceText_ and shows them unless an edit is active. Typed text
 * passes through Validate to Write; OnWriteEnded then either feeds the written value back through
 * ObserverNotify or restores deviceText_. State codes go through ApplyState, where stateRule_
 * decides about the icon and the beep.
 */
#include "displaycontrols/edit/CEditDisplayCtrl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/controlbase/RowWidgets.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/TrackingTip.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"
#include "platform/text/Trim.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::gui::DialogUnitsToPixelsX;
using kv::gui::DialogUnitsToPixelsY;
using namespace kv::guixml;

namespace {

// Gap in pixels between the icon's lower edge and the hint. ShowHint and SetLayout both use it, so
// the hint keeps its distance when the row is laid out again.
constexpr int32_t kHintOffsetY = 5;

// Types whose leading blanks are part of the value. SetText trims the start of the other types
// only.
bool IsTextType(int32_t t) {
  return t == TYPE_DD_VISIBLE_STR || t == TYPE_DD_VISIBLE_STR_PACKED || t == TYPE_DD_PASSWORD;
}

// Delivers the input field's focus changes, Tab, Enter and Escape and clicks to the control.
class FieldFilter final : public QObject {
public:
  // Keeps a plain reference: the control owns the filter and takes it off the field in its
  // destructor, so the filter must not outlive the control.
  explicit FieldFilter(CEditDisplayCtrl& ctrl) : ctrl_(ctrl) {}
  // Returning true swallows the event, false lets the field handle it as well. Focus changes and
  // clicks fall through to false, because the field needs them for its cursor and selection.
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: ctrl_.OnFieldFocusIn(); break;
      case QEvent::FocusOut: ctrl_.OnFieldFocusOut(); break;
      case QEvent::MouseButtonPress: ctrl_.OnFieldClicked(); break;
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
          // Passed as a character code: 9 is the tab, 13 below is Enter and 27 is Escape.
          ctrl_.OnFieldKey(9);
          return false;  // the focus moves on as usual
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          ctrl_.OnFieldKey(13);
          // Swallowed so that neither the field nor a surrounding dialog, with its default button,
          // reacts to the same Enter.
          return true;
        }
        if (key == Qt::Key_Escape) {
          ctrl_.OnFieldKey(27);
          // Swallowed for the same reason: Escape takes back the entry and must not also close a
          // dialog around the row.
          return true;
        }
        break;
      }
      default: break;
    }
    return false;
  }

private:
  CEditDisplayCtrl& ctrl_;
};

// Width in pixels of a text in the widget's current font, so the font must be set before
// measuring.
int32_t TextWidth(const QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(text); }

}  // namespace

// ------------------------------------------------------------------ creation

CEditDisplayCtrl::CEditDisplayCtrl() {
  widget_ = new QWidget;
  widget_->resize(DialogUnitsToPixelsX(kTemplateWidthDlu), DialogUnitsToPixelsY(kTemplateHeightDlu));
  label_ = MakeStaticText(widget_, DluRect(0, 3, 45, 11), "-----------");
  unit_ = MakeStaticText(widget_, DluRect(175, 3, 21, 11), "");
  icon_ = new CStateIconWnd(widget_);
  icon_->move(DialogUnitsToPixelsX(155), DialogUnitsToPixelsY(2));
  field_ = new QLineEdit(widget_);
  // The field and the read-only text share one rectangle. SetVariableInfo decides which of them is
  // shown.
  field_->setGeometry(DluRect(90, 1, 61, 13));
  field_->setFocusPolicy(Qt::StrongFocus);
  readOnly_ = MakeStaticText(widget_, DluRect(90, 1, 61, 13), "---------------------------------");
  readOnly_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  readOnly_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  readOnly_->hide();
  readOnly_->setEnabled(false);
  fieldFilter_ = std::make_unique<FieldFilter>(*this);
  field_->installEventFilter(fieldFilter_.get());
  // textEdited comes from the user's typing and not from setText, so showing a device value does
  // not run the edit path. The filter serves as the receiver, which lets the destructor cut the
  // connection by naming it.
  QObject::connect(field_, &QLineEdit::textEdited, fieldFilter_.get(), [this] { OnFieldEdited(); });

  CVQDtmBase::SetDefIcondx(icon_->width());
  const QFont* font = SharedFont();
  // The four texts share one font. This must come before Measure below, which computes widths from
  // it.
  for (QWidget* w : {static_cast<QWidget*>(label_), static_cast<QWidget*>(unit_), static_cast<QWidget*>(field_),
                     static_cast<QWidget*>(readOnly_)})
    w->setFont(*font);
  hintTip_ = std::make_unique<kv::gui::TrackingTip>();
  tips_ = std::make_unique<RowToolTips>(label_, icon_);
  ApplyState(0);
  // Only measures and does not ask for a new layout, because no variable is bound yet.
  Measure();
}

// Takes the control apart from the outside in. The filter and the connection go first, because
// disposing of the widget can still cause focus events that would reach a half destroyed control.
// The tips go before the label and icon they were created for.
CEditDisplayCtrl::~CEditDisplayCtrl() {
  if (widget_) {
    field_->removeEventFilter(fieldFilter_.get());
    QObject::disconnect(field_, nullptr, fieldFilter_.get(), nullptr);
  }
  tips_.reset();
  hintTip_.reset();
  kv::gui::DisposeWidget(widget_);
}

// ------------------------------------------------------------------ binding

template <class Callback>
void CEditDisplayCtrl::AttachCallback(kv::dtm::CTreeDtmObject& item, kv::ComPtr<Callback>& keep, const char* progId,
                                      HRESULT (Callback::*role)(IUnknown*), HRESULT* created, bool stateKinds) {
  kv::ComPtr<Callback> callback;
  *created = kv::CreateInstance(progId, &callback);
  // Leaves keep as it was, so a callback that cannot be created costs the row one live attribute
  // and not the whole binding.
  if (FAILED(*created)) return;  // that attribute is not observed
  BindCallbackObserver(item, keep, std::move(callback), role, static_cast<IEditDisplayCtrl*>(this), varId_,
                       manager_.Get(), access_, stateKinds);
}

HRESULT CEditDisplayCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef,
                                          const std::string& legend, int32_t displayCondition,
                                          const std::string& alignment, const std::string& formatControl,
                                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                                          int32_t status) {
  try {
    variableBound_ = true;
    kv::ComPtr<IGuiXmlModel> queried;
    // Only a test that the object is usable as a model; the result is not used further. An object
    // without that interface ends the binding here.
    if (const HRESULT hr = QueryOptional(presentation, queried); FAILED(hr)) return hr;
    SetPresentationModel(presentation);
    varId_ = varId;
    widget_->setObjectName(QString::fromStdString(varId));
    access_ = status;
    stateRule_.offline = access_ == 0;
    SetDisplayInfo(displayCondition, alignment, formatControl);
    // Swaps the input field for the static text. The field is also disabled and loses its focus
    // policy, so Tab passes over the row.
    if (!Writable()) {
      field_->hide();
      field_->setEnabled(false);
      field_->setFocusPolicy(Qt::NoFocus);
      readOnly_->setEnabled(true);
      readOnly_->show();
      readOnly_->move(readOnly_->x(), readOnly_->y() - 1);
    }

    IGuiXmlModel* model = PresentationModel();
    CDisplayVariable& item = Variable();
    // Comes before the other reads because the password mode, the text length and the type limits
    // below depend on the type it finds.
    const HRESULT typeRead = ReadParameterDatatype(item, varId, ParType(), model);
    if (item.varType == TYPE_DD_PASSWORD) {
      field_->setEchoMode(QLineEdit::Password);
      // 42 is the character code of the asterisk, so typed passwords look the same as the masked
      // ones from FormatValue.
      field_->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    }
    // The limit is the size in bits divided by the bits per character. 48 bits hold 8 packed
    // characters of 6 bits, or 6 plain ones of 8 bits. A negative size counts as 0, since the
    // conversion to unsigned would turn it into a huge limit. If the type could not be read, the
    // former limit stays.
    if (typeRead == S_OK)
      maxTextLength_ =
          static_cast<uint32_t>(std::max(item.sizeInBits, 0)) / (item.varType == TYPE_DD_VISIBLE_STR_PACKED ? 6u : 8u);
    ReadFeatures();

    // From here on a failed read is ignored, so the row still appears with whatever texts and
    // format could be loaded.
    kv::IgnoreFailed(ReadParameterInfo(item, varId, labelRef, legend, ParType(), model), "ReadParameterInfo");
    kv::IgnoreFailed(
        item.LoadParameterFormat(varId, static_cast<kv::guixml::ParType>(ParType()), static_cast<IUnknown*>(model)),
        "LoadParameterFormat");
    ReadConditionalLabels(item, varId, model);
    ApplyLabelText(item.labelText);
    tips_->SetLabelTip(LabelTipText(item, item.toolTipText));
    SetTypeLimits(item.varType);

    // Thrown rather than returned; the handler at the end of the method turns it back into its
    // code.
    if (const HRESULT hr = QueryOptional(sdkManager, manager_); FAILED(hr)) throw ComCallError(hr);
    HRESULT created = S_OK;
    // A variable that is observed already with this access is not attached a second time.
    if (!item.IsAttached(access_)) {
      item.SetCallbackId(access_, 0);
      kv::IgnoreFailed(item.AttachObserver(varId, manager_.Get(), static_cast<ISDKObserverCallback*>(this), access_),
                       "AttachObserver");
    }
    AttachCallback(rangesItem_, rangesCallback_, kStaticStatusCallbackProgId, &IStaticStatusCallback::SetRangesWindow,
                   &created);
    AttachCallback(unitItem_, unitCallback_, kStaticUnitCallbackProgId, &IStaticUnitCallback::SetUnitWindow, &created);
    // The state: the combined state kind first, the plain status where the manager lacks it.
    AttachCallback(stateItem_, stateCallback_, kStaticStatusCallbackProgId, &IStaticStatusCallback::SetStatusWindow,
                   &created, true);
    // Only a variable whose format can change at run time needs this observer; the label below is
    // handled the same way.
    if (item.conditionalFormat != 0)
      AttachCallback(formatItem_, formatCallback_, kStaticStatusCallbackProgId, &IStaticStatusCallback::SetFormatWindow,
                     &created);
    if (item.conditionalLabel != 0)
      AttachCallback(labelRefItem_, labelRefCallback_, kStaticStatusCallbackProgId,
                     &IStaticStatusCallback::SetLabelRefWindow, &created);

    AttachProcessing(item, sdkProcessing);
    LoadHintTexts();
    UpdateRangeToolTip();
    if (Owner()) kv::IgnoreFailed(Owner()->RestoreFocus(nullptr), "RestoreFocus");
    // Comes last, when label, unit and limits are known, so the owner lays out the row with its
    // real widths.
    MeasureAndRelayout();
    return created;
  } catch (const ComCallError& e) {
    return e.Code();
  }
}

// Reads two module-wide switches. Both are turned off first, so a missing model, a failed read or
// any other text leaves them off.
void CEditDisplayCtrl::ReadFeatures() {
  stateRule_.beepOnRangeError = false;
  ieeeInput_ = false;
  IGuiXmlModel* model = PresentationModel();
  if (!model) return;
  auto feature = [&](const char* name) {
    OptText value;
    // Makes a failed read look like an absent feature, whatever the call left in value.
    if (FAILED(model->GetModuleFeature(moduleId_, name, &value))) value.reset();
    return value;
  };
  const auto beep = feature("RequestToBeepOnRangeErrorInEditProcess");
  stateRule_.beepOnRangeError = beep && *beep == "Enabled";
  const auto ieee = feature("WriteIEEEValue");
  ieeeInput_ = ieee && *ieee == "Always";
}

// Fills the hint texts in the current language. The index is shared by hints_, the label
// identifiers and the default texts, so the three must stay in the same order. It runs at binding
// and again after a language change.
void CEditDisplayCtrl::LoadHintTexts() {
  for (std::size_t i = 0; i < hints_.size(); ++i) {
    // A model without the label gives the built-in English text.
    const std::string text = PresentationModel() ? GetGuiLabel(kHintLabelIds[i]) : std::string();
    hints_[i] = text.empty() ? kHintDefaultTexts[i] : text;
  }
}

// Must run again whenever the limits or the language change, because the tip holds a finished text
// and not the ranges themselves.
void CEditDisplayCtrl::UpdateRangeToolTip() {
  valueTipRanges_ = AppendRangeText(Check(), "");
  tips_->SetLabelSecondText(valueTipRanges_);
}

// Adds a colon and a blank, so "Level" becomes "Level: ". An empty label becomes a single blank
// here, while SetLabel leaves it empty.
void CEditDisplayCtrl::ApplyLabelText(const std::string& label) {
  label_->setText(QString::fromStdString(label.empty() ? std::string(" ") : label + ": "));
}

// ------------------------------------------------------------------ observers

HRESULT CEditDisplayCtrl::EnableObservers(int32_t) {
  // Before a variable is bound there is nothing to observe, which counts as success.
  if (!variableBound_) return S_OK;
  ActivateItemObservers(access_, {&Variable(), &rangesItem_, &unitItem_, &stateItem_, &formatItem_, &labelRefItem_});
  return S_OK;
}

// The items stop observing before their callbacks are released, and the manager is let go after
// both. Keep that order, so that no item still observes through a callback that has been given up.
HRESULT CEditDisplayCtrl::Disconnect() {
  DetachItemObservers({&Variable(), &rangesItem_, &unitItem_, &stateItem_, &formatItem_, &labelRefItem_});
  ReleaseCallback(rangesCallback_, &IStaticStatusCallback::SetRangesWindow);
  ReleaseCallback(unitCallback_, &IStaticUnitCallback::SetUnitWindow);
  ReleaseCallback(stateCallback_, &IStaticStatusCallback::SetStatusWindow);
  ReleaseCallback(formatCallback_, &IStaticStatusCallback::SetFormatWindow);
  ReleaseCallback(labelRefCallback_, &IStaticStatusCallback::SetLabelRefWindow);
  manager_ = nullptr;
  // Names the base class on purpose: the override in this class would go on to set the focus
  // policy of field_.
  kv::IgnoreFailed(CBaseDisplayCtrl::SetBaseDisplayDlg(nullptr), "SetBaseDisplayDlg");
  return S_OK;
}

// Takes over a new device value. It is stored even during an edit, though not shown then, so that
// Cancel and a failed write can go back to the latest value and not to the one from before the
// edit.
HRESULT CEditDisplayCtrl::ObserverNotify(int32_t, const Variant& value) {
  if (!widget_) return S_OK;
  notifying_ = true;
  deviceValue_ = value;
  std::string text;
  kv::IgnoreFailed(Variable().FormatValue(&text, deviceValue_, 0), "FormatValue");
  deviceText_ = text;
  valueReceived_ = true;
  HideHint();
  if (stateRule_.deviceState == 3) ApplyState(kEditStateDevice);
  // An active edit keeps the typed text; only the stored copy above is renewed.
  if (!stateRule_.editActive) {
    kv::IgnoreFailed(SetText(deviceText_), "SetText");
    CheckDeviceTextRange();
  }
  notifying_ = false;
  return S_OK;
}

// Acts only when the text crosses the limit in either direction. Further values on the same side
// change nothing, so the state is not applied again with every notification.
void CEditDisplayCtrl::CheckDeviceTextRange() {
  const bool inside = IsValid(deviceText_, maxTextLength_);
  if (!inside && !stateRule_.outOfRange) {
    stateRule_.outOfRange = true;
    ApplyState(kEditStateRefused);
  } else if (inside && stateRule_.outOfRange) {
    stateRule_.outOfRange = false;
    ApplyState(kEditStateDevice);
  }
}

HRESULT CEditDisplayCtrl::SetRange(const Variant& ranges) {
  if (!SetRanges(ranges)) return S_OK;  // the ranges shown and checked already
  UpdateRangeToolTip();
  // New limits can make the shown value wrong or right again. During an edit the field holds the
  // user's text, and before the first value there is no device text to judge.
  if (!stateRule_.editActive && valueReceived_) CheckDeviceTextRange();
  return S_OK;
}

void CEditDisplayCtrl::ShowDeliveredState(const DeliveredState& delivered) {
  if (delivered.tipChanged) tips_->SetStateTip(delivered.tipText);
  ApplyState(delivered.state);
}

// The single way to the icon. The rule may answer with a beep, an icon change, both or neither, so
// a requested state is not necessarily the one shown.
void CEditDisplayCtrl::ApplyState(int32_t state) {
  if (!widget_) return;
  const EditStateRule::Result r = stateRule_.Apply(state);
  if (r.exclamationBeep) kv::gui::Ui().Beep(kv::gui::BeepKind::Exclamation);
  if (r.update) icon_->SetStateIndex(r.shown);
}

// ------------------------------------------------------------------ typing and writing

bool CEditDisplayCtrl::Validate(const std::string& text, EditValue* value) {
  // The verdict covers the outcome and the feedback together. The caller's value is written only
  // if the text is accepted, so it must not be used after false.
  const EditVerdict verdict = ValidateEditText(Check(), text);
  if (verdict.accepted) {
    *value = verdict.value;
    return true;
  }
  // This feedback takes the hint away, so it has to stand before the part that shows one; in the
  // other order a new hint would vanish at once.
  if (verdict.plainFeedback) {
    kv::gui::Ui().Beep(kv::gui::BeepKind::Plain);
    field_->setFocus();
    HideHint();
  }
  if (verdict.rangeError) {
    kv::gui::Ui().Beep(kv::gui::BeepKind::Plain);
    field_->setFocus();
  }
  if (verdict.showHint) {
    ApplyState(kEditStateRefused);
    ShowHint(verdict.hint);
  }
  return false;
}

// Shows a hint below the state icon. hintText_ keeps the text as given, while the tip gets it with
// plain line feeds.
void CEditDisplayCtrl::ShowHint(const std::string& text) {
  hintText_ = text;
  std::string shown = text;
  // Erases only the carriage return of each pair: "a\r\nb" is found at 1 and becomes "a\nb". The
  // search goes on from the same position, which now holds the line feed.
  for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
  hintTip_->SetText(shown);
  // The tip is placed in screen coordinates, so the point below the icon has to be converted.
  hintTip_->ShowAt(icon_->mapToGlobal(QPoint(0, icon_->height() + kHintOffsetY)));
}

void CEditDisplayCtrl::HideHint() {
  hintText_.clear();
  hintTip_->Hide();
}

const std::string& CEditDisplayCtrl::ValueToolTip() const { return tips_->LabelTip(); }
bool CEditDisplayCtrl::InputHintShown() const { return hintTip_->IsVisible(); }
QWidget* CEditDisplayCtrl::InputHintWindow() const { return hintTip_->Widget(); }

void CEditDisplayCtrl::OnFieldEdited() {
  if (!field_->isModified()) return;
  if (Variable().varType == TYPE_DD_VISIBLE_STR_PACKED) {
    // Packed texts know upper-case letters only: typed letters turn upper case at once.
    const QString upper = field_->text().toUpper();
    if (upper != field_->text()) {
      // setText moves the cursor to the end, which would disturb typing in the middle. With "AC"
      // and a "b" typed between, the cursor is put back to 2, behind the new B.
      const int cursor = field_->cursorPosition();
      field_->setText(upper);
      field_->setCursorPosition(cursor);
      // setText also clears the modified flag. Without this line, leaving the field would not
      // write the entry when no confirmation is required.
      field_->setModified(true);
    }
  }
  if (confirmation_) ApplyState(kEditStateEditing);
  inputText_ = field_->text().toStdString();
  EditValue value;
  // Validate stands first in the condition, so it runs and gives its feedback without confirmation
  // too. The request to press Enter appears only for a text that could be written.
  if (Validate(inputText_, &value) && confirmation_) ShowHint(hints_[kHintPressEnter]);
  widget_->update();
}

// Only Enter and Escape act here. Tab needs no action, as the focus change it causes brings
// OnFieldFocusOut.
void CEditDisplayCtrl::OnFieldKey(int32_t character) {
  if (character == 13) {
    Write();
    widget_->update();
    // Selects the text so that the next key typed replaces it.
    field_->selectAll();
  } else if (character == 27) {
    Cancel();
  }
}

// Checks the field's text and sends it in the form its type needs. Any result other than S_OK
// undoes the entry at once; otherwise OnWriteEnded settles it.
void CEditDisplayCtrl::Write() {
  if (Busy() || !field_) return;
  // A password field shows the device's value masked: only what the user typed is written.
  if (Variable().varType == TYPE_DD_PASSWORD && !field_->isModified()) return;
  inputText_ = field_->text().toStdString();
  EditValue value;
  // A refused text stays in the field and stays modified, so the user can correct it.
  if (!Validate(inputText_, &value)) return;
  // Kept for OnWriteEnded, which shows this value after a successful write. It is stored before
  // sending, as is the pending flag, so an answer during the call would already find both.
  input_ = value;
  writePending_ = true;
  ApplyState(confirmation_ ? kEditStateWritten : kEditStateDevice);
  kv::IgnoreFailed(putStatus(1), "putStatus");
  // Starts as not sent, and an exception below sets the same value, so one check covers every way
  // to fail.
  HRESULT sent = S_FALSE;
  try {
    CDisplayVariable& item = Variable();
    IUnknown* sink = static_cast<ISDKAsyncStatus*>(this);
    // A date travels as a signed number like the integers. The text types take the default branch
    // and send inputText_ itself rather than a part of input_.
    switch (EditClassOf(item.varType)) {
      case EditClass::Floating: sent = item.WriteDouble(input_.floating, access_, sink); break;
      case EditClass::Signed:
      case EditClass::Date: sent = item.WriteInt(input_.signedValue, access_, sink); break;
      case EditClass::Unsigned: sent = item.WriteUInt(input_.unsignedValue, access_, sink); break;
      default: sent = item.WriteText(inputText_, access_, sink); break;
    }
  } catch (const ComCallError&) {
    sent = S_FALSE;
  }
  // The entry has been handed over. If the flag stayed set, leaving the field without confirmation
  // would write the same text again.
  field_->setModified(false);
  HideHint();
  // S_FALSE counts as a failure too, so this compares with S_OK; a test with FAILED would let it
  // pass.
  if (sent != S_OK) {
    ApplyState(1);
    writePending_ = false;
    kv::IgnoreFailed(SetText(deviceText_), "SetText");
  }
}

// Drops the entry and shows the last device text, including a value that came in during the edit.
void CEditDisplayCtrl::Cancel() {
  if (Busy()) return;
  kv::IgnoreFailed(SetText(deviceText_), "SetText");
  ApplyState(kEditStateDevice);
  HideHint();
  // Needed in addition to SetText, which leaves the field alone when the text is unchanged and no
  // confirmation is required; the modified flag would then survive.
  field_->setModified(false);
}

// Opens the edit. From then on new device values are stored without replacing what the user types.
void CEditDisplayCtrl::OnFieldFocusIn() {
  if (Busy()) return;
  ReportFocus(field_);
  BeginEdit();
  field_->selectAll();
}

void CEditDisplayCtrl::OnFieldFocusOut() {
  if (!Busy()) {
    // Without confirmation, leaving a changed field ends the entry: an acceptable text is
    // written before the edit closes (a refused one is dropped without keeping the focus).
    if (!confirmation_ && field_->isModified() && ValidateEditText(Check(), field_->text().toStdString()).accepted)
      Write();
    // Cancel asks Busy again by itself, because the write just above may have changed the answer.
    Cancel();
  }
  // The edit closes also behind a pending write: the processing runs the write first.
  EndEdit();
  // Repeated here because the Cancel above, which also hides the hint, is left out while the
  // control is busy.
  HideHint();
}

void CEditDisplayCtrl::OnFieldClicked() {
  if (CommandSink()) CommandSink()->ActivateChildOf(widget_);
}

// ------------------------------------------------------------------ ISDKAsyncStatus

HRESULT CEditDisplayCtrl::SetValue(const Variant& value) {
  if (!widget_) return S_OK;  // the write's answer came after the widgets went
  kv::IgnoreFailed(writeStatus_.SetValue(value), "SetValue");
  ApplyState(kEditStateDevice);
  return S_OK;
}

// Settles a write. On failure the field goes back to the device text; on success the written value
// is treated like one from the device.
void CEditDisplayCtrl::OnWriteEnded(bool written) {
  writePending_ = false;  // what shows the outcome already counts as after the write
  // The pending flag is cleared before this test, so the write counts as ended even when the
  // widgets are gone.
  if (!widget_) return;
  if (!written) {
    HideHint();
    kv::IgnoreFailed(SetText(deviceText_), "SetText");
    return;
  }
  // Feeding the value to ObserverNotify renews deviceValue_ and deviceText_ as well, so a Cancel
  // right after the write does not bring the old value back. The number is formatted on the way:
  // 2.5 typed with format ".2f" is shown with two decimals.
  switch (EditClassOf(Variable().varType)) {
    case EditClass::Floating: kv::IgnoreFailed(ObserverNotify(0, Variant(input_.floating)), "ObserverNotify"); break;
    case EditClass::Signed: kv::IgnoreFailed(ObserverNotify(0, Variant(input_.signedValue)), "ObserverNotify"); break;
    case EditClass::Unsigned:
      kv::IgnoreFailed(ObserverNotify(0, Variant(input_.unsignedValue)), "ObserverNotify");
      break;
    case EditClass::Text:
    case EditClass::PackedText: kv::IgnoreFailed(ObserverNotify(0, Variant(inputText_)), "ObserverNotify"); break;
    default:  // the date and other types show the device text again
      kv::IgnoreFailed(SetText(deviceText_), "SetText");
      break;
  }
}

// ------------------------------------------------------------------ texts

HRESULT CEditDisplayCtrl::SetText(const std::string& given) {
  // A padded number such as "  12" is shown as "12". Text values keep their leading blanks,
  // because those belong to the value and would be lost in the next write.
  const std::string text = IsTextType(Variable().varType) ? given : kv::TrimStart(given, kv::kBlankOrLineBreak);
  if (!Writable()) {
    // The added blank keeps the text off the frame. It is for display only, as deviceText_ stays
    // without it.
    SetStaticText(readOnly_, " " + text);
  } else {
    const QString q = QString::fromStdString(text);
    // Setting an equal text would still move the cursor and drop the selection, so without
    // confirmation it is skipped.
    if (confirmation_ || field_->text() != q) field_->setText(q);
  }
  MeasureAndRelayout();
  return S_OK;
}

HRESULT CEditDisplayCtrl::SetLabel(const std::string& label) {
  label_->setText(QString::fromStdString(label.empty() ? label : label + ": "));
  MeasureAndRelayout();
  return S_OK;
}

HRESULT CEditDisplayCtrl::SetUnit(const std::string& unit) {
  // The reference is kept as given, because OnLanguageIDChange looks up the text again in the new
  // language.
  unitRef_ = unit;
  unit_->setText(QString::fromStdString(GetLanguageText(Variable(), unit)));
  MeasureAndRelayout();
  return S_OK;
}

// Formats the last device value anew, so a changed format shows without waiting for the next
// notification.
HRESULT CEditDisplayCtrl::SetFormat(const std::string& format) {
  Variable().format = format;
  notifying_ = true;
  std::string text;
  kv::IgnoreFailed(Variable().FormatValue(&text, deviceValue_, 0), "FormatValue");
  deviceText_ = text;
  kv::IgnoreFailed(SetText(deviceText_), "SetText");
  notifying_ = false;
  return S_OK;
}

HRESULT CEditDisplayCtrl::SetLabelRef(const std::string& labelRef) {
  const auto& labels = Variable().conditionalLabels;
  const auto it = labels.find(labelRef);
  // An unknown reference keeps the present label and is not an error.
  if (it == labels.end()) return S_OK;
  try {
    // Each entry is a pair: the label first, its tip text second.
    ApplyLabelText(it->second.first);
    tips_->SetLabelTip(LabelTipText(Variable(), it->second.second));
    MeasureAndRelayout();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// Renews the texts in the new language. The variable's own texts are loaded first, because the
// unit, label and tips below are taken from them.
HRESULT CEditDisplayCtrl::OnLanguageIDChange(IUnknown* presentation) {
  try {
    CDisplayVariable& item = Variable();
    ReloadVariableTexts(item, presentation);
    unit_->setText(QString::fromStdString(GetLanguageText(item, unitRef_)));
    LoadHintTexts();
    UpdateRangeToolTip();
    if (item.conditionalLabel != 0)
      kv::IgnoreFailed(SetLabelRef(item.labelRef), "SetLabelRef");
    else
      ApplyLabelText(item.labelText);
    // Passes a copy, because ObserverNotify assigns its argument to deviceValue_. Formatting the
    // value again gives its text in the new language.
    if (valueReceived_) kv::IgnoreFailed(ObserverNotify(0, Variant(deviceValue_)), "ObserverNotify");
    widget_->update();
    MeasureAndRelayout();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// ------------------------------------------------------------------ layout

bool CEditDisplayCtrl::Measure() {
  // The places are label width, value width, unit width and height, the same order as in
  // wantedWidths_.
  std::array<int32_t, 4> d{};
  kv::IgnoreFailed(GetDefaultDimension(&d[0], &d[1], &d[2], &d[3]), "GetDefaultDimension");
  d[0] = std::max(d[0], TextWidth(label_, label_->text()));
  d[2] = std::max(d[2], TextWidth(unit_, unit_->text()));
  d[3] = std::max({d[3], QFontMetrics(label_->font()).height(), QFontMetrics(unit_->font()).height()});
  const QString fieldText = Writable() ? field_->text() : readOnly_->text();
  // For label and unit the default is a lower limit, but a value text replaces it: a text of 80
  // pixels asks for 92, even if the default is wider. The 12 pixels leave room for frame and
  // margins.
  if (!fieldText.isEmpty()) d[1] = TextWidth(field_, fieldText) + 12;
  // The row must reach the lowest edge of its children. bottom() names the last pixel inside, so a
  // child at 2 with height 20 gives 21 and needs 22.
  for (const QWidget* w : {static_cast<const QWidget*>(label_), static_cast<const QWidget*>(field_),
                           static_cast<const QWidget*>(icon_), static_cast<const QWidget*>(unit_)})
    d[3] = std::max(d[3], w->geometry().bottom() + 1);
  const std::array<int32_t, 4> kept = wantedWidths_;
  wantedWidths_ = d;
  // True if the present layout no longer fits. Label and unit count only when they grow, the
  // height on any change, and value and unit also as a sum: going from 60 + 30 to 70 + 20 needs no
  // new layout.
  return kept[0] < d[0] || kept[3] != d[3] || kept[2] < d[2] || kept[1] + kept[2] < d[1] + d[2];
}

void CEditDisplayCtrl::MeasureAndRelayout() {
  // Measure stands first, so the wanted widths are renewed even while there is no owner or bound
  // variable to lay out for.
  if (!Measure() || !Owner() || !variableBound_) return;
  kv::IgnoreFailed(Owner()->LayoutDisplay(), "LayoutDisplay");
  widget_->update();
}

// Places the parts from left to right with gaps of 5 pixels. With widths 100, 60 and 30 the value
// starts at 105, the unit at 100 + 60 + 5 + 5 = 170, the icon at 205, and the row is 221 wide.
HRESULT CEditDisplayCtrl::SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) {
  appliedWidths_ = {dxLabel, dxValue, dxUnit};
  label_->setGeometry(0, label_->y(), std::max(0, dxLabel), label_->height());
  QWidget* value = Writable() ? static_cast<QWidget*>(field_) : static_cast<QWidget*>(readOnly_);
  value->setGeometry(dxLabel + 5, value->y(), std::max(0, dxValue), value->height());
  // The gap before the unit exists only if there is a unit. With a unit width of 0 in the same
  // example the icon moves up to 170.
  const int32_t unitLeft = dxLabel + dxValue + 5 + (dxUnit > 0 ? 5 : 0);
  unit_->setGeometry(unitLeft, unit_->y(), std::max(0, dxUnit), unit_->height());
  const int32_t unitRight = unitLeft + std::max(0, dxUnit);
  icon_->move(unitRight + 5, icon_->y());
  // The height can grow here but does not shrink, while the width follows the new layout both
  // ways.
  widget_->resize(unitRight + 21, std::max(widget_->height(), wantedWidths_[3]));
  // The hint is a window placed on the screen and does not follow the icon by itself.
  if (hintTip_->IsVisible()) hintTip_->ShowAt(icon_->mapToGlobal(QPoint(0, icon_->height() + kHintOffsetY)));
  return S_OK;
}

HRESULT CEditDisplayCtrl::CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                                          int32_t* xPosUnit, int32_t* dx) {
  const HRESULT hr = CBaseDisplayCtrl::CalculateLayout(labelDx, controlDx, unitDx, xPosControl, xPosUnit, dx);
  // The base class computes the positions, and here only the unit is moved. A caller that passes
  // no pointer for the unit's position leaves it in place.
  if (xPosUnit) unit_->setGeometry(*xPosUnit, unit_->y(), std::max(0, unitDx), unit_->height());
  return hr;
}

// ------------------------------------------------------------------ simple members

HRESULT CEditDisplayCtrl::GetSize(int32_t* dx, int32_t* dy) {
  // The width is that of the template, not of the current layout; only the height comes from the
  // last measurement.
  if (dx) *dx = DialogUnitsToPixelsX(kTemplateWidthDlu);
  if (dy) *dy = wantedWidths_[3];
  return S_OK;
}

HRESULT CEditDisplayCtrl::SetBaseDisplayDlg(IUnknown* baseDisplayDlg) {
  const HRESULT hr = CBaseDisplayCtrl::SetBaseDisplayDlg(baseDisplayDlg);
  if (FAILED(hr)) return hr;
  // Set again after the base class has taken the dialog, so a read-only row still stays out of the
  // tab order.
  field_->setFocusPolicy(Writable() ? Qt::StrongFocus : Qt::NoFocus);
  return S_OK;
}

// A read-only row succeeds with a null window, so callers must test the pointer and not only the
// result.
HRESULT CEditDisplayCtrl::GetPossibleCursorWindow(QWidget** cursorWindow) {
  if (!cursorWindow) return E_POINTER;
  *cursorWindow = Writable() ? field_ : nullptr;
  return S_OK;
}

}  // namespace kv::display
