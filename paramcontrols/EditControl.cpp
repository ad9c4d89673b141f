// The parameter row: creation, editors, properties and the value.
#include "paramcontrols/EditControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QValidator>

#include <cmath>
#include <functional>
#include <utility>

#include "paramcontrols/BRVHelpers.h"
#include "paramcontrols/EditWidgets.h"
#include "paramcontrols/Editors.h"
#include "paramcontrols/Module.h"
#include "paramcontrols/WinSDK.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::brv {

namespace {

// Source name handed to RaiseError and to the site's mode checks, so an error from the row names
// the control.
constexpr const char* kEditSource = "BRVEdit";
// Pixels. A new editor starts this wide; when it replaces another editor, the old width is put
// back at the end of CreateValueControl.
constexpr int32_t kNewEditorWidth = 100;
// With the high bit set, an OLE colour is an index into the system colours, not an RGB value, so
// it has to go through OleColor. Locked editors show the first, unlocked ones the second.
constexpr uint32_t kButtonFace = 0x8000000F, kWindowBackground = 0x80000005;

// The text box's rules for its text, given by the row (see BRVEdit::TextBoxRule). A text box the
// row let go (its disposal may come later) accepts everything.
class TextBoxRules final : public QValidator {
public:
  using Rule = std::function<State(QString&)>;
  TextBoxRules(Rule rule, QObject* parent) : QValidator(parent), rule_(std::move(rule)) {}
  // The text arrives by reference, so a rule may rewrite it as well as judge it; that is how upper
  // case gets in.
  State validate(QString& input, int&) const override { return rule_ ? rule_(input) : Acceptable; }
  // The rule captures the row. Dropping it before the text box is handed over for disposal keeps a
  // late validation from reaching into the row.
  void Detach() { rule_ = nullptr; }

private:
  Rule rule_;
};

// Changes one role on a copy of the widget's palette, so its other colours stay. A null widget is
// skipped, which lets callers pass a child that may be gone.
void SetRole(QWidget* w, QPalette::ColorRole role, uint32_t ole) {
  if (!w) return;
  QPalette p = w->palette();
  p.setColor(role, kv::gui::OleColor(ole));
  w->setPalette(p);
}

// 1 is right, 2 is centre, and any other number falls back to left. The text is centred vertically
// in each case.
Qt::Alignment AlignmentOf(int32_t a) {
  return (a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}
// Inverse of AlignmentOf. Flags with neither right nor centre read as 0, so a label given 7 is
// left-aligned and reads back as 0.
int16_t AlignmentValue(Qt::Alignment a) { return a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0; }

}  // namespace

// ---------------------------------------------------------------- creation and end

BRVEdit::BRVEdit() : widget_(new EditWidget(this)), hoverTimer_([this] { OnHitTimer(); }) {
  // Needed before the Watch calls below. It is also the context object of the editors' signal
  // connections, which lets RemoveValueControl cut them all with one disconnect per widget.
  childEvents_ = new EditChildEvents(this, widget_);
  label_ = new QLabel(QStringLiteral("Label"), widget_);
  label_->setObjectName(QStringLiteral("lblLabel"));
  unit_ = new QLabel(QStringLiteral("Unit"), widget_);
  unit_->setObjectName(QStringLiteral("lblUnit"));
  // The index is shared: entry 0 here, icons_[0] and Part::Icon1 belong to the same icon.
  for (int i = 0; i < 2; ++i) {
    auto* icon = new QLabel(widget_);
    icon->setObjectName(i == 0 ? QStringLiteral("imgIcon1") : QStringLiteral("imgIcon2"));
    icon->resize(20, 20);  // 300 x 300 twips before a picture is assigned
    iconControls_[i] = icon;
    childEvents_->Watch(icon, i == 0 ? Part::Icon1 : Part::Icon2);
  }
  childEvents_->Watch(label_, Part::Label);
  childEvents_->Watch(unit_, Part::Unit);
  label_->resize(41, 16);
  unit_->resize(71, 16);
  widget_->resize(300, 23);
  // Hosts the check box, drop list and bit list inside the row's widget. The text box is not in
  // it: the row creates that one directly.
  controls_ = std::make_unique<kv::gui::ControlCollection>(widget_);
  SetRole(widget_, QPalette::Window, backColor_);
  SetRole(label_, QPalette::WindowText, foreColor_);
  SetRole(unit_, QPalette::WindowText, foreColor_);
}

// The order matters: the editor is removed while the collection and the event filter still exist,
// then both helpers lose their link to the row, and the widget goes last because the others were
// built on it.
BRVEdit::~BRVEdit() {
  Terminate();
  hoverTimer_.Stop();
  if (childEvents_) childEvents_->Detach();
  if (widget_) widget_->Detach();
  controls_.reset();
  kv::gui::DisposeWidget(widget_);
}

// Editing ends first, while there is still an editor to end it on. The destructor calls this again
// after an explicit call; RemoveValueControl and EndWatch then find nothing left to do.
void BRVEdit::Terminate() {
  EndEditing();
  RemoveValueControl();
  EndWatch();
  hoverTimer_.Stop();
}

void BRVEdit::EndWatch() {
  // A watcher's handler may end the watch: the watcher goes once its event is over.
  if (!watcher_) return;
  watcher_->SetWindow(nullptr);
  watcher_->deleteLater();
  // Cleared at once, so a second call returns early although the object itself lives on until the
  // event loop deletes it.
  watcher_ = nullptr;
}

// The row keeps ownership and disposes of the widget in its destructor. If the widget is already
// gone, the caller gets a null pointer together with E_UNEXPECTED.
HRESULT BRVEdit::GetWidget(QWidget** widget) {
  if (!widget) return E_POINTER;
  *widget = widget_;
  return widget_ ? S_OK : E_UNEXPECTED;
}

HRESULT BRVEdit::SetEventSink(IBRVEditEvents* sink) {
  sink_ = sink;
  return S_OK;
}

void BRVEdit::RaiseClick() {
  Raise([](IBRVEditEvents* s) { return s->Click(); });
}

QWidget* BRVEdit::Widget() const { return widget_; }
QLabel* BRVEdit::IconControl(int which) const { return iconControls_[which]; }
QComboBox* BRVEdit::DropList() const { return cbo_; }

// The range is tested as a double because converting an out-of-range value to int32_t is
// undefined. The negated form also catches NaN, which fails both comparisons. With 15 units to a
// pixel, 20 pixels give 300.
int32_t BRVEdit::ToUnits(double pixels) const {
  const double v = std::nearbyint(pixels * UnitsPerPixel());
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) RaiseError(kErrOverflow);
  return int32_t(v);
}

