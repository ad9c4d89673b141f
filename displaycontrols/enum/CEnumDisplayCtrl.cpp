/*
 * Shows a variable with enumerated values as a drop-down list, list box, radio buttons, check
 * boxes or plain read-only text, and writes the user's choice back. SetVariableInfo loads the
 * entries, builds one presentation and binds the observers; EnableObservers then activates them.
 * Delivered values run through ObserverNotify, which keeps the last one in lastShown_. Input
 * arrives through the event filter and the widget signals and either goes to WriteSelection or
 * waits for Enter. A refused, failed or abandoned choice is undone by feeding lastShown_ to
 * ObserverNotify again, and updating_ and writePending_ keep handlers from reacting to the
 * control's own changes.
 */
#include "displaycontrols/enum/CEnumDisplayCtrl.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

#include <algorithm>

#include "displaycontrols/base/CVQDtmBase.h"
#include "displaycontrols/base/Logger.h"
#include "displaycontrols/controlbase/HyperLink.h"
#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/dtmobjects/TextMeasure.h"
#include "displaycontrols/static/StaticCallbacks.h"
#include "guixml/IGuiXmlModel.h"
#include "platform/com/ComCreate.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/FrameCommandSink.h"
#include "platform/gui/TrackingTip.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/sdk/SdkManager.h"

namespace kv::display {

using kv::dtm::ComCallError;
using kv::gui::DialogUnitsToPixelsX;
using kv::gui::DialogUnitsToPixelsY;

namespace {

constexpr int kHintMaxWidth = 270;
constexpr size_t kHintMaxCharacters = 8191;

// Plain text format makes an entry containing markup characters appear literally. The parent owns
// the label.
QLabel* MakeStatic(QWidget* parent, const QRect& rect) {
  auto* label = new QLabel(parent);
  label->setGeometry(rect);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  return label;
}

// At most kHintMaxCharacters code points of a UTF-8 text.
std::string CutHintText(const std::string& text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and are not counted. A two-byte character such as
    // C3 A4 counts once, for C3, since A4 & C0 is 80.
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) == 0x80u) continue;
    // True at the first byte of character 8192, so the cut falls between two characters and never
    // inside one.
    if (characters++ == kHintMaxCharacters) return text.substr(0, i);
  }
  return text;
}

}  // namespace

// The drop-down list: tells the control when its list opens and closes, and whether the last
// selection came from keys or the wheel while the list was closed.
class EnumCombo final : public QComboBox {
public:
  EnumCombo(QWidget* parent, CEnumDisplayCtrl& ctrl) : QComboBox(parent), ctrl_(ctrl) {}
  // The control learns of the opening before the list appears, so a value delivered meanwhile
  // already finds dropDownOpen_ set.
  void showPopup() override {
    stepping = false;  // what the open list chooses is a choice, whatever key opened it
    ctrl_.OnComboDropDown(true);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    ctrl_.OnComboDropDown(false);
  }
  // Set by EnumInputFilter for a wheel turn or a stepping key; the handler of the activated signal
  // reads and clears it.
  bool stepping = false;

private:
  CEnumDisplayCtrl& ctrl_;
};

// One radio button or check box with the text window that stands in for its text when the
// control is read only.
struct CEnumDisplayCtrl::ButtonRow {
  // Both widgets are children of the control's widget. DestroyButtons gives them to DisposeWidget;
  // the row deletes neither.
  QAbstractButton* button = nullptr;
  QLabel* text = nullptr;
};

// Passes the keys and focus changes of the control's windows to the control: Tab stays with the
// window, Enter writes, Escape restores, letters search the drop-down list, arrows move among the
// buttons.
class EnumInputFilter final : public QObject {
public:
  explicit EnumInputFilter(CEnumDisplayCtrl& ctrl) : ctrl_(ctrl) {}

  // Returning true swallows the event. That happens for handled keys alone; wheel, resize and
  // focus events are noted and still reach the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    switch (event->type()) {
      case QEvent::KeyPress: return Key(widget, static_cast<QKeyEvent*>(event));
      case QEvent::Wheel:
        // EnumCombo declares no Q_OBJECT, so qobject_cast could not tell it from a plain
        // QComboBox.
        if (auto* combo = dynamic_cast<EnumCombo*>(widget)) combo->stepping = true;
        return false;
      case QEvent::Resize:
        if (widget == ctrl_.Widget()) ctrl_.OnResized();
        return false;
      case QEvent::FocusIn:
        // Opening the drop-down list moves the focus to its popup and back. Ignoring that reason
        // here and for FocusOut keeps the edit from ending while the user picks an entry.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) FocusIn(widget);
        return false;
      case QEvent::FocusOut:
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) FocusOut(widget);
        return false;
      default: return false;
    }
  }

private:
  bool Key(QWidget* widget, QKeyEvent* key) {
    const int code = key->key();
    if (code == Qt::Key_Return || code == Qt::Key_Enter) {
      ctrl_.OnEnter();
      return true;
    }
    if (code == Qt::Key_Escape) {
      ctrl_.OnEscape();
      return true;
    }
    auto* combo = dynamic_cast<EnumCombo*>(widget);
    if (combo) {
      // Any other key clears the flag again, so a mark left by an arrow key that changed nothing
      // does not stick to a later choice.
      combo->stepping = code == Qt::Key_Up || code == Qt::Key_Down || code == Qt::Key_PageUp ||
                        code == Qt::Key_PageDown || code == Qt::Key_Home || code == Qt::Key_End;
      const QString text = key->text();
      if (text.size() == 1 && IsSearchLetter(text.at(0).unicode())) {
        ctrl_.OnLetter(text.at(0).unicode());
        return true;  // the list's own search would match the leading blank of every entry
      }
      return false;
    }
    // Qt moves within a button group on arrow keys by itself. Swallowing them leaves OnArrow as
    // the one place that moves check and focus.
    if (qobject_cast<QAbstractButton*>(widget)) {
      if (code == Qt::Key_Left || code == Qt::Key_Up) {
        ctrl_.OnArrow(-1);
        return true;
      }
      if (code == Qt::Key_Right || code == Qt::Key_Down) {
        ctrl_.OnArrow(1);
        return true;
      }
    }
    return false;
  }

  void FocusIn(QWidget* widget) {
    if (widget == ctrl_.ComboBox())
      ctrl_.OnComboSetFocus();
    else if (widget == ctrl_.ListBox())
      ctrl_.OnListSetFocus();
    else if (qobject_cast<QAbstractButton*>(widget))
      ctrl_.OnButtonSetFocus(widget);
    else if (widget == ctrl_.Widget())
      ctrl_.OnDialogSetFocus();
  }

  void FocusOut(QWidget* widget) {
    // Qt has already switched its focus widget when FocusOut arrives, so this is the window
    // gaining the focus, or null when no window of the application does.
    QWidget* now = QApplication::focusWidget();
    if (widget == ctrl_.ComboBox())
      ctrl_.OnComboKillFocus(now);
    else if (widget == ctrl_.ListBox())
      ctrl_.OnListKillFocus(now);
    else if (qobject_cast<QAbstractButton*>(widget))
      ctrl_.OnButtonKillFocus(widget, now);
    else if (widget == ctrl_.Widget())
      ctrl_.OnDialogKillFocus(now);
  }

  CEnumDisplayCtrl& ctrl_;
};

