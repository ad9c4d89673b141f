#include "platform/qtloop/QtLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

#include "platform/trace/IgnoredFailure.h"

namespace kv {

namespace {

// A posted call: one event per Post, queued with every other posted event of the thread, so that
// posted calls keep their order among themselves and with Qt's own queued calls.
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

  Receiver context{*this};
  std::map<TimerId, QTimer*> timers;
  TimerId nextTimerId = 1;
  int32_t depth = 0;
  uint64_t runCount = 0;  // callbacks run, to tell whether a pass did anything
  // Wakes a wait that nothing else wakes in time; one for every wait of the loop, since only the
  // innermost wait is paused at any time.
  QTimer* wake = nullptr;

  Impl() {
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

  void Run(const std::function<void()>& call) {
    ++runCount;
    try {
      if (call) call();
    } catch (...) {
      // An event handler's failure ends that event only; the loop goes on.
      kv::IgnoreFailure();
    }
  }
};

QtLoop::QtLoop() : impl_(std::make_unique<Impl>()) {
  if (!QCoreApplication::instance()) throw std::logic_error("QtLoop: no QCoreApplication exists");
}

QtLoop::~QtLoop() {
  for (auto& entry : impl_->timers) entry.second->stop();
}

void QtLoop::Post(std::function<void()> call) {
  QCoreApplication::postEvent(&impl_->context, new CallEvent(std::move(call)));
}

TimerId QtLoop::StartSingleShot(uint32_t ms, std::function<void()> callback) {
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
  Impl* impl = impl_.get();
  const auto [id, timer] = impl->NewTimer(std::max(interval_ms, kMinimumTimerInterval), false);
  auto shared = std::make_shared<std::function<void()>>(std::move(callback));
  QObject::connect(timer, &QTimer::timeout, &impl->context, [impl, shared] { impl->Run(*shared); });
  timer->start();
  return id;
}

bool QtLoop::StopTimer(TimerId id) {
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
  const uint64_t before = impl_->runCount;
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
  // The wake timer ends the pause when nothing else arrives in time; stopped once the pause has
  // ended, so that a long pause ended by work leaves no wake behind.
  impl_->wake->start(static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
  ++impl_->depth;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  --impl_->depth;
  impl_->wake->stop();
}

}  // namespace kv
