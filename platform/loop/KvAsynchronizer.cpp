#include "platform/loop/MessageLoop.h"
#include "platform/variant/Variant.h"

#include <stdexcept>
#include <utility>

namespace kv {

// Handlers live in a shared state so that events still queued when the object goes away
// find it gone and do nothing.
struct KvAsynchronizer::State {
  SignalHandler onSignal;
  TimerHandler onTimer;
};

KvAsynchronizer::KvAsynchronizer(MessageLoop* loop)
    : loop_(loop ? loop : MessageLoop::Current()), state_(std::make_shared<State>()) {
  if (!loop_) throw std::logic_error("KvAsynchronizer: no message loop on this thread");
}

KvAsynchronizer::~KvAsynchronizer() { StopTimer(); }

void KvAsynchronizer::SetSignalHandler(SignalHandler handler) { state_->onSignal = std::move(handler); }

void KvAsynchronizer::SetTimerHandler(TimerHandler handler) { state_->onTimer = std::move(handler); }

void KvAsynchronizer::Signal() {
  // No value travels with the event: the handler sees one empty value, which the event need not
  // carry, move and destroy.
  std::weak_ptr<State> weak = state_;
  loop_->Post([weak = std::move(weak)] {
    if (auto state = weak.lock()) {
      SignalHandler handler = state->onSignal;
      static const Variant kEmpty;
      if (handler) handler(kEmpty);
    }
  });
}

void KvAsynchronizer::Signal(Variant value) {
  std::weak_ptr<State> weak = state_;
  // Captured by move, not by copy of a const reference: a const member would be copied again
  // each time the event's function moves.
  loop_->Post([weak, value = std::move(value)] {
    // Copy the handler: it may replace itself or destroy this object while it runs.
    if (auto state = weak.lock()) {
      SignalHandler handler = state->onSignal;
      if (handler) handler(value);
    }
  });
}

void KvAsynchronizer::StartTimer(uint32_t interval_ms) {
  StopTimer();
  std::weak_ptr<State> weak = state_;
  timerId_ = loop_->StartTimer(interval_ms, [weak] {
    if (auto state = weak.lock()) {
      TimerHandler handler = state->onTimer;
      if (handler) handler();
    }
  });
}

void KvAsynchronizer::StopTimer() {
  if (timerId_ != 0) {
    loop_->StopTimer(timerId_);
    timerId_ = 0;
  }
}

bool KvAsynchronizer::DoDispatch() { return loop_->ProcessPending(); }

bool KvAsynchronizer::IsDispatching() const { return loop_->IsDispatching(); }

}  // namespace kv
