#pragma once
// Calls between threads: a thread that owns objects other threads may call opens a LoopEndpoint
// on its message loop; another thread runs a call there with Invoke, which posts the call and
// waits for it while serving its own loop, so that calls back into the waiting thread run
// meanwhile (nested inside the wait). Every wait is bounded; a target whose thread has closed its
// endpoint fails at once, and an answer that comes after the caller gave up is dropped.
//
// The thread that serves a loop opens the endpoint after making the loop and closes it before the
// loop ends (ScopedEndpoint does both), so no call is ever posted to a loop that is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/loop/MessageLoop.h"

namespace kv {

struct ThreadWaker;

class LoopEndpoint : public std::enable_shared_from_this<LoopEndpoint> {
public:
  // Opens an endpoint for `loop`, served by the calling thread, and makes it the thread's current
  // endpoint.
  static std::shared_ptr<LoopEndpoint> Open(MessageLoop& loop);
  // The endpoint the calling thread serves; null when it has none open.
  static std::shared_ptr<LoopEndpoint> Current();

  ~LoopEndpoint();
  LoopEndpoint(const LoopEndpoint&) = delete;
  LoopEndpoint& operator=(const LoopEndpoint&) = delete;

  // Ends the endpoint (from its own thread): nothing more is posted to the loop, and callers that
  // wait for calls on it fail. Calls already queued and not yet run are dropped.
  void Close();
  bool IsOpen() const;
  // Whether the calling thread is the endpoint's own.
  bool IsHere() const { return std::this_thread::get_id() == m_Thread; }
  // Queues a call on the loop; false when the endpoint is closed.
  bool Post(std::function<void()> call);

private:
  LoopEndpoint(MessageLoop& loop, std::shared_ptr<ThreadWaker> waker);

  mutable std::mutex m_Mutex;
  MessageLoop* m_Loop;  // null once closed
  const std::thread::id m_Thread;
  std::shared_ptr<ThreadWaker> m_Waker;      // woken by every post, so a waiting owner runs the call soon
  std::shared_ptr<LoopEndpoint> m_Previous;  // the thread's endpoint before this one
  friend class ScopedEndpoint;
};

// Opens an endpoint for the calling thread's loop for a scope (declare it after the loop).
class ScopedEndpoint {
public:
  explicit ScopedEndpoint(MessageLoop& loop) : m_Endpoint(LoopEndpoint::Open(loop)) {}
  ~ScopedEndpoint() { m_Endpoint->Close(); }
  ScopedEndpoint(const ScopedEndpoint&) = delete;
  ScopedEndpoint& operator=(const ScopedEndpoint&) = delete;
  const std::shared_ptr<LoopEndpoint>& Endpoint() const { return m_Endpoint; }

private:
  std::shared_ptr<LoopEndpoint> m_Endpoint;
};

enum class InvokeResult {
  Done,      // the call ran on the target's thread (or here, when the target is this thread)
  Ended,     // the target's endpoint is closed (or there is none): the call did not run
  TimedOut,  // no answer within the time; a later answer is dropped
};

// Runs `call` on the target's thread and waits up to timeout_ms (the steady clock) for it, serving
// the calling thread's current loop meanwhile. On the target's own thread the call runs at once.
// The call must own what it uses (capture by value): after a time-out it may still run later.
// An exception of the call counts as done (it is traced and swallowed; let the call report it instead).
InvokeResult Invoke(const std::shared_ptr<LoopEndpoint>& target, std::function<void()> call, uint32_t timeout_ms);

// Runs work(outs...) on the target's thread: the work gets copies of the cells (taken before the
// call) and fills them; they are copied back into the caller's cells only when the call finished
// in time. Returns what the work returned, or `failed` when the call did not finish.
template <class R, class Work, class... Outs>
R InvokeWithResults(const std::shared_ptr<LoopEndpoint>& target, uint32_t timeout_ms, R failed, InvokeResult* how,
                    Work work, Outs*... outs) {
  if (target && target->IsHere()) {
    if (how) *how = InvokeResult::Done;
    return work(*outs...);
  }
  auto box = std::make_shared<std::tuple<R, Outs...>>(failed, *outs...);
  const InvokeResult result = Invoke(
      target,
      [box, work = std::move(work)]() mutable {
        std::get<0>(*box) = std::apply([&](R&, Outs&... cells) { return work(cells...); }, *box);
      },
      timeout_ms);
  if (how) *how = result;
  if (result != InvokeResult::Done) return failed;
  std::apply([&](R&, Outs&... cells) { ((*outs = cells), ...); }, *box);
  return std::get<0>(*box);
}

}  // namespace kv
