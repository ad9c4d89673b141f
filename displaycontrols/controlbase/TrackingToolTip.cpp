/*
 * Decides from pointer position and elapsed ticks when a tip shows and hides. Mouse messages
 * (Relay) and timer ticks (OnTimer) both end in Cycle, which starts the timer over the owner and
 * stops it outside. Create must come first, since Cycle does nothing without a tip and an owner.
 */
#include "displaycontrols/controlbase/TrackingToolTip.h"

#include <QRect>
#include <QWidget>

#include <cstdlib>

#include "displaycontrols/controlbase/StateIcon.h"
#include "platform/gui/GuiServices.h"
#include "platform/gui/TrackingTip.h"
#include "platform/loop/MessageLoop.h"

namespace kv::display {

CTrackingToolTip::CTrackingToolTip(uint32_t timerId, kv::MessageLoop& loop) : timerId_(timerId), loop_(loop) {}

CTrackingToolTip::~CTrackingToolTip() { Destroy(); }

void CTrackingToolTip::Create(QWidget* owner) {
  Destroy();
  owner_ = owner;
  tip_ = std::make_unique<kv::gui::TrackingTip>();
  tip_->SetMaxWidth(kMaxWidth);
  shown_ = false;
}

void CTrackingToolTip::Destroy() {
  // The timer's callback captures this, so it has to stop before the object goes.
  StopTimer();
  if (tip_) tip_->Hide();
  tip_.reset();
  owner_ = nullptr;
  shown_ = false;
  stillCount_ = 0;
}

QWidget* CTrackingToolTip::TipWindow() const { return tip_ ? tip_->Widget() : nullptr; }

void CTrackingToolTip::SetText(const std::string& text) { first_ = EscapeToolTipText(text); }

// A second text without a first yields an empty string.
std::string CTrackingToolTip::DisplayText() const {
  if (!first_.empty() && !second_.empty()) return first_ + "\r\n\r\n" + second_;
  return first_;
}

void CTrackingToolTip::Relay() { Cycle(false); }

void CTrackingToolTip::OnTimer() { Cycle(true); }

void CTrackingToolTip::StopTimer() {
  if (timer_ != 0) loop_.StopTimer(timer_);
  timer_ = 0;
}

void CTrackingToolTip::Cycle(bool tick) {
  if (!tip_ || !owner_) return;
  const QRect area(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
  const QPoint pointer = kv::gui::Cursor().ScreenPos();
  if (!area.contains(pointer)) {
    if (shown_) {
      tip_->Hide();
      shown_ = false;
      stillCount_ = 0;
    }
    StopTimer();
    return;
  }
  // The timer keeps running while the tip is shown, as its ticks notice the pointer leaving.
  if (shown_) return;
  if (timer_ == 0) timer_ = loop_.StartTimer(kPeriodMs, [this] { OnTimer(); });
  if (!tick) return;
  // A larger move sets a new reference point and restarts the count. If the first tick does so,
  // the tip shows on the third, after about 750 ms. Smaller moves keep the old point, so a slow
  // drift still adds up.
  if (std::abs(pointer.x() - last_.x()) > 1 || std::abs(pointer.y() - last_.y()) > 1) {
    last_ = pointer;
    stillCount_ = 0;
    return;
  }
  if (++stillCount_ < 2) return;
  shown_ = true;
  std::string text = DisplayText();
  tip_->SetText(text);
  tip_->ShowAt(QPoint(pointer.x(), pointer.y() + kOffsetY));
}

}  // namespace kv::display