// Without a font of its own the row follows the site's ambient font; the application font is the
// base that the text is applied to.
QFont BRVEdit::CurrentFont() const {
  return kv::gui::FontFromText(font_.empty() ? site_.Ambient().font : font_, QApplication::font());
}

double BRVEdit::TextHeight() const { return QFontMetricsF(CurrentFont()).height(); }

// ---------------------------------------------------------------- editors

QWidget* BRVEdit::CurrentEditor() const {
  // Null for arrays and rows without a value, and also while the editor of the current type does
  // not exist, so callers must test the result or use RequireEditor.
  switch (EditorKindOf(valueType_)) {
    case EditorKind::Text: return txt_;
    case EditorKind::Check: return chk_;
    case EditorKind::DropList: return cbo_;
    case EditorKind::BitList: return lst_;
    default: return nullptr;
  }
}

// For properties that have no meaning without an editor: they raise "object not set" instead of
// returning a made-up value.
QWidget* BRVEdit::RequireEditor() const {
  QWidget* e = CurrentEditor();
  if (!e) RaiseError(kErrObjectNotSet, std::string(kEditSource));
  return e;
}

void BRVEdit::HookEditor(QWidget* editor) {
  if (!editor) return;
  // Compares with the member pointers, so the editor must already be stored in its member when
  // this runs.
  const Part part = editor == txt_   ? Part::Text
                    : editor == chk_ ? Part::Check
                    : editor == lst_ ? Part::List
                                     : Part::Combo;
  childEvents_->Watch(editor, part);
  // A Qt list receives its mouse events on the viewport, not on the list widget itself, so both
  // are watched as the same part.
  if (lst_ && editor == lst_) childEvents_->Watch(lst_->viewport(), Part::List);
  editor->setFocusPolicy(Qt::StrongFocus);
}

// Takes away whichever editor exists and may be called without one. The text box is disposed of
// directly; the other kinds live in the control collection and are removed from it by name.
void BRVEdit::RemoveValueControl() {
  if (txt_) {
    childEvents_->Unwatch(txt_);
    QObject::disconnect(txt_, nullptr, childEvents_, nullptr);
    // validator() returns a const pointer, hence the cast. The rules are detached before disposal
    // because the text box may outlive this call.
    if (auto* rules = dynamic_cast<TextBoxRules*>(const_cast<QValidator*>(txt_->validator()))) rules->Detach();
    kv::gui::DisposeWidget(txt_);
    txt_ = nullptr;
  }
  // Only hosted editors go further; for a text box the work is done.
  if (!valueControl_) return;
  for (QWidget* w :
       {static_cast<QWidget*>(chk_.data()), static_cast<QWidget*>(cbo_.data()), static_cast<QWidget*>(lst_.data())}) {
    if (!w) continue;
    childEvents_->Unwatch(w);
    QObject::disconnect(w, nullptr, childEvents_, nullptr);
  }
  if (lst_) childEvents_->Unwatch(lst_->viewport());
  // This callback is a plain member, not a signal, so the disconnect above does not cover it.
  if (cbo_) cbo_->onDropDown = nullptr;
  // Copied now because the control is released before Remove needs the name.
  const std::string name = valueControl_->Name();
  // The members are cleared before the removal, so anything that runs during it sees a row without
  // an editor.
  valueControl_ = nullptr;
  chk_ = nullptr;
  cbo_ = nullptr;
  lst_ = nullptr;
  checkControl_.Reset();
  dropControl_.Reset();
  lastChecks_.clear();
  if (controls_) kv::IgnoreFailed(controls_->Remove(name), "Remove");
}

