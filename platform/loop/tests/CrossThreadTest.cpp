/*
 * Tests running calls on another thread and waiting for it, with real threads and real time.
 * ServingThread plays the other side: it publishes an endpoint, and its flags make it answer, stay
 * silent or close while a call is pending. The fixture gives the test thread a loop and an
 * endpoint of its own, so calls can also come back to it while it waits. Long time-outs merely
 * bound a hang; short ones stand where running out of time is the expected result.
 */
#include "platform/loop/CrossThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/loop/ThreadWait.h"

namespace {

using namespace std::chrono_literals;

// A thread serving its own loop and endpoint until stopped; `serving` false leaves posted calls
// unrun (a thread that never answers).
class ServingThread {
public:
  ServingThread() {
    m_Thread = std::thread([this] {
      kv::VirtualLoop loop;
      kv::ScopedCurrentLoop current(loop);
      {
        kv::ScopedEndpoint endpoint(loop);
        m_Endpoint = endpoint.Endpoint();
        // Set after m_Endpoint is stored: the constructor spins on this flag, so once it has
        // finished, Endpoint() can be read without a lock.
        m_Ready = true;
        while (!m_Stop) {
          if (m_Serving) loop.ProcessPending();
          std::this_thread::sleep_for(1ms);
          // Leaves the inner scope, which destroys the ScopedEndpoint while the loop object and
          // the thread live on until m_Stop.
          if (m_Close) break;
        }
      }
      while (!m_Stop) std::this_thread::sleep_for(1ms);
    });
    while (!m_Ready) std::this_thread::sleep_for(1ms);
  }
  ~ServingThread() {
    m_Stop = true;
    m_Thread.join();
  }
  const std::shared_ptr<kv::LoopEndpoint>& Endpoint() const { return m_Endpoint; }
  void Serve(bool serving) { m_Serving = serving; }
  // The thread closes its endpoint and stops serving.
  void End() { m_Close = true; }

private:
  std::thread m_Thread;
  std::shared_ptr<kv::LoopEndpoint> m_Endpoint;
  std::atomic<bool> m_Ready{false}, m_Stop{false}, m_Serving{true}, m_Close{false};
};

class CrossThreadTest : public ::testing::Test {
protected:
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop current{loop};
  kv::ScopedEndpoint here{loop};
};

TEST_F(CrossThreadTest, ACallRunsOnTheTargetsThreadAndItsResultsComeBack) {
  ServingThread other;
  std::thread::id ranOn;
  int slot = 7;
  kv::InvokeResult how = kv::InvokeResult::Ended;
  // The starting value Ended and the fallback answer -1 differ from what is expected, so Done and
  // 42 show that the call ran. The slot goes in as 7 and comes back as 8.
  const int answer = kv::InvokeWithResults(
      other.Endpoint(), 5000, -1, &how,
      [&ranOn](int& value) {
        ranOn = std::this_thread::get_id();
        value += 1;
        return 42;
      },
      &slot);
  EXPECT_EQ(how, kv::InvokeResult::Done);
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(slot, 8);
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST_F(CrossThreadTest, OnItsOwnThreadACallRunsAtOnce) {
  bool ran = false;
  // Time-out 0 leaves no room for waiting, so Done shows that the call ran directly.
  EXPECT_EQ(kv::Invoke(
                here.Endpoint(), [&] { ran = true; }, 0),
            kv::InvokeResult::Done);
  EXPECT_TRUE(ran);
}

TEST_F(CrossThreadTest, ACallBackIntoTheWaitingThreadRunsInsideTheWait) {
  ServingThread other;
  const auto home = here.Endpoint();
  std::thread::id backOn;
  // This thread is held in the outer Invoke while the other thread calls home. If that wait did
  // not serve this loop, the inner call could not run here before the outer one ended.
  const auto result = kv::Invoke(
      other.Endpoint(),
      [home, &backOn] {
        (void)kv::Invoke(
            home, [&backOn] { backOn = std::this_thread::get_id(); }, 5000);
      },
      5000);
  EXPECT_EQ(result, kv::InvokeResult::Done);
  EXPECT_EQ(backOn, std::this_thread::get_id());
}

TEST_F(CrossThreadTest, ATargetThatNeverAnswersTimesOutAndItsLateAnswerIsDropped) {
  ServingThread other;
  other.Serve(false);
  // Shared and captured by value, so a call that did run late would not write into the frame of a
  // finished test.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  int slot = 1;
  kv::InvokeResult how = kv::InvokeResult::Done;
  const int answer = kv::InvokeWithResults(
      other.Endpoint(), 50, -1, &how,
      [ran](int& value) {
        *ran = true;
        value = 99;
        return 0;
      },
      &slot);
  EXPECT_EQ(how, kv::InvokeResult::TimedOut);
  EXPECT_EQ(answer, -1);
  other.Serve(true);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(*ran);  // given up before it started: never runs
  EXPECT_EQ(slot, 1);
}

TEST_F(CrossThreadTest, ATargetWhoseLoopEndedFailsAtOnce) {
  ServingThread other;
  const auto endpoint = other.Endpoint();
  // End only sets a flag, so the test polls below until the endpoint has really closed.
  other.End();
  while (endpoint->IsOpen()) std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(kv::Invoke(
                endpoint, [] {}, 60000),
            kv::InvokeResult::Ended);
  EXPECT_EQ(kv::Invoke(
                nullptr, [] {}, 60000),
            kv::InvokeResult::Ended);
  // Far below the 60000 ms time-outs, so neither call can have waited for its own to pass.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST_F(CrossThreadTest, AWaitEndsWhenTheTargetClosesMeanwhile) {
  ServingThread other;
  // Not serving keeps the call pending, so the close about 30 ms later is what ends the wait, as
  // Ended rather than Done.
  other.Serve(false);
  std::thread closer([&] {
    std::this_thread::sleep_for(30ms);
    other.End();
  });
  EXPECT_EQ(kv::Invoke(
                other.Endpoint(), [] {}, 60000),
            kv::InvokeResult::Ended);
  closer.join();
}

TEST_F(CrossThreadTest, AWaitForAnotherThreadServesThisLoopUntilThatThreadWakesIt) {
  std::vector<std::string> order;
  loop.Post([&] { order.push_back("posted call"); });
  std::atomic<bool> finished{false};
  const std::function<void()> wake = kv::ThisThreadWake();
  std::thread worker([&] {
    // Stored before the wake, so the woken wait finds its condition true when it asks again.
    finished = true;
    wake();
  });
  EXPECT_TRUE(kv::WaitUntil(
      [&] {
        order.push_back("asked");
        return finished.load();
      },
      std::chrono::steady_clock::now() + 60s));
  worker.join();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.front(), "posted call") << "the loop is served before the first question";
}

TEST_F(CrossThreadTest, AWaitForAnotherThreadEndsAtItsDeadline) {
  int asked = 0;
  EXPECT_FALSE(kv::WaitUntil(
      [&] {
        ++asked;
        return false;
      },
      std::chrono::steady_clock::now()));
  EXPECT_EQ(asked, 1) << "a deadline already passed: one pass";
  EXPECT_FALSE(kv::WaitUntil([] { return false; }, std::chrono::steady_clock::now() + 20ms));
}

TEST(CrossThreadWaitTest, AThreadWithoutALoopOnlyWaits) {
  std::atomic<bool> finished{false};
  std::function<void()> wake;
  std::atomic<bool> waiting{false};
  bool answered = false;
  std::thread waiter([&] {
    ASSERT_EQ(kv::MessageLoop::Current(), nullptr);
    // Taken on the waiting thread, since the wake is for the thread that asks for it, and stored
    // before the waiting flag lets the test thread use it.
    wake = kv::ThisThreadWake();
    waiting = true;
    answered = kv::WaitUntil([&] { return finished.load(); }, std::chrono::steady_clock::now() + 60s);
  });
  while (!waiting) std::this_thread::sleep_for(1ms);
  finished = true;
  wake();
  waiter.join();
  EXPECT_TRUE(answered);
}

}  // namespace
