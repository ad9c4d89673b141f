/*
 * Keeps each thread's current loop, runs callbacks on a virtual clock and implements the bounded
 * wait. In VirtualLoop, posted calls and due timers all go through Invoke, started either by
 * ProcessPending for one pass or by AdvanceTime, which repeats passes until an instant is quiet
 * and then jumps to the next due timer. After each callback Invoke lets waiting fibers go on. Only
 * the posted queue is locked; timers, clock and depth counters belong to the loop's thread.
 */
#include "platform/loop/MessageLoop.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/loop/Fiber.h"
#include "platform/loop/WaitStep.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/InitialExec.h"

namespace kv {

namespace {
KV_INITIAL_EXEC thread_local MessageLoop* t_currentLoop = nullptr;

// A loop that keeps re-posting at one instant must not hold virtual time still for ever:
// after this many passes the instant ends and the rest runs at the next one.
constexpr int kMaxPassesPerInstant = 100000;
}  // namespace

MessageLoop::~MessageLoop() {
  if (t_currentLoop == this) t_currentLoop = nullptr;
}

MessageLoop* MessageLoop::Current() { return t_currentLoop; }

TimerId MessageLoop::StartSingleShot(uint32_t ms, std::function<void()> callback) {
  // The id exists only once StartTimer has returned, so the callback reads it through this shared
  // cell.
  auto id = std::make_shared<TimerId>(0);
  *id = StartTimer(ms, [this, id, callback = std::move(callback)] {
    // Stopped before the call, so that a callback which dispatches the loop again cannot make the
    // timer fire twice.
    StopTimer(*id);
    if (callback) callback();
  });
  return *id;
}

void MessageLoop::SetCurrent(MessageLoop* loop) { t_currentLoop = loop; }

ScopedCurrentLoop::ScopedCurrentLoop(MessageLoop& loop) : previous_(MessageLoop::Current()) {
  MessageLoop::SetCurrent(&loop);
}

ScopedCurrentLoop::~ScopedCurrentLoop() { MessageLoop::SetCurrent(previous_); }

// ---------------------------------------------------------------- VirtualLoop

VirtualLoop::VirtualLoop(uint32_t start_tick) : tickOffset_(start_tick) {}

// Fibers still waiting end their waits as timed out while the loop still works.
VirtualLoop::~VirtualLoop() { fiber_internal::Drain(*this); }

void VirtualLoop::Post(std::function<void()> call) {
  std::lock_guard<std::mutex> lock(postMutex_);
  posted_.push_back(Posted{nextPostSeq_++, std::move(call)});
}

TimerId VirtualLoop::StartTimer(uint32_t interval_ms, std::function<void()> callback) {
  const uint32_t interval = std::max(interval_ms, kMinimumTimerInterval);
  const TimerId id = nextTimerId_++;
  // Zero is never a valid id, so the counter skips it when it wraps.
  if (nextTimerId_ == 0) nextTimerId_ = 1;
  timers_[id] = Timer{interval, now_ + interval, std::make_shared<std::function<void()>>(std::move(callback))};
  return id;
}

TimerId VirtualLoop::StartSingleShot(uint32_t ms, std::function<void()> callback) {
  const TimerId id = nextTimerId_++;
  if (nextTimerId_ == 0) nextTimerId_ = 1;
  timers_[id] = Timer{ms, now_ + ms, std::make_shared<std::function<void()>>(std::move(callback)), true};
  return id;
}

bool VirtualLoop::StopTimer(TimerId id) { return timers_.erase(id) != 0; }

std::size_t VirtualLoop::PendingCallCount() const {
  std::lock_guard<std::mutex> lock(postMutex_);
  return posted_.size();
}

void VirtualLoop::Invoke(const std::function<void()>& call) {
  ++callbackDepth_;
  try {
    if (call) call();
  } catch (...) {
    // An event handler's failure ends that event only; the loop goes on.
    kv::IgnoreFailure();
  }
  --callbackDepth_;
  // The depth is back down first, so the callback just ended no longer counts in NestingLevel when
  // fibers go on.
  fiber_internal::ResumeReady(*this);
}

bool VirtualLoop::RunPostedSnapshot() {
  uint64_t last;
  {
    std::lock_guard<std::mutex> lock(postMutex_);
    if (posted_.empty()) return false;
    // Limits the pass to calls already queued. With 5 and 6 queued, last is 6; a call that 5 posts
    // gets 7 and stays for the next pass, so a re-posting call cannot keep this loop going.
    last = nextPostSeq_ - 1;
  }
  bool ran = false;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> lock(postMutex_);
      if (posted_.empty() || posted_.front().seq > last) break;
      call = std::move(posted_.front().call);
      posted_.pop_front();
    }
    ran = true;
    // Runs with the mutex released, since the call may itself Post.
    Invoke(call);
  }
  return ran;
}