// ------------------------------------------------------------------ creation

CEnumDisplayCtrl::CEnumDisplayCtrl() {
  // All value windows are created here and stay hidden; BuildPresentation later shows the one that
  // fits. Positions are given in dialog units and converted to pixels.
  widget_ = new QWidget;
  widget_->resize(DialogUnitsToPixelsX(kTemplateWidthDlu), DialogUnitsToPixelsY(kTemplateHeightDlu));
  input_ = std::make_unique<EnumInputFilter>(*this);
  label_ = new CHyperLinkWnd(widget_);
  label_->setGeometry(kv::gui::DialogUnitsRect(4, 3, 86, 11));
  label_->setText("Static Label");
  unit_ = MakeStatic(widget_, kv::gui::DialogUnitsRect(183, 3, 37, 11));

  combo_ = new EnumCombo(widget_, *this);
  const QRect comboRect = kv::gui::DialogUnitsRect(94, 1, 65, 13);
  // The style may need more height than 13 dialog units give, so the larger of the two is taken.
  // This height also becomes the row height of the buttons.
  combo_->setGeometry(comboRect.x(), comboRect.y(), comboRect.width(),
                      std::max(comboRect.height(), combo_->sizeHint().height()));
  combo_->hide();
  list_ = new QListWidget(widget_);
  list_->setGeometry(kv::gui::DialogUnitsRect(94, 1, 65, 30));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->hide();
  readOnly_ = MakeStatic(widget_, kv::gui::DialogUnitsRect(94, 1, 65, 12));
  readOnly_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  readOnly_->setEnabled(false);
  readOnly_->hide();
  icon_ = new CStateIconWnd(widget_);
  icon_->move(DialogUnitsToPixelsX(163), DialogUnitsToPixelsY(2));
  radioGroup_ = new QButtonGroup(widget_);
  radioGroup_->setExclusive(true);

  for (QWidget* w : {static_cast<QWidget*>(combo_), static_cast<QWidget*>(list_), static_cast<QWidget*>(readOnly_)})
    w->setFont(*SharedFont());
  // The read-only text gets no filter, as it never takes the focus.
  for (QWidget* w : {widget_, static_cast<QWidget*>(combo_), static_cast<QWidget*>(list_)})
    w->installEventFilter(input_.get());

  // Qt emits activated for user choices and not for setCurrentIndex, so showing a delivered value
  // cannot start a write. The stepping mark is cleared before the handler runs, so it counts for
  // one choice.
  QObject::connect(combo_, &QComboBox::activated, widget_, [this](int) {
    const bool stepped = combo_->stepping;
    combo_->stepping = false;
    OnComboSelChange(stepped);
  });
  // Unlike activated, currentRowChanged also fires for changes made by code. That is why the
  // methods that fill, clear or set the list hold a QSignalBlocker.
  QObject::connect(list_, &QListWidget::currentRowChanged, widget_, [this](int) { OnListSelChange(); });

  // Window initialisation: state 0 and the icon width for every control's layout.
  UpdateStateIcon(0);
  CVQDtmBase::SetDefIcondx(icon_->width());
}

CEnumDisplayCtrl::~CEnumDisplayCtrl() {
  HideHint();
  // hidePopup calls back into OnComboDropDown, so an open list has to be closed while this object
  // is still intact.
  if (dropDownOpen_) combo_->hidePopup();
  // Taken off before disposal, so that focus changes caused by the vanishing widgets do not reach
  // a control under destruction.
  for (QWidget* w : {widget_, static_cast<QWidget*>(combo_), static_cast<QWidget*>(list_)})
    w->removeEventFilter(input_.get());
  for (auto& row : buttons_) row->button->removeEventFilter(input_.get());
  // The widgets outlive this object until their deferred deletion: they call it no more.
  QObject::disconnect(combo_, nullptr, widget_, nullptr);
  QObject::disconnect(list_, nullptr, widget_, nullptr);
  for (auto& row : buttons_) QObject::disconnect(row->button, nullptr, widget_, nullptr);
  kv::gui::DisposeWidget(widget_);
}

QLabel* CEnumDisplayCtrl::LabelWindow() const { return label_; }

QComboBox* CEnumDisplayCtrl::ComboBox() const { return combo_; }

// The position in the result equals the position among the shown entries, as FillEntries adds one
// button per entry in order.
std::vector<QAbstractButton*> CEnumDisplayCtrl::Buttons() const {
  std::vector<QAbstractButton*> out;
  for (const auto& row : buttons_) out.push_back(row->button);
  return out;
}

std::vector<QLabel*> CEnumDisplayCtrl::ButtonTexts() const {
  std::vector<QLabel*> out;
  for (const auto& row : buttons_) out.push_back(row->text);
  return out;
}

// ------------------------------------------------------------------ binding

