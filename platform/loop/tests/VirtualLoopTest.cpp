#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/loop/tests/LoopBehaviour.h"
#include "platform/loop/testsupport/RecordedNestedDeviceWaits.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct VirtualLoopMaker {
  static std::unique_ptr<kv::MessageLoop> Make() { return std::make_unique<kv::VirtualLoop>(); }
  // Passes of the loop a virtual millisecond apart, each nested in the caller, as a modal loop's.
  static void RunModal(kv::MessageLoop& loop, const std::function<bool()>& until) {
    for (int pass = 0; pass < 100000 && !until(); ++pass) {
      loop.ProcessPending();
      loop.Sleep(1);
    }
  }
  static void EndFrame() {}
};
using Makers = ::testing::Types<VirtualLoopMaker>;
INSTANTIATE_TYPED_TEST_SUITE_P(Virtual, LoopBehaviour, Makers);

class VirtualLoopTest : public ::testing::Test {
protected:
  kv::VirtualLoop loop_{1000};
  kv::ScopedCurrentLoop current_{loop_};
  std::vector<std::string> log_;

  void Note(const std::string& what) { log_.push_back(std::to_string(loop_.GetTickCount()) + " " + what); }
};

TEST_F(VirtualLoopTest, TimersAndPostedCallsRunAtTheirVirtualTimesInOrder) {
  loop_.StartTimer(1000, [&] { Note("A"); });
  loop_.StartTimer(1500, [&] { Note("B"); });
  loop_.StartTimer(0, [] {});  // clamped to the minimum interval, must not stall the clock
  loop_.Post([&] { Note("post"); });
  loop_.AdvanceTime(3000);
  std::vector<std::string> expected{"1000 post", "2000 A", "2500 B", "3000 A", "4000 A", "4000 B"};
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(loop_.Elapsed(), 3000u);
  EXPECT_EQ(loop_.GetTickCount(), 4000u);
}

// A single shot runs at its own time, also below the periodic timers' minimum interval.
TEST_F(VirtualLoopTest, SingleShotRunsAtItsTimeBelowTheMinimumInterval) {
  uint64_t ranAt = 0;
  loop_.StartSingleShot(3, [&] { ranAt = loop_.Elapsed(); });
  loop_.AdvanceTime(20);
  EXPECT_EQ(ranAt, 3u);
  EXPECT_EQ(loop_.TimerCount(), 0u);
}

TEST_F(VirtualLoopTest, PostedCallsComeBeforeTimersOfTheSameInstant) {
  loop_.StartTimer(100, [&] {
    Note("timer");
    loop_.Post([&] { Note("posted by timer"); });
  });
  loop_.AdvanceTime(99);
  loop_.Post([&] { Note("posted"); });
  loop_.AdvanceTime(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"1099 posted", "1100 timer", "1100 posted by timer"}));
}

TEST_F(VirtualLoopTest, TopLevelSleepFiresEveryPeriod) {
  int ticks = 0;
  loop_.StartTimer(1000, [&] { ++ticks; });
  loop_.Sleep(5000);
  EXPECT_EQ(ticks, 5);
}

TEST_F(VirtualLoopTest, SleepInsideACallbackOnlyMovesTheClockAndLateTimersRunOnce) {
  int ticks = 0;
  loop_.StartTimer(1000, [&] { ++ticks; });
  loop_.Post([&] {
    loop_.Sleep(5000);  // a blocking handler: nothing runs meanwhile
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(loop_.ProcessPending());
    EXPECT_EQ(ticks, 1);  // missed periods are not queued up
    EXPECT_FALSE(loop_.ProcessPending());
  });
  loop_.RunPending();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(loop_.Elapsed(), 5000u);
  loop_.AdvanceTime(1000);  // next period counts from the late run
  EXPECT_EQ(ticks, 2);
}

TEST_F(VirtualLoopTest, NestedWaitInsideAnEventEndsWhenATimerSetsTheFlag) {
  bool flag = false;
  int32_t depthInTimer = -1;
  kv::WaitResult result = kv::WaitResult::TimedOut;
  const kv::TimerId id = loop_.StartTimer(500, [&] {
    flag = true;
    depthInTimer = loop_.DispatchDepth();
  });
  loop_.Post([&] {
    result = kv::WaitUntil(
        loop_, [&] { return flag; }, 60000);
  });
  loop_.RunPending();
  EXPECT_EQ(result, kv::WaitResult::Done);
  EXPECT_EQ(depthInTimer, 1);
  EXPECT_EQ(loop_.Elapsed(), 500u);
  loop_.StopTimer(id);
}

TEST_F(VirtualLoopTest, BoundedWaitTimesOutAfterExactlyItsTimeAcrossTheWrap) {
  const uint32_t starts[] = {0u, 0xFFFFFF00u, 0xFFFFFFFFu - 59999u, 0xFFFFFFFFu};
  for (uint32_t start : starts) {
    kv::VirtualLoop loop(start);
    const uint64_t before = loop.Elapsed();
    EXPECT_EQ(kv::WaitUntil(
                  loop, [] { return false; }, 60000),
              kv::WaitResult::TimedOut)
        << start;
    EXPECT_EQ(loop.Elapsed() - before, 60000u) << start;
    EXPECT_EQ(loop.GetTickCount(), static_cast<uint32_t>(start + 60000u)) << start;
  }
}