bool VirtualLoop::RunDueTimers() {
  // Ids are collected first because callbacks may start or stop timers; the pairs sort by due
  // time, then by id.
  std::vector<std::pair<uint64_t, TimerId>> due;
  for (const auto& [id, t] : timers_)
    if (t.due <= now_) due.emplace_back(t.due, id);
  std::sort(due.begin(), due.end());
  bool ran = false;
  for (const auto& entry : due) {
    auto it = timers_.find(entry.second);
    if (it == timers_.end() || it->second.due > now_) continue;  // stopped or already run
    const auto callback = it->second.callback;                   // survives a StopTimer inside the call
    // Removed or re-armed before the call, so a nested pass inside it does not run the same shot
    // again. The next due time counts from now_: an interval of 10 due at 20 but run at 47 is next
    // due at 57, with the missed periods dropped.
    if (it->second.once)
      timers_.erase(it);
    else
      it->second.due = now_ + it->second.interval;
    ran = true;
    Invoke(*callback);
  }
  return ran;
}

bool VirtualLoop::ProcessPending() {
  ++dispatchDepth_;
  bool ran = RunPostedSnapshot();
  ran = RunDueTimers() || ran;
  --dispatchDepth_;
  return ran;
}

void VirtualLoop::RunInstant() {
  for (int pass = 0; pass < kMaxPassesPerInstant; ++pass) {
    bool ran = RunPostedSnapshot();
    ran = RunDueTimers() || ran;
    if (!ran) return;
  }
}

void VirtualLoop::AdvanceTime(uint32_t ms) {
  const uint64_t target = now_ + ms;
  for (;;) {
    RunInstant();
    uint64_t next = UINT64_MAX;
    for (const auto& entry : timers_) next = std::min(next, entry.second.due);
    // With a periodic timer of 10 started at 0, AdvanceTime(25) runs it at 10 and 20, then stops
    // here because 30 lies past the target. Without timers, next stays UINT64_MAX and also ends
    // the loop.
    if (next > target) break;
    now_ = std::max(now_, next);
  }
  now_ = std::max(now_, target);  // a callback that slept may have moved the clock further
}

uint32_t VirtualLoop::GetTickCount() const { return static_cast<uint32_t>(tickOffset_ + static_cast<uint32_t>(now_)); }

// The subtraction may wrap: with now_ 100 and tick 50 the offset is 2^32 - 50, and GetTickCount
// adds up to 50 again. Timers are unaffected, as they are due by now_.
void VirtualLoop::SetTickCount(uint32_t tick) { tickOffset_ = tick - static_cast<uint32_t>(now_); }

void VirtualLoop::Sleep(uint32_t ms) {
  if (callbackDepth_ == 0 && dispatchDepth_ == 0)
    AdvanceTime(ms);
  else
    now_ += ms;
}

// ---------------------------------------------------------------- WaitUntil

WaitResult WaitUntil(MessageLoop& loop, const std::function<bool()>& done, uint32_t timeout_ms,
                     const std::function<bool()>& aborted, WaitPasses passes, const WaitChanges* changes) {
  if (WaitSuspends(loop)) return fiber_internal::SuspendingWait(loop, done, timeout_ms, aborted, passes, changes);
  constexpr uint32_t kPassWait = 10;
  const bool untilWork = passes == WaitPasses::OnWork && loop.WakesOnWork();
  const uint32_t start = loop.GetTickCount();
  for (;;) {
    loop.ProcessPending();
    if (const std::optional<WaitResult> end = wait_internal::EndOfWait(loop, done, aborted, start, timeout_ms))
      return *end;
    const uint32_t elapsed = TickDiff(start, loop.GetTickCount());
    // The min keeps the unsigned subtraction from wrapping: of a time-out of 100, 40 elapsed
    // leaves 60, and 130 elapsed leaves 0.
    loop.WaitForWork(untilWork ? timeout_ms - std::min(elapsed, timeout_ms) : kPassWait);
  }
}

}  // namespace kv
