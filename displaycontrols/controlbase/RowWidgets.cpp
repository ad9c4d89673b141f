/*
 * Supplies the fixed parts of a row and wires its label and icon to tool tips. When a message loop
 * is current, RowToolTips creates two tracking tips and a TipRouter that hands the widgets' mouse
 * events to them; without one, SetLabelTip and SetStateTip fall back to Qt's own tool tips. The
 * router holds plain pointers to the tips, so it must get no events once they are freed.
 */
#include "displaycontrols/controlbase/RowWidgets.h"

#include <QEvent>
#include <QLabel>

#include "displaycontrols/controlbase/StateIcon.h"
#include "displaycontrols/controlbase/TrackingToolTip.h"
#include "platform/gui/Appearance.h"
#include "platform/loop/MessageLoop.h"

namespace kv::display {

QRect DluRect(int x, int y, int width, int height) {
  using kv::gui::DialogUnitsToPixelsX;
  using kv::gui::DialogUnitsToPixelsY;
  return QRect(DialogUnitsToPixelsX(x), DialogUnitsToPixelsY(y), DialogUnitsToPixelsX(width),
               DialogUnitsToPixelsY(height));
}

QLabel* MakeStaticText(QWidget* parent, const QRect& rect, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(rect);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  return label;
}

TipRouter::TipRouter(QWidget* label, CTrackingToolTip* labelTip, QWidget* icon, CTrackingToolTip* iconTip)
    : label_(label), labelTip_(labelTip), icon_(icon), iconTip_(iconTip) {}

bool TipRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::MouseMove || t == QEvent::Enter || t == QEvent::Leave) {
    if (watched == label_)
      labelTip_->Relay();
    else if (watched == icon_)
      iconTip_->Relay();
  }
  // False passes the event on to the widget, so its own mouse handling still runs.
  return false;
}

RowToolTips::RowToolTips(QWidget* label, QWidget* icon) : label_(label), icon_(icon) {
  kv::MessageLoop* loop = kv::MessageLoop::Current();
  if (!loop) return;
  labelTipWnd_ = std::make_unique<CTrackingToolTip>(4000, *loop);
  stateTipWnd_ = std::make_unique<CTrackingToolTip>(4001, *loop);
  labelTipWnd_->Create(label);
  stateTipWnd_->Create(icon);
  router_ = std::make_unique<TipRouter>(label, labelTipWnd_.get(), icon, stateTipWnd_.get());
  for (QWidget* w : {label, icon}) {
    // Without tracking, Qt sends moves only while a button is held.
    w->setMouseTracking(true);
    w->installEventFilter(router_.get());
  }
}

RowToolTips::~RowToolTips() {
  // The filter comes off before the tips are freed; a widget that is already deleted reads as null
  // and is skipped.
  if (router_)
    for (QWidget* w : {label_.data(), icon_.data()})
      if (w) w->removeEventFilter(router_.get());
  labelTipWnd_.reset();
  stateTipWnd_.reset();
}

void RowToolTips::SetLabelTip(const std::string& text) {
  // The tracking tip gets the raw text because its SetText unescapes too; a second pass would turn
  // an escaped backslash followed by n into a line feed.
  labelTip_ = EscapeToolTipText(text);
  if (labelTipWnd_)
    labelTipWnd_->SetText(text);
  else
    label_->setToolTip(QString::fromStdString(labelTip_));
}

void RowToolTips::SetLabelSecondText(const std::string& text) {
  if (labelTipWnd_) labelTipWnd_->SetSecondText(text);
}

void RowToolTips::SetStateTip(const std::string& text) {
  if (stateTipWnd_)
    stateTipWnd_->SetText(text);
  else
    icon_->setToolTip(QString::fromStdString(text));
}

}  // namespace kv::display
