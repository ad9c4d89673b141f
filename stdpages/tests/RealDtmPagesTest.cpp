// The standard parameter pages on the real DTM: the main object under the frame stand-in, online
// with the simulated transmitter behind a link, its context given to PageHost. The start menus of
// online and offline parameterization, every page reachable from them, a committed edit reaching
// the device (also while a frame waits nested on the DTM), a refresh cycle bringing a changed device
// value onto a row, and the data-set lock.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BRVTypes.h"
#include "stdpages/ModelAccess.h"
#include "stdpages/tests/PageWalk.h"
#include "stdpages/tests/RealDtmPageRig.h"

namespace kv::stdpages {
namespace {

using kv::devicesim::BlockType;
using kv::realdtm::testing::PeekFloat;
using kv::realdtm::testing::PokeFloat;

using RealDtmPages = test::RealDtmPageRig;

// Longer than the dynamic availability time, so that dynamic values have lapsed.
constexpr uint32_t kLapse = 6000;

TEST_F(RealDtmPages, StartMenusOfBothParameterizationsAndEveryPageReachableFromThem) {
  for (const auto& [name, menu, access] : {std::tuple{"online", i_brvsMOnlineParameterize, kOnline},
                                           std::tuple{"offline", i_brvsMOfflineParameterize, kOffline}}) {
    kv::ComPtr<IBRVDisplayStack> stack = AddStartPage(name, menu, access);
    ASSERT_TRUE(stack) << name;
    ASSERT_EQ(PageCount(stack.Get()), 1) << name;
    EXPECT_EQ(PageName(stack.Get(), 1), StartMenu(menu));
    kv::gui::test::GrabPng(&window, std::string("stdpages_real_dtm_start_") + name);
    test::PageWalk walk = WalkOf(stack.Get(), std::string("stdpages_real_dtm_") + name + "_");
    walk.From(0);
    EXPECT_TRUE(walk.errors.empty()) << name << ": " << ::testing::PrintToString(walk.errors);
    EXPECT_GT(walk.seen.size(), 3u) << name;
    EXPECT_TRUE(host->failures.empty()) << name;
  }
}

TEST_F(RealDtmPages, EnterOnAnOnlineFloatRowWritesTheDevice) {
  kv::ComPtr<IBRVDisplayStack> stack = AddStartPage("online", i_brvsMOnlineParameterize, kOnline);
  ASSERT_TRUE(stack);
  test::PageWalk walk = WalkOf(stack.Get());
  ASSERT_TRUE(walk.OpenPageShowing("func1_hi_lim")) << ::testing::PrintToString(walk.errors);
  const int32_t row = walk.RowOf("func1_hi_lim");
  kv::ComPtr<IUnknown> limit = TopRow(stack.Get(), row);
  ASSERT_EQ(RowState(limit.Get()) & brvStateReadOnly, 0);
  RowHost(limit.Get())->SetFocus();
  Settle();
  test::Type("7");
  test::Key(Qt::Key_Return, "\r");
  // The device's function block holds the limit at relative index 23; the variable has no
  // scaling, so the value typed is the value written.
  EXPECT_TRUE(RunUntil([&] { return PeekFloat(*transmitter, BlockType::Function, 1, 23) == 7.0f; }, 5000))
      << *PeekFloat(*transmitter, BlockType::Function, 1, 23);
  kv::gui::test::GrabPng(&window, "stdpages_real_dtm_limit_written");
}

// A frame that waits nested on the DTM from a callback of its loop (it asks for the release of
// communication and waits for it, or opens a modal box that closes once the DTM has taken the
// device's answer) while the device answers the committed value's write 2 s late: the write waits
// on a fiber, so the frame's wait ends within the answer time and a second (virtual time).
TEST_F(RealDtmPages, AFrameWaitingNestedDuringAnOnlineWriteEndsWithinTheDevicesAnswerTime) {
  constexpr uint32_t kAnswerMs = 2000;
  constexpr int32_t kLimitIndex = 16 + 23;  // the function block's limit, absolute
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "release" : "modal box");
    kv::ComPtr<IBRVDisplayStack> stack = AddStartPage(release ? "release" : "box", i_brvsMOnlineParameterize, kOnline);
    ASSERT_TRUE(stack);
    test::PageWalk walk = WalkOf(stack.Get());
    ASSERT_TRUE(walk.OpenPageShowing("func1_hi_lim")) << ::testing::PrintToString(walk.errors);
    kv::ComPtr<IUnknown> limit = TopRow(stack.Get(), walk.RowOf("func1_hi_lim"));
    RowHost(limit.Get())->SetFocus();
    Settle();
    kv::realdtm::testing::NestedFrameWaitWatch frame(
        loop, *project, *transmitter, release,
        {kv::devicesim::RequestKind::Write, 1, kLimitIndex, 1, kv::devicesim::FaultAction::LateAnswer, "", kAnswerMs},
        [&](std::size_t) { return !kv::realdtm::testing::ToBeWritten(context.Get(), kOnline, "func1_hi_lim"); });
    test::Type(release ? "7" : "8");
    test::Key(Qt::Key_Return, "\r");
    EXPECT_TRUE(RunUntil([&] { return frame.Over(); }, 90000));
    frame.Stop();
    EXPECT_TRUE(frame.ended) << frame.released.message << "\n" << project->Log().Text();
    EXPECT_LE(frame.Took(), kAnswerMs + latency + 1000u) << project->Log().Text();
    EXPECT_EQ(PeekFloat(*transmitter, BlockType::Function, 1, 23), release ? 7.0f : 8.0f);
    if (release) {
      ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
      ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // online again
    }
    if (HasFailure()) return;
  }
}

