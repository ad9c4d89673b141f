/*
 * Sets up and tears down the QApplication in a fixed order.
 */
#include "platform/gui/ProgramApplication.h"

#include <QApplication>
#include <QFont>

#include <clocale>
#include <cstdlib>

#include "platform/gui/WidgetDisposal.h"

namespace kv::gui {

ProgramApplication::ProgramApplication() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  app_ = std::make_unique<QApplication>(argc_, argv_);
  // Must follow the QApplication, whose constructor adopts the environment's locale on Unix.
  std::setlocale(LC_NUMERIC, "C");
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  QApplication::setFont(font);
}

ProgramApplication::~ProgramApplication() {
  // Pending widgets have to go while the application still exists.
  FlushDeferredDeletes();
  app_.reset();
}

}  // namespace kv::gui