// Makes the editor for a value type. It reads what the old editor holds, removes it, creates and
// hooks the new one, applies the row's settings and then restores what can be carried over. An
// error raised on the way leaves the old editor already removed.
void BRVEdit::CreateValueControl(int32_t type) {
  // The fields are set only if there was an editor, so an empty one leaves the new editor's own
  // default in place.
  struct Remembered {
    std::optional<uint32_t> foreColor;
    std::optional<QString> value;
    std::optional<QString> toolTip;
    std::optional<int> width;
  } old;
  if (QWidget* editor = CurrentEditor()) {
    // Two types with the same kind of editor share the widget: only the type number changes, and
    // text, selection and connections stay.
    if (EditorKindOf(type) == EditorKindOf(valueType_)) {
      valueType_ = type;
      return;
    }
    old.foreColor = valueForeColor_;
    if (txt_)
      old.value = txt_->text();
    else if (cbo_)
      old.value = cbo_->currentText();
    else if (lst_)
      old.value = lst_->currentItem() ? lst_->currentItem()->text() : QString();
    else if (chk_)
      old.value = QString::number(chk_->checkState() == Qt::Checked            ? 1
                                  : chk_->checkState() == Qt::PartiallyChecked ? 2
                                                                               : 0);
    old.toolTip = editor->toolTip();
    // For a hosted editor the width belongs to the hosting control, which is also what Move
    // resizes later.
    old.width = valueControl_ ? valueControl_->Width() : editor->width();
  }
  RemoveValueControl();
  valueType_ = type;
  // Until the new editor exists the row takes the focus itself. For a type without an editor the
  // function returns below, and this setting remains.
  FocusEditor();
  // Height in pixels: the rounded text height plus 7. A font 16 pixels high gives 23, the height
  // the row starts with.
  const int32_t rh = int32_t(std::nearbyint(TextHeight())) + 7;
  HRESULT hr = S_OK;
  switch (EditorKindOf(type)) {
    case EditorKind::BitList: {
      valueControl_ = controls_->Add(kProgIdBRVBitList, "lstValue", nullptr, &hr);
      // A missing control counts as a failure even if the code says success; E_FAIL then stands in
      // for it.
      if (!valueControl_) ThrowIfFailed(FAILED(hr) ? hr : E_FAIL);
      QListWidget* list = nullptr;
      ThrowIfFailed(valueControl_->As<IBRVBitList>()->get_List(&list));
      lst_ = list;
      // The list pointer is tested when the signal arrives, since the editor may have been let go
      // by then; row -1 is ignored by OnItemChanged.
      QObject::connect(lst_, &QListWidget::itemChanged, childEvents_,
                       [this](QListWidgetItem* item) { OnItemChanged(lst_ ? lst_->row(item) : -1); });
      break;
    }
    case EditorKind::DropList: {
      valueControl_ = controls_->Add(kProgIdBRVDropList, "cboValue", nullptr, &hr);
      if (!valueControl_) ThrowIfFailed(FAILED(hr) ? hr : E_FAIL);
      dropControl_ = valueControl_->As<IBRVDropList>();
      ThrowIfFailed(dropControl_->put_ScaleMode(scaleMode_));
      QComboBox* combo = nullptr;
      ThrowIfFailed(dropControl_->get_Combo(&combo));
      // The cast is unchecked: it relies on the drop list control handing out a DropListCombo,
      // whose onDropDown hook is needed next.
      cbo_ = static_cast<DropListCombo*>(combo);
      cbo_->onDropDown = [this] { OnDropDown(); };
      // Qt emits activated for the user's choices and not for setCurrentIndex, so a value written
      // by the row does not count as a click.
      QObject::connect(cbo_, &QComboBox::activated, childEvents_, [this](int) { OnEditorClick(); });
      QObject::connect(cbo_, &QComboBox::editTextChanged, childEvents_,
                       [this](const QString&) { Raise([](IBRVEditEvents* s) { return s->Change(); }); });
      break;
    }
    case EditorKind::Check: {
      valueControl_ = controls_->Add(kProgIdBRVCheck, "chkValue", nullptr, &hr);
      if (!valueControl_) ThrowIfFailed(FAILED(hr) ? hr : E_FAIL);
      checkControl_ = valueControl_->As<IBRVCheck>();
      ThrowIfFailed(checkControl_->put_ScaleMode(scaleMode_));
      QCheckBox* check = nullptr;
      ThrowIfFailed(checkControl_->get_Check(&check));
      chk_ = check;
      // In the same way, clicked is not emitted by setCheckState, so WriteValue causes no click.
      QObject::connect(chk_, &QCheckBox::clicked, childEvents_, [this](bool) { OnEditorClick(); });
      break;
    }
    case EditorKind::Text: {
      txt_ = new QLineEdit(widget_);
      txt_->setObjectName(QStringLiteral("txtValue"));
      txt_->resize(kNewEditorWidth, rh);
      // What earlier text boxes held must not widen the length limit of this one, so the record
      // starts empty before the validator is attached.
      heldTextLength_ = 0;
      heldTexts_.clear();
      // The text box is the parent, so the validator is destroyed with it.
      txt_->setValidator(new TextBoxRules([this](QString& input) { return TextBoxRule(input); }, txt_));
      QObject::connect(txt_, &QLineEdit::textChanged, childEvents_, [this](const QString&) { OnTextChanged(); });
      break;
    }
    default: return;  // no editor
  }
  if (valueControl_) valueControl_->Move(0, 0, kNewEditorWidth, rh);
  // Starting colour for a new editor; the old editor's colour replaces it below if there was one.
  valueForeColor_ = 0x80000008;
  HookEditor(CurrentEditor());
  ApplyEditorSettings();
  // What the old editor held passes to the new one.
  QWidget* editor = CurrentEditor();
  if (old.value) {
    if (txt_)
      SetTextBoxText(*old.value);
    else if (cbo_) {
      // The old text selects an entry only on an exact, case-sensitive match. Without a match the
      // list keeps its selection.
      const int i = cbo_->findText(*old.value, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (i >= 0) cbo_->setCurrentIndex(i);
    } else if (chk_) {
      // Takes the numbers used when the old value was read: "1" checks the box, "2" makes it
      // partial and "0" clears it. Text such as "5" or "abc" leaves it alone. A bit list takes
      // over nothing.
      bool ok = false;
      const int v = old.value->toInt(&ok);
      if (ok && v >= 0 && v <= 2)
        chk_->setCheckState(v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    }
  }
  if (old.foreColor) valueForeColor_ = *old.foreColor;
  if (old.toolTip) {
    editor->setToolTip(*old.toolTip);
    // The hosted check box has a tooltip property of its own, which is kept in step with the
    // widget's.
    if (checkControl_) kv::IgnoreFailed(checkControl_->put_ToolTipText(old.toolTip->toStdString()), "put_ToolTipText");
  }
  if (old.width) {
    if (valueControl_)
      valueControl_->Move(valueControl_->Left(), valueControl_->Top(), *old.width, valueControl_->Height());
    else
      editor->resize(*old.width, editor->height());
  }
  // Needed a second time: ApplyEditorSettings painted with the starting colour, and the remembered
  // one has been restored since.
  ApplyEditorColours();
  if (chk_ && locked_) chk_->setEnabled(false);
  FocusEditor();
}

// The row takes the focus itself only without an editor; otherwise its editor does, and Tab
// visits the editor alone.
void BRVEdit::FocusEditor() {
  if (!widget_) return;
  QWidget* editor = CurrentEditor();
  widget_->setFocusProxy(editor);
  widget_->setFocusPolicy(editor ? Qt::NoFocus : Qt::StrongFocus);
}

// Brings an editor to the state held in the row's fields. Because the fields are the master copy,
// properties set while there was no editor take effect once one is created.
void BRVEdit::ApplyEditorSettings() {
  QWidget* editor = CurrentEditor();
  if (!editor) return;
  if (txt_) {
    txt_->setAlignment(AlignmentOf(valueAlignment_));
    txt_->setReadOnly(locked_);
    txt_->setEchoMode(password_ ? QLineEdit::Password : QLineEdit::Normal);
  }
  if (cbo_ && dropControl_) kv::IgnoreFailed(dropControl_->put_Locked(locked_), "put_Locked");
  // A check box has no read-only mode, so a lock disables it. The other editors stay enabled when
  // locked: the text box turns read-only, the drop list has its own lock, and the bit list undoes
  // changes in OnItemChanged.
  editor->setEnabled(chk_ ? enabled_ && !locked_ : enabled_);
  editor->setFont(CurrentFont());
  if (valueControl_)
    valueControl_->SetVisible(valueVisible_);
  else
    editor->setVisible(valueVisible_);
  ApplyEditorColours();
}

void BRVEdit::ApplyEditorColours() {
  // The background shows the lock state. The check box is the exception and takes the row's own
  // background below.
  const uint32_t back = locked_ ? kButtonFace : kWindowBackground;
  if (txt_) {
    SetRole(txt_, QPalette::Base, back);
    SetRole(txt_, QPalette::Text, valueForeColor_);
  }
  if (cbo_) {
    SetRole(cbo_, QPalette::Base, back);
    // Depending on its style, a combo box paints from the base and text roles or from the button
    // roles, so both pairs get the same colours.
    SetRole(cbo_, QPalette::Button, back);
    SetRole(cbo_, QPalette::Text, valueForeColor_);
    SetRole(cbo_, QPalette::ButtonText, valueForeColor_);
  }
  if (lst_) {
    SetRole(lst_, QPalette::Base, back);
    SetRole(lst_, QPalette::Text, valueForeColor_);
  }
  if (chk_) {
    SetRole(chk_, QPalette::Window, backColor_);
    SetRole(chk_, QPalette::WindowText, valueForeColor_);
    // Without this the widget would not fill its background, and the window colour set above would
    // not show.
    chk_->setAutoFillBackground(true);
  }
}

// Letters become upper case while the row asks for it (typed ones and those the row writes). The
// length limit holds typing only, as an edit field's limit does: an edit of the user's that would
// make the text longer than `ValueMaxLength` is refused, while text the row writes itself is kept
// whole however long it is (reading it back then reports the length error), and a text longer
// than the limit can still be shortened. A text the box has held since (an undo or redo brings
// one back) is not refused either: the box refuses nothing that it did not make itself.
QValidator::State BRVEdit::TextBoxRule(QString& input) const {
  if (upperCase_) input = input.toUpper();
  // A limit of 0 means no limit. With a limit of 5 and a held text of 8 characters, deleting one
  // is accepted because 7 is not above 8, while typing a ninth is refused unless that exact text
  // was held before. Earlier texts are kept as hashes.
  const bool fits = writingText_ || maxLength_ == 0 || input.size() <= maxLength_ || input.size() <= heldTextLength_ ||
                    heldTexts_.count(qHash(input)) != 0;
  return fits ? QValidator::Acceptable : QValidator::Invalid;
}

// ---------------------------------------------------------------- properties

void BRVEdit::SetScaleMode(int16_t mode) {
  scaleMode_ = mode;
  LayOut();
}

// Reports and lays out even if the type is the same. An error from creating the editor leaves
// before either happens.
void BRVEdit::SetValueType(int32_t type) {
  CreateValueControl(type);
  Notify("ValueType");
  LayOut();
}

void BRVEdit::SetBackColor(uint32_t colour) {
  if (colour == backColor_) return;
  backColor_ = colour;
  SetRole(widget_, QPalette::Window, colour);
  if (chk_) SetRole(chk_, QPalette::Window, colour);
  Notify("BackColor");
}

void BRVEdit::SetForeColor(uint32_t colour) {
  if (colour == foreColor_) return;
  foreColor_ = colour;
  SetRole(label_, QPalette::WindowText, colour);
  SetRole(unit_, QPalette::WindowText, colour);
  Notify("ForeColor");
}

void BRVEdit::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (widget_) widget_->setEnabled(enabled);
  // Same rule as in ApplyEditorSettings: enabling the row must not unlock a locked check box.
  if (QWidget* e = CurrentEditor()) e->setEnabled(chk_ ? enabled && !locked_ : enabled);
  Notify("Enabled");
}

// Returns the font in effect, so a row without its own font reports the ambient one.
std::string BRVEdit::Font() const { return kv::gui::FontToText(CurrentFont()); }

void BRVEdit::SetFont(const std::string& font) {
  // The text is parsed and written out again before the comparison, so two spellings of the same
  // font count as equal. The current font is the base for parsing.
  const QFont f = kv::gui::FontFromText(font, CurrentFont());
  const std::string text = kv::gui::FontToText(f);
  if (text == font_) {  // the same font again: nothing to set, but a write is still reported
    Notify("Font");
    return;
  }
  // Stored before the layout, since CurrentFont and TextHeight read it. From here on the row no
  // longer follows the ambient font.
  font_ = text;
  if (widget_) widget_->setFont(f);
  for (QWidget* w : {static_cast<QWidget*>(label_.data()), CurrentEditor(), static_cast<QWidget*>(unit_.data())})
    if (w) w->setFont(f);
  Notify("Font");
  LayOut();
}

void BRVEdit::SetHorizontalSpacing(int32_t spacing) {
  const double px = ToPixels(spacing);
  if (px == spacing_) return;
  // Kept in pixels, so a later change of scale mode alters the number read back but not the
  // distance.
  spacing_ = px;
  Notify("HorizontalSpacing");
  LayOut();
}

void BRVEdit::SetAlignment(int16_t alignment) {
  if (alignment == alignment_) return;
  alignment_ = alignment;
  Notify("Alignment");
  LayOut();
}

bool BRVEdit::Redraw() const {
  // Here and in the list properties below, true is passed when reading and false when writing.
  site_.RequireUserMode(true, kEditSource);
  return redraw_;
}

void BRVEdit::SetRedraw(bool redraw) {
  site_.RequireUserMode(false, kEditSource);
  if (redraw && !redraw_) {
    // Set before LayOut, so that the layout already finds redrawing on. Switching it on when it is
    // already on, or switching it off, lays out nothing.
    redraw_ = true;
    LayOut();
  } else {
    redraw_ = redraw;
  }
}

int32_t BRVEdit::LabelWidth() const { return ToUnits(label_ ? label_->width() : 0); }

void BRVEdit::SetLabelWidth(int32_t width) {
  // Compared in the caller's units. With 15 units to a pixel, a label of 20 pixels reads 300, and
  // writing 300 again changes nothing. Negative widths end up as 0 pixels below.
  if (double(width) == double(LabelWidth())) return;
  if (label_) label_->resize(std::max(0, int(std::nearbyint(ToPixels(width)))), label_->height());
  Notify("LabelWidth");
  LayOut();
}

void BRVEdit::SetLabelVisible(bool visible) {
  if (visible == labelVisible_) return;
  labelVisible_ = visible;
  Notify("LabelVisible");
  LayOut();
}

int16_t BRVEdit::LabelAlignment() const { return label_ ? AlignmentValue(label_->alignment()) : 0; }

void BRVEdit::SetLabelAlignment(int16_t alignment) {
  if (alignment == LabelAlignment() || !label_) return;
  label_->setAlignment(AlignmentOf(alignment));
  Notify("LabelAlignment");
}

std::string BRVEdit::LabelToolTip() const { return label_ ? label_->toolTip().toStdString() : std::string(); }

void BRVEdit::SetLabelToolTip(const std::string& text) {
  if (text == LabelToolTip() || !label_) return;
  label_->setToolTip(QString::fromStdString(text));
  Notify("LabelToolTip");
}

std::string BRVEdit::LabelText() const { return label_ ? label_->text().toStdString() : std::string(); }

void BRVEdit::SetLabelText(const std::string& text) {
  if (text == LabelText() || !label_) return;
  label_->setText(QString::fromStdString(text));
  Notify("LabelText");
}

// An icon needs a column above 0, its visible flag set and its hidden flag clear. Changing the
// visible flag lays the row out again, while changing the hidden flag only calls this, so the rest
// of the row does not move.
void BRVEdit::ShowIcon(int which) {
  const Icon& icon = icons_[which];
  if (iconControls_[which]) iconControls_[which]->setVisible(icon.column > 0 && icon.visible && !icon.hidden);
}

void BRVEdit::SetIconColumn(int which, int32_t column) {
  if (column == icons_[which].column) return;
  icons_[which].column = column;
  Notify(which == 0 ? "Icon1Column" : "Icon2Column");
  LayOut();
}

std::string BRVEdit::IconToolTip(int which) const {
  return iconControls_[which] ? iconControls_[which]->toolTip().toStdString() : std::string();
}

void BRVEdit::SetIconToolTip(int which, const std::string& text) {
  if (text == IconToolTip(which) || !iconControls_[which]) return;
  iconControls_[which]->setToolTip(QString::fromStdString(text));
  Notify(which == 0 ? "Icon1ToolTip" : "Icon2ToolTip");
}

void BRVEdit::SetIconPicture(int which, const kv::gui::Picture& picture) {
  // Copied first, because the size comparison needs the old picture and the stored one is
  // overwritten below.
  const kv::gui::Picture old = icons_[which].picture;
  // True only when one picture replaces another of a different size. Assigning the first picture
  // or removing one does not cause a layout here.
  const bool sizeChanged =
      !old.IsNone() && !picture.IsNone() && (old.Width() != picture.Width() || old.Height() != picture.Height());
  icons_[which].picture = picture;
  if (QLabel* icon = iconControls_[which]) {
    if (picture.Image()) {
      icon->setPixmap(QPixmap::fromImage(*picture.Image()));
      icon->resize(picture.Width(), picture.Height());
    } else {
      // The label keeps its size, so removing the picture leaves the space as it was.
      icon->setPixmap(QPixmap());
    }
  }
  Notify(which == 0 ? "Icon1Picture" : "Icon2Picture");
  if (sizeChanged) LayOut();
}

void BRVEdit::SetIconVisible(int which, bool visible) {
  if (visible == icons_[which].visible) return;
  icons_[which].visible = visible;
  Notify(which == 0 ? "Icon1Visible" : "Icon2Visible");
  LayOut();
}

void BRVEdit::SetIconHidden(int which, bool hidden) {
  if (hidden == icons_[which].hidden) return;
  icons_[which].hidden = hidden;
  ShowIcon(which);
  Notify(which == 0 ? "Icon1Hidden" : "Icon2Hidden");
}

void BRVEdit::SetIconButtonMode(int which, int32_t mode) {
  if (mode == icons_[which].buttonMode) return;
  icons_[which].buttonMode = mode;
  Notify(which == 0 ? "Icon1ButtonMode" : "Icon2ButtonMode");
  LayOut();
}

int32_t BRVEdit::ValueWidth() const {
  QWidget* editor = RequireEditor();
  return ToUnits(valueControl_ ? valueControl_->Width() : editor->width());
}

void BRVEdit::SetValueWidth(int32_t width) {
  QWidget* editor = RequireEditor();
  // ValueWidth converts the present width to units first, so the comparison is in the caller's
  // scale.
  if (width == ValueWidth()) return;
  const int px = std::max(0, int(std::nearbyint(ToPixels(width))));
  if (valueControl_)
    valueControl_->Move(valueControl_->Left(), valueControl_->Top(), px, valueControl_->Height());
  else
    editor->resize(px, editor->height());
  Notify("ValueWidth");
  LayOut();
}

void BRVEdit::SetValueVisible(bool visible) {
  if (visible == valueVisible_) return;
  valueVisible_ = visible;
  Notify("ValueVisible");
  LayOut();
}

std::string BRVEdit::ValueToolTip() const { return RequireEditor()->toolTip().toStdString(); }

void BRVEdit::SetValueToolTip(const std::string& text) {
  QWidget* editor = RequireEditor();
  if (text == editor->toolTip().toStdString()) return;
  editor->setToolTip(QString::fromStdString(text));
  // A failure is ignored because the widget itself already carries the new tip.
  if (checkControl_) kv::IgnoreFailed(checkControl_->put_ToolTipText(text), "put_ToolTipText");
  Notify("ValueToolTip");
}

void BRVEdit::SetValueAlignment(int16_t alignment) {
  if (alignment == valueAlignment_) return;
  valueAlignment_ = alignment;
  if (txt_) txt_->setAlignment(AlignmentOf(alignment));
  Notify("ValueAlignment");
}

void BRVEdit::SetLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  if (txt_) txt_->setReadOnly(locked);
  // The bit list needs no call here: OnItemChanged looks at the lock when an entry changes.
  if (dropControl_) kv::IgnoreFailed(dropControl_->put_Locked(locked), "put_Locked");
  if (chk_) chk_->setEnabled(!locked && enabled_);
  // The background depends on the lock, so the colours have to follow it.
  ApplyEditorColours();
  Notify("Locked");
}

