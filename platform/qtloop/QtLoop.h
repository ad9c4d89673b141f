#pragma once
// The message loop on Qt's event loop (QCoreApplication, QApplication or a QThread's loop):
// posted calls are queued invocations, the timers share one QTimer armed for the earliest of them,
// ProcessPending is one QCoreApplication::processEvents pass, the tick count comes from the
// monotonic clock and Sleep really sleeps (waits use WaitUntil, which dispatches between its sleeps).

#include "platform/loop/MessageLoop.h"

#include <memory>

namespace kv {

class QtLoop final : public MessageLoop {
public:
  // Serves the calling thread, which must run a Qt event loop (a QCoreApplication must
  // exist; std::logic_error otherwise). Timers and pending calls end with the object, which is
  // never destroyed from inside one of its own callbacks.
  QtLoop();
  ~QtLoop() override;
  QtLoop(const QtLoop&) = delete;
  QtLoop& operator=(const QtLoop&) = delete;

  void Post(std::function<void()> call) override;
  TimerId StartSingleShot(uint32_t ms, std::function<void()> callback) override;
  TimerId StartTimer(uint32_t interval_ms, std::function<void()> callback) override;
  bool StopTimer(TimerId id) override;
  bool ProcessPending() override;
  int32_t DispatchDepth() const override;
  // Dispatch passes, callbacks running and the thread's Qt event loops (QThread::loopLevel).
  int32_t NestingLevel() const override;
  uint32_t GetTickCount() const override;
  void Sleep(uint32_t ms) override;
  void WaitForWork(uint32_t ms) override;
  bool WakesOnWork() const override { return true; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv
