#include "platform/loop/Fiber.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/context/fiber.hpp>

#include "platform/loop/MessageLoop.h"
#include "platform/loop/WaitStep.h"
#include "platform/trace/Discard.h"
#include "platform/trace/IgnoredFailure.h"
#include "platform/trace/InitialExec.h"
#include "platform/trace/Sanitizers.h"

#if KV_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KV_FIBER_VALGRIND 1
#endif

namespace kv {

namespace {

#if KV_ASAN
constexpr std::size_t kStackSize = 4u << 20;  // the sanitizer's frames are several times larger
#else
constexpr std::size_t kStackSize = 1u << 20;
#endif
constexpr std::size_t kKeptStacks = 8;  // stacks kept for the next fibers instead of unmapped
constexpr uint32_t kPollInterval = 10;  // waiting fibers are looked at at least this often

// A fiber's stack: mapped on demand (only the pages it touches take memory), its lowest page a
// guard that turns an overflow into a fault instead of corrupting a neighbour.
std::size_t PageSize() {
  static const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

struct Stack {
  char* low = nullptr;  // the guard page
  std::size_t size = 0;
  unsigned valgrindId = 0;
  char* usable() const { return low + PageSize(); }
  std::size_t usableSize() const { return size - PageSize(); }
};

Stack MapStack() {
  Stack stack;
  void* mapped =
      mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (mapped == MAP_FAILED) return stack;
  stack.low = static_cast<char*>(mapped);
  stack.size = kStackSize;
  if (mprotect(stack.low, PageSize(), PROT_NONE) != 0) {
    munmap(mapped, kStackSize);
    return {};
  }
#ifdef KV_FIBER_VALGRIND
  stack.valgrindId = VALGRIND_STACK_REGISTER(stack.usable(), stack.low + stack.size);
#endif
  return stack;
}

// A stack that ended with frames on it still carries the sanitizer's marks of their locals: wiped
// before the stack is used again or its pages go back.
void ForgetFrames([[maybe_unused]] const Stack& stack) {
#if KV_ASAN
  ASAN_UNPOISON_MEMORY_REGION(stack.usable(), stack.usableSize());
#endif
}

void UnmapStack(const Stack& stack) {
#ifdef KV_FIBER_VALGRIND
  VALGRIND_STACK_DEREGISTER(stack.valgrindId);
#endif
  ForgetFrames(stack);
  munmap(stack.low, stack.size);
}

struct Fiber;

// A thread's fibers whose body has ended, each kept with its stack for a next body (taking one costs
// a switch; a new fiber costs its set-up and its end), and the stacks of fibers that ended for good.
// Together at most kKeptStacks; the rest are unmapped.
struct Pools {
  std::vector<Fiber*> idle;
  std::vector<Stack> stacks;
  Pools() { idle.reserve(kKeptStacks); }
  ~Pools();
  Stack TakeStack() {
    if (stacks.empty()) return MapStack();
    const Stack stack = stacks.back();
    stacks.pop_back();
    ForgetFrames(stack);
    return stack;
  }
  void GiveStack(const Stack& stack) {
    if (idle.size() + stacks.size() < kKeptStacks)
      stacks.push_back(stack);
    else
      UnmapStack(stack);
  }
};

KV_INITIAL_EXEC thread_local Pools t_pools;
// Set once the thread's pools have ended (its thread-local objects are destroyed before the static
// ones of the process): work started later, at the process's exit, runs nested.
KV_INITIAL_EXEC thread_local bool t_poolsEnded = false;

// Boost.Context's stack allocator for one fiber: hands it the stack taken from the pool for it, and
// gives that back to the pool once the fiber has ended for good (on the loop side's stack, as
// Boost.Context releases a stack after it has left it).
class PooledStack {
public:
  explicit PooledStack(const Stack& stack) : stack_(stack) {}
  boost::context::stack_context allocate() const {
    boost::context::stack_context context;
    context.size = stack_.size;
    context.sp = stack_.low + stack_.size;  // stacks grow down from here
    return context;
  }
  void deallocate(boost::context::stack_context&) const noexcept { t_pools.GiveStack(stack_); }

private:
  Stack stack_;
};

struct Fiber {
  MessageLoop* loop = nullptr;  // null while idle
  std::function<void()> body;
  std::function<bool()> mayResume;
  const WaitChanges* mayResumeChanges = nullptr;  // noted when mayResume may turn true
  uint64_t mayResumeSeen = 0;                     // its count at the last look
  Stack stack;
  boost::context::fiber context;  // the fiber, while it does not run
  boost::context::fiber caller;   // the loop side, while the fiber runs
  int32_t level = 0;              // the loop's nesting level when the fiber was last switched to
  bool finished = false;          // its body has ended
  bool abandoned = false;         // its loop ends: every wait ends as timed out
  bool ending = false;            // resumed while idle: it ends for good
  // Its wait, while it waits.
  const std::function<bool()>* done = nullptr;
  const std::function<bool()>* aborted = nullptr;
  uint32_t start = 0;
  uint32_t timeout = 0;
  const WaitChanges* changes = nullptr;  // noted when done or aborted may turn true
  uint64_t changesSeen = 0;              // its count at the last look
  // A wait whose condition only the loop's own calls change: no periodic look, only a wake-up at
  // its time-out (`deadline`, a single shot of the loop while it waits).
  bool untilWork = false;
  TimerId deadline = 0;
  bool waiting = false;  // listed in t_waiting
  // The sanitizer's view of the stacks switched between.
  void* fakeStack = nullptr;
  const void* callerLow = nullptr;
  std::size_t callerSize = 0;
};

// The wake-up of a loop's waiting fibers: a periodic timer while any of them waits for a condition
// that may change without the loop running anything, after whose callback the loop looks at them
// (a time-out is seen within one period).
struct LoopTimer {
  MessageLoop* loop;
  TimerId id;
};

KV_INITIAL_EXEC thread_local Fiber* t_current = nullptr;
KV_INITIAL_EXEC thread_local std::vector<Fiber*> t_waiting;
KV_INITIAL_EXEC thread_local std::size_t t_polledWaits = 0;  // waits in t_waiting that need the periodic wake-up
KV_INITIAL_EXEC thread_local std::vector<Fiber*> t_looking;  // ResumeReady's copy of t_waiting, kept for its capacity
// Fibers that ended while ResumeReady looked, deleted after it.
KV_INITIAL_EXEC thread_local std::vector<Fiber*> t_ended;
KV_INITIAL_EXEC thread_local std::vector<LoopTimer> t_timers;
KV_INITIAL_EXEC thread_local bool t_resuming = false;

// Each switch is announced to the sanitizer, whose stack checks would otherwise take the other
// stack for a corrupted one (Boost.Context, as Debian builds it, announces none itself).
void StartSwitch([[maybe_unused]] void** fake, [[maybe_unused]] const void* low, [[maybe_unused]] std::size_t size) {
#if KV_ASAN
  __sanitizer_start_switch_fiber(fake, low, size);
#endif
}

void FinishSwitch([[maybe_unused]] void* fake, [[maybe_unused]] const void** low, [[maybe_unused]] std::size_t* size) {
#if KV_ASAN
  __sanitizer_finish_switch_fiber(fake, low, size);
#endif
}

void RunInline(const std::function<void()>& body) {
  try {
    body();
  } catch (...) {
    kv::IgnoreFailure();
  }
}

void SwitchIn(Fiber& fiber) {
  t_current = &fiber;
  fiber.level = fiber.loop ? fiber.loop->NestingLevel() : 0;
  void* fake = nullptr;
  StartSwitch(&fake, fiber.stack.usable(), fiber.stack.usableSize());
  fiber.context = std::move(fiber.context).resume();
  FinishSwitch(fake, nullptr, nullptr);
  t_current = nullptr;
}

void SwitchOut(Fiber& fiber) {
  StartSwitch(&fiber.fakeStack, fiber.callerLow, fiber.callerSize);
  fiber.caller = std::move(fiber.caller).resume();
  FinishSwitch(fiber.fakeStack, &fiber.callerLow, &fiber.callerSize);
}

// The first frame of every fiber: runs its body, then waits idle for a next one or hands the thread
// back for good. Boost.Context gives the stack back (PooledStack) once it has switched to the loop
// side.
boost::context::fiber RunFiber(Fiber& fiber, boost::context::fiber&& caller) {
  fiber.caller = std::move(caller);
  FinishSwitch(nullptr, &fiber.callerLow, &fiber.callerSize);
  for (;;) {
    RunInline(fiber.body);
    fiber.body = nullptr;  // what it holds goes while its stack still exists
    fiber.mayResume = nullptr;
    fiber.mayResumeChanges = nullptr;
    fiber.loop = nullptr;
    fiber.finished = true;
    if (t_pools.idle.size() >= kKeptStacks) break;
    t_pools.idle.push_back(&fiber);
    SwitchOut(fiber);
    if (fiber.ending) break;
  }
  StartSwitch(nullptr, fiber.callerLow, fiber.callerSize);  // this stack ends
  return std::move(fiber.caller);
}

// Runs a fiber until its body ends or waits. Whether the body ended. A fiber that ended for good
// goes, once ResumeReady no longer looks at it.
bool Resume(Fiber& fiber) {
  SwitchIn(fiber);
  if (!fiber.finished) return false;
  if (fiber.context) return true;  // idle
  if (t_resuming) {
    t_ended.push_back(&fiber);  // ResumeReady may still look at it
  } else {
    delete &fiber;
  }
  return true;
}

Pools::~Pools() {
  // The thread ends: each idle fiber returns from its first frame, and its stack comes back here.
  while (!idle.empty()) {
    Fiber* fiber = idle.back();
    idle.pop_back();
    fiber->ending = true;
    Resume(*fiber);
  }
  for (const Stack& stack : stacks) UnmapStack(stack);
  t_poolsEnded = true;
}

// A fiber for a body: an idle one, else a new one on a stack of the pool; null when no stack can be
// mapped.
Fiber* TakeFiber() {
  if (t_poolsEnded) return nullptr;
  if (!t_pools.idle.empty()) {
    Fiber* fiber = t_pools.idle.back();
    t_pools.idle.pop_back();
    fiber->finished = false;
    fiber->abandoned = false;
    return fiber;
  }
  const Stack stack = t_pools.TakeStack();
  if (!stack.low) return nullptr;
  auto* fiber = new Fiber;
  fiber->stack = stack;
  fiber->context =
      boost::context::fiber(std::allocator_arg, PooledStack(stack),
                            [fiber](boost::context::fiber&& caller) { return RunFiber(*fiber, std::move(caller)); });
  return fiber;
}

// Whether nothing that a watched wait's conditions read has changed since the fiber was last looked
// at, and its time is not up (`now`): it is passed over then, its conditions unasked.
bool Unchanged(const Fiber& fiber, uint32_t now) {
  if (!fiber.changes || fiber.changes->Count() != fiber.changesSeen) return false;
  if (fiber.mayResume && (!fiber.mayResumeChanges || fiber.mayResumeChanges->Count() != fiber.mayResumeSeen))
    return false;
  return TickDiff(fiber.start, now) < fiber.timeout;
}

void NoteLook(Fiber& fiber) {
  if (fiber.changes) fiber.changesSeen = fiber.changes->Count();
  if (fiber.mayResumeChanges) fiber.mayResumeSeen = fiber.mayResumeChanges->Count();
}

bool Ready(Fiber& fiber, uint32_t now) {
  if (fiber.abandoned) return true;
  if (Unchanged(fiber, now)) return false;
  NoteLook(fiber);
  try {
    if (fiber.mayResume && !fiber.mayResume()) return false;
    return wait_internal::EndOfWait(*fiber.loop, *fiber.done, *fiber.aborted, fiber.start, fiber.timeout).has_value();
  } catch (...) {
    // The fiber's own checks raise it again, on its stack, where its wait can be unwound.
    kv::IgnoreFailure();
    return true;
  }
}

LoopTimer* TimerOf(const MessageLoop& loop) {
  for (LoopTimer& timer : t_timers)
    if (timer.loop == &loop) return &timer;
  return nullptr;
}

// Keeps the loop's periodic wake-up running while a fiber of the loop waits that needs it, and
// stops it when none does.
void Arm(MessageLoop& loop) {
  const bool any = t_polledWaits > 0 && std::any_of(t_waiting.begin(), t_waiting.end(),
                                                    [&](const Fiber* f) { return f->loop == &loop && !f->untilWork; });
  LoopTimer* timer = TimerOf(loop);
  if (any && !timer) {
    t_timers.push_back({&loop, loop.StartTimer(kPollInterval, [] {})});
  } else if (!any && timer) {
    loop.StopTimer(timer->id);
    t_timers.erase(t_timers.begin() + (timer - t_timers.data()));
  }
}

// Wakes the loop once the fiber's wait has timed out: the loop looks at its fibers after the
// callback. A wake-up that comes before the loop's tick count has reached the time-out asks again.
void ArmDeadline(Fiber& fiber) {
  const uint32_t elapsed = TickDiff(fiber.start, fiber.loop->GetTickCount());
  const uint32_t left = elapsed >= fiber.timeout ? 0 : fiber.timeout - elapsed;
  fiber.deadline = fiber.loop->StartSingleShot(std::min<uint32_t>(left, UINT32_MAX - 1) + 1, [&fiber] {
    fiber.deadline = 0;
    if (TickDiff(fiber.start, fiber.loop->GetTickCount()) < fiber.timeout) ArmDeadline(fiber);
  });
}

void StartWaiting(Fiber& fiber) {
  t_waiting.push_back(&fiber);
  fiber.waiting = true;
  if (!fiber.untilWork) ++t_polledWaits;
}

void StopWaiting(std::vector<Fiber*>::iterator listed) {
  (*listed)->waiting = false;
  if (!(*listed)->untilWork) --t_polledWaits;
  t_waiting.erase(listed);
}

void StopWaiting(const Fiber* fiber) { StopWaiting(std::find(t_waiting.begin(), t_waiting.end(), fiber)); }

}  // namespace

bool RunOnFiber(MessageLoop& loop, std::function<void()> body, std::function<bool()> mayResume,
                const WaitChanges* mayResumeChanges) {
  Fiber* fiber = t_current ? nullptr : TakeFiber();
  if (!fiber) {
    RunInline(body);
    return true;
  }
  fiber->loop = &loop;
  fiber->body = std::move(body);
  fiber->mayResume = std::move(mayResume);
  fiber->mayResumeChanges = fiber->mayResume ? mayResumeChanges : nullptr;
  return Resume(*fiber);
}

bool OnFiber() { return t_current != nullptr; }

const void* CurrentFiber() { return t_current; }

bool WaitSuspends(const MessageLoop& loop) {
  return t_current && t_current->loop == &loop && loop.NestingLevel() == t_current->level &&
         std::uncaught_exceptions() == 0 && !std::current_exception();
}

namespace {
// Held by a plain pointer, so that a wait at the process's exit, after the thread's objects have
// ended, still finds none.
thread_local NestedDeviceWaitHandler* t_nestedDeviceWaitHandler = nullptr;
}  // namespace

NestedDeviceWaitHandler SetNestedDeviceWaitHandler(NestedDeviceWaitHandler handler) {
  std::unique_ptr<NestedDeviceWaitHandler> previous(t_nestedDeviceWaitHandler);
  t_nestedDeviceWaitHandler = handler ? new NestedDeviceWaitHandler(std::move(handler)) : nullptr;
  return previous ? std::move(*previous) : NestedDeviceWaitHandler();
}

bool CheckDeviceWait(const MessageLoop& loop, const char* where) {
  if (WaitSuspends(loop)) return true;
  if (t_nestedDeviceWaitHandler) {
    (*t_nestedDeviceWaitHandler)(where);
  } else {
#ifndef NDEBUG
    std::fprintf(stderr, "device wait nested on the thread's stack: %s\n", where);
#endif
  }
  return false;
}

int WaitingFibers(const MessageLoop& loop) {
  return static_cast<int>(
      std::count_if(t_waiting.begin(), t_waiting.end(), [&](const Fiber* fiber) { return fiber->loop == &loop; }));
}

namespace fiber_internal {

WaitResult SuspendingWait(MessageLoop& loop, const std::function<bool()>& done, uint32_t timeout_ms,
                          const std::function<bool()>& aborted, WaitPasses passes, const WaitChanges* changes) {
  Fiber& fiber = *t_current;
  fiber.untilWork = passes == WaitPasses::OnWork && loop.WakesOnWork();
  fiber.changes = changes;
  struct Unwatch {
    Fiber& fiber;
    ~Unwatch() { fiber.changes = nullptr; }
  } unwatch{fiber};
  const uint32_t start = loop.GetTickCount();
  for (;;) {
    // Counted before the conditions are asked: a change while they are asked is looked at again.
    NoteLook(fiber);
    if (const std::optional<WaitResult> end = wait_internal::EndOfWait(loop, done, aborted, start, timeout_ms))
      return *end;
    if (fiber.abandoned) return WaitResult::TimedOut;
    fiber.done = &done;
    fiber.aborted = &aborted;
    fiber.start = start;
    fiber.timeout = timeout_ms;
    StartWaiting(fiber);
    Arm(loop);
    if (fiber.untilWork) ArmDeadline(fiber);
    SwitchOut(fiber);
    if (fiber.deadline) {
      kv::Discard(loop.StopTimer(fiber.deadline));  // false only when it has gone already
      fiber.deadline = 0;
    }
    fiber.done = nullptr;
    fiber.aborted = nullptr;
  }
}

void ResumeReady(MessageLoop& loop) {
  if (t_current || t_resuming || t_waiting.empty()) return;
  t_resuming = true;
  // One look at each fiber waiting now; a fiber that waits again is looked at next time. What runs
  // meanwhile may have ended a fiber further on: no fiber is deleted until the look is over, and
  // one that no longer waits is passed over.
  t_looking.assign(t_waiting.begin(), t_waiting.end());
  // One reading of the clock for the pass: a time-out that falls due while the pass runs comes
  // with its fiber's own wake-up (ArmDeadline) or the periodic one, and another pass after it.
  const uint32_t now = loop.GetTickCount();
  for (Fiber* fiber : t_looking) {
    if (!fiber->waiting || fiber->loop != &loop || !Ready(*fiber, now)) continue;
    StopWaiting(fiber);
    Resume(*fiber);
  }
  t_looking.clear();
  t_resuming = false;
  for (Fiber* ended : t_ended) delete ended;
  t_ended.clear();
  Arm(loop);
}

void Drain(MessageLoop& loop) {
  if (t_current) return;
  for (;;) {
    auto it =
        std::find_if(t_waiting.begin(), t_waiting.end(), [&](const Fiber* fiber) { return fiber->loop == &loop; });
    if (it == t_waiting.end()) break;
    Fiber* fiber = *it;
    StopWaiting(it);
    fiber->abandoned = true;
    Resume(*fiber);
  }
  if (LoopTimer* timer = TimerOf(loop)) t_timers.erase(t_timers.begin() + (timer - t_timers.data()));
}

}  // namespace fiber_internal

}  // namespace kv
