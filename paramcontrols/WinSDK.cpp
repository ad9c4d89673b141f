/*
 * Draws the dotted focus frame, answers cursor and state questions about widgets, and passes
 * repaints, synthetic clicks and popup requests on to Qt. The cursor tests build on each other:
 * the rectangle test first asks whether the cursor is over the widget, then converts its position
 * to widget coordinates. Nothing is kept between calls, and a null widget turns the state,
 * repaint, click and list calls into no-ops or false.
 */
#include "paramcontrols/WinSDK.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

#include "platform/gui/GuiServices.h"

namespace kv::brv {

void DrawFocusRectangle(QPainter& painter, const InclusiveRect& r) {
  if (r.right < r.left || r.bottom < r.top) return;
  painter.save();
  QPen pen{QColor(Qt::black)};
  pen.setStyle(Qt::DotLine);
  pen.setWidth(1);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline covers one pixel more than the QRect's width, hence the minus one: edges 0
  // and 9 give width 9, drawn on pixels 0 to 9.
  painter.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized());
  painter.restore();
}

bool IsMouseOverWindow(const QWidget* widget) { return kv::gui::IsCursorOver(widget); }

bool IsMouseInRect(const QWidget* widget, const InclusiveRect& r) {
  if (!IsMouseOverWindow(widget)) return false;
  const QPoint p = kv::gui::Cursor().ScreenPos() - widget->mapToGlobal(QPoint(0, 0));
  return Contains(r, p.x(), p.y());
}

bool IsWindowShown(const QWidget* widget) { return widget && !widget->isHidden(); }

bool IsEnabledWindow(const QWidget* widget) { return widget && widget->isEnabled(); }

void InvalidateWindow(QWidget* widget) {
  if (widget) widget->update();
}

void InvalidateArea(QWidget* widget, const InclusiveRect& r) {
  if (widget) widget->update(ToQRect(r));
}

void SendMouseButton(QWidget* widget, bool down, int16_t shift, int32_t x, int32_t y) {
  if (!widget) return;
  Qt::KeyboardModifiers mods;
  if (shift & 1) mods |= Qt::ShiftModifier;
  if (shift & 2) mods |= Qt::ControlModifier;
  const QPointF local(x, y);
  QMouseEvent event(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local, widget->mapToGlobal(local),
                    Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, mods);
  QApplication::sendEvent(widget, &event);
}

void ShowDropDown(QComboBox* combo, bool show, bool onlyIfFocused) {
  if (!combo) return;
  if (onlyIfFocused) {
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box has its focus in a direct child, so that counts too.
    if (focus != combo && (!focus || focus->parentWidget() != combo)) return;
  }
  if (show)
    combo->showPopup();
  else
    combo->hidePopup();
}

}  // namespace kv::brv