TEST_F(VirtualLoopTest, TickCountWrapsAndSetTickCountMovesIt) {
  loop_.SetTickCount(0xFFFFFFF0u);
  EXPECT_EQ(loop_.GetTickCount(), 0xFFFFFFF0u);
  loop_.AdvanceTime(0x20);
  EXPECT_EQ(loop_.GetTickCount(), 0x10u);
  EXPECT_EQ(kv::TickDiff(0xFFFFFFF0u, loop_.GetTickCount()), 0x20u);
  int ticks = 0;  // timers keep their period across the wrap
  loop_.SetTickCount(0xFFFFFFFFu - 15);
  loop_.StartTimer(10, [&] { ++ticks; });
  loop_.AdvanceTime(40);
  EXPECT_EQ(ticks, 4);
}

TEST_F(VirtualLoopTest, WaitWithZeroTimeoutMakesOnePass) {
  bool ran = false;
  loop_.Post([&] { ran = true; });
  EXPECT_EQ(kv::WaitUntil(
                loop_, [&] { return ran; }, 0),
            kv::WaitResult::Done);
  EXPECT_EQ(kv::WaitUntil(
                loop_, [] { return false; }, 0),
            kv::WaitResult::TimedOut);
  EXPECT_EQ(loop_.Elapsed(), 0u);
}

TEST_F(VirtualLoopTest, CallThatRepostsItselfDoesNotHoldTimeStill) {
  uint64_t runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    loop_.Post(again);
  };
  loop_.Post(again);
  loop_.AdvanceTime(20);
  EXPECT_EQ(loop_.Elapsed(), 20u);
  EXPECT_GT(runs, 0u);
  EXPECT_EQ(loop_.PendingCallCount(), 1u);
}

TEST(CurrentLoopTest, ScopedCurrentLoopSetsAndRestores) {
  EXPECT_EQ(kv::MessageLoop::Current(), nullptr);
  EXPECT_THROW(kv::KvAsynchronizer{}, std::logic_error);
  kv::VirtualLoop outer, inner;
  {
    kv::ScopedCurrentLoop a(outer);
    EXPECT_EQ(kv::MessageLoop::Current(), &outer);
    {
      kv::ScopedCurrentLoop b(inner);
      EXPECT_EQ(kv::MessageLoop::Current(), &inner);
      kv::KvAsynchronizer async;
      EXPECT_EQ(&async.Loop(), &inner);
    }
    EXPECT_EQ(kv::MessageLoop::Current(), &outer);
  }
  EXPECT_EQ(kv::MessageLoop::Current(), nullptr);
}

}  // namespace

// A loop that ends with fibers still waiting ends their waits as timed out and lets each body run
// to its end, so that nothing a body holds is left behind.
TEST(VirtualLoopFibers, DestroyedLoopEndsTheWaitsOfItsFibers) {
  auto owner = std::make_unique<kv::VirtualLoop>();
  kv::VirtualLoop* loop = owner.get();  // the owner is already empty while the loop ends
  kv::WaitResult result = kv::WaitResult::Done;
  auto held = std::make_shared<int>(1);
  bool ended = false;
  EXPECT_FALSE(kv::RunOnFiber(*loop, [&, held] {
    result = kv::WaitUntil(
        *loop, [] { return false; }, 60000);
    // A second wait after the end times out at once.
    EXPECT_EQ(kv::WaitUntil(
                  *loop, [] { return false; }, 60000),
              kv::WaitResult::TimedOut);
    ended = true;
  }));
  loop->AdvanceTime(1000);
  EXPECT_FALSE(ended);
  owner.reset();
  EXPECT_TRUE(ended);
  EXPECT_EQ(result, kv::WaitResult::TimedOut);
  EXPECT_EQ(held.use_count(), 1) << "the body's captures were not released";
}

// The fibers a thread keeps for its next bodies end with the thread: one that ran more fibers at once
// than it keeps ends cleanly, and the sanitizer build finds nothing of them left behind.
TEST(VirtualLoopFibers, AThreadEndsTheFibersItKept) {
  int ended = 0;
  std::thread worker([&] {
    kv::VirtualLoop loop;
    for (int i = 0; i < 12; ++i)
      EXPECT_FALSE(kv::RunOnFiber(loop, [&] {
        kv::WaitUntil(
            loop, [] { return false; }, 10);
        ++ended;
      }));
    loop.AdvanceTime(100);
    EXPECT_TRUE(kv::RunOnFiber(loop, [&] { ++ended; })) << "a kept fiber runs a body that does not wait";
  });
  worker.join();
  EXPECT_EQ(ended, 13);
}

// A device wait is reported where it would nest: on the thread's stack and inside a loop a fiber
// runs itself (a modal box's), never where it hands the thread back.
TEST(VirtualLoopFibers, ADeviceWaitThatWouldNestIsReported) {
  kv::VirtualLoop loop;
  kv::RecordedNestedDeviceWaits nested;
  EXPECT_FALSE(kv::CheckDeviceWait(loop, "on the stack"));
  EXPECT_FALSE(kv::RunOnFiber(loop, [&] {
    EXPECT_TRUE(kv::CheckDeviceWait(loop, "on a fiber"));
    loop.Post([&] { EXPECT_FALSE(kv::CheckDeviceWait(loop, "in a loop the fiber runs")); });
    EXPECT_TRUE(loop.ProcessPending());
    kv::WaitUntil(
        loop, [] { return false; }, 10);
  }));
  loop.AdvanceTime(100);
  EXPECT_EQ(nested.where, (std::vector<std::string>{"on the stack", "in a loop the fiber runs"}));
}
