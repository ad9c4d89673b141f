// The parameter row: layout, painting, pointer, keys, focus and editing.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>

#include <cmath>

#include "paramcontrols/EditControl.h"
#include "paramcontrols/EditWidgets.h"
#include "paramcontrols/Editors.h"
#include "paramcontrols/MenuItemGeometry.h"
#include "paramcontrols/WinSDK.h"
#include "platform/gui/Appearance.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/Keys.h"

namespace kv::brv {

namespace {
// Turns measurements, pointer, key and focus input into the state of one row of icons, label,
// editor and unit, and reports the outcome to clients through Raise. ArrangeControls collects
// sizes, lets ArrangeRow compute positions and moves the widgets, but does nothing until OnShow
// has turned redraw_ on. The pointer methods keep leftDown_, rightDown_ and hotIcon_, which Paint
// reads to choose an icon's frame, so a change to them is followed by InvalidateIconFrame. Focus
// methods drive editing_, which pairs StartEdit with EndEdit.
constexpr int32_t kLeft = 1, kRight = 2;
}

// ---------------------------------------------------------------- layout

void BRVEdit::ArrangeControls() {
  if (!redraw_ || !widget_) return;
  ++layoutCount_;
  const double thExact = TextHeight();
  const int32_t th = int32_t(std::nearbyint(thExact));
  // The row line is 7 pixels higher than the rounded text: a text height of 16 gives 23. Text
  // boxes and editors without a height rule of their own take this height.
  const int32_t rh = th + 7;
  RowLayoutInput in;
  in.innerWidth = widget_->width();
  in.innerHeight = widget_->height();
  in.textHeight = th;
  in.lineHeight = rh;
  in.spacing = int32_t(std::nearbyint(spacing_));
  in.alignment = alignment_;
  for (int i = 0; i < 2; ++i) {
    in.icons[i].visible = icons_[i].visible;
    in.icons[i].column = icons_[i].column;
    // A missing icon control counts as zero size, so the layout input is complete whether or not a
    // picture has been set.
    in.icons[i].width = iconControls_[i] ? iconControls_[i]->width() : 0;
    in.icons[i].height = iconControls_[i] ? iconControls_[i]->height() : 0;
    in.icons[i].buttonMode = icons_[i].buttonMode;
  }
  if (label_) label_->setVisible(labelVisible_);
  ShowIcon(0);
  ShowIcon(1);
  QWidget* editor = CurrentEditor();
  // When valueControl_ exists it hosts the editor, so visibility, width and position go through
  // it; otherwise they are taken from the editor widget itself.
  if (editor) {
    if (valueControl_)
      valueControl_->SetVisible(valueVisible_);
    else
      editor->setVisible(valueVisible_);
  }
  if (unit_) unit_->setVisible(unitVisible_);
  in.labelVisible = labelVisible_;
  in.labelWidth = label_ ? label_->width() : 0;
  in.valueVisible = valueVisible_;
  in.hasEditor = editor != nullptr;
  in.valueWidth = editor ? (valueControl_ ? valueControl_->Width() : editor->width()) : 0;
  in.unitVisible = unitVisible_;
  in.unitWidth = unit_ ? unit_->width() : 0;
  const RowLayoutResult out = ArrangeRow(in);
  // Parts that ArrangeRow did not place keep their old position. Halves round to the even
  // neighbour, so 2.5 becomes 2 and 3.5 becomes 4.
  for (int i = 0; i < 2; ++i)
    if (out.icons[i].placed && iconControls_[i])
      iconControls_[i]->move(RoundHalfEven(out.icons[i].left), RoundHalfEven(out.icons[i].top));
  if (out.label.placed && label_)
    label_->setGeometry(RoundHalfEven(out.label.left), RoundHalfEven(out.label.top), label_->width(), th);
  if (out.value.placed && editor) {
    const int x = RoundHalfEven(out.value.left);
    if (txt_) {
      txt_->setGeometry(x, 0, txt_->width(), rh);
    } else if (valueControl_) {
      // A list may grow to its minimum height but no further than the row's inner height, and a
      // combo box takes the height it asks for. Both start at the top edge like the text box.
      int h = rh;
      if (lst_)
        h = std::min(MinHeight(), in.innerHeight);
      else if (cbo_)
        h = cbo_->sizeHint().height();
      valueControl_->Move(x, 0, valueControl_->Width(), h);
    }
  }
  if (out.unit.placed && unit_)
    unit_->setGeometry(RoundHalfEven(out.unit.left), RoundHalfEven(out.unit.top), unit_->width(), th);
  InvalidateWindow(widget_);
}

// The item count matters for bit lists, whose height depends on how many entries they hold. The
// result is converted from pixels to the caller's units.
int32_t BRVEdit::MinHeight() const {
  const int32_t th = int32_t(std::nearbyint(TextHeight()));
  const int32_t px =
      MinRowHeight(th, lst_ != nullptr && EditorKindOf(valueType_) == EditorKind::BitList, lst_ ? lst_->count() : 0);
  return ToUnits(px);
}

int32_t BRVEdit::IconWidth(int which) const {
  const double w = iconControls_[which] ? iconControls_[which]->width() * UnitsPerPixel() : 0;
  return MinIconWidth(w, icons_[which].buttonMode);
}

// Measures the text, not the label's present width, so the answer does not depend on the last
// layout. Rounding up keeps a fractional width from cutting the text: 40.2 counts as 41 pixels
// before conversion.
int32_t BRVEdit::MinLabelWidth() const {
  if (!label_) return 0;
  return ToUnits(std::ceil(QFontMetricsF(CurrentFont()).horizontalAdvance(label_->text())));
}

int32_t BRVEdit::MinUnitWidth() const {
  if (!unit_) return 0;
  return ToUnits(std::ceil(QFontMetricsF(CurrentFont()).horizontalAdvance(unit_->text())));
}

// Chooses the shape by both the existing editor and the kind that valueType_ asks for; if the two
// do not match, the fixed minimum for other editors applies.
int32_t BRVEdit::MinValueWidth() const {
  const QFontMetricsF fm(CurrentFont());
  const double th = fm.height();
  int32_t px = 0;
  if (txt_ && EditorKindOf(valueType_) == EditorKind::Text) {
    // The namespace must be spelled out, because inside the class the plain name finds this member
    // and hides the free function.
    px = kv::brv::MinValueWidth(EditorShape::TextBox, fm.horizontalAdvance(txt_->text()), th);
  } else if ((cbo_ && EditorKindOf(valueType_) == EditorKind::DropList) ||
             (lst_ && EditorKindOf(valueType_) == EditorKind::BitList)) {
    // The widest entry decides, not the selected one, so changing the selection does not change
    // the minimum. An empty list gives 0 as its text width.
    double widest = 0;
    const int n = cbo_ ? cbo_->count() : lst_->count();
    for (int i = 0; i < n; ++i)
      widest = std::max(widest, fm.horizontalAdvance(cbo_ ? cbo_->itemText(i) : lst_->item(i)->text()));
    px = kv::brv::MinValueWidth(EditorShape::List, widest, th);
  } else {
    px = kv::brv::MinValueWidth(EditorShape::Other, 0, th);
  }
  return ToUnits(px);
}

// With brutto set, label, value and unit widths stay unmeasured and MinRowBruttoWidth does the
// sum; icon widths are filled in either way. An icon counts only if it is visible and has a column
// above 0.
int32_t BRVEdit::MinWidth(bool brutto) const {
  RowMinimum m;
  m.spacing = HorizontalSpacing();
  m.icon1 = icons_[0].visible && icons_[0].column > 0;
  m.icon2 = icons_[1].visible && icons_[1].column > 0;
  m.label = labelVisible_;
  m.value = valueVisible_;
  m.unit = unitVisible_;
  if (m.icon1) m.icon1Width = IconWidth(0);
  if (m.icon2) m.icon2Width = IconWidth(1);
  if (!brutto) {
    if (m.label) m.labelWidth = MinLabelWidth();
    if (m.value) m.valueWidth = MinValueWidth();
    if (m.unit) m.unitWidth = MinUnitWidth();
  }
  return brutto ? MinRowBruttoWidth(m) : MinRowWidth(m);
}

// ---------------------------------------------------------------- painting

InclusiveRect BRVEdit::LabelFocusRect() const {
  // The rectangle hugs the text, not the whole label. For a label at x 10, width 100, with text 40
  // wide, left alignment gives 9 to 50, right gives 69 to 110 and centred gives 39 to 80.
  InclusiveRect r;
  if (!label_ || !widget_) return r;
  const double w = label_->width();
  // Text wider than the label is treated as filling it, which keeps the centring term (w - t) from
  // going negative.
  const double t = std::min(w, QFontMetricsF(CurrentFont()).horizontalAdvance(label_->text()));
  const double left = label_->x();
  double l = 0, rt = 0;
  const int16_t a = LabelAlignment();
  if (a == 0) {
    l = left - 1;
    rt = left + t;
  } else if (a == 1) {
    l = left + w - t - 1;
    rt = left + w;
  } else {
    l = left + (w - t) / 2 - 1;
    rt = left + w - (w - t) / 2;
  }
  double top = label_->y() - 1, bottom = label_->y() + label_->height();
  // Clipping to 0 and width - 1 or height - 1 keeps all four sides drawable inside the row, since
  // the edges are inclusive.
  l = std::max(l, 0.0);
  top = std::max(top, 0.0);
  if (rt >= widget_->width()) rt = widget_->width() - 1;
  if (bottom >= widget_->height()) bottom = widget_->height() - 1;
  return {int32_t(std::floor(l)), int32_t(std::floor(top)), int32_t(std::ceil(rt)), int32_t(std::ceil(bottom))};
}

InclusiveRect BRVEdit::IconFrameRect(int which) const {
  const QLabel* icon = iconControls_[which];
  if (!icon || !widget_) return {};
  // The frame lies one pixel outside the picture. An icon at x 5 with width 16 covers 5 to 20, so
  // its frame runs from 4 to 21.
  InclusiveRect r{icon->x() - 1, icon->y() - 1, icon->x() + icon->width(), icon->y() + icon->height()};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, widget_->width() - 1);
  r.bottom = std::min(r.bottom, widget_->height() - 1);
  return r;
}

// Light on the left and top with shadow on the right and bottom looks raised; swapping the two
// pens looks sunken.
void BRVEdit::DrawFrame(QPainter& p, const InclusiveRect& r, bool sunken) {
  const QColor shadow = kv::gui::SystemColor(kv::gui::COLOR_BTNSHADOW);
  const QColor light = kv::gui::SystemColor(kv::gui::COLOR_3DHIGHLIGHT);
  p.setPen(sunken ? shadow : light);
  p.drawLine(r.left, r.bottom, r.left, r.top);
  p.drawLine(r.left, r.top, r.right, r.top);
  p.setPen(sunken ? light : shadow);
  p.drawLine(r.right, r.top, r.right, r.bottom);
  p.drawLine(r.right, r.bottom, r.left, r.bottom);
}

void BRVEdit::Paint(QPainter& p) {
  if (chk_ && EditorKindOf(valueType_) == EditorKind::Check && hasFocus_) DrawFocusRectangle(p, LabelFocusRect());
  // The hot icon is left out here because the next step draws its frame, sunken while the left
  // button is down. hotIcon_ is the icon index plus 1, and 0 means none.
  for (int i = 0; i < 2; ++i)
    if (icons_[i].buttonMode == brvButtonEmbossed && icons_[i].column > 0 && icons_[i].visible && hotIcon_ != i + 1)
      DrawFrame(p, IconFrameRect(i), false);
  if (hotIcon_) DrawFrame(p, IconFrameRect(hotIcon_ - 1), leftDown_);
}

