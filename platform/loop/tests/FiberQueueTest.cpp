/*
 * Tests a queue that runs pieces of work one after another on fibers, where a piece may stop in a
 * wait without blocking its caller. Run answers true when the piece has ended by the time it
 * returns, and false when the piece waits or was queued. Pieces log into ran, and Answer ends the
 * wait the first piece stands in, after which the queued ones follow. The loop's time is virtual,
 * so the long time-outs cost no real time.
 */
#include "platform/loop/FiberQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/loop/Fiber.h"
#include "platform/loop/MessageLoop.h"
#include "platform/loop/testsupport/RecordedNestedDeviceWaits.h"

namespace {

struct FiberQueueTest : ::testing::Test {
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  bool answered = false;
  std::vector<std::string> ran;

  // A piece that waits for the device's answer.
  std::function<void()> Waiting(std::string name) {
    return [this, name] {
      ran.push_back(name + " asks");
      EXPECT_EQ(kv::WaitUntil(
                    loop, [this] { return answered; }, 60000),
                kv::WaitResult::Done);
      ran.push_back(name + " answered");
    };
  }
  std::function<void()> Plain(std::string name) {
    return [this, name] { ran.push_back(name); };
  }
  void Answer() {
    answered = true;
    // The flag alone resumes nothing: the loop has to run before the waiting fiber's condition is
    // looked at and the piece goes on.
    loop.AdvanceTime(10);
  }
};

TEST_F(FiberQueueTest, PiecesHandedInWhileOneWaitsRunAfterItInOrder) {
  kv::FiberQueue queue;
  EXPECT_FALSE(queue.Run(Waiting("first")));
  EXPECT_TRUE(queue.WouldQueue());
  EXPECT_FALSE(queue.Run(Plain("second")));
  EXPECT_FALSE(queue.Run(Plain("third")));
  EXPECT_EQ(ran, (std::vector<std::string>{"first asks"}));
  Answer();
  EXPECT_EQ(ran, (std::vector<std::string>{"first asks", "first answered", "second", "third"}));
  EXPECT_TRUE(queue.Idle());
  // An idle queue runs a piece at once.
  EXPECT_TRUE(queue.Run(Plain("fourth")));
  EXPECT_EQ(ran.back(), "fourth");
}

TEST_F(FiberQueueTest, APieceHandedInByTheRunningPieceRunsAtOnceInIt) {
  kv::FiberQueue queue;
  EXPECT_FALSE(queue.Run([&] {
    EXPECT_FALSE(queue.WouldQueue());
    // Runs inside the outer piece before that one waits, which is why "inner" comes ahead of
    // "outer asks" in the log.
    EXPECT_TRUE(queue.Run(Plain("inner")));
    Waiting("outer")();
  }));
  EXPECT_EQ(ran, (std::vector<std::string>{"inner", "outer asks"}));
  Answer();
  EXPECT_EQ(ran.back(), "outer answered");
}

TEST_F(FiberQueueTest, AFailingPieceIsTracedAndTheNextRuns) {
  kv::FiberQueue queue;
  EXPECT_FALSE(queue.Run(Waiting("first")));
  // Queued behind the first piece, so false is answered before anything is thrown. The exception
  // comes later, inside Answer, and must not keep the third piece from running.
  EXPECT_FALSE(queue.Run([] { throw std::runtime_error("refused"); }));
  EXPECT_FALSE(queue.Run(Plain("third")));
  Answer();
  EXPECT_EQ(ran, (std::vector<std::string>{"first asks", "first answered", "third"}));
}

TEST_F(FiberQueueTest, RunOrThrowHandsTheCallerOnlyAFailureBeforeItsAnswer) {
  kv::FiberQueue queue;
  EXPECT_THROW(queue.RunOrThrow([] { throw std::runtime_error("refused at once"); }), std::runtime_error);
  // The wait hands control back, so RunOrThrow has already returned false when this piece throws,
  // and the caller can no longer receive the exception.
  EXPECT_FALSE(queue.RunOrThrow([this] {
    Waiting("first")();
    throw std::runtime_error("refused after the wait");
  }));
  EXPECT_FALSE(queue.RunOrThrow(Plain("second")));
  Answer();  // the failure after the wait is traced, and the next piece runs
  EXPECT_EQ(ran, (std::vector<std::string>{"first asks", "first answered", "second"}));
}

TEST_F(FiberQueueTest, RunOnFiberAndWaitAnswersOnceTheWorkEndedWithoutNesting) {
  kv::RecordedNestedDeviceWaits nested;
  // The device answers from a call of the loop, which the caller's wait serves.
  loop.StartSingleShot(500, [this] { answered = true; });
  // The shot at 500 ms falls well within the piece's 60000 ms wait, and the call returns only
  // after "work answered" is logged.
  kv::RunOnFiberAndWait([&] {
    EXPECT_TRUE(kv::CheckDeviceWait(loop, "the work's device wait"));
    Waiting("work")();
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"work asks", "work answered"}));
  EXPECT_TRUE(nested.where.empty());
  EXPECT_THROW(kv::RunOnFiberAndWait([] { throw std::runtime_error("refused"); }), std::runtime_error);
}

TEST_F(FiberQueueTest, AnEndedQueueDropsWhatIsQueuedAndLetsTheWaitingPieceEnd) {
  auto queue = std::make_unique<kv::FiberQueue>();
  auto held = std::make_shared<int>(1);
  EXPECT_FALSE(queue->Run(Waiting("first")));
  // The queued piece holds a second reference to held, so a count of 1 after the reset shows that
  // the piece was destroyed, not just left unrun.
  EXPECT_FALSE(queue->Run([this, held] { ran.push_back("dropped"); }));
  queue.reset();
  EXPECT_EQ(held.use_count(), 1);
  Answer();
  EXPECT_EQ(ran, (std::vector<std::string>{"first asks", "first answered"}));
}

}  // namespace
