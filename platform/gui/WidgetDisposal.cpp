#include "platform/gui/WidgetDisposal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace kv::gui {

void DisposeWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

void FlushDeferredDeletes() {
  // Deleting a widget may dispose of others: repeat until none is left.
  for (int pass = 0; pass < 8; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace kv::gui
