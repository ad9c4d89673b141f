/*
 * Turns Qt events into calls on a BRVEdit row, along two routes. EditWidget is the row's own
 * surface and reports its mouse events as the Background part, besides passing on painting, keys,
 * focus, visibility and size changes. EditChildEvents is an event filter on the row's child
 * controls and reports their events under the part number that Watch stored on the child. Keys
 * from both routes meet in ForwardKey, which splits a Qt key event into key code, shift state and
 * character. Both classes hold a plain pointer to the row, and once Detach has cleared it their
 * events no longer reach the row.
 */
#include "paramcontrols/EditWidgets.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/gui/Keys.h"

namespace kv::brv {

namespace {

constexpr const char* kPartProperty = "kvRowPart";

}  // namespace

void ForwardKey(BRVEdit& row, QEvent* event) {
  // The cast is unchecked, so callers may pass key events only; whatever is not a KeyPress is
  // handled as a release.
  auto* k = static_cast<QKeyEvent*>(event);
  const int16_t code = kv::gui::VirtualKeyOf(k->key());
  const int16_t shift = kv::gui::ShiftStateOf(int(k->modifiers()));
  if (event->type() == QEvent::KeyPress) {
    row.OnKeyDown(code, shift);
    // Keys without text, such as the arrows, give KeyDown alone. Otherwise the first UTF-16 unit
    // follows as the character: Shift+A gives KeyDown and then KeyPress with 65.
    if (!k->text().isEmpty()) row.OnKeyPress(int16_t(k->text().at(0).unicode()));
  } else if (!k->isAutoRepeat()) {
    // While a key is held Qt sends repeated release and press pairs. Dropping the repeated
    // releases gives the row several KeyDowns and a single KeyUp.
    row.OnKeyUp(code, shift);
  }
}

EditWidget::EditWidget(BRVEdit* owner) : owner_(owner) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt delivers move events only while a button is held.
  setMouseTracking(true);
  setAutoFillBackground(true);
}

void EditWidget::paintEvent(QPaintEvent*) {
  if (!owner_) return;
  QPainter p(this);
  owner_->Paint(p);
}

void EditWidget::mousePressEvent(QMouseEvent* e) {
  if (owner_)
    owner_->OnMouseDown(BRVEdit::Part::Background, kv::gui::MouseButtonOf(e->button()),
                        kv::gui::ShiftStateOf(int(e->modifiers())));
}

void EditWidget::mouseMoveEvent(QMouseEvent* e) {
  if (owner_) owner_->OnMouseMove(BRVEdit::Part::Background, int32_t(e->position().x()), int32_t(e->position().y()));
}

void EditWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (owner_)
    owner_->OnMouseUp(BRVEdit::Part::Background, kv::gui::MouseButtonOf(e->button()), int32_t(e->position().x()),
                      int32_t(e->position().y()));
}

// Only keys of the row itself (an array row holds the focus): a key an editor did not take
// comes up here too, and the row has seen it already from the editor.
void EditWidget::keyPressEvent(QKeyEvent* e) {
  if (owner_ && QApplication::focusWidget() == this) ForwardKey(*owner_, e);
}

void EditWidget::keyReleaseEvent(QKeyEvent* e) {
  if (owner_ && QApplication::focusWidget() == this) ForwardKey(*owner_, e);
}

void EditWidget::focusInEvent(QFocusEvent*) {
  if (owner_) owner_->OnGotFocus();
}

void EditWidget::focusOutEvent(QFocusEvent* e) {
  // A popup such as a context menu takes the focus only for a while, so the row is not told that
  // it lost it.
  if (owner_ && e->reason() != Qt::PopupFocusReason) owner_->OnLostFocus();
}

void EditWidget::showEvent(QShowEvent*) {
  if (owner_) owner_->OnShow();
}

void EditWidget::hideEvent(QHideEvent*) {
  if (owner_) owner_->OnHide();
}

void EditWidget::resizeEvent(QResizeEvent*) {
  if (owner_) owner_->ArrangeControls();
}

void EditChildEvents::Watch(QObject* child, BRVEdit::Part part) {
  // The part travels with the child as a dynamic property, so one filter serves many children
  // without a lookup table. Watching a child again overwrites its part and does not install the
  // filter twice.
  child->setProperty(kPartProperty, int(part));
  child->installEventFilter(this);
}

// The part property stays on the child, but eventFilter is no longer called for it.
void EditChildEvents::Unwatch(QObject* child) { child->removeEventFilter(this); }

bool EditChildEvents::eventFilter(QObject* watched, QEvent* event) {
  if (!owner_) return false;
  const QVariant tag = watched->property(kPartProperty);
  // A child that never went through Watch has no part to report, so its event passes on untouched.
  if (!tag.isValid()) return false;
  const auto part = BRVEdit::Part(tag.toInt());
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                     type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
  const bool handled = mouse || type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::FocusIn ||
                       type == QEvent::FocusOut;
  if (!handled || (mouse && part == BRVEdit::Part::Combo)) return false;  // the drop list reports no buttons
  BRVEdit& row = *owner_;
  const kv::ComPtr<IUnknown> keep(row.GetUnknown());  // a handler may let the row go
  // The label, the unit and the icons are passive: their pointer events stay with the row.
  const bool passive = part == BRVEdit::Part::Label || part == BRVEdit::Part::Unit || part == BRVEdit::Part::Icon1 ||
                       part == BRVEdit::Part::Icon2;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so handling both alike gives the row a
    // down for each up.
    case QEvent::MouseButtonDblClick: {
      auto* m = static_cast<QMouseEvent*>(event);
      row.OnMouseDown(part, kv::gui::MouseButtonOf(m->button()), kv::gui::ShiftStateOf(int(m->modifiers())));
      break;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      row.OnMouseMove(part, int32_t(m->position().x()), int32_t(m->position().y()));
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(event);
      row.OnMouseUp(part, kv::gui::MouseButtonOf(m->button()), int32_t(m->position().x()), int32_t(m->position().y()));
      break;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // The editor asks for every key: Enter, Escape, Tab and the arrows reach the row's key
      // events first and then the editor (Tab still moves the focus afterwards).
      if (part == BRVEdit::Part::Text || part == BRVEdit::Part::Check || part == BRVEdit::Part::List ||
          part == BRVEdit::Part::Combo)
        ForwardKey(row, event);
      break;
    case QEvent::FocusIn:
      // Other watched children can take the focus too; only the current editor's focus counts as
      // the row's editor focus.
      if (watched == row.CurrentEditor()) row.OnEditorGotFocus();
      break;
    case QEvent::FocusOut:
      if (watched == row.CurrentEditor() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        row.OnEditorLostFocus();
      break;
    default: break;
  }
  // True stops the event at the passive child. Let through, a label would pass it up to EditWidget
  // and the row would get it a second time as Background. The editors get false, because they
  // still have to act on the mouse themselves.
  return mouse && passive;
}

}  // namespace kv::brv
