#include "platform/loop/CrossThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include "platform/loop/ThreadWait.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv {

// Wakes a thread that waits in Invoke: a call it waits for has finished, or a call was posted to
// its own endpoint.
struct ThreadWaker {
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t sequence = 0;

  void Wake() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++sequence;
    }
    wake.notify_all();
  }
  uint64_t Sequence() {
    std::lock_guard<std::mutex> lock(mutex);
    return sequence;
  }
  void WaitFor(uint64_t seen, std::chrono::steady_clock::duration most) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, most, [&] { return sequence != seen; });
  }
};

namespace {

thread_local std::shared_ptr<LoopEndpoint> t_endpoint;

std::shared_ptr<ThreadWaker>& ThisThreadWaker() {
  thread_local std::shared_ptr<ThreadWaker> waker = std::make_shared<ThreadWaker>();
  return waker;
}

// One call in flight: finished by the target, or given up by the caller (then it never runs).
struct CallState {
  std::mutex mutex;
  bool done = false;
  bool abandoned = false;
  std::shared_ptr<ThreadWaker> caller;
};

// The longest sleep of one pass of the wait: calls back into the waiting thread that came through
// its loop but not through its endpoint are served at least this often.
constexpr auto kPass = std::chrono::milliseconds(10);

}  // namespace

LoopEndpoint::LoopEndpoint(MessageLoop& loop, std::shared_ptr<ThreadWaker> waker)
    : m_Loop(&loop), m_Thread(std::this_thread::get_id()), m_Waker(std::move(waker)) {}

LoopEndpoint::~LoopEndpoint() = default;

std::shared_ptr<LoopEndpoint> LoopEndpoint::Open(MessageLoop& loop) {
  std::shared_ptr<LoopEndpoint> endpoint(new LoopEndpoint(loop, ThisThreadWaker()));
  endpoint->m_Previous = t_endpoint;
  t_endpoint = endpoint;
  return endpoint;
}

std::shared_ptr<LoopEndpoint> LoopEndpoint::Current() { return t_endpoint; }

void LoopEndpoint::Close() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Loop = nullptr;
  }
  if (IsHere() && t_endpoint.get() == this) t_endpoint = std::move(m_Previous);
  m_Previous = nullptr;
}

bool LoopEndpoint::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_Loop != nullptr;
}

bool LoopEndpoint::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_Loop) return false;
    m_Loop->Post([self = weak_from_this(), call = std::move(call)] {
      const std::shared_ptr<LoopEndpoint> endpoint = self.lock();
      if (endpoint && endpoint->IsOpen()) call();
    });
  }
  m_Waker->Wake();
  return true;
}

InvokeResult Invoke(const std::shared_ptr<LoopEndpoint>& target, std::function<void()> call, uint32_t timeout_ms) {
  if (!target) return InvokeResult::Ended;
  if (target->IsHere()) {
    if (!target->IsOpen()) return InvokeResult::Ended;
    // The call reports its own failures (in what it fills for the caller); one that escapes it ends
    // the call and leaves a trace.
    RunIgnoringFailure(call);
    return InvokeResult::Done;
  }
  auto state = std::make_shared<CallState>();
  state->caller = ThisThreadWaker();
  const bool posted = target->Post([state, call = std::move(call)] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->abandoned) return;
    }
    RunIgnoringFailure(call);  // as above
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
    }
    state->caller->Wake();
  });
  if (!posted) return InvokeResult::Ended;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool ended = false;
  WaitUntil(
      [&] {
        {
          std::lock_guard<std::mutex> lock(state->mutex);
          if (state->done) return true;
        }
        ended = !target->IsOpen();
        return ended;
      },
      deadline);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->done) return InvokeResult::Done;
  state->abandoned = true;  // a late answer is dropped
  return ended ? InvokeResult::Ended : InvokeResult::TimedOut;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
  ThreadWaker& waker = *ThisThreadWaker();
  for (;;) {
    const uint64_t seen = waker.Sequence();
    if (MessageLoop* loop = MessageLoop::Current()) loop->ProcessPending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    waker.WaitFor(seen, std::min<std::chrono::steady_clock::duration>(kPass, deadline - now));
  }
}

std::function<void()> ThisThreadWake() {
  return [waker = ThisThreadWaker()] { waker->Wake(); };
}

}  // namespace kv
