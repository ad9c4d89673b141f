#include "platform/qtloop/QtLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <stdexcept>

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
  const ThreadAffinity thread;  // every member but Post is used on it
  int32_t running = 0;          // callbacks of the loop running now on its thread, nested ones included
  // Posted by a running callback on the loop's thread, in order: they run once it returns, without
  // an event and a wake-up of the thread each (two writes, a poll and a read on Qt's glib loop).
  std::deque<std::function<void()>> chained;
  std::map<TimerId, QTimer*> timers;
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
  }

  // A new timer of the loop under a new id.
  std::pair<TimerId, QTimer*> NewTimer(uint32_t interval_ms, bool singleShot) {
    const TimerId id = nextTimerId++;
    if (nextTimerId == 0) nextTimerId = 1;
    auto* timer = new QTimer(&context);
    timer->setSingleShot(singleShot);
    timer->setInterval(static_cast<int>(std::min<uint32_t>(interval_ms, INT32_MAX)));
    timer->setTimerType(Qt::PreciseTimer);
    timers[id] = timer;
    return {id, timer};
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
  for (auto& entry : impl_->timers) entry.second->stop();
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
  Impl* impl = impl_.get();
  const auto [id, timer] = impl->NewTimer(ms, true);
  QObject::connect(timer, &QTimer::timeout, &impl->context, [impl, id = id, callback = std::move(callback)] {
    // Gone from the timers before it runs; the callback lives in the timer until it is deleted.
    if (auto it = impl->timers.find(id); it != impl->timers.end()) {
      it->second->deleteLater();
      impl->timers.erase(it);
    }
    impl->Run(callback);
  });
  timer->start();
  return id;
}

TimerId QtLoop::StartTimer(uint32_t interval_ms, std::function<void()> callback) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  Impl* impl = impl_.get();
  const auto [id, timer] = impl->NewTimer(std::max(interval_ms, kMinimumTimerInterval), false);
  auto shared = std::make_shared<std::function<void()>>(std::move(callback));
  QObject::connect(timer, &QTimer::timeout, &impl->context, [impl, shared] { impl->Run(*shared); });
  timer->start();
  return id;
}

bool QtLoop::StopTimer(TimerId id) {
  KV_CHECK_THREAD(impl_->thread, kQtLoopName);
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return false;
  QTimer* timer = it->second;
  impl_->timers.erase(it);
  timer->stop();
  timer->disconnect();
  timer->deleteLater();  // may be inside its own timeout right now
  return true;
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

uint32_t QtLoop::GetTickCount() const {
  // Milliseconds of the monotonic clock, truncated to 32 bits like the Windows tick count.
  QElapsedTimer clock;
  clock.start();
  return static_cast<uint32_t>(clock.msecsSinceReference());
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