HRESULT CEnumDisplayCtrl::SetVariableInfo(const std::string& varId, const std::string& labelRef,
                                          const std::string& legend, int32_t displayCondition,
                                          const std::string& alignment, const std::string& formatControl,
                                          IUnknown* presentation, IUnknown* sdkManager, IUnknown* sdkProcessing,
                                          int32_t status) {
  // The order matters: the parameter info fills item_, handling and display condition decide
  // editable_, BuildPresentation picks the window from both, and FillEntries needs that window.
  // Observers are bound once there is something to show values in. A ComCallError from any step
  // becomes the return code.
  try {
    variableBound_ = true;
    SetPresentationModel(presentation);
    varId_ = varId;
    widget_->setObjectName(QString::fromStdString(varId));
    access_ = status;
    // Access status 0 marks the state as offline.
    state_.SetOffline(access_ == 0);
    SetDisplayInfo(displayCondition, alignment, formatControl);
    kv::guixml::IGuiXmlModel* model = PresentationModel();
    // Without a model the call still succeeds, but there are no entries, no presentation and no
    // observers.
    if (!model) return S_OK;

    kv::IgnoreFailed(ReadParameterInfo(item_, varId, labelRef, legend, ParType(), model), "ReadParameterInfo");
    BuildHelpCommand(item_, model);
    const HRESULT taken =
        item_.LoadParameterInfo(varId, static_cast<kv::guixml::ParType>(ParType()), static_cast<IUnknown*>(model));
    // SetHandlingByDisplay lets the display's handling mode replace the variable's own. It is read
    // here, so it has to be set before binding.
    const int32_t handling = handlingByDisplay_ ? HandlingMode() : item_.handlingType;
    // Handling 0 or display condition 1 makes the control read only.
    editable_ = handling != 0 && DisplayCondition() != 1;
    if (SUCCEEDED(taken)) BuildPresentation(editable_);
    FillEntries(true);

    // Label, its link and tool tip, and the conditional labels.
    ApplyLabel(item_.labelText);
    label_->Enable(item_.helpApplication, item_.helpArgument, sdkManager);
    SetLabelToolTip(LabelTipText(item_, item_.toolTipText));
    ReadConditionalLabels(item_, varId, model);

    BindObservers(varId, sdkManager);
    hintText_ = CutHintText(GetGuiLabel("toolInfoPressEnter"));
    AttachProcessing(item_, sdkProcessing);
    // Comes last, when label and entries have their final texts and can be measured.
    SizeCheck();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// Chooses the presentation from the control type. Each type other than list, radio or check box
// ends in the default branch: a drop-down list when editable, a plain text window when not. A
// read-only list box stays a list box but is disabled.
void CEnumDisplayCtrl::BuildPresentation(bool editable) {
  auto hideCombo = [this] {
    combo_->hide();
    combo_->setEnabled(false);
    combo_->setFocusPolicy(Qt::NoFocus);
  };
  auto moveUp = [](QWidget* w) { w->move(w->x(), w->y() - 1); };
  QWidget* valueWindow = nullptr;
  switch (CtrlType()) {
    case CONTROL_LIST:
      presentation_ = Presentation::List;
      list_->setEnabled(editable);
      list_->setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
      list_->clear();
      hideCombo();
      valueWindow = list_;
      break;
    case CONTROL_RADIO:
    case CONTROL_CHECKBOX:
      presentation_ = CtrlType() == CONTROL_RADIO ? Presentation::Radio : Presentation::CheckBox;
      // Buttons have no single value window, so valueWindow stays null and the hidden drop-down
      // list lends its rectangle below.
      hideCombo();
      break;
    default:
      if (editable) {
        presentation_ = Presentation::Combo;
        combo_->setEnabled(true);
        combo_->setFocusPolicy(Qt::StrongFocus);
        combo_->clear();
        valueWindow = combo_;
      } else {
        presentation_ = Presentation::ReadOnly;
        readOnly_->setEnabled(true);
        readOnly_->setFocusPolicy(Qt::NoFocus);
        hideCombo();
        valueWindow = readOnly_;
      }
      moveUp(valueWindow);
      break;
  }
  // The value rectangle; buttons start at the (hidden) drop-down list's place, one row each.
  const QRect rect = valueWindow ? valueWindow->geometry() : combo_->geometry();
  if (valueWindow) valueWindow->show();
  valueLeft_ = rect.left();
  valueTop_ = rect.top();
  // Right and bottom lie one past the last pixel, unlike QRect::right(): left 100 and width 50
  // give 150 here, where QRect::right() would say 149.
  valueRight_ = rect.left() + rect.width();
  valueBottom_ = rect.top() + rect.height();
  rowHeight_ = combo_->height();
  const bool buttons = presentation_ == Presentation::Radio || presentation_ == Presentation::CheckBox;
  // Reserves one row per entry: three entries of 20 pixels starting at 10 end at 70.
  if (buttons && item_.entries.GetCount() > 0) valueBottom_ = valueTop_ + item_.entries.GetCount() * rowHeight_;
}

// The order of these texts defines the index that the list, the drop-down list and the buttons
// share with item_.entries; ShowValue and SelectedValue depend on it.
std::vector<std::string> CEnumDisplayCtrl::EntryTexts() const {
  std::vector<std::string> texts;
  for (const auto& entry : item_.entries.ValidEntries()) texts.push_back(entry.displayText);
  return texts;
}

// Fills the presentation from the shown entries: at binding the buttons run along the value
// column of the last layout, later along the widest text from the value rectangle's left.
void CEnumDisplayCtrl::FillEntries(bool atBinding) {
  // Adding and selecting rows would otherwise raise currentRowChanged and be taken for a user's
  // selection.
  const QSignalBlocker comboBlock(combo_);
  const QSignalBlocker listBlock(list_);
  const QFontMetrics metrics(*SharedFont());
  const std::vector<std::string> texts = EntryTexts();
  const bool buttons = presentation_ == Presentation::Radio || presentation_ == Presentation::CheckBox;
  int32_t top = valueTop_;
  for (size_t i = 0; i < texts.size(); ++i) {
    const QString text = QString::fromStdString(texts[i]);
    // The maximum only grows: a later, shorter set of entries leaves the value column as wide as
    // before.
    widestText_ = std::max(widestText_, static_cast<int32_t>(metrics.horizontalAdvance(text)));
    if (buttons) {
      // With applied widths of 150 for the label and 90 for the value, a button made at binding
      // starts at 155 and is 90 wide.
      const int32_t left = atBinding ? appliedWidths_[0] + 5 : valueLeft_;
      const int32_t width = atBinding ? appliedWidths_[1] : widestText_;
      AddButton(static_cast<int32_t>(i), texts[i], QRect(left, top, std::max(width, 0), rowHeight_), editable_);
      // Moves the bottom edge along with the last button, because UpdateDimensions derives the
      // row's height from it.
      valueBottom_ = top + rowHeight_;
      top += rowHeight_;
      if (!atBinding) SizeCheck();
    } else if (presentation_ == Presentation::Combo) {
      combo_->addItem(text);
      // Each added entry becomes current, so the last one stays selected until ShowValue sets the
      // real value.
      combo_->setCurrentIndex(combo_->count() - 1);
    } else if (presentation_ == Presentation::List) {
      list_->addItem(text);
      list_->setCurrentRow(list_->count() - 1);
    }
  }
}

// The index serves as the button's id in the radio group and matches its place in buttons_. Check
// boxes do not join the group, so several can be checked at once.
void CEnumDisplayCtrl::AddButton(int32_t index, const std::string& text, const QRect& rect, bool editable) {
  auto row = std::make_unique<ButtonRow>();
  const QString qtext = QString::fromStdString(text);
  if (presentation_ == Presentation::Radio) {
    auto* radio = new QRadioButton(qtext, widget_);
    radioGroup_->addButton(radio, index);
    row->button = radio;
  } else {
    row->button = new QCheckBox(qtext, widget_);
  }
  row->button->setFont(*SharedFont());
  row->button->setGeometry(rect);
  row->button->setFocusPolicy(Qt::StrongFocus);
  // The text window sits 20 pixels right of and 3 below the button's corner, leaving the indicator
  // visible. SetLayout repeats the same offset.
  row->text = MakeStatic(widget_, rect.translated(20, 3));
  row->text->setFont(*SharedFont());
  row->text->hide();
  row->text->setEnabled(false);
  if (!editable) {
    // Read only: the button shows no text of its own and takes no focus; its text window does.
    row->button->setEnabled(false);
    row->button->setFocusPolicy(Qt::NoFocus);
    row->button->setText(QString());
    row->text->setText(qtext);
    row->text->setEnabled(true);
    row->text->show();
  }
  row->button->installEventFilter(input_.get());
  // Qt emits clicked for user clicks and not for setChecked, so ObserverNotify can check buttons
  // without causing a write.
  QObject::connect(row->button, &QAbstractButton::clicked, widget_, [this](bool) { OnButtonClicked(); });
  row->button->show();
  buttons_.push_back(std::move(row));
}

// The filter comes off first, so that a disposed button losing the focus no longer reports to the
// control. For check boxes removeButton has no effect, since they were never in the group.
void CEnumDisplayCtrl::DestroyButtons() {
  for (auto& row : buttons_) {
    row->button->removeEventFilter(input_.get());
    radioGroup_->removeButton(row->button);
    kv::gui::DisposeWidget(row->button);
    kv::gui::DisposeWidget(row->text);
  }
  buttons_.clear();
}

// A failed creation yields a null callback rather than an error, so binding goes on.
kv::ComPtr<IStaticStatusCallback> CEnumDisplayCtrl::MakeStatusCallback() {
  kv::ComPtr<IStaticStatusCallback> callback;
  if (FAILED(kv::CreateInstance(kStaticStatusCallbackProgId, &callback))) callback = nullptr;
  return callback;
}

void CEnumDisplayCtrl::BindObservers(const std::string& varId, IUnknown* sdkManager) {
  const HRESULT queried = QueryOptional(sdkManager, manager_);
  // Caught in SetVariableInfo, which returns the code to its caller.
  if (FAILED(queried)) throw ComCallError(queried);
  // The class reaches IUnknown through several interfaces, so the conversion must name one of them
  // to be unambiguous.
  IUnknown* self = static_cast<IBaseDisplayCtrl*>(this);
  // An item that is already attached for this access status is left alone, so binding again does
  // not attach it twice.
  if (!item_.IsAttached(access_))
    kv::IgnoreFailed(item_.AttachObserver(varId, manager_.Get(), static_cast<ISDKObserverCallback*>(this), access_),
                     "AttachObserver");

  kv::ComPtr<IStaticUnitCallback> unit;
  if (FAILED(kv::CreateInstance(kStaticUnitCallbackProgId, &unit))) unit = nullptr;
  BindCallbackObserver(unitItem_, unitCallback_, unit, &IStaticUnitCallback::SetUnitWindow, self, varId, manager_.Get(),
                       access_);
  // The state: the combined state kind first, the plain status where the manager lacks it.
  BindCallbackObserver(stateItem_, stateCallback_, MakeStatusCallback(), &IStaticStatusCallback::SetStatusWindow, self,
                       varId, manager_.Get(), access_, true);
  if (item_.conditionalLabel != 0)
    BindCallbackObserver(labelRefItem_, labelRefCallback_, MakeStatusCallback(),
                         &IStaticStatusCallback::SetLabelRefWindow, self, varId, manager_.Get(), access_);
  // 1 selects the observer for valid items, 2 the one for extended valid items, and any other
  // attribute becomes 0, for which neither is bound. The mode is also passed along whenever a
  // valid set is applied.
  validItemsMode_ = item_.conditionalAttribute == 1 || item_.conditionalAttribute == 2 ? item_.conditionalAttribute : 0;
  if (validItemsMode_ == 1)
    BindCallbackObserver(validItem_, validCallback_, MakeStatusCallback(), &IStaticStatusCallback::SetEnumWindow, self,
                         varId, manager_.Get(), access_);
  else if (validItemsMode_ == 2)
    BindCallbackObserver(extValidItem_, extValidCallback_, MakeStatusCallback(),
                         &IStaticStatusCallback::SetExtEnumWindow, self, varId, manager_.Get(), access_);
}

// The argument is ignored; the access status given at binding counts. Before SetVariableInfo the
// call merely repaints.
HRESULT CEnumDisplayCtrl::EnableObservers(int32_t) {
  if (variableBound_) {
    ActivateItemObservers(access_, {&item_, &unitItem_, &stateItem_, &validItem_, &extValidItem_, &labelRefItem_});
  }
  Repaint();
  return S_OK;
}

// Observers are detached before the callbacks they feed are released, so deliveries stop first.
// The manager and the owning display are given up last.
HRESULT CEnumDisplayCtrl::Disconnect() {
  HideHint();
  DestroyButtons();
  DetachItemObservers({&item_, &unitItem_, &stateItem_, &validItem_, &extValidItem_, &labelRefItem_});
  ReleaseCallback(unitCallback_, &IStaticUnitCallback::SetUnitWindow);
  ReleaseCallback(stateCallback_, &IStaticStatusCallback::SetStatusWindow);
  ReleaseCallback(validCallback_, &IStaticStatusCallback::SetEnumWindow);
  ReleaseCallback(extValidCallback_, &IStaticStatusCallback::SetExtEnumWindow);
  ReleaseCallback(labelRefCallback_, &IStaticStatusCallback::SetLabelRefWindow);
  manager_ = nullptr;
  kv::IgnoreFailed(CBaseDisplayCtrl::SetBaseDisplayDlg(nullptr), "SetBaseDisplayDlg");
  return S_OK;
}

// ------------------------------------------------------------------ showing

bool CEnumDisplayCtrl::ShowValue(int32_t value) {
  // Finds the first shown entry with this key and selects it; the result tells the caller whether
  // the value could be shown. With keys 0, 2 and 5, value 5 gives index 2, while value 3 gives -1
  // and clears the selection of a list or drop-down list.
  const QSignalBlocker comboBlock(combo_);
  const QSignalBlocker listBlock(list_);
  // The first shown entry with the value.
  const auto& shownEntries = item_.entries.ValidEntries();
  const auto at = std::find_if(shownEntries.begin(), shownEntries.end(),
                               [value](const kv::dtm::CDtmTextTriple& entry) { return entry.key == value; });
  const bool found = at != shownEntries.end();
  const int32_t index = found ? static_cast<int32_t>(at - shownEntries.begin()) : -1;
  bool shown = found;
  switch (presentation_) {
    case Presentation::List: list_->setCurrentRow(found ? index : -1); break;
    case Presentation::Radio:
    case Presentation::CheckBox:
      // Only checks the matching button; clearing the others is up to ObserverNotify. The size
      // test covers the time after DestroyButtons, when entries exist without buttons.
      if (found && index < static_cast<int32_t>(buttons_.size()))
        buttons_[static_cast<size_t>(index)]->button->setChecked(true);
      break;
    case Presentation::Combo:
      // The selection is about to change under the open list, so the list is closed first.
      // ObserverNotify returns early for an unchanged value to avoid this.
      if (dropDownOpen_) combo_->hidePopup();
      // Kept when the value has no entry, so OnLetter still has a position to pass to its search.
      if (found) comboIndex_ = index;
      combo_->setCurrentIndex(found ? index : -1);
      break;
    case Presentation::ReadOnly: {
      std::string text;
      if (found && item_.entries.GetText(index, &text) == 0)
        readOnly_->setText(QString::fromStdString(text));
      else {
        readOnly_->setText(QString());
        shown = false;
      }
      break;
    }
    case Presentation::None: shown = false; break;
  }
  SizeCheck();
  return shown;
}

HRESULT CEnumDisplayCtrl::ObserverNotify(int32_t, const Variant& value) {
  // Converts a copy to a 32-bit integer. A value that does not convert leaves the presentation,
  // lastShown_ and the missing mark as they are.
  Variant number = value;
  const bool converted = SUCCEEDED(number.ChangeType(VT_I4));
  const int32_t v = converted ? number.I4() : 0;
  const bool busy = updating_ || writePending_;
  if (dropDownOpen_ && !busy && converted && v == lastShown_) return S_OK;  // keeps the open list open

  // The previous flag is restored at the end instead of false, so a nested call does not lift the
  // guard of the outer one.
  const bool wasUpdating = updating_;
  updating_ = true;
  const bool missingBefore = state_.Missing();
  if (converted) {
    bool shown = false;
    if (presentation_ == Presentation::Radio) {
      const bool exclusive = radioGroup_->exclusive();
      // An exclusive group refuses to uncheck its checked button. Lifting the rule for a moment
      // lets a value without an entry leave all buttons unchecked.
      radioGroup_->setExclusive(false);
      for (auto& row : buttons_) row->button->setChecked(false);
      radioGroup_->setExclusive(exclusive);
      shown = ShowValue(v);
      state_.SetMissing(!shown);
    } else if (presentation_ == Presentation::CheckBox) {
      std::vector<int32_t> keys;
      for (const auto& entry : item_.entries.ValidEntries()) keys.push_back(entry.key);
      const std::vector<bool> checked = CheckedBoxes(keys, v);
      for (size_t i = 0; i < buttons_.size() && i < checked.size(); ++i) buttons_[i]->button->setChecked(checked[i]);
      // A combination of bits is no entry of its own: a failure marks nothing missing.
      shown = ShowValue(v);
      if (shown) state_.SetMissing(false);
    } else {
      shown = ShowValue(v);
      state_.SetMissing(!shown);
    }
    if (shown) {
      HideHint();
      if (state_.BaseState() == 3) UpdateStateIcon(kEnumStateRestore);
    }
    // Remembered even when no entry matches, so that a revert or a new set of valid items starts
    // from the value last delivered.
    lastShown_ = v;
  }
  // The icon is touched only when the missing mark changes, and not while another state overrides
  // it; repeated deliveries of the same kind leave it alone.
  if (state_.Missing() != missingBefore && !state_.Override())
    UpdateStateIcon(state_.Missing() ? kEnumStateMissing : kEnumStateRestore);
  updating_ = wasUpdating;
  return S_OK;
}

// An empty answer from state_ means that the icon keeps its present picture.
void CEnumDisplayCtrl::UpdateStateIcon(int32_t request) {
  if (const std::optional<int32_t> shown = state_.Request(request)) icon_->SetStateIndex(*shown);
}

void CEnumDisplayCtrl::ShowDeliveredState(const DeliveredState& delivered) {
  if (delivered.tipChanged) {
    stateTip_ = delivered.tipText;
    icon_->setToolTip(QString::fromStdString(stateTip_));
  }
  UpdateStateIcon(delivered.state);
}

HRESULT CEnumDisplayCtrl::SetValidEnumItems(const Variant& validItems) {
  // A refused set returns S_FALSE and leaves the windows untouched.
  if (item_.SetValidEntries(validItems, validItemsMode_) != 0) return S_FALSE;
  // Kept because a language change loads the parameter anew and has to apply the same set again.
  savedValidItems_ = validItems;
  {
    const QSignalBlocker comboBlock(combo_);
    const QSignalBlocker listBlock(list_);
    if (presentation_ == Presentation::List)
      list_->clear();
    else if (presentation_ == Presentation::Combo)
      combo_->clear();
  }
  DestroyButtons();
  // Back to the height of one row; FillEntries extends it again for each new button.
  valueBottom_ = valueTop_ + rowHeight_;
  FillEntries(false);
  // Rebuilding lost the selection, so the last value is shown once more. If the new set lacks it,
  // the control turns to the missing state.
  kv::IgnoreFailed(ObserverNotify(0, Variant(lastShown_)), "ObserverNotify");
  return S_OK;
}

// Both kinds of set share one path; validItemsMode_, fixed at binding, tells item_ how to read it.
HRESULT CEnumDisplayCtrl::SetExtValidEnumItems(const Variant& extValidItems) {
  return SetValidEnumItems(extValidItems);
}

// ------------------------------------------------------------------ writing

bool CEnumDisplayCtrl::SelectedValue(int32_t* value) const {
  // Turns a position into the entry's key. An index of -1, meaning nothing selected, fails before
  // the entries are asked.
  auto keyAt = [&](int32_t index) { return index >= 0 && item_.entries.GetKey(index, value) == 0; };
  switch (presentation_) {
    case Presentation::Radio:
      for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->button->isChecked()) return keyAt(static_cast<int32_t>(i));
      return false;
    case Presentation::CheckBox: {
      // The keys of the checked boxes are combined as bits: with keys 1, 2 and 4, the first and
      // third box give 5. No checked box gives 0, which still counts as a selection and can be
      // written.
      int32_t bits = 0;
      for (size_t i = 0; i < buttons_.size(); ++i) {
        int32_t key = 0;
        if (buttons_[i]->button->isChecked() && item_.entries.GetKey(static_cast<int32_t>(i), &key) == 0) bits |= key;
      }
      *value = bits;
      return true;
    }
    case Presentation::List: {
      const QList<QListWidgetItem*> selected = list_->selectedItems();
      return !selected.isEmpty() && keyAt(list_->row(selected.front()));
    }
    case Presentation::Combo: return keyAt(combo_->currentIndex());
    // The text window has no index, so the key is looked up from the text it shows.
    case Presentation::ReadOnly: return item_.GetKeyByText(readOnly_->text().toStdString(), value) == 0;
    case Presentation::None: return false;
  }
  return false;
}

void CEnumDisplayCtrl::WriteSelection() {
  // One write at a time: while one is pending, or while a delivered value is being shown, a
  // further request is dropped, not queued.
  if (updating_ || writePending_) return;
  kv::IgnoreFailed(putStatus(1), "putStatus");
  int32_t value = 0;
  // Nothing is selected, so nothing is sent and no write becomes pending.
  if (!SelectedValue(&value)) return;
  keySelection_ = false;
  // Set before the call, because the outcome may be reported from within WriteInt. The test after
  // the call therefore asks whether the write is still pending.
  writePending_ = true;
  if (confirmation_) UpdateStateIcon(kEnumStateConfirmed);
  // Kept for OnWriteEnded, which shows it once the write has succeeded.
  valueBeingWritten_ = value;
  HRESULT sent = S_FALSE;
  try {
    // The control passes itself as the status object that is told the outcome.
    sent = item_.WriteInt(value, access_, static_cast<IUnknown*>(static_cast<ISDKAsyncStatus*>(this)));
  } catch (const ComCallError&) {
    sent = S_FALSE;
  }
  if (sent != S_OK && writePending_) {
    UpdateStateIcon(1);
    // Runs before writePending_ is cleared. With the flag down, an open list and an unchanged
    // value would make ObserverNotify return early and leave the refused choice on display.
    kv::IgnoreFailed(ObserverNotify(0, Variant(lastShown_)), "ObserverNotify");
    writePending_ = false;
  }
  HideHint();
  Repaint();
}

// After success the written value is shown at once, without waiting for an observer; after a
// failure the last shown value returns.
void CEnumDisplayCtrl::OnWriteEnded(bool written) {
  kv::IgnoreFailed(ObserverNotify(0, Variant(written ? valueBeingWritten_ : lastShown_)), "ObserverNotify");
  HideHint();
  Repaint();
}

HRESULT CEnumDisplayCtrl::SetValue(const Variant& value) {
  kv::IgnoreFailed(writeStatus_.SetValue(value), "SetValue");
  UpdateStateIcon(kEnumStateRestore);
  return S_OK;
}

// Undoes an unconfirmed choice by treating the last value as if it had just been delivered. During
// a pending write nothing is undone, as OnWriteEnded settles the display then.
void CEnumDisplayCtrl::RevertSelection() {
  if (updating_ || writePending_) return;
  keySelection_ = false;
  kv::IgnoreFailed(ObserverNotify(0, Variant(lastShown_)), "ObserverNotify");
  if (presentation_ == Presentation::Radio)
    if (QAbstractButton* checked = radioGroup_->checkedButton()) checked->setFocus();
  UpdateStateIcon(kEnumStateRestore);
  HideHint();
}

void CEnumDisplayCtrl::LeaveControl(QWidget* newFocus) {
  // Moving from one check box to another stays within the control, so a combination of several
  // boxes can be put together before Enter.
  if (presentation_ == Presentation::CheckBox)
    for (const auto& row : buttons_)
      if (row->button == newFocus) return;
  if (updating_ || writePending_) return;
  UpdateStateIcon(kEnumStateRestore);
  // Leaving without Enter discards the choice and shows the last value again.
  kv::IgnoreFailed(ObserverNotify(0, Variant(lastShown_)), "ObserverNotify");
  HideHint();
  EndEdit();
}

// Nothing is written yet: the icon and the hint ask for Enter. OnEnter then writes, while Escape
// or leaving the control drops the choice.
void CEnumDisplayCtrl::PendingConfirmation() {
  UpdateStateIcon(kEnumStatePending);
  ShowHint();
  Repaint();
}

// ------------------------------------------------------------------ input

void CEnumDisplayCtrl::OnEnter() { WriteSelection(); }

void CEnumDisplayCtrl::OnEscape() { RevertSelection(); }

bool CEnumDisplayCtrl::OnLetter(char32_t letter) {
  if (presentation_ != Presentation::Combo || !editable_) return false;
  if (CtrlType() != CONTROL_EDIT && CtrlType() != CONTROL_COMBO) return false;
  // The search is given comboIndex_, which ShowValue and OnComboSelChange keep in step with the
  // selection.
  const std::optional<int32_t> index = FindByLetter(EntryTexts(), comboIndex_, letter);
  if (!index) return false;
  comboIndex_ = *index;
  {
    const QSignalBlocker block(combo_);
    combo_->setCurrentIndex(*index);
  }
  // A letter steps the closed list as the arrow keys do.
  if (confirmation_)
    PendingConfirmation();
  else
    keySelection_ = true;
  return true;
}

// For radio buttons an arrow moves both the check and the focus; for check boxes it moves the
// focus alone and leaves the checks as they are.
void CEnumDisplayCtrl::OnArrow(int32_t step) {
  if (buttons_.empty()) return;
  const int32_t last = static_cast<int32_t>(buttons_.size()) - 1;
  if (presentation_ == Presentation::Radio) {
    int32_t checked = -1;
    for (int32_t i = 0; i <= last && checked < 0; ++i)
      if (buttons_[static_cast<size_t>(i)]->button->isChecked()) checked = i;
    // With no button checked there is no starting point, so the key has no effect.
    if (checked < 0) return;
    // Clamped, not wrapped: with three buttons, a step forward from the last one stays at index 2.
    QAbstractButton* next = buttons_[static_cast<size_t>(std::clamp(checked + step, 0, last))]->button;
    // setChecked emits no clicked signal, so the arrow key alone writes nothing; Enter does.
    next->setChecked(true);
    next->setFocus(Qt::TabFocusReason);
    BeginEdit();
    if (confirmation_) PendingConfirmation();
  } else if (presentation_ == Presentation::CheckBox) {
    for (int32_t i = 0; i <= last; ++i) {
      if (buttons_[static_cast<size_t>(i)]->button->hasFocus()) {
        buttons_[static_cast<size_t>(std::clamp(i + step, 0, last))]->button->setFocus(Qt::TabFocusReason);
        return;
      }
    }
  }
}

void CEnumDisplayCtrl::OnComboSetFocus() {
  // The frame hears of the activation even while a write is pending; reporting the focus and
  // starting the edit are held back in that case.
  if (CommandSink()) CommandSink()->ActivateChildOf(combo_);
  if (updating_ || writePending_) return;
  ReportFocus(combo_);
  BeginEdit();
}

void CEnumDisplayCtrl::OnComboKillFocus(QWidget*) {
  if (updating_ || writePending_) return;
  if (keySelection_ && !confirmation_) {
    // A selection stepped by keys is written when the list is left, before the edit ends.
    WriteSelection();
    EndEdit();
    return;
  }
  // A choice still waiting for confirmation is dropped here, and the last value shown again.
  keySelection_ = false;
  EndEdit();
  if (ShowValue(lastShown_)) {
    UpdateStateIcon(kEnumStateRestore);
    HideHint();
  }
}

// The three outcomes depend on how the choice was made. With confirmation it waits for Enter.
// Stepping the closed list only marks it, so five wheel steps end in one write when the focus
// leaves. A pick from the open list is written at once.
void CEnumDisplayCtrl::OnComboSelChange(bool steppedWhileClosed) {
  if (updating_) return;
  comboIndex_ = combo_->currentIndex();
  if (confirmation_) {
    PendingConfirmation();
  } else if (steppedWhileClosed) {
    keySelection_ = true;
  } else {
    WriteSelection();
  }
}

// The flag is read by ObserverNotify and ShowValue, which treat an open list differently, and by
// the destructor.
void CEnumDisplayCtrl::OnComboDropDown(bool open) {
  dropDownOpen_ = open;
  if (!open) Repaint();
}

void CEnumDisplayCtrl::OnListSetFocus() {
  if (updating_ || writePending_) return;
  Logger::Log("OnSetfocusList::EnterMenuObject (%s)", varId_.c_str());
  ReportFocus(list_);
  BeginEdit();
}

void CEnumDisplayCtrl::OnListKillFocus(QWidget*) {
  if (updating_ || writePending_) return;
  Logger::Log("OnKillfocusList::ExitMenuObject(%s)", varId_.c_str());
  // Ends the edit without writing; a row that was selected but not confirmed by Enter gives way to
  // the last value.
  EndEdit();
  if (ShowValue(lastShown_)) {
    UpdateStateIcon(kEnumStateRestore);
    HideHint();
  }
}

void CEnumDisplayCtrl::OnListSelChange() {
  if (updating_) return;
  // Without confirmation the new row merely stays selected until Enter writes it or the focus
  // leaves.
  if (confirmation_) PendingConfirmation();
}

void CEnumDisplayCtrl::OnButtonClicked() {
  if (updating_ || writePending_) return;
  Logger::Log("OnClicked::EnterMenuObject(%s)", varId_.c_str());
  // The edit is started before the write, so a click on a button opens it even when no focus
  // change did.
  BeginEdit();
  if (confirmation_)
    PendingConfirmation();
  else
    WriteSelection();
}

void CEnumDisplayCtrl::OnButtonSetFocus(QWidget* button) { ReportFocus(button); }

void CEnumDisplayCtrl::OnButtonKillFocus(QWidget*, QWidget* newFocus) {
  // Check boxes always go on to LeaveControl, which recognises moves between boxes itself. For
  // radio buttons any window inside the control counts as staying.
  if (presentation_ == Presentation::CheckBox || !IsDescendant(newFocus)) LeaveControl(newFocus);
}

void CEnumDisplayCtrl::OnDialogSetFocus() {
  if (!updating_ && !writePending_) BeginEdit();
}

void CEnumDisplayCtrl::OnDialogKillFocus(QWidget* newFocus) { LeaveControl(newFocus); }

bool CEnumDisplayCtrl::IsDescendant(QWidget* window) const {
  // A null window, as when the application loses the focus, is no descendant and so counts as
  // leaving.
  return window && (window == widget_ || widget_->isAncestorOf(window));
}

// ------------------------------------------------------------------ hint

void CEnumDisplayCtrl::ShowHint() {
  // The tip is created on demand and destroyed by HideHint, so hint_ is null whenever no hint is
  // wanted.
  if (!hint_) {
    hint_ = std::make_unique<kv::gui::TrackingTip>();
    hint_->SetMaxWidth(kHintMaxWidth);
  }
  hint_->SetText(hintText_);
  // The lower left corner of the icon in screen coordinates, since the tip is placed on the screen
  // and not inside the control.
  const QPoint corner = icon_->mapToGlobal(QPoint(0, icon_->height()));
  hint_->ShowFittedAt(corner + QPoint(0, 5));
}

void CEnumDisplayCtrl::HideHint() { hint_.reset(); }

void CEnumDisplayCtrl::OnResized() {
  if (HintShown()) hint_->ShowFittedAt(icon_->mapToGlobal(QPoint(0, icon_->height())));
}

bool CEnumDisplayCtrl::HintShown() const { return hint_ && hint_->IsVisible(); }

QWidget* CEnumDisplayCtrl::HintWindow() const { return hint_ ? hint_->Widget() : nullptr; }

// ------------------------------------------------------------------ texts

void CEnumDisplayCtrl::ApplyLabel(const std::string& text) {
  // An empty label becomes a single blank here, whereas SetLabel leaves it empty. Any other text
  // gets a colon and a blank.
  label_->setText(QString::fromStdString(text.empty() ? std::string(" ") : text + ": "));
}

void CEnumDisplayCtrl::SetLabelToolTip(const std::string& text) {
  labelTip_ = EscapeToolTipText(text);
  label_->setToolTip(QString::fromStdString(labelTip_));
}

HRESULT CEnumDisplayCtrl::SetLabel(const std::string& label) {
  label_->setText(QString::fromStdString(label.empty() ? label : label + ": "));
  Repaint();
  return S_OK;
}

HRESULT CEnumDisplayCtrl::SetUnit(const std::string& unit) {
  // The reference is kept, not just its text, so that a language change can look it up again.
  unitRef_ = unit;
  unit_->setText(QString::fromStdString(GetLanguageText(item_, unit)));
  SizeCheck();
  return S_OK;
}

HRESULT CEnumDisplayCtrl::SetLabelRef(const std::string& labelRef) {
  const auto& labels = item_.conditionalLabels;
  const auto it = labels.find(labelRef);
  // An unknown reference keeps the present label and is no error.
  if (it == labels.end()) return S_OK;
  try {
    kv::IgnoreFailed(SetLabel(it->second.first), "SetLabel");
    SetLabelToolTip(LabelTipText(item_, it->second.second));
    // RequestLayout repaints by itself, so the plain repaint is needed only when the sizes still
    // fit.
    if (UpdateDimensions())
      RequestLayout();
    else
      Repaint();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

HRESULT CEnumDisplayCtrl::OnLanguageIDChange(IUnknown* presentation) {
  try {
    Logger::Log("CEnumDisplayCtrl::OnLanguageIDChange(%s)(%d)", varId_.c_str(), item_.entries.GetCount());
    // The new model has to be in place before any text is fetched. Texts and entries are then
    // reloaded, and the last value is shown at the end because refilling clears the selection.
    SetPresentationModel(presentation);
    hintText_ = CutHintText(GetGuiLabel("toolInfoPressEnter"));
    unit_->setText(QString::fromStdString(GetLanguageText(item_, unitRef_)));
    if (kv::guixml::IGuiXmlModel* model = PresentationModel()) {
      const HRESULT taken =
          item_.LoadParameterInfo(varId_, static_cast<kv::guixml::ParType>(ParType()), static_cast<IUnknown*>(model));
      // Loading brings back the full set of entries, so the saved valid set must be applied before
      // the texts are collected.
      if (!savedValidItems_.IsEmpty()) (void)item_.SetValidEntries(savedValidItems_, validItemsMode_);
      if (SUCCEEDED(taken)) {
        const QSignalBlocker comboBlock(combo_);
        const QSignalBlocker listBlock(list_);
        if (presentation_ == Presentation::List)
          list_->clear();
        else if (presentation_ == Presentation::Combo)
          combo_->clear();
        const QFontMetrics metrics(*SharedFont());
        const std::vector<std::string> texts = EntryTexts();
        for (size_t i = 0; i < texts.size(); ++i) {
          const QString text = QString::fromStdString(texts[i]);
          widestText_ = std::max(widestText_, static_cast<int32_t>(metrics.horizontalAdvance(text)));
          // Existing buttons are kept and only get new texts, in the button itself when editable
          // and in the text window beside it when read only.
          if (i < buttons_.size()) {
            if (editable_)
              buttons_[i]->button->setText(text);
            else
              buttons_[i]->text->setText(text);
          } else if (presentation_ == Presentation::Combo) {
            combo_->addItem(text);
          } else if (presentation_ == Presentation::List) {
            list_->addItem(text);
          }
        }
      }
      kv::IgnoreFailed(ReadParameterInfo(item_, varId_, item_.labelRef, item_.legend, ParType(), model),
                       "ReadParameterInfo");
      BuildHelpCommand(item_, model);
      if (item_.conditionalLabel != 0) {
        ReadConditionalLabels(item_, varId_, model);
        kv::IgnoreFailed(SetLabelRef(""), "SetLabelRef");
      } else {
        ApplyLabel(item_.labelText);
        SetLabelToolTip(LabelTipText(item_, item_.toolTipText));
      }
    }
    kv::IgnoreFailed(ObserverNotify(0, Variant(lastShown_)), "ObserverNotify");
    SizeCheck();
    Repaint();
  } catch (const ComCallError& e) {
    return e.Code();
  }
  return S_OK;
}

// ------------------------------------------------------------------ layout

int32_t CEnumDisplayCtrl::DropDownWidth() const {
  QStyleOptionComboBox option;
  option.initFrom(combo_);
  const QRect arrow = combo_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo_);
  // A style that reports no arrow area falls back to the width of a scroll bar.
  return arrow.width() > 0 ? arrow.width() : combo_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Measures what label, value and unit need, stores it and tells whether the applied layout no
// longer suits. It changes no window; SizeCheck and SetLabelRef act on the result.
bool CEnumDisplayCtrl::UpdateDimensions() {
  int32_t labelWidth = 0, valueWidth = 0, unitWidth = 0, height = 0;
  kv::IgnoreFailed(GetDefaultDimension(&labelWidth, &valueWidth, &unitWidth, &height), "GetDefaultDimension");
  const QFontMetrics labelMetrics(label_->font());
  const QFontMetrics unitMetrics(unit_->font());
  labelWidth = std::max(labelWidth, static_cast<int32_t>(labelMetrics.horizontalAdvance(label_->text())));
  unitWidth = std::max(unitWidth, static_cast<int32_t>(unitMetrics.horizontalAdvance(unit_->text())));
  // The row is as high as its label and unit windows reach too, so that its display never cuts
  // them.
  height = std::max({height, static_cast<int32_t>(labelMetrics.height()), static_cast<int32_t>(unitMetrics.height()),
                     valueBottom_, label_->geometry().bottom() + 1, unit_->geometry().bottom() + 1});
  const int32_t dropDown = DropDownWidth();
  const int32_t neededValue = widestText_ + dropDown + 6;
  // Widths count only when too small, a height when it differs at all. Value and unit are also
  // tested as a sum: with 90 + 40 applied, a needed 86 + 30 = 116 fits, while 116 + 30 = 146 asks
  // for a new layout.
  const bool changed = appliedWidths_[0] < labelWidth || height != wantedWidths_[3] || appliedWidths_[2] < unitWidth ||
                       appliedWidths_[2] + appliedWidths_[1] < unitWidth + neededValue;
  // Stored after the comparison, which needs the previous height.
  wantedWidths_ = {labelWidth, neededValue, unitWidth, height};
  return changed;
}

// The owning display does the layout, as the columns are shared out there; without an owner the
// control just repaints.
void CEnumDisplayCtrl::RequestLayout() {
  if (Owner()) kv::IgnoreFailed(Owner()->LayoutDisplay(), "LayoutDisplay");
  Repaint();
}

void CEnumDisplayCtrl::SizeCheck() {
  if (UpdateDimensions()) RequestLayout();
}

void CEnumDisplayCtrl::Repaint() { widget_->update(); }

void CEnumDisplayCtrl::Place(QWidget* child, int32_t left, int32_t right) {
  // The right edge is exclusive: 155 to 245 makes a width of 90. Top and height stay, and crossed
  // edges give width 0 instead of a negative one.
  child->setGeometry(left, child->y(), std::max(0, right - left), child->height());
}

HRESULT CEnumDisplayCtrl::SetLayout(int32_t dxLabel, int32_t dxValue, int32_t dxUnit) {
  // Remembered for UpdateDimensions, which compares them with the needed widths, and for the
  // buttons created at binding.
  appliedWidths_ = {dxLabel, dxValue, dxUnit};
  const EnumRowLayout l = ComputeEnumRowLayout(dxLabel, dxValue, dxUnit);
  Place(label_, 0, l.labelRight);
  Place(unit_, l.unitLeft, l.unitRight);
  icon_->move(l.iconLeft, icon_->y());
  // Starts from the wanted height and grows to the lowest window. The + 1 below is needed because
  // QRect::bottom() names the last row inside the rectangle.
  int32_t bottom = wantedWidths_[3];
  HRESULT result = S_OK;
  if (presentation_ == Presentation::Radio || presentation_ == Presentation::CheckBox) {
    // The same allowance that UpdateDimensions adds to the widest text, taken off again for the
    // text windows.
    const int32_t narrowed = DropDownWidth() + 6;
    for (auto& row : buttons_) {
      Place(row->button, l.valueLeft, l.valueRight);
      if (!editable_) {
        const QRect r = row->button->geometry().translated(20, 3);
        row->text->setGeometry(r.x(), r.y(), std::max(0, r.width() - narrowed), r.height());
      }
      bottom = std::max(bottom, row->button->geometry().bottom() + 1);
    }
  } else {
    QWidget* value = presentation_ == Presentation::List       ? static_cast<QWidget*>(list_)
                     : presentation_ == Presentation::Combo    ? static_cast<QWidget*>(combo_)
                     : presentation_ == Presentation::ReadOnly ? static_cast<QWidget*>(readOnly_)
                                                               : nullptr;
    if (value) {
      Place(value, l.valueLeft, l.valueRight);
      bottom = std::max(bottom, value->geometry().bottom() + 1);
    } else {
      // No presentation has been built, so there is no value to place. 1 equals S_FALSE, still a
      // success code, and label, unit and icon have been placed.
      result = 1;
    }
  }
  widget_->resize(l.iconLeft + icon_->width(), std::max(bottom, icon_->geometry().bottom() + 1));
  return result;
}

// Takes effect at the next SetVariableInfo, where editable_ is worked out; a control already bound
// does not change.
HRESULT CEnumDisplayCtrl::SetHandlingByDisplay() {
  handlingByDisplay_ = true;
  return S_OK;
}

HRESULT CEnumDisplayCtrl::GetPossibleCursorWindow(QWidget** cursorWindow) {
  // The output is cleared even though the call always fails, so a caller is not left with a stale
  // pointer.
  if (cursorWindow) *cursorWindow = nullptr;
  return E_FAIL;
}

}  // namespace kv::display
