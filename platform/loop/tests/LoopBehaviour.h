#pragma once
// Behaviour every message loop shows, written once against the interface. A test program
// instantiates it with a maker type:
//   struct Maker {
//     static std::unique_ptr<kv::MessageLoop> Make();
//     // Runs a modal loop, as a message box does, until `until` holds (or a generous bound passes).
//     static void RunModal(kv::MessageLoop& loop, const std::function<bool()>& until);
//     // Ends the frame from inside its loops, as a program's quit does.
//     static void EndFrame();
//   };
// Only ordering and "it happened within a generous bound" are checked, never speed.

#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/variant/Variant.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

template <class Maker>
class LoopBehaviour : public ::testing::Test {
protected:
  static constexpr uint32_t kGenerousMs = 20000;

  LoopBehaviour() : loop_(Maker::Make()), current_(*loop_) {}

  kv::MessageLoop& Loop() { return *loop_; }
  // Dispatches until cond holds; false if it did not within the generous bound.
  bool RunUntil(const std::function<bool()>& cond) {
    return kv::WaitUntil(*loop_, cond, kGenerousMs) == kv::WaitResult::Done;
  }
  // Starts a fiber that waits until `flag` holds (within the generous bound), counting each look at
  // its condition in `checks`; how the wait ended goes to `result`.
  void StartCountedWait(const bool& flag, int& checks, kv::WaitResult& result, kv::WaitPasses passes,
                        const kv::WaitChanges* changes = nullptr) {
    kv::RunOnFiber(*loop_, [&, passes, changes] {
      result = kv::WaitUntil(
          *loop_,
          [&] {
            ++checks;
            return flag;
          },
          kGenerousMs, {}, passes, changes);
    });
  }
  // Dispatches for about ms milliseconds.
  void RunFor(uint32_t ms) {
    kv::WaitUntil(
        *loop_, [] { return false; }, ms);
  }

private:
  std::unique_ptr<kv::MessageLoop> loop_;
  kv::ScopedCurrentLoop current_;
};

TYPED_TEST_SUITE_P(LoopBehaviour);

TYPED_TEST_P(LoopBehaviour, PostedCallsRunLaterOncePerPostInOrder) {
  std::vector<int> log;
  for (int i = 1; i <= 3; ++i) this->Loop().Post([&log, i] { log.push_back(i); });
  this->Loop().Post([&log] { log.push_back(1); });  // a repeated post runs again
  EXPECT_TRUE(log.empty()) << "posted calls ran inside Post";
  ASSERT_TRUE(this->RunUntil([&] { return log.size() >= 4; }));
  this->RunFor(30);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 1}));
}

TYPED_TEST_P(LoopBehaviour, CallPostedInsideACallRunsAfterItReturns) {
  std::vector<std::string> log;
  this->Loop().Post([&] {
    log.push_back("outer begin");
    this->Loop().Post([&] { log.push_back("inner"); });
    log.push_back("outer end");
  });
  ASSERT_TRUE(this->RunUntil([&] { return log.size() == 3; }));
  EXPECT_EQ(log, (std::vector<std::string>{"outer begin", "outer end", "inner"}));
}

TYPED_TEST_P(LoopBehaviour, NestedProcessPendingCountsDepth) {
  EXPECT_FALSE(this->Loop().IsDispatching());
  int32_t outerDepth = -1, innerDepth = -1;
  bool innerRan = false, nestedDone = false;
  this->Loop().Post([&] {
    outerDepth = this->Loop().DispatchDepth();
    this->Loop().Post([&] {
      innerDepth = this->Loop().DispatchDepth();
      innerRan = true;
    });
    // A nested wait inside an event dispatches the inner call.
    nestedDone = kv::WaitUntil(
                     this->Loop(), [&] { return innerRan; }, this->kGenerousMs) == kv::WaitResult::Done;
  });
  ASSERT_TRUE(this->RunUntil([&] { return nestedDone; }));
  EXPECT_GE(outerDepth, 1);
  EXPECT_EQ(innerDepth, outerDepth + 1);
  EXPECT_EQ(this->Loop().DispatchDepth(), 0);
  EXPECT_FALSE(this->Loop().IsDispatching());
}

