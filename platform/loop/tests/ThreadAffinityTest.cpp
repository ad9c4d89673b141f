/*
 * Uses an object first on the thread that made it, then on a second thread that is joined before
 * results are read. A recorder set up beforehand turns each wrong use into an entry, so the
 * process survives to be checked. The death test installs no recorder and expects the process to
 * end.
 */
#include "platform/loop/ThreadAffinity.h"
#include "platform/loop/testsupport/RecordedWrongThreadUses.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Thread ids offer stream output but no string conversion.
std::string IdText(std::thread::id id) {
  std::ostringstream text;
  text << id;
  return text.str();
}

TEST(ThreadAffinity, AUseOnTheOwnersThreadPassesAndOneFromAnotherIsReportedWithBothThreads) {
  kv::RecordedWrongThreadUses reports;
  const kv::ThreadAffinity affinity;
  EXPECT_TRUE(affinity.Check("the test object"));
  EXPECT_TRUE(reports.uses.empty());
  bool answered = true;
  std::thread::id user;
  std::thread other([&] {
    user = std::this_thread::get_id();
    answered = affinity.Check("the test object");
  });
  // The join makes the other thread's writes to user, answered and reports visible to the reads
  // below.
  other.join();
  EXPECT_FALSE(answered);
  // Asserts, because the lines below index the first entry.
  ASSERT_EQ(reports.uses.size(), 1u);
  EXPECT_STREQ(reports.uses[0].what, "the test object");
  EXPECT_EQ(reports.uses[0].owner, std::this_thread::get_id());
  EXPECT_EQ(reports.uses[0].user, user);
  EXPECT_EQ(kv::WrongThreadText(reports.uses[0]), "the test object belongs to thread " +
                                                      IdText(std::this_thread::get_id()) + " but was used on thread " +
                                                      IdText(user));
}

// An object that checks its member as the system's single-thread objects do.
class OneThreadObject {
public:
  void Use() { KV_CHECK_THREAD(thread_, "a one-thread object"); }

private:
  kv::ThreadAffinity thread_;
};

TEST(ThreadAffinity, TheCheckInMembersRunsInDebugBuildsOnly) {
  kv::RecordedWrongThreadUses reports;
  OneThreadObject object;
  object.Use();
  std::thread other([&] { object.Use(); });
  other.join();
#ifdef NDEBUG
  EXPECT_TRUE(reports.uses.empty());
#else
  ASSERT_EQ(reports.uses.size(), 1u);
  EXPECT_STREQ(reports.uses[0].what, "a one-thread object");
#endif
}

TEST(ThreadAffinityDeathTest, WithoutAHandlerAWrongThreadUseEndsTheProcessWithAClearReport) {
  // This style starts the test binary afresh for the death test, which avoids forking a process
  // that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const kv::ThreadAffinity affinity;
  EXPECT_DEATH(
      {
        std::thread other([&] { affinity.Check("the test object"); });
        other.join();
      },
      "KvDtm: the test object belongs to thread .* but was used on thread ");
}

}  // namespace