uint32_t BRVEdit::ValueForeColor() const {
  RequireEditor();
  // The field is returned because the palette holds the resolved colour, from which the OLE number
  // cannot be read back.
  return valueForeColor_;
}

void BRVEdit::SetValueForeColor(uint32_t colour) {
  RequireEditor();
  if (colour == valueForeColor_) return;
  valueForeColor_ = colour;
  ApplyEditorColours();
  Notify("ValueForeColor");
}

void BRVEdit::SetValueUpperCase(bool upper) {
  if (upper == upperCase_) return;
  // Text already in the box is not rewritten here; TextBoxRule uses the flag the next time it
  // validates.
  upperCase_ = upper;
  Notify("ValueUpperCase");
}

void BRVEdit::SetValueMaxLength(int32_t length) {
  // Negative and too large lengths become 65535, so -1 reads back as 65535. 0 stays 0 and means no
  // limit. Text already in the box is not cut.
  const int32_t n = length < 0 || length > 65535 ? 65535 : length;
  if (n == maxLength_) return;
  maxLength_ = n;
  Notify("ValueMaxLength");
}

void BRVEdit::SetValueRule(const std::string& rule) {
  if (rule == rule_) return;
  // Only stored. Like the character set and the format, it takes effect through Rules() at the
  // next read or write of the value.
  rule_ = rule;
  Notify("ValueRule");
}

