#include "platform/qtloop/QtLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

namespace kv {

struct QtLoop::Impl {
  // Receiver of the queued calls and parent of the timers: lives in the loop's thread, and
  // its destruction drops whatever is still queued for it.
  QObject context;
  std::map<TimerId, QTimer*> timers;
  TimerId nextTimerId = 1;
  int32_t depth = 0;
  uint64_t runCount = 0;  // callbacks run, to tell whether a pass did anything

  void Run(const std::function<void()>& call) {
    ++runCount;
    try {
      if (call) call();
    } catch (...) {
      // An event handler's failure ends that event only; the loop goes on.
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
  Impl* impl = impl_.get();
  QMetaObject::invokeMethod(
      &impl->context, [impl, call = std::move(call)] { impl->Run(call); }, Qt::QueuedConnection);
}

TimerId QtLoop::StartTimer(uint32_t interval_ms, std::function<void()> callback) {
  Impl* impl = impl_.get();
  const TimerId id = impl->nextTimerId++;
  if (impl->nextTimerId == 0) impl->nextTimerId = 1;
  auto* timer = new QTimer(&impl->context);
  timer->setInterval(static_cast<int>(std::clamp<uint32_t>(interval_ms, kMinimumTimerInterval, INT32_MAX)));
  timer->setTimerType(Qt::PreciseTimer);
  auto shared = std::make_shared<std::function<void()>>(std::move(callback));
  QObject::connect(timer, &QTimer::timeout, &impl->context, [impl, shared] { impl->Run(*shared); });
  timer->start();
  impl->timers[id] = timer;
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
  // The single-shot timer wakes the wait when nothing else arrives in time.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(static_cast<int>(std::min<uint32_t>(ms, INT32_MAX)));
  ++impl_->depth;
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  --impl_->depth;
}

}  // namespace kv
