#include "platform/qtloop/QtLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <set>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/loop/Fiber.h"
#include "platform/loop/ThreadAffinity.h"
#include "platform/trace/IgnoredFailure.h"

namespace kv {

namespace {

[[maybe_unused]] constexpr const char* kQtLoopName = "a QtLoop";

// A posted call: one event per Post, queued with every other posted event of the thread, so that
// posted calls keep their order among themselves and with Qt's own queued calls. Calls posted by a
// running callback of the loop are the exception: they run right after it (see Impl::Run).
class CallEvent final : public QEvent {
public:
  explicit CallEvent(std::function<void()> call) : QEvent(Type()), call(std::move(call)) {}
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  std::function<void()> call;
};

}  // namespace

struct QtLoop::Impl {
  // Receiver of the posted calls and parent of the timers: lives in the loop's thread, and its
  // destruction drops whatever is still queued for it.
  class Receiver final : public QObject {
  public:
    explicit Receiver(Impl& impl) : impl_(impl) {}
    bool event(QEvent* e) override {
      if (e->type() != CallEvent::Type()) return QObject::event(e);
      impl_.Run(static_cast<CallEvent*>(e)->call);
      return true;
    }

  private:
    Impl& impl_;
  };

  // Calls that one callback posts in a row run right after it, at most this many per event; the
  // rest go to Qt's queue, so that timers and input get their turn in a long chain.
  static constexpr int kChainLimit = 32;

  MessageLoop& loop;
  Receiver context{*this};
  const ThreadAffinity thread;                        // every member but Post is used on it
  QThread* const qthread = QThread::currentThread();  // whose event loops NestingLevel counts
  int32_t running = 0;  // callbacks of the loop running now on its thread, nested ones included
  // Posted by a running callback on the loop's thread, in order: they run once it returns, without
  // an event and a wake-up of the thread each (two writes, a poll and a read on Qt's glib loop).
  std::deque<std::function<void()>> chained;
  // The loop's timers share one Qt timer (`driver`), armed for the earliest of them: a thread with
  // hundreds of DTMs keeps one entry in Qt's timer list, which Qt keeps sorted by a linear search,
  // and a wake-up serves every timer due by then.
  struct Timer {
    uint32_t interval;  // a periodic timer's period
    int64_t due;        // on `clock`
    uint64_t order;     // start order, for timers due at the same time
    std::shared_ptr<std::function<void()>> callback;
    bool once;
  };
  // Found by id on every start, stop and run: hashed, so that a thread with hundreds of timers does not
  // walk a tree of them, node by node over the heap, each time.
  std::unordered_map<TimerId, Timer> timers;
  // (due, order, id, slack) of every timer, in due and start order; the slack rides along so that
  // finding the wake time looks at no timer itself.
  using Entry = std::tuple<int64_t, uint64_t, TimerId, int64_t>;
  std::set<Entry> schedule;
  static Entry EntryOf(TimerId id, const Timer& timer) { return {timer.due, timer.order, id, Slack(timer)}; }
  QElapsedTimer clock;
  QTimer* driver = nullptr;
  int64_t armedFor = -1;  // the due time the driver is armed for; -1 when it is not
  uint64_t nextOrder = 0;
  TimerId nextTimerId = 1;
  int32_t depth = 0;
  uint64_t runCount = 0;  // callbacks run, to tell whether a pass did anything
  // Wakes a wait that nothing else wakes in time; one for every wait of the loop, since only the
  // innermost wait is paused at any time.
  QTimer* wake = nullptr;

  explicit Impl(MessageLoop& owner) : loop(owner) {
    wake = new QTimer(&context);
    wake->setSingleShot(true);
    wake->setTimerType(Qt::PreciseTimer);
    driver = new QTimer(&context);
    driver->setSingleShot(true);
    driver->setTimerType(Qt::PreciseTimer);
    QObject::connect(driver, &QTimer::timeout, &context, [this] {
      armedFor = -1;
      RunDueTimers();
    });
    clock.start();
  }

  int64_t Now() const { return clock.elapsed(); }

  TimerId AddTimer(uint32_t interval_ms, std::function<void()> callback, bool once) {
    const TimerId id = nextTimerId++;
    if (nextTimerId == 0) nextTimerId = 1;
    const Timer timer{interval_ms, Now() + interval_ms, nextOrder++,
                      std::make_shared<std::function<void()>>(std::move(callback)), once};
    timers[id] = timer;
    schedule.insert(EntryOf(id, timer));
    Arm();
    return id;
  }

  bool RemoveTimer(TimerId id) {
    auto it = timers.find(id);
    if (it == timers.end()) return false;
    schedule.erase(EntryOf(id, it->second));
    timers.erase(it);
    Arm();
    return true;
  }

  // How late a timer may run, so that timers due close together share one wake of the thread:
  // a twentieth of its interval, as Qt's coarse timers allow (1 ms for a device's 20 ms answer,
  // 50 ms for a once-a-second refresh).
  static int64_t Slack(const Timer& timer) { return timer.interval / 20; }

  // When to wake: the latest due time among the earliest timers that none of them runs later than
  // its slack allows; the earliest due time when the first timer has no slack.
  int64_t WakeTime() const {
    int64_t wake = -1;
    int64_t limit = INT64_MAX;
    for (const auto& [due, order, id, slack] : schedule) {
      if (due > limit) break;
      wake = due;
      limit = std::min(limit, due + slack);
    }
    return wake;
  }