void BRVEdit::SetValueCharSet(const std::string& charSet) {
  if (charSet == charSet_) return;
  charSet_ = charSet;
  Notify("ValueCharSet");
}

int32_t BRVEdit::UnitWidth() const { return ToUnits(unit_ ? unit_->width() : 0); }

void BRVEdit::SetUnitWidth(int32_t width) {
  if (double(width) == double(UnitWidth())) return;
  if (unit_) unit_->resize(std::max(0, int(std::nearbyint(ToPixels(width)))), unit_->height());
  Notify("UnitWidth");
  LayOut();
}

void BRVEdit::SetUnitVisible(bool visible) {
  if (visible == unitVisible_) return;
  unitVisible_ = visible;
  Notify("UnitVisible");
  LayOut();
}

std::string BRVEdit::UnitText() const { return unit_ ? unit_->text().toStdString() : std::string(); }

void BRVEdit::SetUnitText(const std::string& text) {
  if (text == UnitText() || !unit_) return;
  unit_->setText(QString::fromStdString(text));
  Notify("UnitText");
}

std::string BRVEdit::UnitToolTip() const { return unit_ ? unit_->toolTip().toStdString() : std::string(); }

void BRVEdit::SetUnitToolTip(const std::string& text) {
  if (text == UnitToolTip() || !unit_) return;
  unit_->setToolTip(QString::fromStdString(text));
  Notify("UnitToolTip");
}

