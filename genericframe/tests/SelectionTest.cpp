// Tree selections: repeats dropped until the status or the tree changes; redirects over invalid displays.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "genericframe/GuiRecords.h"
#include "genericframe/Selection.h"

namespace {

using namespace kv::gframe;

// The filter compares with the last accepted pair. A status or tree change makes it forget that
// pair, so the same selection passes exactly once more.
TEST(SelectionFilter, RepeatsDroppedUntilStatusOrTreeChanges) {
  SelectionFilter filter;
  EXPECT_TRUE(filter.Accept(-1, -1));  // the first selection is always processed
  EXPECT_FALSE(filter.Accept(-1, -1));
  EXPECT_TRUE(filter.Accept(0, 3));
  EXPECT_FALSE(filter.Accept(0, 3));
  filter.TreeChanged();  // a collapse anywhere
  EXPECT_TRUE(filter.Accept(0, 3));
  EXPECT_FALSE(filter.Accept(0, 3));
  filter.StatusChanged();
  EXPECT_TRUE(filter.Accept(0, 3));
  filter.SetLanguageBusy(true);
  // While the language is busy even a new pair is refused, and it is not remembered. That is why
  // the same (0,4) is accepted as soon as the flag is cleared.
  EXPECT_FALSE(filter.Accept(0, 4));
  filter.SetLanguageBusy(false);
  EXPECT_TRUE(filter.Accept(0, 4));
}

// Only a menu of type 2 is redirected, and only to a row before the next menu. In the first case
// handles 1 and 2 are invalid and 3 is valid, so selecting 0 gives 3. If the row right after the
// menu is valid, or none is found, the selection stays as it was.
TEST(SelectionRedirect, OverInvalidDisplays) {
  // Rows after a menu at handle 0: type and display-valid flag; the expected selection.
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, bool>> rows;
    int32_t selected, expected;
  };
  const Case cases[] = {
      {"invalid, invalid, valid", {{2, true}, {3, false}, {3, false}, {3, true}}, 0, 3},
      {"first valid: the menu itself", {{2, true}, {3, true}, {3, true}}, 0, 0},
      {"next menu stops the scan", {{2, true}, {3, false}, {2, true}, {3, true}}, 0, 0},
      {"all invalid to the end", {{2, true}, {3, false}, {3, false}}, 0, 0},
      {"not a menu", {{3, true}, {3, false}, {3, true}}, 0, 0},
      {"root menu is not redirected", {{1, true}, {3, false}, {3, true}}, 0, 0},
      {"missing item", {{2, true}}, 5, 5},
      {"negative handle", {{2, true}}, -1, -1},
  };
  for (const Case& c : cases) {
    std::map<int32_t, CGuiTreeItem> items;
    for (int32_t h = 0; h < static_cast<int32_t>(c.rows.size()); ++h) {
      CGuiTreeItem& item = items.emplace(h, CGuiTreeItem("i" + std::to_string(h), -1)).first->second;
      item.type = c.rows[h].first;
      item.displayValid = c.rows[h].second;
    }
    // Answers null past the last row, which is how the scan notices the end. The pointers stay
    // good because the map does not change during the call.
    const TreeItemLookup lookup = [&](int32_t module, int32_t handle) -> CGuiTreeItem* {
      const auto at = items.find(handle);
      return module == 0 && at != items.end() ? &at->second : nullptr;
    };
    EXPECT_EQ(RedirectOverInvalid(lookup, 0, c.selected), c.expected) << c.name;
  }
}

}  // namespace