// The same while a page opens from its menu entry and reads what it shows from the device, the
// first read answered 2 s late: the page's reads wait on a fiber, and the frame's wait ends with
// its event (the release done, or the page open) within the answer time and a second.
TEST_F(RealDtmPages, AFrameWaitingNestedWhileAPageOpensEndsWithinTheDevicesAnswerTime) {
  constexpr uint32_t kAnswerMs = 2000;
  for (const bool release : {true, false}) {
    SCOPED_TRACE(release ? "release" : "modal box");
    kv::ComPtr<IBRVDisplayStack> stack = AddStartPage(release ? "release" : "box", i_brvsMOnlineParameterize, kOnline);
    ASSERT_TRUE(stack);
    test::PageWalk walk = WalkOf(stack.Get());
    const auto actions = walk.Actions();
    // The inputs' page reads values no page has read before.
    const auto menu = std::find_if(actions.begin(), actions.end(),
                                   [](const test::PageWalk::Action& a) { return a.name == "Tab_s_input"; });
    ASSERT_NE(menu, actions.end());
    const int32_t level = PageCount(stack.Get());
    kv::realdtm::testing::NestedFrameWaitWatch frame(
        loop, *project, *transmitter, release,
        {kv::devicesim::RequestKind::Read, {}, {}, 1, kv::devicesim::FaultAction::LateAnswer, "", kAnswerMs},
        [&](std::size_t) { return PageCount(stack.Get()) == level + 1; });
    auto events = kv::QueryAs<IBRVMenuItemEvents>(TopRow(stack.Get(), menu->row).Get());
    ASSERT_TRUE(events);
    EXPECT_EQ(events->Click(), S_OK);
    EXPECT_TRUE(RunUntil([&] { return frame.Over(); }, 90000));
    frame.Stop();
    EXPECT_TRUE(frame.ended) << frame.released.message << "\n" << project->Log().Text();
    EXPECT_LE(frame.Took(), kAnswerMs + latency + 1000u) << project->Log().Text();
    if (release) {
      ASSERT_TRUE(project->SetCommunication()) << project->Log().Text();
      ASSERT_TRUE(project->Invoke(10009)) << project->Log().Text();  // online again
    } else {
      EXPECT_EQ(PageName(stack.Get(), level + 1), menu->name);
    }
    if (HasFailure()) return;
  }
}

TEST_F(RealDtmPages, RefreshCycleShowsTheChangedDeviceValueOnADynamicRow) {
  kv::ComPtr<IBRVDisplayStack> stack = AddStartPage("online", i_brvsMOnlineParameterize, kOnline);
  ASSERT_TRUE(stack);
  test::PageWalk walk = WalkOf(stack.Get());
  ASSERT_TRUE(walk.OpenPageShowing("trans1_primary_value")) << ::testing::PrintToString(walk.errors);
  kv::ComPtr<IUnknown> row = TopRow(stack.Get(), walk.RowOf("trans1_primary_value"));
  ASSERT_TRUE(PokeFloat(*transmitter, BlockType::Transducer, 1, 19, 4.25f));
  // A cycle reads what has lapsed: dynamic values stay available for the DTM's dynamic
  // availability time (5 s by default).
  EXPECT_TRUE(host->RefreshCycle(kOnline).empty());
  loop.AdvanceTime(kLapse);
  const std::vector<std::string> read = host->RefreshCycle(kOnline);
  EXPECT_NE(std::find(read.begin(), read.end(), "trans1_primary_value"), read.end()) << ::testing::PrintToString(read);
  EXPECT_TRUE(RunUntil([&] { return ValueText(row.Get()).find("4.25") != std::string::npos; }, 5000))
      << ValueText(row.Get());
}

// The lock and its release each show the start menu again; every row of a page opened while the
// data set is locked is read-only, and opened again after the release as writable as before.
TEST_F(RealDtmPages, LockedDataSetMakesEveryRowReadOnlyUntilUnlocked) {
  kv::ComPtr<IBRVDisplayStack> stack = AddStartPage("online", i_brvsMOnlineParameterize, kOnline);
  ASSERT_TRUE(stack);
  test::PageWalk walk = WalkOf(stack.Get());
  // Writable and all parameter rows of the page showing the limit, opened from the start menu.
  const auto rowsOfLimitPage = [&] {
    EXPECT_EQ(PageCount(stack.Get()), 1);
    EXPECT_TRUE(walk.OpenPageShowing("func1_hi_lim")) << ::testing::PrintToString(walk.errors);
    std::pair<int32_t, int32_t> counts{0, 0};
    ComPtr<IBRVDisplay> page = StackPage(stack.Get(), PageCount(stack.Get()));
    for (int32_t r = 1; r <= RowCount(page.Get()); ++r) {
      kv::ComPtr<IUnknown> row = RowAt(page.Get(), Variant(r));
      if (kv::QueryAs<IBRVAction>(row.Get())) continue;
      ++counts.second;
      counts.first += (RowState(row.Get()) & brvStateReadOnly) == 0;
    }
    return counts;
  };
  const auto [before, rows] = rowsOfLimitPage();
  ASSERT_GT(before, 0);
  ASSERT_EQ(host->OnLockDataSet("another user"), S_OK);
  Settle();
  const auto [locked, lockedRows] = rowsOfLimitPage();
  EXPECT_EQ(lockedRows, rows);
  EXPECT_EQ(locked, 0);
  kv::gui::test::GrabPng(&window, "stdpages_real_dtm_locked");
  ASSERT_EQ(host->OnUnlockDataSet("another user"), S_OK);
  Settle();
  EXPECT_EQ(rowsOfLimitPage().first, before);
}

}  // namespace
}  // namespace kv::stdpages
