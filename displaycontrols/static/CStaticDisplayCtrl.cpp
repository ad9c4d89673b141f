/*
 * Shows one variable as a row of label, value, state icon and unit, kept current by observers on
 * the SDK manager. The owner first sets type, header mode, status reference and font, because
 * SetVariableInfo chooses widgets and observers by them. Values then arrive in ObserverNotify,
 * while helper callbacks hold this control's IStaticDisplayCtrl face for the other notices.
 * Outside lamp mode the icon follows ShowState and the flags in state_; text changes end in
 * Measure, which decides whether the owner must lay out again. Disconnect detaches the observers
 * before it releases the callbacks.
 */
#include "displaycontrols/static/CStaticDisplayCtrl.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/RowWidgets.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/Discard.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::gui::DialogUnitsToPixelsX;
using kv::gui::DialogUnitsToPixelsY;

namespace {

// Used for the widget's first size and again by GetSize, which therefore reports the template and
// not the current layout.
constexpr int32_t kTemplateWidthDlu = 226;
constexpr int32_t kTemplateHeightDlu = 35;
constexpr const char* kLastCommunicationStatus = "__BRV__LASTCOMMUNICATIONSTATUS";

// A plain-text, unwrapped link window at rect.
CHyperLinkWnd* MakeStaticLink(QWidget* parent, const QRect& rect) {
  auto* link = new CHyperLinkWnd(parent);
  link->setGeometry(rect);
  // Plain text keeps Qt from reading markup into a label or unit, and without wrapping the text
  // stays on one line, as TextWidth measures it.
  link->setTextFormat(Qt::PlainText);
  link->setWordWrap(false);
  return link;
}

// Measures in the label's own font, so a font has to be set before the row is measured.
int32_t TextWidth(const QLabel* label) { return QFontMetrics(label->font()).horizontalAdvance(label->text()); }

}  // namespace

CStaticDisplayCtrl::CStaticDisplayCtrl() {
  widget_ = new QWidget;
  widget_->resize(DialogUnitsToPixelsX(kTemplateWidthDlu), DialogUnitsToPixelsY(kTemplateHeightDlu));
  // Label and unit are link windows: plain text until help is configured for the variable.
  labelLink_ = MakeStaticLink(widget_, DluRect(4, 3, 42, 11));
  label_ = labelLink_;
  framedValue_ = MakeStaticText(widget_, DluRect(94, 1, 21, 13));
  framedValue_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  framedValue_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The second value window, without a frame, stays hidden until a header row or ModifyStyleStatic
  // needs it. value_ names the one in use, and code that shows or measures the value goes through
  // it.
  plainValue_ = MakeStaticText(widget_, DluRect(136, 3, 25, 10));
  plainValue_->hide();
  plainValue_->setEnabled(false);
  value_ = framedValue_;
  icon_ = new CStateIconWnd(widget_);
  icon_->move(DialogUnitsToPixelsX(163), DialogUnitsToPixelsY(2));
  unit_ = MakeStaticLink(widget_, DluRect(179, 3, 37, 11));
  // Window initialisation: state 0 and the icon width for every control's layout.
  ShowState(0);
  CVQDtmBase::SetDefIcondx(icon_->width());
  value_->setFont(*SharedFont());
  tips_ = std::make_unique<RowToolTips>(label_, icon_);
}

CStaticDisplayCtrl::~CStaticDisplayCtrl() {
  // The tool tips were built on label_ and icon_, which are children of the widget, so they go
  // first.
  tips_.reset();
  kv::gui::DisposeWidget(widget_);
}

// The row has two tips, one on the label and one on the icon; the value's tip is the label's.
const std::string& CStaticDisplayCtrl::ValueToolTip() const { return tips_->LabelTip(); }
CTrackingToolTip* CStaticDisplayCtrl::ValueTip() const { return tips_->LabelTipWindow(); }
CTrackingToolTip* CStaticDisplayCtrl::StateTip() const { return tips_->StateTipWindow(); }

// A LED control is a lamp only while its row is no device status. The answer thus depends on two
// settings, and both SetType and SetIsDeviceStatus refresh the copy in state_.
bool CStaticDisplayCtrl::LampMode() const {
  return (CtrlType() == CONTROL_LED || CtrlType() == CONTROL_LED_HANDLING) && isDeviceStatus_ == 0;
}

// Such rows take their value text from the description and attach no observers: SetVariableInfo
// returns before it asks for the SDK manager.
bool CStaticDisplayCtrl::FixedText() const {
  return ParType() == kv::guixml::PAR_META || ParType() == kv::guixml::PAR_HEADLINE;
}

HRESULT CStaticDisplayCtrl::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

// ------------------------------------------------------------------ IStaticDisplayCtrl

HRESULT CStaticDisplayCtrl::SetStatePosition(int32_t position) {
  statePosition_ = position;
  return S_OK;
}

