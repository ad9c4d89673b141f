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
  // Events posted meanwhile (layout, polish and update requests) are delivered too: left in the
  // queue of a program that runs no loop they would pile up and slow every later post.
  // Deleting a widget may dispose of others: repeat until none is left.
  for (int pass = 0; pass < 8; ++pass) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace kv::gui
