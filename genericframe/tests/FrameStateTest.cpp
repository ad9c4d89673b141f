// The frame control's state: status replay after the build, write permission, locking.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "genericframe/FrameState.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::gframe;

// Writes each sink call as one line of text, so that a test can compare both which calls came and
// their order. Live status changes ("status") and stored ones ("store") get different words and
// can be told apart.
struct RecordingPanels : FramePanelSink {
  std::vector<std::string> calls;
  void OnConnectionStatusChange(const std::string& bus, int32_t state) override {
    calls.push_back("status " + bus + " " + std::to_string(state));
  }
  void StoreConnectionStatus(const std::string& bus, int32_t state) override {
    calls.push_back("store " + bus + " " + std::to_string(state));
  }
  void SetGuiWritable(bool writable) override { calls.push_back(writable ? "writable" : "read-only"); }
  void SetDisabledFunctionIds(const std::string& ids) override { calls.push_back("disabled [" + ids + "]"); }
  void LockGUI(bool whole) override { calls.push_back(whole ? "lock all" : "lock modules"); }
  void UnlockGUI(bool whole) override { calls.push_back(whole ? "unlock all" : "unlock modules"); }
  size_t Count(const std::string& call) const {
    return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
  }
};

// Before the build the state is kept back and only the last one counts: 0, 2, 0 gives a single
// "status bus 0" at OnBuilt() and no "status bus 2". The replay uses up the held state, so a
// second OnBuilt() adds nothing.
TEST(FrameStatus, HeldBeforeBuildReplayedOnceWithTheLastState) {
  RecordingPanels panels;
  FrameState state(panels);
  state.OnConnectionStatusChange("bus", 2);
  EXPECT_FALSE(state.PendingStatusChange());  // same as the initial offline state
  state.OnConnectionStatusChange("bus", 0);
  state.OnConnectionStatusChange("bus", 2);
  state.OnConnectionStatusChange("bus", 0);
  // Counts the status line alone, so a "store" line at this point would not fail the check.
  EXPECT_EQ(panels.Count("status bus 0"), 0u);
  state.OnBuilt();
  EXPECT_EQ(panels.Count("status bus 0"), 1u);
  EXPECT_EQ(panels.Count("status bus 2"), 0u);
  state.OnBuilt();
  EXPECT_EQ(panels.Count("status bus 0"), 1u);
  state.OnConnectionStatusChange("bus", 2);
  EXPECT_EQ(panels.calls.back(), "status bus 2");  // after the build: at once
}

TEST(FrameStatus, NoStatusBeforeBuildReplaysNothing) {
  RecordingPanels panels;
  FrameState state(panels);
  state.OnBuilt();
  EXPECT_TRUE(panels.calls.empty());
  EXPECT_TRUE(state.Built());
}

// The user level and the data set lock together decide whether the GUI is writable, and the sink
// hears of it only when the result changes.
TEST(FrameWritable, UserLevelAndDataSetLockEachChangeOnce) {
  RecordingPanels panels;
  FrameState state(panels);
  EXPECT_TRUE(state.IsGuiWritable());
  struct Step {
    int32_t callback;
    Variant value;
    std::vector<std::string> expected;
  };
  // The steps build on each other, so their order matters. Level 0 makes the GUI read-only and
  // repeating it is silent; level "1", given as text, makes it writable again, and only then can
  // the lock produce its own "read-only". Disabled function ids are passed on even when empty, and
  // the number 12 arrives as the text "12".
  const Step steps[] = {
      {kUserLevelCallback, Variant(int32_t{0}), {"read-only"}},
      {kUserLevelCallback, Variant(int32_t{0}), {}},
      {kUserLevelCallback, Variant(std::string("1")), {"writable"}},
      {kDataSetLockCallback, Variant(int32_t{1}), {"read-only"}},
      {kDataSetLockCallback, Variant(int32_t{1}), {}},
      {kDataSetLockCallback, Variant(int32_t{0}), {"writable"}},
      {kDisabledFunctionsCallback, Variant(std::string("")), {"disabled []"}},
      {kDisabledFunctionsCallback, Variant(int32_t{12}), {"disabled [12]"}},
  };
  for (const Step& s : steps) {
    panels.calls.clear();
    EXPECT_EQ(state.ObserverNotify(s.callback, s.value), S_OK);
    EXPECT_EQ(panels.calls, s.expected) << s.callback;
  }
  panels.calls.clear();
  // Text that can't be read as a number fails the call and leaves the permission and the panels as
  // they were.
  EXPECT_TRUE(FAILED(state.ObserverNotify(kUserLevelCallback, Variant(std::string("high")))));
  EXPECT_TRUE(panels.calls.empty());
  EXPECT_TRUE(state.IsGuiWritable());
}

TEST(FrameLock, WholeFrameOnlyWithLockGuiAll) {
  RecordingPanels panels;
  FrameState state(panels);
  state.LockGUI();
  state.UnlockGUI();
  EXPECT_EQ(panels.calls, (std::vector<std::string>{"lock modules", "unlock modules"}));
  // Locking the modules alone does not touch the frame's write permission.
  EXPECT_TRUE(state.IsGuiWritable());

  panels.calls.clear();
  state.SetLockGuiAll(true);
  state.LockGUI();
  state.LockGUI();
  state.UnlockGUI();
  // The second LockGUI() passes "lock all" on again but no second "read-only", because the
  // permission had already changed. One UnlockGUI() undoes both locks: they are not counted.
  EXPECT_EQ(panels.calls, (std::vector<std::string>{"lock all", "read-only", "lock all", "unlock all", "writable"}));
}

}  // namespace