  // Arms the driver for the wake time, unless it is armed for that time already.
  void Arm() {
    if (schedule.empty()) {
      driver->stop();
      armedFor = -1;
      return;
    }
    const int64_t due = WakeTime();
    if (armedFor == due && driver->isActive()) return;
    armedFor = due;
    driver->start(static_cast<int>(std::clamp<int64_t>(due - Now(), 0, INT32_MAX)));
  }

  // Runs every timer due now once, in due order and then start order. A periodic timer is due again
  // one period after it was due; a late one runs once and does not catch up on what it missed.
  void RunDueTimers() {
    const int64_t now = Now();
    std::vector<TimerId> due;
    for (const auto& [when, order, id, slack] : schedule) {
      if (when > now) break;
      due.push_back(id);
    }
    for (TimerId id : due) {
      auto it = timers.find(id);
      if (it == timers.end() || it->second.due > now) continue;  // stopped or started again meanwhile
      Timer& timer = it->second;
      schedule.erase(EntryOf(id, timer));
      const std::shared_ptr<std::function<void()>> callback = timer.callback;
      if (timer.once) {
        timers.erase(it);
      } else {
        // Keeps its rhythm, so that the slack does not slow it down; one that ran a whole period
        // late runs once and goes on from now.
        const int64_t next = timer.due + timer.interval;
        timer.due = next > now ? next : now + timer.interval;
        schedule.insert(EntryOf(id, timer));
      }
      Arm();
      Run(*callback);
    }
    Arm();
  }

  // Runs a posted call or a timer's callback, then what it posted, as a window's message loop runs
  // posted messages back to back before it looks at timers and input.
  void Run(const std::function<void()>& call) {
    RunOne(call);
    for (int ran = 0; !chained.empty(); ++ran) {
      if (ran == kChainLimit) {
        QueueChained();
        break;
      }
      const std::function<void()> next = std::move(chained.front());
      chained.pop_front();
      RunOne(next);
    }
  }

  void RunOne(const std::function<void()>& call) {
    ++runCount;
    ++running;
    try {
      if (call) call();
    } catch (...) {
      // An event handler's failure ends that event only; the loop goes on.
      kv::IgnoreFailure();
    }
    --running;
    fiber_internal::ResumeReady(loop);
  }

  // Hands the chained calls to Qt's queue, in order: before any nested dispatch, which would
  // otherwise never see them while their poster waits.
  void QueueChained() {
    while (!chained.empty()) {
      QCoreApplication::postEvent(&context, new CallEvent(std::move(chained.front())));
      chained.pop_front();
    }
  }
};

QtLoop::QtLoop() : impl_(std::make_unique<Impl>(*this)) {
  if (!QCoreApplication::instance()) throw std::logic_error("QtLoop: no QCoreApplication exists");
  // Nested loops that are not ours (a modal dialog's, a plain processEvents) start every pass with
  // one of these signals: the chained calls go to Qt's queue before that pass looks at it.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
    Impl* impl = impl_.get();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &impl->context,
                     [impl] { impl->QueueChained(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &impl->context, [impl] { impl->QueueChained(); });
  }
}

QtLoop::~QtLoop() {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  // Fibers still waiting end their waits as timed out while the loop still works.
  fiber_internal::Drain(*this);
  impl_->driver->stop();
  impl_->schedule.clear();
  impl_->timers.clear();
}

void QtLoop::Post(std::function<void()> call) {
  Impl& impl = *impl_;
  if (impl.thread.IsHere() && impl.running > 0) {
    impl.chained.push_back(std::move(call));
    return;
  }
  QCoreApplication::postEvent(&impl.context, new CallEvent(std::move(call)));
}

TimerId QtLoop::StartSingleShot(uint32_t ms, std::function<void()> callback) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  return impl_->AddTimer(ms, std::move(callback), true);
}

TimerId QtLoop::StartTimer(uint32_t interval_ms, std::function<void()> callback) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  return impl_->AddTimer(std::max(interval_ms, kMinimumTimerInterval), std::move(callback), false);
}

bool QtLoop::StopTimer(TimerId id) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  return impl_->RemoveTimer(id);
}

bool QtLoop::ProcessPending() {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  const uint64_t before = impl_->runCount;
  impl_->QueueChained();
  ++impl_->depth;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  --impl_->depth;
  return impl_->runCount != before;
}

int32_t QtLoop::DispatchDepth() const { return impl_->depth; }

int32_t QtLoop::NestingLevel() const {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  return impl_->depth + impl_->running + impl_->qthread->loopLevel();
}

uint32_t QtLoop::GetTickCount() const {
  // Milliseconds of the monotonic clock (QElapsedTimer's on this system), truncated to 32 bits like
  // the Windows tick count; read straight from the clock, as the engine asks for it many times in
  // every device transaction.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

void QtLoop::Sleep(uint32_t ms) { QThread::msleep(ms); }

void QtLoop::WaitForWork(uint32_t ms) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  // The wake timer ends the pause when nothing else arrives in time; stopped once the pause has
  // ended, so that a long pause ended by work leaves no wake behind.
  impl_->QueueChained();
  impl_->wake->start(static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
  ++impl_->depth;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  --impl_->depth;
  impl_->wake->stop();
}

}  // namespace kv