int16_t BRVEdit::UnitAlignment() const { return unit_ ? AlignmentValue(unit_->alignment()) : 0; }

void BRVEdit::SetUnitAlignment(int16_t alignment) {
  if (alignment == UnitAlignment() || !unit_) return;
  unit_->setAlignment(AlignmentOf(alignment));
  Notify("UnitAlignment");
}

void BRVEdit::SetValueFormat(const std::string& format) {
  if (format == format_) return;
  format_ = format;
  Notify("ValueFormat");
}

void BRVEdit::SetPassword(bool password) {
  if (password == password_) return;
  password_ = password;
  if (txt_) txt_->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  Notify("Password");
}

// Without a text box this does nothing. A negative start counts as 0 and a negative length reaches
// to the end. With 10 characters, start 7 and length 5 select the last 3; start 20 selects nothing
// and puts the cursor at 10.
HRESULT BRVEdit::SetSelection(int32_t start, int32_t length) {
  return Guard([&] {
    if (!txt_) return;
    const int s = std::clamp<int32_t>(start < 0 ? 0 : start, 0, int32_t(txt_->text().size()));
    int n = length < 0 ? int(txt_->text().size()) - s : std::min<int32_t>(length, int32_t(txt_->text().size()) - s);
    txt_->setSelection(s, std::max(n, 0));
    // An empty selection does not place the cursor by itself, so it is set here.
    if (n <= 0) txt_->setCursorPosition(s);
  });
}

// ---------------------------------------------------------------- lists

int16_t BRVEdit::ValueCount() const {
  site_.RequireUserMode(true, kEditSource);
  // The count is capped because the property is 16 bits wide; a larger number would wrap to a
  // negative one.
  if (cbo_) return int16_t(std::min(cbo_->count(), 32767));
  if (lst_) return int16_t(std::min(lst_->count(), 32767));
  return 0;
}

