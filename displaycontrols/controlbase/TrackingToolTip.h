#pragma once
// A tool tip that appears under the resting pointer: while the pointer lies over its owner a
// 250 ms timer runs; once the pointer has stayed (within one pixel) for two ticks the tip shows
// 25 pixels below it, and it goes at the first tick after the pointer left.

#include <cstdint>
#include <memory>
#include <string>

#include <QPoint>

class QWidget;

namespace kv {
class MessageLoop;
}
namespace kv::gui {
class TrackingTip;
}

namespace kv::display {

class CTrackingToolTip {
public:
  static constexpr uint32_t kPeriodMs = 250;
  static constexpr int kMaxWidth = 270;
  static constexpr int kOffsetY = 25;

  CTrackingToolTip(uint32_t timerId, kv::MessageLoop& loop);
  ~CTrackingToolTip();
  CTrackingToolTip(const CTrackingToolTip&) = delete;
  CTrackingToolTip& operator=(const CTrackingToolTip&) = delete;

  // The tip belongs to owner (a label or the state icon); a previous tip window goes first.
  void Create(QWidget* owner);
  void Destroy();
  // The first text, after the escape rule; the second is kept as given.
  void SetText(const std::string& text);
  void SetSecondText(const std::string& text) { second_ = text; }
  const std::string& Text() const { return first_; }
  // The text shown: the first, and the second after a blank line when both are set.
  std::string DisplayText() const;

  // A mouse message for the owner (moves, the hyperlink's forwarded moves).
  void Relay();
  // A tick of this tip's timer.
  void OnTimer();

  bool IsShown() const { return shown_; }
  bool TimerRunning() const { return timer_ != 0; }
  uint32_t TimerIdentifier() const { return timerId_; }
  QWidget* TipWindow() const;

private:
  void Cycle(bool tick);
  void StopTimer();

  uint32_t timerId_;
  kv::MessageLoop& loop_;
  std::unique_ptr<kv::gui::TrackingTip> tip_;
  QWidget* owner_ = nullptr;
  bool shown_ = false;
  QPoint last_{-1, -1};
  int32_t stillCount_ = 0;
  uint32_t timer_ = 0;
  std::string first_;
  std::string second_;
};

}  // namespace kv::display
