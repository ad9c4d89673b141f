#include "platform/loop/FiberQueue.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv {

struct FiberQueue::State {
  bool running = false;         // a piece runs (it may wait on its fiber)
  bool ended = false;           // the queue ended: what is still queued is dropped
  const void* fiber = nullptr;  // the fiber the running piece runs on
  std::deque<std::function<void()>> waiting;
};

namespace {

constexpr uint32_t kWaitPass = 60000;  // a wait for a fiber goes on pass after pass

void RunPiece(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    IgnoreFailure();  // nobody waits for the piece's end: its failure is traced
  }
}

}  // namespace

FiberQueue::FiberQueue() : state_(std::make_shared<State>()) {}

FiberQueue::~FiberQueue() {
  state_->ended = true;
  state_->waiting.clear();
}

bool FiberQueue::Run(std::function<void()> work) {
  MessageLoop* loop = MessageLoop::Current();
  if (WouldQueue()) {
    state_->waiting.push_back(std::move(work));
    return false;
  }
  if (state_->running || !loop) {
    RunPiece(work);
    return true;
  }
  return RunOnFiber(*loop, [state = state_, work = std::move(work)] {
    state->running = true;
    state->fiber = CurrentFiber();
    RunPiece(work);
    while (!state->ended && !state->waiting.empty()) {
      std::function<void()> next = std::move(state->waiting.front());
      state->waiting.pop_front();
      RunPiece(next);
    }
    state->running = false;
    state->fiber = nullptr;
  });
}

bool FiberQueue::RunOrThrow(std::function<void()> work) {
  struct Outcome {
    std::exception_ptr failure;
    bool answered = false;  // the caller has its answer: a later failure is traced
  };
  auto outcome = std::make_shared<Outcome>();
  const bool ended = Run([work = std::move(work), outcome] {
    try {
      work();
    } catch (...) {
      if (outcome->answered) throw;
      outcome->failure = std::current_exception();
    }
  });
  outcome->answered = true;
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  return ended;
}

void RunOnFiberAndWait(std::function<void()> work) {
  MessageLoop* loop = MessageLoop::Current();
  if (!loop || OnFiber()) return work();
  struct Outcome {
    bool ended = false;
    std::exception_ptr failure;
  };
  auto outcome = std::make_shared<Outcome>();
  kv::Discard(RunOnFiber(*loop, [work = std::move(work), outcome] {
    try {
      work();
    } catch (...) {
      outcome->failure = std::current_exception();
    }
    outcome->ended = true;
  }));
  // The work's own waits end by their time-outs: the caller's state stays in use until it ends.
  while (!outcome->ended)
    kv::Discard(WaitUntil(
        *loop, [&] { return outcome->ended; }, kWaitPass, {}, WaitPasses::OnWork));
  if (outcome->failure) std::rethrow_exception(outcome->failure);
}

bool FiberQueue::Idle() const { return !state_->running && state_->waiting.empty(); }

bool FiberQueue::WouldQueue() const { return state_->running && state_->fiber != CurrentFiber(); }

}  // namespace kv