// Uses the same bounds as IconFrameRect before clipping, so that a vanished or changed frame is
// repainted along with the picture.
void BRVEdit::InvalidateIconFrame(int which) {
  const QLabel* icon = iconControls_[which];
  if (!icon) return;
  InvalidateArea(widget_, {icon->x() - 1, icon->y() - 1, icon->x() + icon->width(), icon->y() + icon->height()});
}

// ---------------------------------------------------------------- pointer

bool BRVEdit::IsControlEnabled() const { return widget_ && widget_->isEnabled(); }

// Asks for the current pointer position instead of relying on an event's coordinates, which lets
// the timer use it too. A disabled row has no icon under the pointer.
bool BRVEdit::IsMouseOverIcon(int which) const {
  const QLabel* icon = iconControls_[which];
  if (!IsControlEnabled() || !icon) return false;
  return IsMouseInRect(widget_, {icon->x(), icon->y(), icon->x() + icon->width() - 1, icon->y() + icon->height() - 1});
}

// A running timer means that some icon is already hot, so further moves return early. Moving
// straight onto the other icon has no effect until OnHitTimer has cleared the first.
void BRVEdit::TrackIcon(int which) {
  if (IsMouseOverIcon(which)) {
    if (hoverTimer_.Running()) return;
    hotIcon_ = which + 1;
    hoverTimer_.Start();
    InvalidateIconFrame(which);
  } else if (hoverTimer_.Running()) {
    hoverTimer_.Stop();
    // The old frame must be invalidated before hotIcon_ is reset, because the index is lost
    // afterwards.
    if (hotIcon_) InvalidateIconFrame(hotIcon_ - 1);
    hotIcon_ = 0;
  }
}

