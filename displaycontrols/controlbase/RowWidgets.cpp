#include "displaycontrols/controlbase/RowWidgets.h"

#include <QEvent>
#include <QLabel>

#include "displaycontrols/controlbase/TrackingToolTip.h"
#include "platform/gui/Appearance.h"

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
    if (watched == label_) labelTip_->Relay();
    else if (watched == icon_) iconTip_->Relay();
  }
  return false;
}

}  // namespace kv::display
