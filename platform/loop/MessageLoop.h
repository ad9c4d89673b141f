#pragma once
// The message loop of a thread: posted calls, periodic timers, nested dispatch for bounded
// waits, the 32-bit millisecond tick count and Sleep. Two implementations exist: VirtualLoop
// (below, a deterministic virtual clock for tests) and kv::QtLoop (platform/qtloop, on Qt's
// event loop, for every GUI process).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class Variant;

namespace kv {

using TimerId = uint32_t;  // 0 is never a valid timer

class MessageLoop {
public:
  // Timers shorter than this run at this interval, as window timers do.
  static constexpr uint32_t kMinimumTimerInterval = 10;

  virtual ~MessageLoop();

  // Queues a call to run later on the loop's thread: one run per Post, in posting order,
  // never before the caller returns to the loop. Callable from any thread.
  virtual void Post(std::function<void()> call) = 0;

  // Runs the callback once, ms milliseconds from now, without the periodic timers' minimum
  // interval: the time a link or a device takes to answer, not a window timer. Never before the
  // caller returns to the loop. StopTimer cancels it until it runs; then its id is gone. By
  // default a periodic timer that stops itself (so at least the minimum interval).
  virtual TimerId StartSingleShot(uint32_t ms, std::function<void()> callback);

  // Starts a periodic timer: the callback runs every interval_ms until StopTimer.
  // A busy loop does not queue up missed periods: a late timer runs once and goes on.
  virtual TimerId StartTimer(uint32_t interval_ms, std::function<void()> callback) = 0;
  // Stops a timer; false for an unknown id. Safe from inside the timer's own callback.
  virtual bool StopTimer(TimerId id) = 0;

  // Dispatches once what is pending now (posted calls and due timers) and returns whether
  // anything ran. Used by nested waits; calls may nest.
  virtual bool ProcessPending() = 0;
  // Number of ProcessPending calls now in progress on this loop (the nesting depth).
  virtual int32_t DispatchDepth() const = 0;
  bool IsDispatching() const { return DispatchDepth() > 0; }
  // How deeply the thread is inside loops now: this loop's dispatch passes and, where the loop
  // counts them, the callbacks it runs and the event loops of the thread (a modal dialog's). It only
  // grows while a loop starts inside another. A fiber notes it when it is switched to; a wait at
  // another level runs inside a loop the fiber started, and nests (Fiber.h).
  virtual int32_t NestingLevel() const { return DispatchDepth(); }

  // Milliseconds since an arbitrary start, wrapping at 2^32 like the Windows tick count.
  virtual uint32_t GetTickCount() const = 0;
  // Blocks the thread for ms milliseconds (VirtualLoop: advances the virtual clock).
  virtual void Sleep(uint32_t ms) = 0;
  // Blocks until work arrives for this loop or ms milliseconds pass, and runs what arrived; the
  // pause of a nested wait, so that an answer is taken at once instead of after a blind sleep.
  // By default (VirtualLoop) it is Sleep.
  virtual void WaitForWork(uint32_t ms) { Sleep(ms); }
  // True when WaitForWork returns as soon as work has run, so that a wait may pause until then.
  virtual bool WakesOnWork() const { return false; }

  // The loop of the calling thread, set by its owner; null when none is set.
  static MessageLoop* Current();
  static void SetCurrent(MessageLoop* loop);
};

// Makes a loop the current one of this thread for a scope and restores the previous one.
class ScopedCurrentLoop {
public:
  explicit ScopedCurrentLoop(MessageLoop& loop);
  ~ScopedCurrentLoop();
  ScopedCurrentLoop(const ScopedCurrentLoop&) = delete;
  ScopedCurrentLoop& operator=(const ScopedCurrentLoop&) = delete;

private:
  MessageLoop* previous_;
};

// Milliseconds from `from` to `to` on the wrapping tick count (correct across the wrap).
inline uint32_t TickDiff(uint32_t from, uint32_t to) { return to - from; }

// Deterministic loop with a virtual clock for tests. Time moves only through AdvanceTime and
// Sleep. Called from the test's top level (outside every callback), Sleep is AdvanceTime.
// Called from inside a callback (a handler that waits), Sleep only moves the clock, as a
// real thread's sleep does, and due work runs at the next ProcessPending. Single-threaded
// except Post, which may come from any thread.
class VirtualLoop final : public MessageLoop {
public:
  explicit VirtualLoop(uint32_t start_tick = 0);
  ~VirtualLoop() override;

  void Post(std::function<void()> call) override;
  TimerId StartSingleShot(uint32_t ms, std::function<void()> callback) override;
  TimerId StartTimer(uint32_t interval_ms, std::function<void()> callback) override;
  bool StopTimer(TimerId id) override;
  bool ProcessPending() override;
  int32_t DispatchDepth() const override { return dispatchDepth_; }
  int32_t NestingLevel() const override { return dispatchDepth_ + callbackDepth_; }
  uint32_t GetTickCount() const override;
  void Sleep(uint32_t ms) override;

