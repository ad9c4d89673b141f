#include "platform/loop/tests/LoopBehaviour.h"
#include "platform/qtloop/QtLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

// One QApplication for the whole program, made before the first test and gone after the last.
class QtApplicationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

private:
  int argc_ = 1;
  char name_[16] = "qtloop_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

struct QtLoopMaker {
  static std::unique_ptr<kv::MessageLoop> Make() { return std::make_unique<kv::QtLoop>(); }
  // A QEventLoop, as a modal dialog runs one, that looks at `until` every millisecond.
  static void RunModal(kv::MessageLoop&, const std::function<bool()>& until) {
    QEventLoop modal;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &modal, [&] {
      if (until()) modal.quit();
    });
    poll.start(1);
    QTimer::singleShot(20000, &modal, &QEventLoop::quit);
    modal.exec();
  }
  static void EndFrame() { QCoreApplication::exit(0); }
};
using Makers = ::testing::Types<QtLoopMaker>;
INSTANTIATE_TYPED_TEST_SUITE_P(Qt, LoopBehaviour, Makers);

TEST(QtLoopTest, CallsPostedFromAnotherThreadRunOnTheLoopThread) {
  kv::QtLoop loop;
  const std::thread::id loopThread = std::this_thread::get_id();
  int ran = 0;
  bool onLoopThread = true;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i)
      loop.Post([&] {
        onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
        ++ran;
      });
  });
  poster.join();
  EXPECT_EQ(kv::WaitUntil(
                loop, [&] { return ran == 3; }, 20000),
            kv::WaitResult::Done);
  EXPECT_TRUE(onLoopThread);
}

// A wait takes a call that arrives while it pauses (run as dispatching, like ProcessPending's), and
// ends at its time-out when nothing comes.
TEST(QtLoopTest, AWaitRunsWhatArrivesWhileItPauses) {
  kv::QtLoop loop;
  bool ran = false;
  bool dispatching = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    loop.Post([&] {
      dispatching = loop.IsDispatching();
      ran = true;
    });
  });
  EXPECT_EQ(kv::WaitUntil(
                loop, [&] { return ran; }, 20000),
            kv::WaitResult::Done);
  poster.join();
  EXPECT_TRUE(dispatching);
  EXPECT_EQ(kv::WaitUntil(
                loop, [] { return false; }, 30),
            kv::WaitResult::TimedOut);
}

// Posted calls queue with Qt's own queued calls of the thread: each runs in the order it was posted.
TEST(QtLoopTest, PostedCallsKeepTheirPlaceAmongQtsQueuedCalls) {
  kv::QtLoop loop;
  QObject receiver;
  std::vector<int> order;
  loop.Post([&] { order.push_back(1); });
  QMetaObject::invokeMethod(
      &receiver, [&] { order.push_back(2); }, Qt::QueuedConnection);
  loop.Post([&] { order.push_back(3); });
  EXPECT_EQ(kv::WaitUntil(
                loop, [&] { return order.size() == 3; }, 20000),
            kv::WaitResult::Done);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// A call posted by a running callback runs right after it returns, ahead of Qt's calls queued
// meanwhile, as posted messages run before a window's timers and input; a long chain lets them in.
TEST(QtLoopTest, CallsPostedByACallbackRunRightAfterIt) {
  kv::QtLoop loop;
  QObject receiver;
  std::vector<int> order;
  loop.Post([&] {
    order.push_back(1);
    QMetaObject::invokeMethod(
        &receiver, [&] { order.push_back(3); }, Qt::QueuedConnection);
    loop.Post([&] { order.push_back(2); });
  });
  ASSERT_EQ(kv::WaitUntil(
                loop, [&] { return order.size() == 3; }, 20000),
            kv::WaitResult::Done);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

  int chainLeft = 200;
  int chainRan = 0;
  bool queuedRan = false;
  int chainAtQueued = -1;
  std::function<void()> link = [&] {
    ++chainRan;
    if (--chainLeft > 0) loop.Post(link);
  };
  loop.Post([&] {
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
          queuedRan = true;
          chainAtQueued = chainRan;
        },
        Qt::QueuedConnection);
    loop.Post(link);
  });
  ASSERT_EQ(kv::WaitUntil(
                loop, [&] { return chainLeft == 0 && queuedRan; }, 20000),
            kv::WaitResult::Done);
  EXPECT_EQ(chainRan, 200);
  EXPECT_GT(chainAtQueued, 0);
  EXPECT_LT(chainAtQueued, 200);
}