HRESULT CStaticDisplayCtrl::ModifyStyleStatic(int32_t add, int32_t, int32_t) {
  // Only exactly 512 replaces the framed value window by the plain one; a sum that contains 512
  // among other bits does nothing. The text shown so far is carried over.
  if (add != 512 || !value_) return S_OK;
  framedValue_->hide();
  framedValue_->setEnabled(false);
  plainValue_->setEnabled(true);
  plainValue_->show();
  plainValue_->setText(framedValue_->text());
  value_ = plainValue_;
  return S_OK;
}

// The header takes the place of the owning dialog here, so later layout requests go to it. If it
// is refused, the row stays as it was.
HRESULT CStaticDisplayCtrl::SetInHeader(int32_t inHeader, IUnknown* header) {
  const HRESULT hr = CBaseDisplayCtrl::SetBaseDisplayDlg(header);
  if (FAILED(hr)) return hr;
  inHeader_ = inHeader != 0;
  state_.inHeader = inHeader_;
  // The shift is relative to the current position, so it adds up if the method is called more than
  // once.
  label_->move(label_->x(), label_->y() - 4);
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetStatusVarRef(const std::string& statusVarRef) {
  // Read at binding, where it decides whether a separate status observer is attached.
  statusRef_ = statusVarRef;
  return S_OK;
}

// ------------------------------------------------------------------ binding

void CStaticDisplayCtrl::BindCallback(kv::dtm::CTreeDtmObject& item, kv::ComPtr<CStaticStatusCallback>& keep,
                                      HRESULT (CStaticStatusCallback::*role)(IUnknown*), const std::string& varId) {
  // role is the setter that tells the new callback which kind of notice it handles, and keep holds
  // the callback until Disconnect. manager_ and access_ must already be set.
  BindCallbackObserver(item, keep, kv::MakeCom<CStaticStatusCallback>(), role, static_cast<IStaticDisplayCtrl*>(this),
                       varId, manager_.Get(), access_);
}

HRESULT CStaticDisplayCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef,
                                            const std::string& legend, int32_t, const std::string&, const std::string&,
                                            IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                                            int32_t status) {
  // The helpers report failure by throwing ComCallError; it is turned into its HRESULT here, so
  // that it does not cross the interface.
  try {
    // From now on EnableObservers acts; before binding it returns at once.
    variableBound_ = true;
    SetPresentationModel(presentation);
    varId_ = varId;
    widget_->setObjectName(QString::fromStdString(varId));
    // Header rows show the value without a frame.
    if (inHeader_) {
      framedValue_->hide();
      framedValue_->setEnabled(false);
      plainValue_->setEnabled(true);
      plainValue_->show();
      value_ = plainValue_;
    } else {
      value_ = framedValue_;
      value_->move(value_->x(), value_->y() - 1);
    }
    // A lamp has no visible value; its text is still set and kept.
    if (LampMode()) value_->hide();
    value_->setFont(*SharedFont());
    access_ = status;
    // Status 0 means offline. The same number is the access used for the observers below.
    state_.offline = access_ == 0;
    kv::IgnoreFailed(SetText(""), "SetText");

    kv::guixml::IGuiXmlModel* model = PresentationModel();
    CDisplayVariable& item = Variable();
    kv::IgnoreFailed(ReadParameterDatatype(item, varId, ParType(), model), "ReadParameterDatatype");
    kv::IgnoreFailed(ReadParameterInfo(item, varId, labelRef, legend, ParType(), model), "ReadParameterInfo");
    if (inHeader_) {
      // Fills menuName_, which the menu call right after it needs.
      ReadHeaderFeatures();
      kv::IgnoreFailed(SetDDMenuID(nullptr, menuName_, access_), "SetDDMenuID");
    }
    EnableLabelLink(sdkManager);
    // Label and its tool tip.
    if (Headline()) {
      QFont font(QString::fromStdString(fontName_));
      if (fontHeight_ > 0) font.setPointSize(fontHeight_);
      // The weight is rounded down to a multiple of ten and then limited to 100 to 900: 455
      // becomes 450, 40 becomes 100 and 950 becomes 900. A height or weight of 0 keeps the font's
      // own.
      if (fontWeight_ > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(fontWeight_ / 10 * 10, 100, 900)));
      font.setItalic(fontItalic_);
      font.setUnderline(fontUnderline_);
      label_->setFont(font);
    }
    tips_->SetLabelTip(LabelTipText(item, item.toolTipText));

    // A failure does not end the binding: it is the result for fixed texts, while for other rows
    // it just leaves maxCharacters_ as it was.
    const HRESULT formatResult =
        item.LoadParameterFormat(varId, static_cast<kv::guixml::ParType>(ParType()), static_cast<IUnknown*>(model));
    ReadConditionalLabels(item, varId, model);
    if (Headline()) {
      // A headline is its label alone and takes the text as read, without StaticLabelText.
      label_->setText(QString::fromStdString(item.labelText));
      value_->hide();
      icon_->hide();
    } else {
      ApplyLabelText(item.labelText, true);
    }
    if (SUCCEEDED(formatResult)) {
      // Packed strings hold a character in 6 bits, so 96 bits give 16 characters there and 12
      // otherwise.
      const int32_t bitsPerCharacter = item.varType == kv::guixml::TYPE_DD_VISIBLE_STR_PACKED ? 6 : 8;
      maxCharacters_ = item.sizeInBits / bitsPerCharacter;
    }
    SetTypeLimits(item.varType);

    // Fixed texts end here: the value comes from the description, and the manager is not needed.
    if (FixedText()) {
      lastValue_ = Variant(item.valueText);
      kv::IgnoreFailed(SetText(item.valueText), "SetText");
      Measure();
      return formatResult;
    }

    const HRESULT queried = QueryOptional(sdkManager, manager_);
    if (FAILED(queried)) throw ComCallError(queried);
    // The control observes up to three items itself, and the callback ID tells ObserverNotify
    // which one has reported: 0 the value, 1 the status reference, 2 the communication status.
    item.SetCallbackId(access_, 0);
    kv::IgnoreFailed(item.AttachObserver(varId, manager_.Get(), static_cast<ISDKObserverCallback*>(this), access_),
                     "AttachObserver");
    IUnknown* window = static_cast<IStaticDisplayCtrl*>(this);
    BindCallbackObserver(unitItem_, unitCallback_, kv::MakeCom<CStaticUnitCallback>(),
                         &CStaticUnitCallback::SetUnitWindow, window, varId, manager_.Get(), access_);
    BindCallback(rangesItem_, rangesCallback_, &CStaticStatusCallback::SetRangesWindow, varId);
    // The state: the combined state kind first, the plain status where the manager lacks it.
    BindCallbackObserver(stateItem_, stateCallback_, kv::MakeCom<CStaticStatusCallback>(),
                         &CStaticStatusCallback::SetStatusWindow, window, varId, manager_.Get(), access_, true);
    // Conditional formats and labels are observed only where the description has them.
    if (item.conditionalFormat != 0)
      BindCallback(formatItem_, formatCallback_, &CStaticStatusCallback::SetFormatWindow, varId);
    if (item.conditionalLabel != 0)
      BindCallback(labelRefItem_, labelRefCallback_, &CStaticStatusCallback::SetLabelRefWindow, varId);
    if (!statusRef_.empty()) {
      statusRefItem_.SetCallbackId(access_, 1);
      kv::IgnoreFailed(
          statusRefItem_.AttachObserver(statusRef_, manager_.Get(), static_cast<ISDKObserverCallback*>(this), access_),
          "AttachObserver");
    }
    // ObserverNotify tests the same three conditions before it uses this status.
    if (inHeader_ && showCommunicationStatus_ && isDeviceStatus_ != 0) {
      communicationItem_.SetCallbackId(access_, 2);
      kv::IgnoreFailed(communicationItem_.AttachObserver(kLastCommunicationStatus, manager_.Get(),
                                                         static_cast<ISDKObserverCallback*>(this), access_),
                       "AttachObserver");
    }
    // Only header rows watch validity, since SetValidity ignores the others.
    if (inHeader_) {
      validityCallback_ = kv::MakeCom<CStaticStatusCallback>();
      kv::IgnoreFailed(validityCallback_->SetValidityWindow(static_cast<IStaticDisplayCtrl*>(this), varId),
                       "SetValidityWindow");
      kv::IgnoreFailed(validityItem_.AttachObserver(varId, manager_.Get(), validityCallback_.Get(), access_),
                       "AttachObserver");
    }
    // A LED with handling takes its lamp from this observer, attached to the status reference or,
    // without one, to the variable itself. The check on the callback keeps it from being attached
    // twice.
    if (CtrlType() == CONTROL_LED_HANDLING && !handlingCallback_) {
      handlingCallback_ = kv::MakeCom<CStaticStatusCallback>();
      kv::IgnoreFailed(handlingCallback_->SetTransparentObserverWindow(static_cast<IStaticDisplayCtrl*>(this), 0),
                       "SetTransparentObserverWindow");
      kv::IgnoreFailed(handlingItem_.AttachObserver(statusRef_.empty() ? varId : statusRef_, manager_.Get(),
                                                    handlingCallback_.Get(), access_),
                       "AttachObserver");
    }
    AttachProcessing(item, sdkProcessing);
    // Updates dimension_ without asking the owner for a layout.
    Measure();
    return S_OK;
  } catch (const ComCallError& e) {
    return e.Code();
  }
}