  // Moves the clock forward by ms, running every posted call and every timer at its due
  // time, in time order (posted calls before timers due at the same instant, timers by due
  // time and then by start order).
  void AdvanceTime(uint32_t ms);
  // Runs what is due now until nothing more is (calls posted meanwhile included).
  void RunPending() { AdvanceTime(0); }

  // Sets the tick count that GetTickCount reports now (tests cross the wrap-around with it).
  void SetTickCount(uint32_t tick);
  // Virtual milliseconds passed since construction (does not wrap).
  uint64_t Elapsed() const { return now_; }
  std::size_t PendingCallCount() const;
  std::size_t TimerCount() const { return timers_.size(); }

private:
  struct Timer {
    uint32_t interval;
    uint64_t due;
    std::shared_ptr<std::function<void()>> callback;
    bool once = false;  // a single shot: removed when it runs
  };
  bool RunPostedSnapshot();
  bool RunDueTimers();
  void RunInstant();
  void Invoke(const std::function<void()>& call);

  struct Posted {
    uint64_t seq;
    std::function<void()> call;
  };

  mutable std::mutex postMutex_;
  std::deque<Posted> posted_;
  uint64_t nextPostSeq_ = 1;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  uint64_t now_ = 0;
  uint32_t tickOffset_;
  int32_t dispatchDepth_ = 0;
  int32_t callbackDepth_ = 0;
};

// Stand-in for the outside asynchronizer component: Signal makes one SignalEvent arrive from
// the owning loop after the caller has returned (one per call, in order); StartTimer makes
// TimerEvent arrive at the interval until StopTimer. Events still pending when the object is
// destroyed are dropped; a handler may destroy the object. The loop must outlive it.
class KvAsynchronizer {
public:
  using SignalHandler = std::function<void(const Variant& value)>;
  using TimerHandler = std::function<void()>;

  // loop null: the current loop of the calling thread (throws std::logic_error when none).
  explicit KvAsynchronizer(MessageLoop* loop = nullptr);
  ~KvAsynchronizer();
  KvAsynchronizer(const KvAsynchronizer&) = delete;
  KvAsynchronizer& operator=(const KvAsynchronizer&) = delete;

  void SetSignalHandler(SignalHandler handler);
  void SetTimerHandler(TimerHandler handler);

  void Signal();               // SignalEvent with an empty value
  void Signal(Variant value);  // the value moves into the queued event
  // Starts (or restarts with the new interval) the periodic TimerEvent.
  void StartTimer(uint32_t interval_ms);
  void StopTimer();
  bool IsTimerRunning() const { return timerId_ != 0; }
  // Dispatches what is pending once (a pass of a nested wait); true when anything ran.
  bool DoDispatch();
  bool IsDispatching() const;
  MessageLoop& Loop() const { return *loop_; }

private:
  struct State;
  MessageLoop* loop_;
  std::shared_ptr<State> state_;
  TimerId timerId_ = 0;
};

enum class WaitResult { Done, Aborted, TimedOut };

// How long a pass of WaitUntil pauses for work. EveryTenMs: at most 10 ms, so that conditions
// that change without the loop running anything (time, counted passes) are seen within 10 ms.
// OnWork: until the loop has run something or the time-out, for conditions that only the loop's
// own calls change; the thread then does not wake while nothing happens. A loop that cannot wake
// on work (WakesOnWork false) pauses 10 ms either way.
enum class WaitPasses { EveryTenMs, OnWork };

// A count of the changes that can end certain waits. A fiber whose wait names it (WaitUntil's
// `changes`) is looked at after the loop's calls only once the count has moved since its last look,
// or its time is up, instead of after every call: with many waiting fibers the loop would otherwise
// ask every fiber's conditions after each call. Whoever changes what such a wait's conditions read
// notes it, on the loop's thread.
class WaitChanges {
public:
  void Note() { ++count_; }
  uint64_t Count() const { return count_; }

private:
  uint64_t count_ = 0;
};

// The bounded nested wait: repeats "process pending once, check done and aborted, wait for work"
// until done() or aborted() answers true or timeout_ms has passed on the loop's tick count
// (wrap-around safe). done is checked before aborted. Never spins for ever. `changes` (when given)
// is noted whenever done's or aborted's answer may have turned: a wait on a fiber is looked at only
// then (a nested wait looks after each pass either way).
WaitResult WaitUntil(MessageLoop& loop, const std::function<bool()>& done, uint32_t timeout_ms,
                     const std::function<bool()>& aborted = {}, WaitPasses passes = WaitPasses::EveryTenMs,
                     const WaitChanges* changes = nullptr);

}  // namespace kv