// A callback that waits in a nested loop for a call it posted gets it, whichever loop it waits in.
TEST(QtLoopTest, ACallbackWaitingForWhatItPostedGetsIt) {
  enum class Nested { KvWait, EventLoop, PlainPasses, TimerCallback };
  for (const Nested nested : {Nested::KvWait, Nested::EventLoop, Nested::PlainPasses, Nested::TimerCallback}) {
    SCOPED_TRACE(static_cast<int>(nested));
    kv::QtLoop loop;
    bool posted = false;
    bool done = false;
    bool got = false;
    const auto callback = [&] {
      loop.Post([&] { posted = true; });
      switch (nested) {
        case Nested::KvWait:
        case Nested::TimerCallback:
          got = kv::WaitUntil(
                    loop, [&] { return posted; }, 10000) == kv::WaitResult::Done;
          break;
        case Nested::EventLoop: {
          QEventLoop modal;
          QTimer::singleShot(10000, &modal, &QEventLoop::quit);
          loop.Post([guard = QPointer<QEventLoop>(&modal)] {
            if (guard) guard->quit();
          });
          modal.exec();
          got = posted;
          break;
        }
        case Nested::PlainPasses: {
          QElapsedTimer clock;
          clock.start();
          while (!posted && clock.elapsed() < 10000) QCoreApplication::processEvents();
          got = posted;
          break;
        }
      }
      done = true;
    };
    if (nested == Nested::TimerCallback)
      loop.StartSingleShot(0, callback);
    else
      loop.Post(callback);
    ASSERT_EQ(kv::WaitUntil(
                  loop, [&] { return done; }, 20000),
              kv::WaitResult::Done);
    EXPECT_TRUE(got);
  }
}

TEST(QtLoopTest, PendingCallsAndTimersEndWithTheLoop) {
  int ran = 0;
  {
    kv::QtLoop loop;
    loop.Post([&] { ++ran; });
    loop.StartTimer(10, [&] { ++ran; });
  }
  kv::QtLoop other;
  bool marker = false;
  other.Post([&] { marker = true; });
  ASSERT_EQ(kv::WaitUntil(
                other, [&] { return marker; }, 20000),
            kv::WaitResult::Done);
  kv::WaitUntil(
      other, [] { return false; }, 50);
  EXPECT_EQ(ran, 0);
}

}  // namespace

// Timers due close together share one wake of the thread: the earlier waits, within a twentieth of
// its interval, for the later one; none runs before its time, and they keep their order. Run by Qt's
// own loop, as a frame runs it: a wait's passes would take every timer due by then.
TEST(QtLoopTest, TimersDueCloseTogetherRunInOneWake) {
  kv::QtLoop loop;
  QEventLoop frameLoop;
  QElapsedTimer clock;
  clock.start();
  struct Run {
    char timer;
    qint64 at;
  };
  std::vector<Run> runs;
  const auto note = [&](char timer) {
    return [&, timer] {
      runs.push_back({timer, clock.elapsed()});
      if (runs.size() == 3) frameLoop.quit();
    };
  };
  loop.StartSingleShot(200, note('a'));  // may wait up to 10 ms
  loop.StartSingleShot(208, note('b'));
  loop.StartSingleShot(300, note('c'));
  QTimer::singleShot(20000, &frameLoop, &QEventLoop::quit);
  frameLoop.exec();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].timer, 'a');
  EXPECT_EQ(runs[1].timer, 'b');
  EXPECT_EQ(runs[2].timer, 'c');
  EXPECT_GE(runs[0].at, 205);  // with b's wake (208), not at its own due time (200)
  EXPECT_GE(runs[2].at, 299);
}