// Notices that the pointer has left: moves over other parts of the row do not reach TrackIcon, so
// without this check the icon would stay hot.
void BRVEdit::OnHitTimer() {
  if (hotIcon_ && IsMouseOverIcon(hotIcon_ - 1)) return;
  hoverTimer_.Stop();
  if (hotIcon_) InvalidateIconFrame(hotIcon_ - 1);
  hotIcon_ = 0;
}

// Coordinates are relative to the part. Qt sends the release to the widget that was pressed even
// when the pointer has left it, so this test turns a release outside into no click.
bool BRVEdit::HitTest(QWidget* part, int32_t x, int32_t y) const {
  return part && x >= 0 && y >= 0 && x < part->width() && y < part->height();
}

void BRVEdit::NoteMouseDown(int32_t button) {
  if (button == kRight) rightDown_ = true;
}

// The menu opens on release, and only if the press was noted here as well. rightDown_ is cleared
// even when checkMenu forbids the menu.
void BRVEdit::NoteMouseUp(int32_t button, bool checkMenu) {
  if (button != kRight || !rightDown_) return;
  rightDown_ = false;
  if (checkMenu && IsMouseOverWindow(widget_)) ShowContextMenu(false);
}

void BRVEdit::ShowContextMenu(bool fromKeyboard) {
  // An empty result means nothing was chosen, and then no event is raised.
  if (const auto chosen = menu_.ShowFor(widget_, fromKeyboard)) {
    const int16_t index = *chosen;
    Raise([index](IBRVEditEvents* s) { return s->MenuClick(index); });
  }
}

void BRVEdit::OnMouseDown(Part part, int32_t button, int16_t shift) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  if (button == kLeft) {
    // Set before the icon is invalidated, so that the repaint finds the pressed state and draws
    // the frame sunken.
    leftDown_ = true;
    if (part == Part::Icon1 || part == Part::Icon2) {
      const int which = part == Part::Icon1 ? 0 : 1;
      if (icons_[which].buttonMode != brvbuttonNone) InvalidateIconFrame(which);
    } else if (part == Part::Label && chk_ && EditorKindOf(valueType_) == EditorKind::Check && !locked_) {
      // The label is the check box's caption: the check box takes the pointer.
      SendMouseButton(chk_, true, shift, 0, 0);
      // The check box is tested again because the forwarded press may run handlers that change the
      // editor. The grab then brings the release to the check box, though the pointer is over the
      // label.
      if (chk_ && chk_->isVisible()) {
        chk_->grabMouse();
        checkGrabbed_ = true;
      }
    } else if (part == Part::Check) {
      checkMouseMoved_ = false;
    }
  }
  NoteMouseDown(button);
}

