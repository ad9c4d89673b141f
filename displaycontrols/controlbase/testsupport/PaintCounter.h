#pragma once
// Counts the paint events a row's windows receive, so that a test sees what a change actually
// repaints on screen (a grab repaints everything and cannot tell).

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace kv::display::test {

class PaintCounter final : public QObject {
public:
  explicit PaintCounter(std::initializer_list<QWidget*> windows) {
    for (QWidget* w : windows) {
      counts_[w] = 0;
      w->installEventFilter(this);
    }
  }
  ~PaintCounter() override {
    for (auto& [w, count] : counts_) w->removeEventFilter(this);
  }
  PaintCounter(const PaintCounter&) = delete;
  PaintCounter& operator=(const PaintCounter&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      if (const auto it = counts_.find(static_cast<QWidget*>(watched)); it != counts_.end()) ++it->second;
    return false;
  }

  // Delivers the pending repaints (the offscreen platform paints on the posted update request).
  static void Flush() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
  // Flushes, then forgets what was counted so far.
  void Reset() {
    Flush();
    for (auto& [w, count] : counts_) count = 0;
  }
  // Flushes, then the paints of one window since the last reset.
  int Paints(QWidget* window) {
    Flush();
    return counts_.at(window);
  }

  // After a change: the window that shows it was repainted, the untouched ones were not; then
  // the counts start again.
  void ExpectRepainted(QWidget* shown, std::initializer_list<QWidget*> untouched) {
    EXPECT_GE(Paints(shown), 1) << shown->metaObject()->className();
    for (QWidget* w : untouched) EXPECT_EQ(Paints(w), 0) << w->metaObject()->className();
    Reset();
  }

private:
  std::map<QWidget*, int> counts_;
};

}  // namespace kv::display::test
