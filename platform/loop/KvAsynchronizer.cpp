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

namespace {

// Runs the signal handler of a synchronizer still alive. The handler is copied: it may replace
// itself or destroy the synchronizer while it runs.
template <class State>
void DeliverSignal(const std::weak_ptr<State>& weak, const Variant& value) {
  if (auto state = weak.lock()) {
    auto handler = state->onSignal;
    if (handler) handler(value);
  }
}

}  // namespace

void KvAsynchronizer::Signal() {
  // No value travels with the event: the handler sees one empty value, which the event need not
  // carry, move and destroy.
  loop_->Post([weak = std::weak_ptr<State>(state_)] {
    static const Variant kEmpty;
    DeliverSignal(weak, kEmpty);
  });
}

void KvAsynchronizer::Signal(Variant value) {
  // Captured by move, not by copy of a const reference: a const member would be copied again
  // each time the event's function moves.
  loop_->Post([weak = std::weak_ptr<State>(state_), value = std::move(value)] { DeliverSignal(weak, value); });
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
