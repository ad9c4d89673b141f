// The device's menu context following the tree selection, on a recording DD processing.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "genericframe/GuiRecords.h"
#include "genericframe/MenuChain.h"
#include "genericframe/testsupport/ObserverFakes.h"

namespace {

using namespace kv::gframe;
using kv::gftest::CallLog;

// R (root menu) > M (menu) > { V (variable), N (menu) > W (variable) }, X (module item) below R.
struct MenuTree : ::testing::Test {
  // Both fakes write to one log, which keeps their calls in a common order.
  std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
  kv::ComPtr<kv::gftest::FakeObserverManager> manager = kv::MakeCom<kv::gftest::FakeObserverManager>(log);
  kv::ComPtr<kv::gftest::RecordingProcessing> processing = kv::MakeCom<kv::gftest::RecordingProcessing>(log);
  std::map<int32_t, CGuiTreeItem> items;
  // The chain holds no items itself and asks this function for each module and handle. Only module
  // 0 exists here, and an unknown handle gives null. The map keeps its elements in place, so the
  // pointers stay valid while items are added.
  MenuChain chain{[this](int32_t module, int32_t handle) -> CGuiTreeItem* {
    if (module != 0) return nullptr;
    const auto at = items.find(handle);
    return at == items.end() ? nullptr : &at->second;
  }};

  void SetUp() override {
    const struct {
      int32_t handle;
      const char* id;
      int32_t parent, type;
    } rows[] = {{0, "R", -1, 1}, {1, "M", 0, 2}, {2, "V", 1, 3}, {3, "N", 1, 2}, {4, "W", 3, 3}, {5, "X", 0, 5}};
    // The constructor takes only the id and the parent's handle, so the type is set on the element
    // just added.
    for (const auto& r : rows) items.emplace(r.handle, CGuiTreeItem(r.id, r.parent)).first->second.type = r.type;
    chain.SetServices(processing.Get(), manager.Get());
  }
  // Returns the processing's calls only but clears the whole log, the manager's lines included.
  std::vector<std::string> Requests() {
    auto calls = log->CallsOf("Processing.");
    log->Clear();
    return calls;
  }
};

// A selection leads to the menus above the item, and only the difference from the chain already
// entered is requested. Menus are entered from the root down and left from the inside out, so no
// menu stays open after its parent was left.
TEST_F(MenuTree, ChainsEnteredOutermostFirstAndLeftInnermostFirst) {
  using V = std::vector<std::string>;
  ASSERT_TRUE(chain.Select(0, 2));  // V below M
  EXPECT_EQ(Requests(), (V{"Processing.StartMenu(id(1,R))", "Processing.StartMenu(id(1,M))"}));
  // The current position is the innermost menu, M with handle 1, and not the selected variable.
  EXPECT_EQ(chain.Current(), std::make_pair(0, 1));

  ASSERT_TRUE(chain.Select(0, 4));  // W below N below M: only N is entered
  EXPECT_EQ(Requests(), V{"Processing.StartMenu(id(1,N))"});

  ASSERT_TRUE(chain.Select(0, 2));  // back to M's variable: only N is left
  EXPECT_EQ(Requests(), V{"Processing.ExitMenu(id(1,N))"});
  // Leaving a menu also gives up the object held on its item.
  EXPECT_FALSE(items.at(3).menuObject);

  // The access is part of the object id, so the open menus must be left under the old ids,
  // id(1,...), before they are entered under id(0,...).
  EXPECT_EQ(chain.ChangeMenuAccess(1), 0);  // the same chain under the online data set
  EXPECT_EQ(Requests(), (V{"Processing.ExitMenu(id(1,M))", "Processing.ExitMenu(id(1,R))",
                           "Processing.StartMenu(id(0,R))", "Processing.StartMenu(id(0,M))"}));

  ASSERT_TRUE(chain.Select(0, 5));  // a module item leaves everything
  EXPECT_EQ(Requests(), (V{"Processing.ExitMenu(id(0,M))", "Processing.ExitMenu(id(0,R))"}));
  EXPECT_EQ(chain.Current(), std::make_pair(-1, -1));
}

TEST_F(MenuTree, NegativeHandleLeavesAllAndMissingItemChangesNothing) {
  ASSERT_TRUE(chain.Select(0, 4));
  // Drops the three StartMenu calls, so the check below sees only what the missing item causes.
  Requests();
  EXPECT_FALSE(chain.Select(0, 42));
  EXPECT_TRUE(Requests().empty());
  ASSERT_TRUE(chain.Select(0, -1));
  EXPECT_EQ(Requests(), (std::vector<std::string>{"Processing.ExitMenu(id(1,N))", "Processing.ExitMenu(id(1,M))",
                                                  "Processing.ExitMenu(id(1,R))"}));
}

TEST_F(MenuTree, WithoutProcessingNothingIsQueued) {
  chain.SetServices(nullptr, manager.Get());
  EXPECT_EQ(chain.ActivateMenu(&items.at(1), 0, 1, -1), 1);
  EXPECT_EQ(chain.ChangeMenuAccess(1), 1);
  // The new access mode is kept even though the call answers 1 and requests nothing.
  EXPECT_EQ(chain.AccessMode(), 1);
  EXPECT_TRUE(Requests().empty());
}

TEST_F(MenuTree, ItemWithoutObjectIdIsNotEntered) {
  manager->objectIdWithoutResult = true;
  // The selection still succeeds when the manager yields no object id; the menus are just not
  // entered and hold no menu object.
  ASSERT_TRUE(chain.Select(0, 2));
  EXPECT_TRUE(Requests().empty());
  EXPECT_FALSE(items.at(1).menuObject);
}

}  // namespace