// Runs at binding and again at each language change with a model. moduleId_ and functionId_ must
// be set before, as the lookups and the menu name use them.
void CStaticDisplayCtrl::ReadHeaderFeatures() {
  kv::guixml::IGuiXmlModel* model = PresentationModel();
  // Set first, so that a row without a model still has a menu name.
  menuName_ = "PseudoHeaderMenu";
  if (!model) return;
  auto feature = [&](const char* name) {
    kv::guixml::OptText value;
    // A feature that cannot be read counts as absent.
    if (FAILED(model->GetModuleFeature(moduleId_, name, &value))) value.reset();
    return value;
  };
  menuName_ =
      PseudoHeaderMenuName(feature("PseudoHeaderMenuName"), feature("AddFunctionIdToPseudoHeaderMenu"), functionId_);
  const auto communication = feature("ShowCommunicationStatus");
  showCommunicationStatus_ = communication && *communication == "Enabled";
  state_.showCommunicationStatus = showCommunicationStatus_;
  const auto unitLayout = feature("HeaderUnitLayout");
  unitLeft_ = unitLayout && *unitLayout == "Left";
  background_ = HeaderBackgroundColour(feature("HeaderBackgroundColor"));
  if (background_) {
    const uint32_t c = *background_;
    QPalette palette = widget_->palette();
    // The lowest byte is red, the next green and the third blue: 0xFF8000 gives red 0, green 128
    // and blue 255.
    palette.setColor(QPalette::Window, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    widget_->setPalette(palette);
    // A child widget paints its palette's window colour only with this switched on.
    widget_->setAutoFillBackground(true);
  }
  if (const auto percent = HeaderLabelWeightPercent(feature("HeaderLabelFontWeightPercent"))) {
    QFont font = label_->font();
    // The percentage applies to Qt's normal weight of 400: 150 gives 600, while 300 gives 1200 and
    // is cut to 1000, the highest weight Qt takes.
    const int32_t weight = static_cast<int32_t>(QFont::Normal) * *percent / 100;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    label_->setFont(font);
  }
}

void CStaticDisplayCtrl::EnableLabelLink(IUnknown* sdkManager) {
  CDisplayVariable& item = Variable();
  // Has to come first: the link below takes its application and argument from the item.
  BuildHelpCommand(item, PresentationModel());
  // A headline's label is never a link.
  labelLink_->Enable(item.helpApplication, Headline() ? std::string() : item.helpArgument, sdkManager);
}

void CStaticDisplayCtrl::ApplyLabelText(const std::string& label, bool atBinding) {
  // Lamps and headlines share one flag. atBinding is true for the first label and false for later
  // changes.
  label_->setText(QString::fromStdString(StaticLabelText(label, LampMode() || Headline(), atBinding)));
}

// ------------------------------------------------------------------ observing

HRESULT CStaticDisplayCtrl::EnableObservers(int32_t) {
  if (!variableBound_) return S_OK;
  // The access stored at binding is used; the method's own argument is ignored.
  kv::IgnoreFailed(Variable().ActivateAccess(access_), "ActivateAccess");
  for (kv::dtm::CTreeDtmObject* item :
       {&unitItem_, &rangesItem_, &stateItem_, &formatItem_, &labelRefItem_, &validityItem_})
    kv::IgnoreFailed(item->ActivateAccess(access_), "ActivateAccess");
  if (CtrlType() == CONTROL_LED_HANDLING) kv::IgnoreFailed(handlingItem_.ActivateAccess(access_), "ActivateAccess");
  if (!statusRef_.empty()) kv::IgnoreFailed(statusRefItem_.ActivateAccess(access_), "ActivateAccess");
  if (showCommunicationStatus_) kv::IgnoreFailed(communicationItem_.ActivateAccess(access_), "ActivateAccess");
  widget_->update();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::Disconnect() {
  // The items are detached first, so no observer is left to notify a callback whose window pointer
  // is being cleared.
  DetachItemObservers({&Variable(), &unitItem_, &rangesItem_, &formatItem_, &labelRefItem_, &statusRefItem_,
                       &communicationItem_, &validityItem_, &handlingItem_, &stateItem_});
  ReleaseCallback(rangesCallback_, &CStaticStatusCallback::SetRangesWindow);
  ReleaseCallback(formatCallback_, &CStaticStatusCallback::SetFormatWindow);
  // This setter takes a second argument, unlike those handed to ReleaseCallback, so it is called
  // by hand; the validity setter below is the same case.
  if (handlingCallback_)
    kv::IgnoreFailed(handlingCallback_->SetTransparentObserverWindow(nullptr, 0), "SetTransparentObserverWindow");
  handlingCallback_ = nullptr;
  ReleaseCallback(unitCallback_, &CStaticUnitCallback::SetUnitWindow);
  ReleaseCallback(stateCallback_, &CStaticStatusCallback::SetStatusWindow);
  ReleaseCallback(labelRefCallback_, &CStaticStatusCallback::SetLabelRefWindow);
  if (validityCallback_) kv::IgnoreFailed(validityCallback_->SetValidityWindow(nullptr, varId_), "SetValidityWindow");
  validityCallback_ = nullptr;
  manager_ = nullptr;
  kv::IgnoreFailed(CBaseDisplayCtrl::SetBaseDisplayDlg(nullptr), "SetBaseDisplayDlg");
  return S_OK;
}

HRESULT CStaticDisplayCtrl::ObserverNotify(int32_t callbackId, const Variant& value) {
  if (callbackId == 0) {
    ShowValue(value);
  } else if (callbackId == 1) {
    // The status reference drives the icon of device status rows only, and a LED with handling
    // gets its lamp from SetTransparentObserver.
    if (isDeviceStatus_ == 0 || CtrlType() == CONTROL_LED_HANDLING) return S_OK;
    Variant number;
    const bool isText = value.Type() == VT_BSTR;
    // Text is passed on as text without conversion; a value that is neither text nor a number
    // counts as 1.
    const bool converted = !isText && SUCCEEDED(VariantChangeType(number, value, VT_UI4));
    ShowState(LampForStatusValue(isText, isText ? value.Bstr() : std::string(), converted ? number.UI4() : 1));
  } else if (callbackId == 2) {
    if (!(showCommunicationStatus_ && inHeader_ && isDeviceStatus_ != 0)) return S_OK;
    Variant number;
    if (FAILED(VariantChangeType(number, value, VT_I4))) return S_OK;
    // -3 and -4 count as a communication error. Only a change of that condition is acted on: the
    // value is hidden while the error lasts, and the icon is chosen again.
    const bool error = number.I4() == -3 || number.I4() == -4;
    if (error != state_.communicationError) {
      state_.communicationError = error;
      value_->setVisible(!error);
      ShowState(kStateShowLast);
    }
  }
  return S_OK;
}

void CStaticDisplayCtrl::ShowValue(const Variant& value) {
  // Kept so that a new range, format, list of valid entries or language can be applied without
  // waiting for the next notice.
  lastValue_ = value;
  CDisplayVariable& item = Variable();
  if (LampMode()) {
    Variant number;
    // A value that is no unsigned number shows kStateNone.
    const int32_t lamp = SUCCEEDED(VariantChangeType(number, value, VT_UI4)) ? LampForValue(number.UI4()) : kStateNone;
    // With handling, the icon belongs to SetTransparentObserver and a value must not overwrite it.
    if (CtrlType() != CONTROL_LED_HANDLING) icon_->SetStateIndex(lamp);
    return;
  }
  // Without a status reference the value of a device status row is itself the state.
  if (isDeviceStatus_ != 0 && statusRef_.empty() && CtrlType() != CONTROL_LED_HANDLING) {
    int32_t index = 0;
    if (SUCCEEDED(item.GetValueState(&index, value))) ShowState(index);
  }
  std::string text;
  const HRESULT formatted = item.FormatListValue(&text, value);
  // Any result but S_OK empties the text and counts as out of range. The flag makes sure the state
  // is shown once, on entering, and not again for each bad value.
  if (formatted != S_OK) {
    valueText_.clear();
    if (!state_.outOfRange) {
      state_.outOfRange = true;
      ShowState(kStateOutOfRange);
    }
  } else {
    valueText_ = text;
    hasValue_ = true;
    // Until SetRange has been called, a value that could be formatted counts as in range. The max
    // keeps a negative length from turning into a huge unsigned one.
    const bool inRange = !rangeChecking_ || IsValid(valueText_, static_cast<uint32_t>(std::max(maxCharacters_, 0)));
    if (!inRange) {
      if (!state_.outOfRange) {
        state_.outOfRange = true;
        ShowState(kStateOutOfRange);
      }
    } else if (state_.outOfRange) {
      state_.outOfRange = false;
      // With the flag cleared, the selection decides anew which state the icon shows.
      ShowState(kStateShowLast);
    }
  }
  kv::IgnoreFailed(SetText(valueText_), "SetText");
}

void CStaticDisplayCtrl::ShowState(int32_t index) {
  // The selection may leave visibility, picture or both open, and what it leaves open stays as it
  // is on the icon.
  const StateSelection::Result r = state_.Select(index);
  if (r.iconVisible) icon_->setVisible(*r.iconVisible);
  if (r.picture) icon_->SetStateIndex(*r.picture);
}

HRESULT CStaticDisplayCtrl::SetState(const Variant& state) {
  try {
    const DeliveredState delivered = ReadDeliveredState(state, *this, &Variable());
    // The tip is replaced only when the delivered state brings a new one.
    if (delivered.tipChanged) {
      stateTip_ = delivered.tipText;
      tips_->SetStateTip(stateTip_);
    }
    ShowState(delivered.state);
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetTransparentObserver(int32_t, const Variant& observerValue) {
  Variant bits;
  // A value that cannot be converted counts as handling 0.
  const int32_t handling = SUCCEEDED(VariantChangeType(bits, observerValue, VT_I4)) ? bits.I4() : 0;
  const int32_t lamp = LampForHandling(handling);
  // A lamp shows its handling directly; other rows pass it to the state selection.
  if (LampMode())
    icon_->SetStateIndex(lamp);
  else
    ShowState(lamp);
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetRange(const Variant& ranges) {
  // The first call goes on even if SetRanges reports no change, because no value has been checked
  // yet.
  if (!SetRanges(ranges) && rangeChecking_) return S_OK;  // the value was checked against these ranges
  rangeChecking_ = true;
  // Nothing to check so far; with rangeChecking_ set, ShowValue tests the first value when it
  // comes.
  if (!hasValue_) return S_OK;
  std::string text;
  // The last value is formatted again for the check alone: the shown text stays, and the icon
  // changes only when the row enters or leaves the range.
  const HRESULT formatted = Variable().FormatListValue(&text, lastValue_);
  if (formatted == S_OK && IsValid(text, static_cast<uint32_t>(std::max(maxCharacters_, 0)))) {
    if (state_.outOfRange) {
      state_.outOfRange = false;
      ShowState(kStateShowLast);
    }
  } else if (!state_.outOfRange) {
    state_.outOfRange = true;
    ShowState(kStateOutOfRange);
  }
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetValidEnumItems(const Variant& validItems) {
  // 0 means the entries were taken. Kind 2 is tried only after kind 1 has refused them, and
  // S_FALSE means that both did.
  if (Variable().SetValidEntries(validItems, 1) != 0 && Variable().SetValidEntries(validItems, 2) != 0) return S_FALSE;
  // The last value is sent through the normal path again, so that text and state follow the new
  // entries.
  kv::IgnoreFailed(ObserverNotify(0, lastValue_), "ObserverNotify");
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetExtValidEnumItems(const Variant& extValidItems) {
  return SetValidEnumItems(extValidItems);
}

// ------------------------------------------------------------------ texts

HRESULT CStaticDisplayCtrl::SetText(const std::string& text) {
  if (!value_) return S_OK;
  SetStaticText(value_, StaticValueText(text));
  MeasureAndRelayout();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetLabel(const std::string& label) {
  ApplyLabelText(label, false);
  MeasureAndRelayout();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetUnit(const std::string& unit) {
  // The reference is kept untranslated, so that OnLanguageIDChange can look the unit up again.
  unitRef_ = unit;
  unit_->setText(QString::fromStdString(GetLanguageText(Variable(), unit)));
  MeasureAndRelayout();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetFormat(const std::string& format) {
  Variable().format = format;
  std::string text;
  // If the new format fails, the former text stays, whereas ShowValue would empty it.
  if (Variable().FormatListValue(&text, lastValue_) == S_OK) valueText_ = text;
  kv::IgnoreFailed(SetText(valueText_), "SetText");
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetLabelRef(const std::string& labelRef) {
  const auto& labels = Variable().conditionalLabels;
  const auto it = labels.find(labelRef);
  // An unknown reference leaves label and tip as they are and is no error.
  if (it == labels.end()) return S_OK;
  try {
    // An entry holds the label text first and the tip text second.
    ApplyLabelText(it->second.first, false);
    tips_->SetLabelTip(LabelTipText(Variable(), it->second.second));
    MeasureAndRelayout();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

HRESULT CStaticDisplayCtrl::OnLanguageIDChange(IUnknown* presentation) {
  try {
    CDisplayVariable& item = Variable();
    // Comes first, because label, tip, unit and help below are taken from the reloaded texts.
    ReloadVariableTexts(item, presentation);
    unit_->setText(QString::fromStdString(GetLanguageText(item, unitRef_)));
    // The features are read from the model again and the header menu is attached again under the
    // resulting name.
    if (inHeader_ && PresentationModel()) {
      ReadHeaderFeatures();
      kv::IgnoreFailed(SetDDMenuID(nullptr, menuName_, access_), "SetDDMenuID");
    }
    EnableLabelLink(manager_.Get());
    if (item.conditionalLabel != 0) {
      kv::IgnoreFailed(SetLabelRef(""), "SetLabelRef");
    } else {
      tips_->SetLabelTip(LabelTipText(item, item.toolTipText));
      if (Headline())
        label_->setText(QString::fromStdString(item.labelText));
      else
        ApplyLabelText(item.labelText, false);
    }
    if (ParType() == kv::guixml::PAR_META) {
      kv::IgnoreFailed(SetText(item.valueText), "SetText");
      kv::IgnoreFailed(SetUnit(""), "SetUnit");
    }
    // Sending the last value again formats it with the reloaded texts; fixed texts are not
    // observed and skip this.
    if (!FixedText()) kv::IgnoreFailed(ObserverNotify(0, Variant(lastValue_)), "ObserverNotify");
    MeasureAndRelayout();
    widget_->update();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// ------------------------------------------------------------------ layout

void CStaticDisplayCtrl::MeasureAndRelayout() {
  // The owner is asked only when the measurements call for it, so a stream of values of similar
  // width does not lay out the whole display each time.
  if (Measure()) RequestLayout();
}

void CStaticDisplayCtrl::RequestLayout() {
  if (!Owner()) return;  // no owner yet: the owner lays the row out when it takes it
  kv::IgnoreFailed(Owner()->LayoutDisplay(), "LayoutDisplay");
  widget_->update();
}

// Works out the column widths and the height the row needs, starting from the defaults and raising
// them to fit, and returns whether a new layout is needed. It reads the widgets' current texts,
// fonts and positions, so those have to be set before.
bool CStaticDisplayCtrl::Measure() {
  StaticDimension d;
  kv::IgnoreFailed(GetDefaultDimension(&d.label, &d.value, &d.unit, &d.height), "GetDefaultDimension");
  const bool lampOrHeadline = LampMode() || Headline();
  if (lampOrHeadline) {
    // These rows show no value or unit column, so the default value width is given to the label.
    d.label += d.value;
    d.value = d.unit = 0;
  }
  if (!FixedText()) {
    const QFontMetrics unitMetrics(unit_->font());
    d.unit = std::max(d.unit, TextWidth(unit_));
    d.height = std::max(d.height, unitMetrics.height());
  }
  // A fixed text shows its label too ("Device Name: " in the header): it is measured like any
  // other, so that its column never cuts it.
  const QFontMetrics labelMetrics(label_->font());
  d.label = std::max(d.label, TextWidth(label_));
  d.height = std::max(d.height, labelMetrics.height());
  // QRect::bottom() is the last row inside the rectangle: a label at y 5 with height 18 has bottom
  // 22 and needs 23.
  d.height = std::max(d.height, label_->geometry().bottom() + 1);
  if (Headline()) {
    d.height = std::max(d.height, QFontMetrics(label_->font()).height() + 4);
  } else {
    for (const QWidget* w :
         {static_cast<const QWidget*>(value_), static_cast<const QWidget*>(icon_), static_cast<const QWidget*>(unit_)})
      d.height = std::max(d.height, w->geometry().bottom() + 1);
  }
  const bool grewInHeader = false;
  bool measuredGrew = grewInHeader;
  if (!value_->text().isEmpty()) {
    int32_t width = TextWidth(value_);
    if (inHeader_) {
      // Only a header row remembers its text width: SetLayout places the value by it, and growth
      // since the last measurement counts when the unit stands on the left.
      if (width > 0) {
        previousMeasuredValueWidth_ = measuredValueWidth_;
        measuredValueWidth_ = width;
        measuredGrew = measuredValueWidth_ > previousMeasuredValueWidth_;
      }
    } else {
      width += 6;
    }
    d.value = std::max(d.value, width);
  } else {
    // An empty value reserves the framed window's width, even when the plain one is in use.
    d.value = framedValue_->width();
    d.height = std::max(d.height, framedValue_->height());
  }
  if (lampOrHeadline) {
    // The width is split evenly over two columns and rounded up so that nothing is cut: 101 gives
    // 51 and 51. The value width measured above is dropped.
    d.label = d.value = (d.label + 1) / 2;
    d.unit = 0;
  }
  // Must run before dimension_ is overwritten, since it compares the new needs with the old ones
  // and with the widths last applied.
  const bool unchanged = DimensionUnchanged(dimension_, d, appliedWidths_[0], appliedWidths_[1], appliedWidths_[2],
                                            inHeader_ && unitLeft_ && measuredGrew);
  dimension_ = d;
  return !unchanged;
}

HRESULT CStaticDisplayCtrl::GetDimension(int32_t* labelDx, int32_t* controlDx, int32_t* unitDx, int32_t* dy) {
  // An invalid header row reports zeros and takes no space; the measured sizes are kept for when
  // it becomes valid again.
  const bool hidden = invalidInHeader_;
  if (labelDx) *labelDx = hidden ? 0 : dimension_.label;
  if (controlDx) *controlDx = hidden ? 0 : dimension_.value;
  if (unitDx) *unitDx = hidden ? 0 : dimension_.unit;
  if (dy) *dy = hidden ? 0 : dimension_.height;
  return S_OK;
}

void CStaticDisplayCtrl::Place(QWidget* child, const Extent& extent) {
  // An extent whose right edge lies before its left one gives width 0. Only the horizontal place
  // changes.
  child->setGeometry(extent.left, child->y(), std::max(0, extent.right - extent.left), child->height());
}

HRESULT CStaticDisplayCtrl::SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) {
  // Measure compares against these widths to see whether the row still fits.
  appliedWidths_ = {dxLabel, dxValue, dxUnit};
  StaticLayoutMode mode;
  mode.lampMode = LampMode();
  mode.headline = Headline();
  mode.isDeviceStatus = isDeviceStatus_ != 0;
  mode.inHeader = inHeader_;
  mode.unitLeft = unitLeft_;
  mode.measuredValueWidth = measuredValueWidth_;
  const StaticLayout l = ComputeStaticLayout(mode, dxLabel, dxValue, dxUnit);
  Place(label_, l.label);
  Place(value_, l.value);
  Place(unit_, l.unit);
  icon_->move(l.stateIcon.left, icon_->y());
  // The widget reaches to the rightmost part, whichever that is in the current mode. Its height
  // can grow here but not shrink.
  const int32_t right = std::max({l.label.right, l.value.right, l.unit.right, l.stateIcon.right});
  widget_->resize(right, std::max(widget_->height(), dimension_.height));
  return S_OK;
}

HRESULT CStaticDisplayCtrl::CalculateLayout(int32_t labelDx, int32_t controlDx, int32_t unitDx, int32_t* xPosControl,
                                            int32_t* xPosUnit, int32_t* dx) {
  return CBaseDisplayCtrl::CalculateLayout(labelDx, controlDx, unitDx, xPosControl, xPosUnit, dx);
}

// ------------------------------------------------------------------ simple members

HRESULT CStaticDisplayCtrl::GetType(int32_t* parType, int32_t* varType, int32_t* controlType) {
  return CBaseDisplayCtrl::GetType(parType, varType, controlType);
}

HRESULT CStaticDisplayCtrl::SetType(int32_t parType, int32_t varType, int32_t controlType) {
  // The base stores the type first, as LampMode and Headline read it for the flags below.
  kv::IgnoreFailed(CBaseDisplayCtrl::SetType(parType, varType, controlType), "SetType");
  state_.lampMode = LampMode();
  state_.headline = Headline();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::GetSize(int32_t* dx, int32_t* dy) {
  if (dx) *dx = DialogUnitsToPixelsX(kTemplateWidthDlu);
  if (dy) *dy = DialogUnitsToPixelsY(kTemplateHeightDlu);
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetSize(int32_t, int32_t) { return S_OK; }

HRESULT CStaticDisplayCtrl::SetDDMenuID(IUnknown*, const std::string& menuId, int32_t status) {
  try {
    // The caller's menu object is not used; only the menu's ID and the status are passed on.
    AttachMenuObject(Variable(), nullptr, menuId, status);
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetIsDeviceStatus(int32_t isDeviceStatus) {
  isDeviceStatus_ = isDeviceStatus;
  state_.isDeviceStatus = isDeviceStatus != 0;
  state_.lampMode = LampMode();
  return S_OK;
}

HRESULT CStaticDisplayCtrl::GetIsDeviceStatus(int32_t* isDeviceStatus) {
  if (!isDeviceStatus) return E_POINTER;
  *isDeviceStatus = isDeviceStatus_;
  return S_OK;
}

HRESULT CStaticDisplayCtrl::Display() { return CBaseDisplayCtrl::Display(widget_); }

HRESULT CStaticDisplayCtrl::SetCmdHandler(kv::gui::FrameCommandSink* commands) {
  return CBaseDisplayCtrl::SetCmdHandler(commands);
}

HRESULT CStaticDisplayCtrl::SetHandlingType(const Variant& handlingType) {
  return CBaseDisplayCtrl::SetHandlingType(handlingType);
}

HRESULT CStaticDisplayCtrl::SetBaseDisplayDlg(IUnknown* baseDisplayDlg) {
  return CBaseDisplayCtrl::SetBaseDisplayDlg(baseDisplayDlg);
}

HRESULT CStaticDisplayCtrl::GetPossibleCursorWindow(QWidget** cursorWindow) {
  // A static row offers no window for the cursor, which is no error.
  if (cursorWindow) *cursorWindow = nullptr;
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetFontInfo(const Variant& fontName, const Variant& fontColorNormal,
                                        const Variant& fontColorVisited, const Variant& fontHeight,
                                        const Variant& fontWeight, const Variant& fontItalic,
                                        const Variant& fontUnderline) {
  // Arguments that are empty, null or not convertible become 0, false or an empty name. The
  // results are used for a headline's font at binding, so this call has to come earlier.
  auto given = [](const Variant& v) { return !v.IsEmpty() && !v.IsNull(); };
  auto asInt = [&](const Variant& v) {
    Variant c;
    return given(v) && SUCCEEDED(VariantChangeType(c, v, VT_I4)) ? c.I4() : 0;
  };
  auto asBool = [&](const Variant& v) {
    Variant c;
    return given(v) && SUCCEEDED(VariantChangeType(c, v, VT_BOOL)) && c.Bool();
  };
  Variant name;
  fontName_ = given(fontName) && SUCCEEDED(VariantChangeType(name, fontName, VT_BSTR)) ? name.Bstr() : std::string();
  // The colours are converted but not used by this control.
  kv::Discard(asInt(fontColorNormal));
  kv::Discard(asInt(fontColorVisited));
  fontHeight_ = asInt(fontHeight);
  fontWeight_ = asInt(fontWeight);
  fontItalic_ = asBool(fontItalic);
  fontUnderline_ = asBool(fontUnderline);
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetFunctionID(int32_t functionId) {
  // Goes into the header's menu name when ReadHeaderFeatures builds it.
  functionId_ = functionId;
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetModuleID(const std::string& moduleId) {
  moduleId_ = moduleId;
  return S_OK;
}

HRESULT CStaticDisplayCtrl::SetValidity(int32_t validity) {
  if (!inHeader_) return S_OK;
  invalidInHeader_ = validity == 0;
  // Together with the zero sizes from GetDimension this removes the row from the header.
  widget_->setVisible(!invalidInHeader_);
  // Asked for directly, because validity does not change what Measure compares and no layout would
  // follow from it.
  RequestLayout();
  return S_OK;
}

}  // namespace kv::display
