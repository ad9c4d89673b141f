/*
 * Shows a parentless label as a tip window, in two steps: measure the text under the maximum
 * width, then let PlaceOnScreen shift the result into the available area. Text and width are only
 * stored by their setters, so a visible tip takes its new size and place at the next ShowAt or
 * ShowFittedAt.
 */
#include "platform/gui/TrackingTip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <algorithm>

#include "platform/gui/WidgetDisposal.h"

namespace kv::gui {

QPoint PlaceOnScreen(QPoint wanted, QSize size, const QRect& screen) {
  int x = wanted.x(), y = wanted.y();
  // QRect::right() is the last column inside, hence the + 1: on a screen 800 wide it is 799, and a
  // tip 100 wide wanted at 750 moves to 800 - 100 = 700.
  if (x + size.width() > screen.right() + 1) x = screen.right() + 1 - size.width();
  if (y + size.height() > screen.bottom() + 1) y = screen.bottom() + 1 - size.height();
  // The left and top edges are applied last, so a tip larger than the screen keeps its beginning
  // visible and runs off the far side.
  return {std::max(x, screen.left()), std::max(y, screen.top())};
}

struct TrackingTip::Impl {
  // Becomes null if Qt deletes the label first, which is why the methods test it before use.
  QPointer<QLabel> label;
  int maxWidth = 0;
};

TrackingTip::TrackingTip() : impl_(std::make_unique<Impl>()) {
  auto* label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::ToolTipText);
  label->setBackgroundRole(QPalette::ToolTipBase);
  label->setAutoFillBackground(true);
  label->setMargin(2);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  impl_->label = label;
}

TrackingTip::~TrackingTip() { DisposeWidget(impl_->label); }

void TrackingTip::SetMaxWidth(int width) { impl_->maxWidth = std::max(width, 0); }

void TrackingTip::SetText(const std::string& text) {
  if (impl_->label) impl_->label->setText(QString::fromStdString(text));
}

void TrackingTip::ShowAt(QPoint global) {
  QLabel* label = impl_->label;
  if (!label) return;
  // Margin and frame lie on both sides: a margin of 2 and a frame of 1 take 6 pixels from the
  // width left for text.
  const int frame = 2 * (label->margin() + label->frameWidth());
  const QFontMetrics fm(label->font());
  const int limit = impl_->maxWidth > 0 ? impl_->maxWidth - frame : 100000;
  const QRect text = fm.boundingRect(QRect(0, 0, std::max(limit, 1), 100000), Qt::TextWordWrap, label->text());
  const QSize size(text.width() + frame, text.height() + frame);
  label->resize(size);
  const QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Without any screen the area is the tip's own rectangle, so placing it changes nothing.
  const QRect area = screen ? screen->availableGeometry() : QRect(global, size);
  label->move(PlaceOnScreen(global, size, area));
  label->show();
}

void TrackingTip::ShowFittedAt(QPoint global) {
  QLabel* label = impl_->label;
  if (!label) return;
  // Settles the style and font before anything is measured.
  label->ensurePolished();
  // With wrapping off the size hint gives the unwrapped width; it must be on again before
  // heightForWidth, which otherwise would not count wrapped lines.
  label->setWordWrap(false);
  const int oneLine = label->sizeHint().width();
  label->setWordWrap(true);
  const int width = impl_->maxWidth > 0 ? std::min(oneLine, impl_->maxWidth) : oneLine;
  const QSize size(width, label->heightForWidth(width));
  label->resize(size);
  const QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) screen = QGuiApplication::primaryScreen();
  label->move(PlaceOnScreen(global, size, screen ? screen->availableGeometry() : QRect(global, size)));
  label->show();
}

void TrackingTip::Hide() {
  if (impl_->label) impl_->label->hide();
}

bool TrackingTip::IsVisible() const { return impl_->label && impl_->label->isVisible(); }

QWidget* TrackingTip::Widget() const { return impl_->label; }

}  // namespace kv::gui