void BRVEdit::OnMouseMove(Part part, int32_t, int32_t) {
  if (part == Part::Check) checkMouseMoved_ = true;
  if (part == Part::Icon1 || part == Part::Icon2) {
    const int which = part == Part::Icon1 ? 0 : 1;
    if (icons_[which].buttonMode != brvbuttonNone) TrackIcon(which);
  }
}

void BRVEdit::OnMouseUp(Part part, int32_t button, int32_t x, int32_t y) {
  // Holds a reference until the method returns, since a client's handler may drop its own last
  // reference while the members are still needed.
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  bool checkMenu = true;
  if (button == kLeft && leftDown_) {
    // Cleared before any event goes out, so the following icon repaint is raised again. A release
    // without a noted press skips all the click handling.
    leftDown_ = false;
    switch (part) {
      case Part::Background:
        if (widget_ && x >= 0 && y >= 0 && x < widget_->width() && y < widget_->height())
          Raise([](IBRVEditEvents* s) { return s->BackgroundClick(); });
        break;
      case Part::Label:
        if (HitTest(label_, x, y)) Raise([](IBRVEditEvents* s) { return s->LabelClick(); });
        break;
      case Part::Unit:
        if (HitTest(unit_, x, y)) Raise([](IBRVEditEvents* s) { return s->UnitClick(); });
        break;
      case Part::Text:
        if (HitTest(txt_, x, y)) RaiseClick();
        break;
      case Part::List:
        if (lst_ && HitTest(lst_->viewport(), x, y)) RaiseClick();
        break;
      case Part::Icon1:
      case Part::Icon2: {
        const int which = part == Part::Icon1 ? 0 : 1;
        if (icons_[which].buttonMode != brvbuttonNone) {
          if (HitTest(iconControls_[which], x, y))
            Raise([which](IBRVEditEvents* s) { return which == 0 ? s->Icon1Click() : s->Icon2Click(); });
          InvalidateIconFrame(which);
        }
        break;
      }
      case Part::Check: {
        // The grab ends before anything else, even if the label is gone, as otherwise the check
        // box would go on taking all mouse input.
        if (checkGrabbed_ && chk_) {
          chk_->releaseMouse();
          checkGrabbed_ = false;
        }
        if (!chk_ || !label_) break;
        // The release point in the row's coordinates: over the label after a move, it toggles.
        int rx = x + chk_->x(), ry = y + chk_->y();
        if (valueControl_) {
          rx += valueControl_->Left();
          ry += valueControl_->Top();
        }
        const bool overLabel = rx >= label_->x() && rx < label_->x() + label_->width() && ry >= label_->y() &&
                               ry < label_->y() + label_->height();
        if (overLabel && checkMouseMoved_) {
          // Only an unchecked box becomes checked; a partially checked one becomes unchecked.
          chk_->setCheckState(chk_->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
          RaiseClick();
        }
        break;
      }
      case Part::Combo: break;
    }
  }
  // A release on the text box never opens the row's menu, but NoteMouseUp still runs to reset
  // rightDown_.
  if (part == Part::Text) checkMenu = false;
  NoteMouseUp(button, checkMenu);
}

// ---------------------------------------------------------------- keys and text

void BRVEdit::OnKeyDown(int16_t keyCode, int16_t shift) {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  // Shift+F10 is the keyboard's context menu request and is consumed here, so clients get no
  // KeyDown for it.
  if (keyCode == kv::gui::VK_F10 && shift == kv::gui::kShiftMask) {
    ShowContextMenu(true);
    return;
  }
  Raise([=](IBRVEditEvents* s) { return s->KeyDown(keyCode, shift); });
}

void BRVEdit::OnKeyPress(int16_t keyAscii) {
  Raise([=](IBRVEditEvents* s) { return s->KeyPress(keyAscii); });
}

void BRVEdit::OnKeyUp(int16_t keyCode, int16_t shift) {
  Raise([=](IBRVEditEvents* s) { return s->KeyUp(keyCode, shift); });
}

void BRVEdit::OnTextChanged() {
  if (txt_) {
    // What the box holds now: the measure of the next change's length (see TextBoxRule).
    const QString text = txt_->text();
    // A write by the program starts a new history, while edits by the user add to the set. This is
    // done before the re-entry test so that nested changes are recorded too.
    if (writingText_) heldTexts_.clear();
    heldTexts_.insert(qHash(text));
    heldTextLength_ = text.size();
  }
  // Changes made while one is being handled, by the separator swap below or by a client's Change
  // handler, stop here. One edit therefore raises one Change.
  if (changeCounter_ != 0) return;
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  ++changeCounter_;
  if (valueType_ == brvTypeDouble && txt_ && !writingText_) {
    // The user's decimal separator: "0" formatted as "#.#".
    const std::string s = vbrt::Format(Variant(0.0), "#.#", kv::gui::Locale().Numbers());
    const QChar mine = s == "," ? QChar(u',') : QChar(u'.');
    const QChar other = mine == u'.' ? QChar(u',') : QChar(u'.');
    const qsizetype at = txt_->text().indexOf(other);
    // The selected wrong separator is replaced by the insertion: where the comma is the decimal
    // sign, typing 1.5 becomes 1,5. Text written by the program is left as it is.
    if (at >= 0) {
      txt_->setSelection(int(at), 1);
      txt_->insert(QString(mine));
    }
  }
  Raise([](IBRVEditEvents* s) { return s->Change(); });
  --changeCounter_;
}

// A list opened before the row has focus is remembered, and OnEditorGotFocus opens it again once
// StartEdit has been raised.
void BRVEdit::OnDropDown() { dropPending_ = !hasFocus_; }

// ---------------------------------------------------------------- focus and editing

bool BRVEdit::StartEditing() {
  QWidget* editor = CurrentEditor();
  if (!editor || !editor->isEnabled() || locked_ || editing_) return false;
  // Set before the event, so that a handler which moves the focus cannot start a second edit. The
  // return value tells the caller whether an edit really began.
  editing_ = true;
  Raise([](IBRVEditEvents* s) { return s->StartEdit(); });
  return true;
}

bool BRVEdit::EndEditing() {
  QWidget* editor = CurrentEditor();
  if (!editor || !editor->isEnabled() || !editing_ || locked_) return false;
  editing_ = false;
  // The comparison is made before clients are told, because an EndEdit handler may itself change
  // the value.
  const bool changed = ValueChanged();
  Raise([changed](IBRVEditEvents* s) { return s->EndEdit(changed); });
  return true;
}

void BRVEdit::OnEditorGotFocus() {
  const kv::ComPtr<IUnknown> keep(GetUnknown());
  StartEditing();
  if (cbo_ && CurrentEditor() == cbo_ && dropPending_) {
    dropPending_ = false;
    ShowDropDown(cbo_, true, false);
  }
}

void BRVEdit::OnEditorLostFocus() {
  EndEditing();
  if (CurrentEditor() == txt_) ShowTextStart();
}

void BRVEdit::OnEnterFocus() {
  hasFocus_ = true;
  // Only the check box editor shows a focus rectangle, so other rows need no repaint.
  if (chk_) InvalidateWindow(widget_);
  // One watcher serves the whole stay in focus. Its handlers capture this, so it must not outlive
  // the row; OnExitFocus ends it through EndWatch.
  if (!watcher_) {
    WindowWatcher::Handlers h;
    h.appGotFocus = [this] { OnAppGotFocus(); };
    h.appLostFocus = [this] { OnAppLostFocus(); };
    watcher_ = new WindowWatcher(std::move(h));
    watcher_->SetWindow(widget_->parentWidget() ? widget_->parentWidget() : widget_.data());
  }
}

void BRVEdit::OnExitFocus() {
  hasFocus_ = false;
  if (chk_) InvalidateWindow(widget_);
  EndWatch();
}

void BRVEdit::OnAppGotFocus() {
  // Coming back to the application starts a new edit if the row still has focus; the trace is sent
  // only when StartEditing accepted.
  if (hasFocus_ && StartEditing()) SendTrace("AppGotFocus", 0);
}

void BRVEdit::OnShow() {
  // Only the first call lays out the row; once redraw_ is on, showing it again changes nothing.
  if (redraw_) return;
  redraw_ = true;
  ArrangeControls();
}

}  // namespace kv::brv