void BRVEdit::SetValueCount(int16_t n) {
  site_.RequireUserMode(false, kEditSource);
  if (cbo_) {
    // Zero or less empties the list, and the loops below are skipped. Otherwise entries are added
    // or removed at the end, so the first ones keep their text and number. New entries have empty
    // text and the number 0.
    if (n <= 0) cbo_->clear();
    while (n > 0 && cbo_->count() < n) cbo_->addItem(QString(), QVariant(int32_t(0)));
    while (n > 0 && cbo_->count() > n) cbo_->removeItem(cbo_->count() - 1);
  } else if (lst_) {
    // Creating entries and setting their check state emits itemChanged; blocked, it cannot be
    // taken for a check change and raise ItemCheck.
    const QSignalBlocker block(lst_);
    if (n <= 0) lst_->clear();
    while (n > 0 && lst_->count() < n) {
      auto* item = new QListWidgetItem(QString(), lst_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    while (n > 0 && lst_->count() > n) delete lst_->takeItem(lst_->count() - 1);
    // OnItemChanged did not see the changes above, so its record of check states is rebuilt from
    // the list.
    lastChecks_.assign(std::size_t(lst_->count()), false);
    for (int i = 0; i < lst_->count(); ++i) lastChecks_[std::size_t(i)] = lst_->item(i)->checkState() == Qt::Checked;
  }
}

Variant BRVEdit::ValueNames(int16_t index) const {
  site_.RequireUserMode(true, kEditSource);
  // An index outside the list gives an empty Variant, not an error.
  if (cbo_ && index >= 0 && index < cbo_->count()) return Variant(cbo_->itemText(index).toStdString());
  if (!cbo_ && lst_ && index >= 0 && index < lst_->count()) return Variant(lst_->item(index)->text().toStdString());
  return Variant();
}

// An index outside the list, negative ones included, appends an entry: with 3 entries, index 10
// creates the fourth. Null and values without a text form raise errors, but without a list the
// value is not looked at.
void BRVEdit::SetValueNames(int16_t index, const Variant& value) {
  site_.RequireUserMode(false, kEditSource);
  if (!cbo_ && !lst_) return;
  if (value.IsNull()) RaiseError(kErrInvalidUseOfNull, std::string(kEditSource));
  const auto text = vbrt::DefaultText(value, kv::gui::Locale().Numbers());
  if (!text) RaiseError(kErrTypeMismatch, std::string(kEditSource));
  const QString t = QString::fromStdString(*text);
  if (cbo_) {
    if (index >= 0 && index < cbo_->count())
      cbo_->setItemText(index, t);
    else
      cbo_->addItem(t, QVariant(int32_t(0)));
  } else {
    const QSignalBlocker block(lst_);
    if (index >= 0 && index < lst_->count()) {
      lst_->item(index)->setText(t);
    } else {
      auto* item = new QListWidgetItem(t, lst_);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      // Keeps one record per entry, as the blocked signal gave OnItemChanged no chance to add it.
      lastChecks_.push_back(false);
    }
  }
}

Variant BRVEdit::ValueItems(int16_t index) const {
  site_.RequireUserMode(true, kEditSource);
  // The same property has two meanings: the number attached to a drop list entry, or the check
  // state of a bit list entry.
  if (cbo_) return index >= 0 && index < cbo_->count() ? Variant(cbo_->itemData(index).toInt()) : Variant();
  if (lst_)
    return index >= 0 && index < lst_->count() ? Variant(lst_->item(index)->checkState() == Qt::Checked) : Variant();
  return Variant();
}

void BRVEdit::SetValueItems(int16_t index, const Variant& value) {
  site_.RequireUserMode(false, kEditSource);
  if (cbo_) {
    if (index < 0 || index >= cbo_->count()) return;
    // ChangeType converts in place, so it works on a copy and the caller's value stays as it is.
    Variant v = value;
    if (FAILED(v.ChangeType(VT_I4))) RaiseError(kErrTypeMismatch, std::string(kEditSource));
    cbo_->setItemData(index, QVariant(v.I4()));
  } else if (lst_) {
    if (index < 0 || index >= lst_->count()) return;
    Variant v = value;
    if (FAILED(v.ChangeType(VT_BOOL))) RaiseError(kErrTypeMismatch, std::string(kEditSource));
    // Signals are not blocked here: OnItemChanged runs, so a real change raises ItemCheck, and on
    // a locked list it is turned back to the snapshot.
    lst_->item(index)->setCheckState(v.Bool() ? Qt::Checked : Qt::Unchecked);
  }
}

// Qt reports text and check changes with the same signal, so the last known check states decide
// which it was. On a locked list, checking an entry that is clear in the snapshot sets it back;
// that call comes in here again, records the cleared state and stops at the counter.
void BRVEdit::OnItemChanged(int row) {
  if (!lst_ || row < 0 || row >= lst_->count()) return;
  const bool checked = lst_->item(row)->checkState() == Qt::Checked;
  if (lastChecks_.size() != std::size_t(lst_->count())) lastChecks_.resize(std::size_t(lst_->count()), false);
  const bool changed = lastChecks_[std::size_t(row)] != checked;
  lastChecks_[std::size_t(row)] = checked;
  if (!changed || itemCheckCounter_ != 0) return;  // not a check change, or made by the revert below
  ++itemCheckCounter_;
  if (locked_) {
    const auto bits = vbrt::DefaultText(snapshot_, kv::gui::Locale().Numbers()).value_or("");
    lst_->item(row)->setCheckState(GetBit(bits, row) ? Qt::Checked : Qt::Unchecked);
  } else {
    const auto item = int16_t(row);
    // The counter is still raised, so check changes a handler makes during ItemCheck are recorded
    // but raise no further event.
    Raise([item](IBRVEditEvents* s) { return s->ItemCheck(item); });
  }
  --itemCheckCounter_;
}

// ---------------------------------------------------------------- arrays

int32_t BRVEdit::ArrayType() const { return array_ ? array_->ArrayType() : brvTypeString; }
// Ignored without an array. Setting the size or the current index is what creates one.
void BRVEdit::SetArrayType(int32_t type) {
  if (array_) array_->SetArrayType(type);
}
int32_t BRVEdit::ArraySize() const { return array_ ? array_->Size() : 0; }
void BRVEdit::SetArraySize(int32_t size) {
  if (!array_) array_ = std::make_unique<ArrayValues>();
  array_->SetSize(size);
}
Variant BRVEdit::ArrayValue(int32_t index) const { return array_ ? array_->Value(index) : Variant(); }
void BRVEdit::SetArrayValue(int32_t index, const Variant& value) {
  if (!array_) return;
  // The entry stays current afterwards. The value then goes through WriteValue, so it reaches the
  // array only if the value type is an array type; otherwise it lands in the editor.
  array_->SetCurrentIndex(index);
  WriteValue(value);
  Notify("Value");
  Notify("ValueText");
}
int32_t BRVEdit::CurrentArrayValueIndex() const { return array_ ? array_->CurrentIndex() : -1; }
void BRVEdit::SetCurrentArrayValueIndex(int32_t index) {
  if (!array_) array_ = std::make_unique<ArrayValues>();
  array_->SetCurrentIndex(index);
}
Variant BRVEdit::CurrentArrayValue() const { return array_ ? array_->CurrentValue() : Variant(); }
void BRVEdit::SetCurrentArrayValue(const Variant& value) {
  // Goes straight to the array, past WriteValue: the snapshot is not updated and no property
  // change is reported.
  if (array_) array_->SetCurrentValue(value);
}

// ---------------------------------------------------------------- the value

ValueRules BRVEdit::Rules() const {
  ValueRules r;
  r.valueType = valueType_;
  r.format = format_;
  r.maxLength = maxLength_;
  r.charSet = charSet_;
  r.rule = rule_;
  // Fetched on each call, so reading and writing use the number symbols the locale gives at that
  // moment.
  r.symbols = kv::gui::Locale().Numbers();
  return r;
}

// Empty for anything but a drop list. PlanWrite uses the texts to work out which entry a value
// stands for.
std::vector<std::string> BRVEdit::ListEntries() const {
  std::vector<std::string> entries;
  if (cbo_)
    for (int i = 0; i < cbo_->count(); ++i) entries.push_back(cbo_->itemText(i).toStdString());
  return entries;
}

EditorContent BRVEdit::Content() const {
  EditorContent c;
  if (txt_) c.text = txt_->text().toStdString();
  if (cbo_) {
    c.text = cbo_->currentText().toStdString();
    c.listIndex = cbo_->currentIndex();
  }
  // The numbers are the ones CreateValueControl and EditorValueForCompare use: 1 checked, 2
  // partial, 0 clear.
  if (chk_) c.checkValue = chk_->checkState() == Qt::Checked ? 1 : chk_->checkState() == Qt::PartiallyChecked ? 2 : 0;
  if (lst_)
    for (int i = 0; i < lst_->count(); ++i) c.bits.push_back(lst_->item(i)->checkState() == Qt::Checked);
  // A function, so the array is read only if the reader asks for it. It captures the row and must
  // not be kept beyond the read.
  if (array_)
    c.arrayValue = [this] { return array_->CurrentValue(); };
  else
    c.arrayValue = [] { return Variant(); };
  return c;
}

ReadResult BRVEdit::ReadValue(bool asText) const {
  const EditorKind kind = EditorKindOf(valueType_);
  // A missing editor is reported through the result, not raised: text reads give an empty string,
  // value reads give Null, both with brvErrorUnknown.
  if (kind != EditorKind::Array && kind != EditorKind::None && !CurrentEditor())
    return {asText ? Variant(std::string()) : Variant::Null(), brvErrorUnknown};
  // The qualified name is needed because the member function hides the free one of the same name.
  return kv::brv::ReadValue(asText, Rules(), Content(), rawValue_);
}

void BRVEdit::WriteValue(const Variant& value) {
  const ValueRules rules = Rules();
  const EditorKind kind = EditorKindOf(valueType_);
  // Everything is checked before anything changes.
  if (kind == EditorKind::Array ? !array_ : (kind != EditorKind::None && !CurrentEditor()))
    RaiseError(kErrObjectNotSet, std::string(kEditSource));
  // Works from copies of the rules and the list texts, so an error raised here leaves editor,
  // snapshot and raw value untouched.
  const WritePlan plan = PlanWrite(value, rules, ListEntries());
  rawValue_ = value;
  switch (kind) {
    case EditorKind::Text:
      // Set before the text, because changing the text emits a signal, and code reached from it
      // may ask whether the value has changed.
      snapshot_ = plan.snapshot;
      SetTextBoxText(QString::fromStdString(plan.text));
      break;
    case EditorKind::Check:
      snapshot_ = plan.snapshot;
      // A written value never gives the partial state; any nonzero plan value is checked.
      chk_->setCheckState(plan.checkValue ? Qt::Checked : Qt::Unchecked);
      break;
    case EditorKind::DropList:
      snapshot_ = plan.snapshot;
      cbo_->setCurrentIndex(plan.listIndex);
      break;
    case EditorKind::BitList: {
      std::string bits;
      // The snapshot first takes the list as it stands, then follows it entry by entry. Going from
      // on, off, off to off, off, on it passes through all off, so each ItemCheck handler sees
      // snapshot and list agree.
      for (int i = 0; i < lst_->count(); ++i) SetBit(bits, i, lst_->item(i)->checkState() == Qt::Checked);
      snapshot_ = Variant(bits);
      // The list pointer is tested in each round because an ItemCheck handler may change the value
      // type and so remove the list.
      for (int j = 0; lst_ && j < lst_->count(); ++j) {
        const bool bit = GetBit(plan.bits, j);
        if (bit == (lst_->item(j)->checkState() == Qt::Checked)) continue;
        SetBit(bits, j, bit);
        snapshot_ = Variant(bits);  // the snapshot takes the bit before the entry changes
        // On a locked list OnItemChanged resets the entry to the snapshot, which already has the
        // new bit, so the written state survives.
        lst_->item(j)->setCheckState(bit ? Qt::Checked : Qt::Unchecked);
      }
      if (lst_) lst_->setCurrentRow(-1);
      break;
    }
    case EditorKind::Array:
      snapshot_ = plan.snapshot;
      array_->SetCurrentValue(plan.arrayValue);
      break;
    case EditorKind::None: break;
  }
}

// Text the row writes itself is shown as it is: the separator repair serves typing only.
void BRVEdit::SetTextBoxText(const QString& text) {
  // The former flag is restored rather than cleared, so a write nested inside another does not end
  // the outer one early. While it is set, TextBoxRule ignores the length limit.
  const bool was = std::exchange(writingText_, true);
  txt_->setText(text);
  writingText_ = was;
  // While the user is in the box the cursor is left alone.
  if (!txt_->hasFocus()) ShowTextStart();
}

// The cursor at the start scrolls a text wider than its box back to its first character.
void BRVEdit::ShowTextStart() {
  if (txt_) txt_->setCursorPosition(0);
}

// The error code is dropped here; ValueError reads the value again to report it.
Variant BRVEdit::Value() const { return ReadValue(false).value; }

void BRVEdit::SetValue(const Variant& value) {
  // An invalid value raises an error here, so the two notifications follow only a completed write.
  // Both are sent because the text is derived from the value.
  WriteValue(value);
  Notify("Value");
  Notify("ValueText");
}

std::string BRVEdit::ValueText() const {
  const ReadResult r = ReadValue(true);
  return r.value.Type() == VT_BSTR ? r.value.Bstr() : std::string();
}

void BRVEdit::SetValueText(const std::string& text) { SetValue(Variant(text)); }

int32_t BRVEdit::ValueError() const {
  const ReadResult r = ReadValue(false);
  if (r.error != brvErrorNone) return r.error;
  // A Null without an error code still counts as an error, so callers can rely on brvErrorNone
  // meaning there is a value.
  return r.value.IsNull() ? brvErrorUnknown : brvErrorNone;
}

std::optional<Variant> BRVEdit::EditorValueForCompare() const {
  switch (EditorKindOf(valueType_)) {
    case EditorKind::Text:
      if (!txt_) return std::nullopt;
      // Hexadecimal text is compared as a number, so "FF" and "00FF" are the same value and do not
      // count as a change.
      if (valueType_ == brvTypeHexadecimal) return Variant(vbrt::HexToLong(txt_->text().toStdString()));
      return Variant(txt_->text().toStdString());
    case EditorKind::Check:
      if (!chk_) return std::nullopt;
      return Variant(int16_t(chk_->checkState() == Qt::Checked            ? 1
                             : chk_->checkState() == Qt::PartiallyChecked ? 2
                                                                          : 0));
    case EditorKind::DropList:
      if (!cbo_) return std::nullopt;
      // The index is compared, not the text, matching the index that WriteValue selects from its
      // plan.
      return Variant(int32_t(cbo_->currentIndex()));
    // Arrays, bit lists and rows without an editor have no single value to compare; callers handle
    // bit lists before asking.
    default: return std::nullopt;
  }
}

// Compares the editor with the snapshot and answers true when it cannot tell: no editor, an array,
// or a snapshot that cannot be compared.
bool BRVEdit::ValueChanged() const {
  const EditorKind kind = EditorKindOf(valueType_);
  if (kind == EditorKind::BitList) {
    if (!lst_) return true;
    const auto bits = vbrt::DefaultText(snapshot_, kv::gui::Locale().Numbers());
    if (!bits) return true;
    for (int i = 0; i < lst_->count(); ++i)
      if ((lst_->item(i)->checkState() == Qt::Checked) != GetBit(*bits, i)) return true;
    return false;
  }
  const auto content = EditorValueForCompare();
  if (!content) return true;
  const auto same = SameValue(snapshot_, *content, kv::gui::Locale().Numbers());
  return !same || !*same;
}

void BRVEdit::SetValueChanged(bool changed) {
  // The flag can only be cleared: the present content becomes the new snapshot. Setting it to true
  // does nothing.
  if (changed) return;
  const EditorKind kind = EditorKindOf(valueType_);
  if (kind == EditorKind::BitList) {
    if (!lst_) return;
    std::string bits = vbrt::DefaultText(snapshot_, kv::gui::Locale().Numbers()).value_or("");
    const std::string before = bits;
    for (int i = 0; i < lst_->count(); ++i) SetBit(bits, i, lst_->item(i)->checkState() == Qt::Checked);
    // Equal bits are not enough: a snapshot that is not a string is replaced by its bit text all
    // the same, and that counts as a status change.
    if (bits == before && snapshot_.Type() == VT_BSTR) return;
    snapshot_ = Variant(bits);
    Raise([](IBRVEditEvents* s) { return s->StatusChange(); });
    return;
  }
  const auto content = EditorValueForCompare();
  if (!content) return;  // arrays and rows without an editor
  const auto same = SameValue(snapshot_, *content, kv::gui::Locale().Numbers());
  if (same && *same) return;
  // Replaced before the event, so a handler that asks ValueChanged already gets the new answer.
  snapshot_ = *content;
  Raise([](IBRVEditEvents* s) { return s->StatusChange(); });
}

// Creates the control for COM callers; outer is the controlling object if the control is to be
// aggregated.
HRESULT CreateBRVEdit(IUnknown* outer, REFIID iid, void** ppv) {
  return kv::CreateComInstance<BRVEdit>(outer, iid, ppv);
}

}  // namespace kv::brv