TYPED_TEST_P(LoopBehaviour, TimerRepeatsUntilStopped) {
  int ticks = 0;
  const kv::TimerId id = this->Loop().StartTimer(10, [&] { ++ticks; });
  ASSERT_NE(id, 0u);
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(this->RunUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(this->Loop().StopTimer(id));
  const int atStop = ticks;
  this->RunFor(100);
  EXPECT_EQ(ticks, atStop);
  EXPECT_FALSE(this->Loop().StopTimer(id));
  EXPECT_FALSE(this->Loop().StopTimer(0));
}

TYPED_TEST_P(LoopBehaviour, TimerStopsItselfInsideItsCallback) {
  int ticks = 0;
  kv::TimerId id = 0;
  id = this->Loop().StartTimer(10, [&] {
    if (++ticks == 2) {
      EXPECT_TRUE(this->Loop().StopTimer(id));
    }
  });
  ASSERT_TRUE(this->RunUntil([&] { return ticks >= 2; }));
  this->RunFor(100);
  EXPECT_EQ(ticks, 2);
}

// A single shot runs once, then its id is gone; a stopped one never runs.
TYPED_TEST_P(LoopBehaviour, SingleShotRunsOnceAndStopsBeforeItRuns) {
  int shots = 0;
  int stopped = 0;
  const kv::TimerId id = this->Loop().StartSingleShot(2, [&] { ++shots; });
  const kv::TimerId cancelled = this->Loop().StartSingleShot(2, [&] { ++stopped; });
  ASSERT_NE(id, 0u);
  EXPECT_TRUE(this->Loop().StopTimer(cancelled));
  EXPECT_EQ(shots, 0) << "ran inside StartSingleShot";
  ASSERT_TRUE(this->RunUntil([&] { return shots == 1; }));
  this->RunFor(50);
  EXPECT_EQ(shots, 1);
  EXPECT_EQ(stopped, 0);
  EXPECT_FALSE(this->Loop().StopTimer(id));
}

TYPED_TEST_P(LoopBehaviour, FailingCallbackLeavesTheLoopWorking) {
  bool after = false;
  this->Loop().Post([] { throw std::runtime_error("handler failed"); });
  this->Loop().Post([&] { after = true; });
  EXPECT_TRUE(this->RunUntil([&] { return after; }));
}

TYPED_TEST_P(LoopBehaviour, SignalArrivesOncePerCallInOrderAfterTheCallerReturns) {
  kv::KvAsynchronizer async;  // the current loop
  std::vector<int32_t> values;
  bool callerReturned = false;
  bool deliveredTooEarly = false;
  async.SetSignalHandler([&](const Variant& v) {
    if (!callerReturned) deliveredTooEarly = true;
    values.push_back(v.I4());
    if (v.I4() == 3) {
      callerReturned = false;
      async.Signal(Variant(int32_t{4}));  // signalled from inside an event: comes after it
      callerReturned = true;
    }
  });
  async.Signal(Variant(int32_t{1}));
  async.Signal(Variant(int32_t{2}));
  async.Signal(Variant(int32_t{3}));
  callerReturned = true;
  ASSERT_TRUE(this->RunUntil([&] { return values.size() >= 4; }));
  this->RunFor(30);
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(deliveredTooEarly);
}

TYPED_TEST_P(LoopBehaviour, AsynchronizerTimerRunsUntilStopTimer) {
  kv::KvAsynchronizer async(&this->Loop());
  int ticks = 0;
  async.SetTimerHandler([&] { ++ticks; });
  EXPECT_FALSE(async.IsTimerRunning());
  async.StartTimer(10);
  EXPECT_TRUE(async.IsTimerRunning());
  ASSERT_TRUE(this->RunUntil([&] { return ticks >= 2; }));
  async.StopTimer();
  EXPECT_FALSE(async.IsTimerRunning());
  const int atStop = ticks;
  this->RunFor(100);
  EXPECT_EQ(ticks, atStop);
  async.StartTimer(20);  // restarts
  ASSERT_TRUE(this->RunUntil([&] { return ticks > atStop; }));
}

TYPED_TEST_P(LoopBehaviour, DestroyedAsynchronizerDropsPendingEvents) {
  int signals = 0, timerTicks = 0;
  {
    kv::KvAsynchronizer async(&this->Loop());
    async.SetSignalHandler([&](const Variant&) { ++signals; });
    async.SetTimerHandler([&] { ++timerTicks; });
    async.StartTimer(10);
    async.Signal();
    async.Signal();
  }
  bool marker = false;
  this->Loop().Post([&] { marker = true; });
  ASSERT_TRUE(this->RunUntil([&] { return marker; }));
  this->RunFor(50);
  EXPECT_EQ(signals, 0);
  EXPECT_EQ(timerTicks, 0);
}

TYPED_TEST_P(LoopBehaviour, HandlerMayDestroyItsAsynchronizer) {
  auto async = std::make_unique<kv::KvAsynchronizer>(&this->Loop());
  int signals = 0, ticks = 0;
  async->SetSignalHandler([&](const Variant&) {
    ++signals;
    async.reset();  // the owner lets go inside the event; later signals are dropped
  });
  async->Signal();
  async->Signal();
  ASSERT_TRUE(this->RunUntil([&] { return signals >= 1; }));
  this->RunFor(30);
  EXPECT_EQ(signals, 1);

  async = std::make_unique<kv::KvAsynchronizer>(&this->Loop());
  async->SetTimerHandler([&] {
    ++ticks;
    async.reset();
  });
  async->StartTimer(10);
  ASSERT_TRUE(this->RunUntil([&] { return ticks >= 1; }));
  this->RunFor(50);
  EXPECT_EQ(ticks, 1);
}

TYPED_TEST_P(LoopBehaviour, AsynchronizerDispatchesNestedAndReportsIt) {
  kv::KvAsynchronizer async(&this->Loop());
  EXPECT_FALSE(async.IsDispatching());
  bool seenDispatching = false;
  int received = 0;
  async.SetSignalHandler([&](const Variant& v) {
    seenDispatching = async.IsDispatching();
    received += v.IsEmpty() ? 1 : 0;
  });
  async.Signal();
  for (int pass = 0; pass < 100000 && received == 0; ++pass) async.DoDispatch();
  EXPECT_EQ(received, 1);
  EXPECT_TRUE(seenDispatching);
  EXPECT_FALSE(async.IsDispatching());
  EXPECT_FALSE(async.DoDispatch());  // nothing left of ours
}

TYPED_TEST_P(LoopBehaviour, WaitUntilEndsDoneAbortedOrTimedOut) {
  struct Case {
    bool setDone, setAborted;
    kv::WaitResult expected;
  };
  const Case cases[] = {
      {true, false, kv::WaitResult::Done},
      {false, true, kv::WaitResult::Aborted},
      {true, true, kv::WaitResult::Done},  // done is checked first
      {false, false, kv::WaitResult::TimedOut},
  };
  for (const Case& c : cases) {
    bool done = false, aborted = false;
    this->Loop().Post([&] {
      done = c.setDone;
      aborted = c.setAborted;
    });
    const uint32_t timeout = c.setDone || c.setAborted ? this->kGenerousMs : 50;
    const uint32_t start = this->Loop().GetTickCount();
    const kv::WaitResult r = kv::WaitUntil(
        this->Loop(), [&] { return done; }, timeout, [&] { return aborted; });
    EXPECT_EQ(r, c.expected) << c.setDone << c.setAborted;
    if (c.expected == kv::WaitResult::TimedOut) {
      EXPECT_GE(kv::TickDiff(start, this->Loop().GetTickCount()), timeout);
    }
  }
}

// A wait that pauses until work ends by the work at once, or by its time-out, and checks its
// condition only then when the loop wakes on work; a loop that cannot keeps its 10 ms passes.
TYPED_TEST_P(LoopBehaviour, WaitOnWorkChecksWhenWorkRunsOrTimeOutPasses) {
  bool done = false;
  int checks = 0;
  this->Loop().StartSingleShot(30, [&] { done = true; });
  EXPECT_EQ(kv::WaitUntil(
                this->Loop(),
                [&] {
                  ++checks;
                  return done;
                },
                this->kGenerousMs, {}, kv::WaitPasses::OnWork),
            kv::WaitResult::Done);

  checks = 0;
  const uint32_t timeout = 200;
  const uint32_t start = this->Loop().GetTickCount();
  EXPECT_EQ(kv::WaitUntil(
                this->Loop(),
                [&] {
                  ++checks;
                  return false;
                },
                timeout, {}, kv::WaitPasses::OnWork),
            kv::WaitResult::TimedOut);
  EXPECT_GE(kv::TickDiff(start, this->Loop().GetTickCount()), timeout);
  if (this->Loop().WakesOnWork()) {
    EXPECT_LE(checks, 5) << "woke while nothing happened";
  } else {
    EXPECT_GE(checks, 15) << "10 ms passes expected";
  }
}

// Waits on fibers end in the order their conditions are met, not in the reverse order they
// started, as nested waits would; each body goes on on its own stack where it waited.
TYPED_TEST_P(LoopBehaviour, FiberWaitsEndInTheOrderTheirConditionsAreMet) {
  bool first = false, second = false;
  std::vector<std::string> log;
  auto waiter = [&](const char* name, bool& flag) {
    return [&, name] {
      int onThisStack = 42;
      const kv::WaitResult r = kv::WaitUntil(
          this->Loop(), [&] { return flag; }, this->kGenerousMs);
      log.push_back(std::string(name) + (r == kv::WaitResult::Done && onThisStack == 42 ? " done" : " failed"));
    };
  };
  EXPECT_FALSE(kv::RunOnFiber(this->Loop(), waiter("first", first)));
  EXPECT_FALSE(kv::RunOnFiber(this->Loop(), waiter("second", second)));
  EXPECT_EQ(kv::WaitingFibers(this->Loop()), 2);
  this->Loop().StartSingleShot(20, [&] { second = true; });
  ASSERT_TRUE(this->RunUntil([&] { return log.size() == 1; }));
  EXPECT_EQ(kv::WaitingFibers(this->Loop()), 1);
  this->Loop().Post([&] { first = true; });
  ASSERT_TRUE(this->RunUntil([&] { return log.size() == 2; }));
  EXPECT_EQ(log, (std::vector<std::string>{"second done", "first done"}));
  EXPECT_EQ(kv::WaitingFibers(this->Loop()), 0);
  EXPECT_TRUE(kv::RunOnFiber(this->Loop(), [] {})) << "a body that does not wait ends at once";
}

// A fiber's wait times out on the loop's clock; mayResume holds a ready fiber back until it
// answers true.
TYPED_TEST_P(LoopBehaviour, FiberWaitTimesOutAndMayResumeHoldsItBack) {
  kv::WaitResult result = kv::WaitResult::Done;
  uint32_t waited = 0;
  kv::RunOnFiber(this->Loop(), [&] {
    const uint32_t start = this->Loop().GetTickCount();
    result = kv::WaitUntil(
        this->Loop(), [] { return false; }, 50);
    waited = kv::TickDiff(start, this->Loop().GetTickCount());
  });
  ASSERT_TRUE(this->RunUntil([&] { return kv::WaitingFibers(this->Loop()) == 0; }));
  EXPECT_EQ(result, kv::WaitResult::TimedOut);
  EXPECT_GE(waited, 50u);

  bool flag = false, allowed = false, ended = false;
  kv::RunOnFiber(
      this->Loop(),
      [&] {
        kv::WaitUntil(
            this->Loop(), [&] { return flag; }, this->kGenerousMs);
        ended = true;
      },
      [&] { return allowed; });
  this->Loop().Post([&] { flag = true; });
  this->RunFor(60);
  EXPECT_FALSE(ended) << "resumed although held back";
  allowed = true;
  EXPECT_TRUE(this->RunUntil([&] { return ended; }));
}

// A fiber's wait for work is looked at after the loop's own calls and at its time-out, without a
// look every 10 ms in between; on a loop that cannot wake on work it is looked at every pass.
TYPED_TEST_P(LoopBehaviour, FiberWaitOnWorkIsLookedAtAfterWorkOrAtItsTimeOut) {
  bool flag = false;
  int checks = 0;
  kv::WaitResult result = kv::WaitResult::TimedOut;
  this->StartCountedWait(flag, checks, result, kv::WaitPasses::OnWork);
  flag = true;  // changed outside the loop's calls
  this->RunFor(100);
  if (this->Loop().WakesOnWork()) {
    EXPECT_EQ(kv::WaitingFibers(this->Loop()), 1) << "looked at while the loop ran nothing";
    this->Loop().Post([] {});
  }
  ASSERT_TRUE(this->RunUntil([&] { return kv::WaitingFibers(this->Loop()) == 0; }));
  EXPECT_EQ(result, kv::WaitResult::Done);

  checks = 0;
  uint32_t waited = 0;
  kv::RunOnFiber(this->Loop(), [&] {
    const uint32_t start = this->Loop().GetTickCount();
    result = kv::WaitUntil(
        this->Loop(),
        [&] {
          ++checks;
          return false;
        },
        200, {}, kv::WaitPasses::OnWork);
    waited = kv::TickDiff(start, this->Loop().GetTickCount());
  });
  ASSERT_TRUE(this->RunUntil([&] { return kv::WaitingFibers(this->Loop()) == 0; }));
  EXPECT_EQ(result, kv::WaitResult::TimedOut);
  EXPECT_GE(waited, 200u);
  if (this->Loop().WakesOnWork()) {
    EXPECT_LE(checks, 5) << "looked at while nothing happened";
  }
}

// A fiber's wait that names its changes is looked at after the loop's calls only once they have
// been noted, or at its time-out; a mayResume that holds it back is asked again only once its own
// changes are noted, and every time when it has none.
TYPED_TEST_P(LoopBehaviour, FiberWaitWithChangesIsLookedAtOnlyOnceTheyAreNoted) {
  for (const kv::WaitPasses passes : {kv::WaitPasses::OnWork, kv::WaitPasses::EveryTenMs}) {
    SCOPED_TRACE(passes == kv::WaitPasses::OnWork ? "on work" : "every 10 ms");
    kv::WaitChanges changes;
    bool flag = false;
    int checks = 0;
    kv::WaitResult result = kv::WaitResult::TimedOut;
    this->StartCountedWait(flag, checks, result, passes, &changes);
    const int lookedBeforeWaiting = checks;
    for (int i = 0; i < 5; ++i) this->Loop().Post([] {});
    this->Loop().Post([&] { flag = true; });  // changed without a note
    this->RunFor(60);
    EXPECT_EQ(checks, lookedBeforeWaiting) << "looked at although nothing was noted";
    EXPECT_EQ(kv::WaitingFibers(this->Loop()), 1);
    this->Loop().Post([&] { changes.Note(); });
    ASSERT_TRUE(this->RunUntil([&] { return kv::WaitingFibers(this->Loop()) == 0; }));
    EXPECT_EQ(result, kv::WaitResult::Done);

    uint32_t waited = 0;
    kv::RunOnFiber(this->Loop(), [&] {
      const uint32_t start = this->Loop().GetTickCount();
      result = kv::WaitUntil(
          this->Loop(), [] { return false; }, 100, {}, passes, &changes);
      waited = kv::TickDiff(start, this->Loop().GetTickCount());
    });
    ASSERT_TRUE(this->RunUntil([&] { return kv::WaitingFibers(this->Loop()) == 0; }));
    EXPECT_EQ(result, kv::WaitResult::TimedOut) << "a wait never noted still ends at its time-out";
    EXPECT_GE(waited, 100u);

    for (const bool resumeNoted : {true, false}) {
      kv::WaitChanges resumeChanges;
      bool allowed = false, ended = false;
      flag = false;
      kv::RunOnFiber(
          this->Loop(),
          [&] {
            kv::WaitUntil(
                this->Loop(), [&] { return flag; }, this->kGenerousMs, {}, passes, &changes);
            ended = true;
          },
          [&] { return allowed; }, resumeNoted ? &resumeChanges : nullptr);
      this->Loop().Post([&] {
        flag = true;
        changes.Note();
      });
      this->RunFor(60);
      EXPECT_FALSE(ended) << "resumed although held back";
      this->Loop().Post([&] { allowed = true; });
      if (resumeNoted) {
        this->RunFor(60);
        EXPECT_FALSE(ended) << "asked mayResume although its changes were not noted";
        this->Loop().Post([&] { resumeChanges.Note(); });
      }
      EXPECT_TRUE(this->RunUntil([&] { return ended; }));
    }
  }
}

// An exception leaving a body ends only that body; a wait inside a handler nests instead (the
// thread's records of handled exceptions must not interleave) and still ends.
TYPED_TEST_P(LoopBehaviour, FiberBodyFailureIsContainedAndAWaitInAHandlerNests) {
  bool flag = false, handled = false;
  EXPECT_TRUE(kv::RunOnFiber(this->Loop(), [] { throw std::runtime_error("body fails"); }));
  kv::RunOnFiber(this->Loop(), [&] {
    try {
      throw std::runtime_error("to handle");
    } catch (const std::exception&) {
      this->Loop().Post([&] { flag = true; });
      handled = kv::WaitUntil(
                    this->Loop(), [&] { return flag; }, this->kGenerousMs) == kv::WaitResult::Done;
    }
  });
  EXPECT_TRUE(handled);
  EXPECT_EQ(kv::WaitingFibers(this->Loop()), 0);
}

namespace loop_behaviour_detail {
// Uses about `kilobytes` of stack.
inline int DeepStack(int kilobytes) {
  volatile char block[1024];
  block[0] = static_cast<char>(kilobytes);
  return kilobytes == 0 ? block[0] : DeepStack(kilobytes - 1) + block[0] - block[0] + 1;
}
}  // namespace loop_behaviour_detail

// A body may use a few hundred kilobytes of stack, as a parse of a large document does.
TYPED_TEST_P(LoopBehaviour, FiberBodyHasRoomForADeepStack) {
  int depth = 0;
  EXPECT_TRUE(kv::RunOnFiber(this->Loop(), [&] { depth = loop_behaviour_detail::DeepStack(300); }));
  EXPECT_EQ(depth, 300);
}

// A fiber whose body runs a modal loop (as a message box does), in which a timer's callback waits:
// the wait nests in the modal loop instead of handing the thread back with the modal loop's frames
// on the fiber's stack, so the body ends before RunOnFiber returns. The main stack then runs a
// modal loop of its own, from which the frame ends (Qt: QCoreApplication::exit, which ends every
// event loop of the thread). Had the fiber gone on inside the main stack's modal loop, its own modal
// loop would end out of order and the frame's end would use it after it is gone. It runs in a
// process of its own, since a frame that has ended runs no further event loop.
TYPED_TEST_P(LoopBehaviour, AWaitInAFibersModalLoopNestsAndTheFrameEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto scenario = [this] {
    kv::MessageLoop& loop = this->Loop();
    std::vector<std::string> log;
    bool flag = false, waited = false, frameEnds = false;
    const bool ended = kv::RunOnFiber(loop, [&] {
      loop.StartSingleShot(1, [&] {
        loop.StartSingleShot(5, [&] { flag = true; });
        waited = kv::WaitUntil(
                     loop, [&] { return flag; }, this->kGenerousMs) == kv::WaitResult::Done;
        log.push_back(waited ? "fiber: wait done" : "fiber: wait failed");
      });
      TypeParam::RunModal(loop, [&] { return waited; });
      log.push_back("fiber: modal ended");
    });
    log.push_back(ended ? "fiber ended" : "fiber waits");
    loop.StartSingleShot(50, [&] {
      frameEnds = true;
      TypeParam::EndFrame();
    });
    TypeParam::RunModal(loop, [&] { return frameEnds; });
    log.push_back("main: modal ended");
    const std::vector<std::string> expected{"fiber: wait done", "fiber: modal ended", "fiber ended",
                                            "main: modal ended"};
    for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // The program ends here: the rest of the frame (its application object among it) is not
    // taken down after its loops have ended.
    std::_Exit(log == expected && kv::WaitingFibers(loop) == 0 ? 0 : 1);
  };
  EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");
}

// Timers due at the same time run in the order they were started; one stopped by a timer that ran
// before it in the same pass does not run, and a periodic one runs once per pass.
TYPED_TEST_P(LoopBehaviour, TimersDueTogetherRunInStartOrderUnlessStopped) {
  std::vector<std::string> log;
  kv::TimerId third = 0, periodic = 0;
  this->Loop().StartSingleShot(30, [&] {
    log.push_back("first");
    this->Loop().StopTimer(third);
  });
  this->Loop().StartSingleShot(30, [&] { log.push_back("second"); });
  third = this->Loop().StartSingleShot(30, [&] { log.push_back("third"); });
  periodic = this->Loop().StartTimer(1000, [&] { log.push_back("periodic"); });
  ASSERT_TRUE(this->RunUntil([&] { return log.size() >= 2; }));
  this->RunFor(60);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  ASSERT_TRUE(this->RunUntil([&] { return log.size() >= 3; }));
  EXPECT_EQ(log.back(), "periodic");
  EXPECT_TRUE(this->Loop().StopTimer(periodic));
  EXPECT_FALSE(this->Loop().StopTimer(third)) << "a stopped timer is gone";
}

// A timer's callback that waits lets the timers due in the same pass, and those due during the wait,
// run inside the wait, each once, in order; a periodic one keeps its rhythm meanwhile.
TYPED_TEST_P(LoopBehaviour, TimersRunInsideAnotherTimersWait) {
  std::vector<std::string> log;
  int ticks = 0;
  const kv::TimerId periodic = this->Loop().StartTimer(15, [&] { ++ticks; });
  this->Loop().StartSingleShot(20, [&] {
    log.push_back("waits");
    const bool done = kv::WaitUntil(
                          this->Loop(), [&] { return log.size() >= 3 && ticks >= 4; }, 20000) == kv::WaitResult::Done;
    log.push_back(done ? "wait done" : "wait timed out");
  });
  this->Loop().StartSingleShot(20, [&] { log.push_back("same pass"); });
  this->Loop().StartSingleShot(40, [&] { log.push_back("later"); });
  ASSERT_TRUE(this->RunUntil([&] { return log.size() >= 4; }));
  this->RunFor(30);
  EXPECT_EQ(log, (std::vector<std::string>{"waits", "same pass", "later", "wait done"}));
  EXPECT_TRUE(this->Loop().StopTimer(periodic));
}

REGISTER_TYPED_TEST_SUITE_P(LoopBehaviour, PostedCallsRunLaterOncePerPostInOrder,
                            TimersDueTogetherRunInStartOrderUnlessStopped, FiberWaitsEndInTheOrderTheirConditionsAreMet,
                            FiberWaitTimesOutAndMayResumeHoldsItBack, FiberWaitOnWorkIsLookedAtAfterWorkOrAtItsTimeOut,
                            FiberWaitWithChangesIsLookedAtOnlyOnceTheyAreNoted,
                            FiberBodyFailureIsContainedAndAWaitInAHandlerNests, FiberBodyHasRoomForADeepStack,
                            CallPostedInsideACallRunsAfterItReturns, NestedProcessPendingCountsDepth,
                            TimerRepeatsUntilStopped, TimerStopsItselfInsideItsCallback,
                            SingleShotRunsOnceAndStopsBeforeItRuns, FailingCallbackLeavesTheLoopWorking,
                            SignalArrivesOncePerCallInOrderAfterTheCallerReturns, AsynchronizerTimerRunsUntilStopTimer,
                            DestroyedAsynchronizerDropsPendingEvents, HandlerMayDestroyItsAsynchronizer,
                            AsynchronizerDispatchesNestedAndReportsIt, WaitUntilEndsDoneAbortedOrTimedOut,
                            WaitOnWorkChecksWhenWorkRunsOrTimeOutPasses,
                            AWaitInAFibersModalLoopNestsAndTheFrameEndsNormally, TimersRunInsideAnotherTimersWait);
