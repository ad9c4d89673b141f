/*
 * Implements a display row with a label and one push button that either runs a device method or
 * asks the frame to show a module. SetVariableInfo binds the row: it reads the texts, sets the
 * enabled state and attaches the observer, and it relies on the parameter type having been set
 * before. Mouse clicks arrive through a Qt connection and Enter through an event filter; both end
 * in Press. The control passes itself along as the status object of the request, and putStatus
 * records the outcome. UpdateDimensions works out the wanted widths, and SetLayout applies those
 * the owner grants.
 */
#include "displaycontrols/button/CButtonDisplayCtrl.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/loop/MessageLoop.h"
#include "platform/sdk/SdkManager.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::gui::DialogUnitsToPixelsX;
using kv::gui::DialogUnitsToPixelsY;

namespace {

constexpr int32_t kValidityKind = 5;
constexpr const char* kHyperlinkFeature = "EnableHyperlinksInMethods";

}  // namespace

std::optional<bool> ButtonEnabledFor(int32_t displayCondition, int32_t handling) {
  // Condition 1 is turned into handling 0 before the switch, so it also wins over an unknown
  // handling: (1, 3) gives false, while (0, 3) gives no answer.
  if (displayCondition == 1) handling = 0;
  switch (handling) {
    case 0: return false;
    case 1:
    case 2: return true;
    default: return std::nullopt;
  }
}

// Passes the button's keys and focus changes to the control: Enter presses, Tab and Escape keep
// their usual meaning.
class ButtonInputFilter final : public QObject {
public:
  explicit ButtonInputFilter(CButtonDisplayCtrl& ctrl) : ctrl_(ctrl) {}
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning false hands the key on to the button, so Space and Tab keep working; both the
        // main and the keypad Enter are taken.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        ctrl_.OnEnter();
        // True ends the handling here, so neither the button nor its parents see the Enter a
        // second time.
        return true;
      }
      // The filter only listens to focus changes: with true, the button would miss its own focus
      // handling.
      case QEvent::FocusIn: ctrl_.OnSetFocus(); return false;
      case QEvent::FocusOut: ctrl_.OnKillFocus(); return false;
      default: return false;
    }
  }

private:
  CButtonDisplayCtrl& ctrl_;
};

// The label, button and icon are children of widget_, so disposing of widget_ in the destructor
// covers them too.
CButtonDisplayCtrl::CButtonDisplayCtrl() {
  widget_ = new QWidget;
  widget_->resize(DialogUnitsToPixelsX(kTemplateWidthDlu), DialogUnitsToPixelsY(kTemplateHeightDlu));
  label_ = new CHyperLinkWnd(widget_);
  label_->setGeometry(kv::gui::DialogUnitsRect(4, 2, 86, 9));
  label_->setText("-----------");
  button_ = new QPushButton(">>", widget_);
  button_->setGeometry(kv::gui::DialogUnitsRect(94, 0, 60, 13));
  button_->setFocusPolicy(Qt::StrongFocus);
  button_->setFont(*SharedFont());
  // The base's state icon: kept for the layout width, never shown.
  icon_ = new CStateIconWnd(widget_);
  icon_->move(DialogUnitsToPixelsX(160), DialogUnitsToPixelsY(0));
  icon_->hide();
  // Even hidden, the icon passes its width on to the shared default icon width, which only grows.
  CVQDtmBase::SetDefIcondx(icon_->width());
  input_ = std::make_unique<ButtonInputFilter>(*this);
  button_->installEventFilter(input_.get());
  // widget_ is the context object of the connection, which is why the destructor names it when
  // disconnecting.
  QObject::connect(button_, &QPushButton::clicked, widget_, [this](bool) { OnClicked(); });
}

CButtonDisplayCtrl::~CButtonDisplayCtrl() {
  // The timer callback, the filter and the click handler all refer to this object, so they are cut
  // off before the widget is handed over for disposal.
  StopReleaseTimer();
  button_->removeEventFilter(input_.get());
  QObject::disconnect(button_, nullptr, widget_, nullptr);  // the widget outlives this object a while
  kv::gui::DisposeWidget(widget_);
}

// ------------------------------------------------------------------ binding

HRESULT CButtonDisplayCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef,
                                            const std::string& legend, int32_t displayCondition,
                                            const std::string& alignment, const std::string& formatControl,
                                            IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                                            int32_t status) {
  try {
    // Set before the steps that can fail, so EnableObservers tries to activate access even after a
    // binding that returned an error.
    variableBound_ = true;
    SetPresentationModel(presentation);
    widget_->setObjectName(QString::fromStdString(varId));
    // Stored early because the attach step below and later presses use this access type.
    access_ = status;
    SetDisplayInfo(displayCondition, alignment, formatControl);
    const HRESULT queried = QueryOptional(sdkManager, manager_);
    // Thrown so that a failed query leaves by the same catch as errors from the helpers, which
    // turns them into the returned HRESULT.
    if (FAILED(queried)) throw ComCallError(queried);

    kv::guixml::IGuiXmlModel* model = PresentationModel();
    kv::IgnoreFailed(ReadParameterInfo(item_, varId, labelRef, legend, ParType(), model), "ReadParameterInfo");
    // Stored even if the texts could not be read: Press sends it to the frame for modules, and
    // OnLanguageIDChange reads the texts again with it.
    item_.parameterId = varId;
    if (model) BuildHelpCommand(item_, model);
    ApplyLabelAndLink(sdkManager);
    ApplyEnabledState();

    // The kind has to be set before the observer is attached.
    item_.SetObserverKind(kValidityKind);
    // Binding again with the same access type keeps the existing observer instead of attaching a
    // second one.
    if (!item_.IsAttached(access_))
      kv::IgnoreFailed(item_.AttachObserver(varId, manager_.Get(), static_cast<ISDKObserverCallback*>(this), access_),
                       "AttachObserver");
    UpdateDimensions();
    AttachProcessing(item_, sdkProcessing);
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// The label's text and tool tip, and its link when the module asks for links on method labels.
void CButtonDisplayCtrl::ApplyLabelAndLink(IUnknown* sdkManager) {
  bool link = false;
  if (kv::guixml::IGuiXmlModel* model = PresentationModel()) {
    kv::guixml::OptText feature;
    // A failed query counts as a missing feature, so the label stays plain text.
    if (FAILED(model->GetModuleFeature(moduleId_, kHyperlinkFeature, &feature))) feature.reset();
    link = feature && *feature == "Enabled";
  }
  if (link)
    label_->Enable(item_.helpApplication, item_.helpArgument, sdkManager);
  else
    label_->Enable("", "", nullptr);
  // "Zero point" becomes "Zero point: ", while an empty label becomes a single blank.
  label_->setText(QString::fromStdString(item_.labelText.empty() ? std::string(" ") : item_.labelText + ": "));
  labelTip_ = EscapeToolTipText(LabelTipText(item_, item_.toolTipText));
  label_->setToolTip(QString::fromStdString(labelTip_));
}

void CButtonDisplayCtrl::ApplyEnabledState() {
  // Without an answer from ButtonEnabledFor, the enabled state and focus policy stay as they were.
  if (const std::optional<bool> enabled = ButtonEnabledFor(DisplayCondition(), HandlingMode())) {
    button_->setEnabled(*enabled);
    button_->setFocusPolicy(*enabled ? Qt::StrongFocus : Qt::NoFocus);
  }
  Repaint();
}

HRESULT CButtonDisplayCtrl::EnableObservers(int32_t) {
  // The access type comes from SetVariableInfo, not from the argument; before a binding the call
  // just repaints.
  if (variableBound_) kv::IgnoreFailed(item_.ActivateAccess(access_), "ActivateAccess");
  Repaint();
  return S_OK;
}

HRESULT CButtonDisplayCtrl::Disconnect() {
  // Stopped first, so no release fires on a disconnected control. The button keeps its current
  // pressed look.
  StopReleaseTimer();
  Repaint();
  // Observers are detached while manager_ still holds its reference.
  kv::IgnoreFailed(item_.DetachObservers(), "DetachObservers");
  manager_ = nullptr;
  kv::IgnoreFailed(CBaseDisplayCtrl::SetBaseDisplayDlg(nullptr), "SetBaseDisplayDlg");
  return S_OK;
}

HRESULT CButtonDisplayCtrl::ObserverNotify(int32_t, const Variant&) {
  Repaint();
  return S_OK;
}

HRESULT CButtonDisplayCtrl::putStatus(int32_t status) {
  const WriteOutcome outcome = writeStatus_.PutStatus(status);
  // A code without an outcome leaves the last recorded one in place, so LastOutcome keeps its
  // value when Press sets status 1.
  if (outcome != WriteOutcome::None) outcome_ = outcome;
  return S_OK;
}

// ------------------------------------------------------------------ pressing

void CButtonDisplayCtrl::OnClicked() { Press(false); }

void CButtonDisplayCtrl::OnEnter() {
  // Needed because the method can be called directly, whereas Qt emits no click for a disabled
  // button.
  if (!button_->isEnabled()) return;
  button_->setDown(true);
  Repaint();
  Press(true);
  // Comes after Press, so the 100 ms start when the request call has returned.
  ReleaseLater();
}

void CButtonDisplayCtrl::Press(bool byEnter) {
  // Enter acts on the button that already has the focus, so only a click reports it.
  if (!byEnter) ReportFocus(button_);
  BeginEdit();
  if (ParType() == kv::guixml::PAR_MODULE) {
    if (CommandSink()) CommandSink()->ShowModule(item_.parameterId);
  } else {
    // Set before sending, since the request may already report through putStatus during SendValue
    // and a later reset would overwrite that answer.
    kv::IgnoreFailed(putStatus(1), "putStatus");
    try {
      // The inner cast picks the ISDKAsyncStatus base, because the class reaches IUnknown through
      // several interfaces. A method has no value to send, hence the null.
      kv::IgnoreFailed(item_.SendValue(nullptr, access_, static_cast<IUnknown*>(static_cast<ISDKAsyncStatus*>(this))),
                       "SendValue");
    } catch (const ComCallError&) {
      // A status object the processing cannot take: nothing was sent.
      kv::IgnoreFailure();
    }
  }
  Repaint();
  // Reached after a ComCallError as well, because the catch sits inside the branch; the edit is
  // closed either way.
  EndEdit();
  Repaint();
}

// The button comes up again after a short time on the thread's loop (at once without a loop).
void CButtonDisplayCtrl::ReleaseLater() {
  // A second Enter within the 100 ms restarts the wait instead of leaving two timers running.
  StopReleaseTimer();
  // Remembered so that the timer is later stopped on the loop that started it.
  releaseLoop_ = kv::MessageLoop::Current();
  if (!releaseLoop_) {
    button_->setDown(false);
    return;
  }
  releaseTimer_ = releaseLoop_->StartTimer(kPressedMs, [this] {
    StopReleaseTimer();
    button_->setDown(false);
    Repaint();
  });
}

// A timer id of 0 means none is running, so repeated calls do nothing.
void CButtonDisplayCtrl::StopReleaseTimer() {
  if (releaseLoop_ && releaseTimer_ != 0) releaseLoop_->StopTimer(releaseTimer_);
  releaseTimer_ = 0;
  releaseLoop_ = nullptr;
}

void CButtonDisplayCtrl::OnSetFocus() {
  ReportFocus(button_);
  BeginEdit();
}

void CButtonDisplayCtrl::OnKillFocus() {
  EndEdit();
  Repaint();
}

// ------------------------------------------------------------------ texts and layout

HRESULT CButtonDisplayCtrl::SetLabel(const std::string& label) {
  // Changes just the shown text. item_.labelText stays, so the next language change shows the
  // item's label again.
  label_->setText(QString::fromStdString(label.empty() ? label : label + ": "));
  return S_OK;
}

HRESULT CButtonDisplayCtrl::SetText(const std::string& text) {
  button_->setText(QString::fromStdString(text));
  // UpdateDimensions stands first so that the wanted sizes are refreshed even without an owner.
  if (UpdateDimensions() && Owner()) kv::IgnoreFailed(Owner()->LayoutDisplay(), "LayoutDisplay");
  Repaint();
  return S_OK;
}

HRESULT CButtonDisplayCtrl::OnLanguageIDChange(IUnknown* presentation) {
  try {
    SetPresentationModel(presentation);
    kv::guixml::IGuiXmlModel* model = PresentationModel();
    // Reads the texts again from the new model with the id, label reference and legend kept since
    // the binding.
    kv::IgnoreFailed(ReadParameterInfo(item_, item_.parameterId, item_.labelRef, item_.legend, ParType(), model),
                     "ReadParameterInfo");
    if (model) BuildHelpCommand(item_, model);
    ApplyLabelAndLink(manager_ ? static_cast<IUnknown*>(manager_.Get()) : nullptr);
    if (UpdateDimensions() && Owner()) kv::IgnoreFailed(Owner()->LayoutDisplay(), "LayoutDisplay");
    Repaint();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

bool CButtonDisplayCtrl::UpdateDimensions() {
  int32_t labelWidth = 0, valueWidth = 0, unitWidth = 0, height = 0;
  kv::IgnoreFailed(GetDefaultDimension(&labelWidth, &valueWidth, &unitWidth, &height), "GetDefaultDimension");
  const QFontMetrics metrics(label_->font());
  labelWidth = std::max(labelWidth, static_cast<int32_t>(metrics.horizontalAdvance(label_->text())));
  // QRect::bottom() is top + height - 1, so the 1 gives the real lower edge: top 0 and height 20
  // give 19 + 1 = 20.
  height = std::max({height, static_cast<int32_t>(metrics.height()), label_->geometry().bottom() + 1,
                     button_->geometry().bottom() + 1});
  // Replaces the default value width: the button asks for the width it has now.
  valueWidth = button_->width();
  // Compares with the previous wanted height, so it must run before wantedWidths_ is overwritten.
  // With 100 applied to the label and 120 needed, the row must be laid out again. The value and
  // unit columns count together.
  const bool changed = appliedWidths_[0] < labelWidth || height != wantedWidths_[3] ||
                       appliedWidths_[2] + appliedWidths_[1] < valueWidth;
  wantedWidths_ = {labelWidth, valueWidth, 0, height};
  return changed;
}

HRESULT CButtonDisplayCtrl::SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) {
  appliedWidths_ = {dxLabel, dxValue, dxUnit};
  label_->setGeometry(0, label_->y(), std::max(0, dxLabel), label_->height());
  // With dxLabel 100 and dxValue 60 the button starts at 105 and the row becomes 165 wide. dxUnit
  // places nothing here, but UpdateDimensions counts it as room for the button.
  button_->setGeometry(dxLabel + 5, button_->y(), std::max(0, dxValue), button_->height());
  // The height can grow but never shrinks here.
  widget_->resize(dxLabel + dxValue + 5, std::max(widget_->height(), wantedWidths_[3]));
  return S_OK;
}

// update() only schedules painting, and Qt merges repeated requests, so the frequent calls cost
// little.
void CButtonDisplayCtrl::Repaint() { widget_->update(); }

// ------------------------------------------------------------------ simple members

HRESULT CButtonDisplayCtrl::SetHandlingType(const Variant& handlingType) {
  const HRESULT hr = CBaseDisplayCtrl::SetHandlingType(handlingType);
  // The base has to take the new handling first, because ApplyEnabledState reads it back through
  // HandlingMode().
  ApplyEnabledState();
  return hr;
}

HRESULT CButtonDisplayCtrl::GetPossibleCursorWindow(QWidget** cursorWindow) {
  if (cursorWindow) *cursorWindow = nullptr;
  return S_OK;
}

}  // namespace kv::display
