// The tree model without widgets: rows of the visible items, the operations, selection and the
// reports to the parent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framecontrols/navigation/TreeListCtrl.h"
#include "genericframe/testsupport/FramePartModel.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {
namespace {

// Checks the tree model alone, with no view attached. Tests change a small tree and compare two
// texts: the identifiers of the current rows, and the reports the tree sent to its parent. This
// recorder is that parent. It keeps a report as kind, module and item, such as "sel:3:4", then
// calls the optional hook. The hook runs while the tree's operation is still in progress, which
// lets a test start further operations from inside a report.
struct Reports final : ITreeListParent {
  std::vector<std::string> lines;
  std::function<void(int32_t, int32_t)> onReport;
  void TreeNotify(int32_t moduleId, int32_t message, int32_t item) override {
    const char* name = message == kTreeSelChanged ? "sel" : message == kTreeItemExpanded ? "exp" : "col";
    lines.push_back(std::string(name) + ":" + std::to_string(moduleId) + ":" + std::to_string(item));
    if (onReport) onReport(message, item);
  }
};

// root(0) { a(1) { a1(2) { a1x(3) } a2(4) } b(5) } other(6) { o1(7) }
class TreeFixture : public ::testing::Test {
protected:
  // The insertion order fixes the handles 0 to 7 shown above the class, and the tests use these
  // numbers directly. New items must be added after them, as the menu tests do, or the literals no
  // longer fit.
  void SetUp() override {
    tree.SetParent(&reports);
    Add("root", -1);
    Add("a", 0);
    Add("a1", 1);
    Add("a1x", 2);
    Add("a2", 1);
    Add("b", 0);
    Add("other", -1);
    Add("o1", 6);
  }
  // The label gets the prefix "L-" so that it differs from the identifier; a mix-up of the two
  // would show in a comparison. Returns the new item's handle.
  int32_t Add(const std::string& id, int32_t parent, int32_t type = 0) {
    return tree.InsertItem(id, "L-" + id, 0, type, parent);
  }
  // Joins the identifiers of the visible rows from top to bottom with single blanks, so a single
  // comparison covers both which items have rows and their order.
  std::string Rows() const {
    std::string text;
    for (int32_t r = 0; r < tree.RowCount(); ++r) text += (r ? " " : "") + tree.Item(tree.ItemOfRow(r)).id;
    return text;
  }
  // Checks the other direction of the link between rows and items: the row stored in an item must
  // lead back to that item. Rows() reads only the row list, so it wouldn't notice stale row
  // numbers left after an insertion or deletion. Items without a row hold -1 and are skipped.
  void ExpectRowsConsistent() const {
    for (int32_t h = 0; h < tree.ItemCount(); ++h) {
      const int32_t row = tree.Item(h).row;
      if (row >= 0) {
        EXPECT_EQ(tree.ItemOfRow(row), h) << "item " << h;
      }
    }
  }
  // The module number 3 is the middle part of the expected report texts.
  CTreeListCtrl tree{3};
  Reports reports;
};

TEST_F(TreeFixture, TopLevelItemsGetRowsChildrenWaitForTheirParent) {
  EXPECT_EQ(Rows(), "root other");
  EXPECT_EQ(tree.StateImageOf(0), kStatePlus);
  // b has no children, so it gets no expand box. Levels count from 0 at the top, which puts a1x at
  // 3.
  EXPECT_EQ(tree.StateImageOf(5), kStateNone);
  EXPECT_EQ(tree.Item(3).level, 3);
  EXPECT_EQ(tree.Item(1).row, -1);
}

TEST_F(TreeFixture, ExpandInsertsExpandedSubtreesAndReportsEachExpandedItem) {
  tree.Expand(0);
  EXPECT_EQ(Rows(), "root a b other");
  tree.Expand(1);
  EXPECT_EQ(Rows(), "root a a1 a2 b other");
  tree.Expand(2);
  // Collapsing the root removes the rows below it but leaves a and a1 marked as expanded. The next
  // expansion therefore reports 0, 1 and 2, parents before children. The leaves a1x, a2 and b get
  // rows but no report.
  tree.Collapse(0);
  EXPECT_EQ(Rows(), "root other");
  reports.lines.clear();
  tree.Expand(0);
  // a and a1 kept their expanded state: their rows come back with the root.
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
  EXPECT_EQ(reports.lines, (std::vector<std::string>{"exp:3:0", "exp:3:1", "exp:3:2"}));
  EXPECT_EQ(tree.StateImageOf(0), kStateMinus);
  ExpectRowsConsistent();
}

TEST_F(TreeFixture, ExpandAllLevelsOpensTheWholeSubtree) {
  tree.Expand(0, true);
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
  ExpectRowsConsistent();
}

TEST_F(TreeFixture, IconOfAFolderOpensAndClosesWithIt) {
  // Image 1 becomes 7 while the item is open and returns to 1 when it closes. Image 3 has no such
  // counterpart, so it stays as set, together with its flag.
  tree.SetItemIcon(0, 1);
  tree.Expand(0);
  EXPECT_EQ(tree.Item(0).icon, 7);
  tree.Collapse(0);
  EXPECT_EQ(tree.Item(0).icon, 1);
  tree.SetItemIcon(0, 0x1000 | 3);  // flags and other images stay
  tree.Expand(0);
  EXPECT_EQ(tree.Item(0).icon, 0x1000 | 3);
}

TEST_F(TreeFixture, CollapsingAroundTheSelectionSelectsTheCollapsedItem) {
  tree.Expand(0, true);
  // The selection has to lie inside the subtree that is about to close. Its row is deleted by the
  // collapse, and the selection moves up to the collapsed item itself, not to a neighbour.
  ASSERT_TRUE(tree.SelectItem(3, false));
  tree.Collapse(1);
  EXPECT_EQ(tree.SelectedItem(), 1);
  EXPECT_EQ(Rows(), "root a b other");
}

TEST_F(TreeFixture, HidingRemovesTheSubtreeAndShowingBringsItBackWithAParentReport) {
  tree.Expand(0, true);
  reports.lines.clear();
  // Takes away four rows, a and everything below it, without a report. The expanded state
  // survives, so one call brings all four back. The parent then gets a collapse and an expansion
  // of root, which lets it report the children anew.
  tree.SetItemValidity(1, false);
  EXPECT_EQ(Rows(), "root b other");
  EXPECT_TRUE(reports.lines.empty());
  tree.SetItemValidity(1, true);
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
  EXPECT_EQ(reports.lines, (std::vector<std::string>{"col:3:0", "exp:3:0"}));
  ExpectRowsConsistent();
  // Display validity hides as well; a second equal value queues nothing.
  reports.lines.clear();
  tree.SetItemDisplayValidity(5, false);
  tree.SetItemDisplayValidity(5, false);
  EXPECT_EQ(Rows(), "root a a1 a1x a2 other");
  // This flag was already true. An item needs to be valid, displayable and in the menu at once, so
  // b stays hidden because of its display validity.
  tree.SetItemValidity(5, true);  // still not displayable
  EXPECT_EQ(Rows(), "root a a1 a1x a2 other");
  EXPECT_TRUE(reports.lines.empty());
}

TEST_F(TreeFixture, AHiddenItemUnderACollapsedParentGetsItsRowWhenTheParentOpens) {
  // The root is collapsed, so b has no row to lose or regain, and the two changes only affect its
  // state. The row is made when the parent opens.
  tree.SetItemValidity(5, false);
  tree.SetItemValidity(5, true);
  EXPECT_EQ(Rows(), "root other");
  tree.Expand(0);
  EXPECT_EQ(Rows(), "root a b other");
}

TEST_F(TreeFixture, LosingTheReportedSelectionFallsBackToTheNearestVisibleItem) {
  tree.Expand(0, true);
  // OnItemChanged takes a row, not a handle, so the item's current row is looked up. Once a2 is
  // hidden, the selection goes to a1x(3), the next visible item backwards in handle order.
  tree.OnItemChanged(tree.Item(4).row);  // the user selects a2
  EXPECT_EQ(reports.lines.back(), "sel:3:4");
  tree.SetItemValidity(4, false);
  EXPECT_EQ(tree.SelectedItem(), 3);
}

struct SelectCase {
  const char* name;
  int32_t hidden;  // item made invalid first, -1 none
  int32_t target;
  bool forward;
  int32_t selected;  // -1: nothing selectable
};

TEST_F(TreeFixture, SelectionFallsBackAndOpensTheWayToTheItem) {
  // Item 5 hidden: the search backwards ends at a2(4), forwards at other(6). Target 99 is limited
  // to the last handle, 7. That item lies under a collapsed parent, which has to be opened, just
  // as for a1x in the first case.
  const SelectCase cases[] = {
      {"collapsed parents are opened", -1, 3, false, 3},
      {"hidden item, backward", 5, 5, false, 4},
      {"hidden item, forward", 5, 5, true, 6},
      {"beyond the end is clamped", -1, 99, false, 7},
  };
  for (const SelectCase& c : cases) {
    // A new tree per case keeps the selection and the opened items of one case out of the next. It
    // has no parent, so selecting must also work with nobody to report to.
    CTreeListCtrl fresh;
    std::vector<std::pair<std::string, int32_t>> shape = {{"root", -1}, {"a", 0}, {"a1", 1},     {"a1x", 2},
                                                          {"a2", 1},    {"b", 0}, {"other", -1}, {"o1", 6}};
    for (const auto& [id, parent] : shape) fresh.InsertItem(id, id, 0, 0, parent);
    if (c.hidden >= 0) {
      // The tree is opened fully before hiding, so that b really loses a row and its neighbours
      // are visible as fall-back targets.
      fresh.Expand(0, true);
      fresh.SetItemValidity(c.hidden, false);
    }
    const bool found = fresh.SelectItem(c.target, c.forward);
    EXPECT_EQ(found, c.selected >= 0) << c.name;
    EXPECT_EQ(fresh.SelectedItem(), c.selected) << c.name;
    EXPECT_TRUE(fresh.Visible(c.selected)) << c.name;
  }
}

TEST_F(TreeFixture, PathExpansionFollowsIdentifiersLevelByLevel) {
  // Opens every item named on the path, including the last, so a1x gets a row too, and then
  // selects the last one. Its selection report is the final line.
  tree.ExpandPath("root/a/a1");
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
  EXPECT_EQ(tree.SelectedItem(), 2);
  EXPECT_EQ(reports.lines.back(), "sel:3:2");

  CTreeListCtrl second;
  Reports secondReports;
  second.SetParent(&secondReports);
  for (const auto& [id, parent] : std::vector<std::pair<std::string, int32_t>>{{"root", -1}, {"a", 0}, {"x", -1}})
    second.InsertItem(id, id, 0, 0, parent);
  second.ExpandPath("root/x");  // x is no child of root: only root
  EXPECT_EQ(second.SelectedItem(), 0);
  EXPECT_EQ(secondReports.lines, (std::vector<std::string>{"exp:0:0", "sel:0:0"}));
}

TEST_F(TreeFixture, PathExpansionStopsAtAnItemWithoutARow) {
  tree.Expand(0);
  // With a out of the menu there is no row to open, so the path ends at root, the last item
  // reached, and root is selected. The remaining part a1 is not tried.
  tree.SetItemInMenu(1, false);  // a is shown but has no row now
  reports.lines.clear();
  tree.ExpandPath("root/a/a1");
  EXPECT_EQ(Rows(), "root b other");
  EXPECT_EQ(tree.SelectedItem(), 0);
  EXPECT_EQ(reports.lines.back(), "sel:3:0");
}

TEST_F(TreeFixture, MenuFilterKeepsListedChildrenAndModules) {
  // Gets handle 8 and the type that the menu filter keeps even when the menu doesn't list it. It
  // is absent from both tables below and remains visible throughout.
  const int32_t module = Add("mod", 6, kItemTypeModule);
  Add("x", 6);
  tree.Expand(6);
  ASSERT_EQ(Rows(), "root other o1 mod x");
  // Three rows of three cells: identifier, flags, kind. Of the children of other, o1 is listed and
  // stays, x is listed with flag 4 and goes. "zz" matches no child and has no effect.
  SafeArray rows(VT_VARIANT, {3, 0}, {3, 0});
  auto put = [&](int32_t r, const char* id, int32_t flags, Variant kind) {
    EXPECT_EQ(rows.PutElement(r, 0, Variant(id)), S_OK);
    EXPECT_EQ(rows.PutElement(r, 1, Variant(flags)), S_OK);
    EXPECT_EQ(rows.PutElement(r, 2, kind), S_OK);
  };
  put(0, "o1", 0, Variant(int16_t{0}));
  put(1, "x", 4, Variant(int16_t{0}));  // hidden
  put(2, "zz", 0, Variant(int16_t{0}));
  tree.ApplyMenuItems(6, Variant(std::move(rows)));
  EXPECT_EQ(Rows(), "root other o1 mod");
  EXPECT_TRUE(tree.Item(module).inMenu);
  // Element 2 of another type does not count.
  SafeArray wrongKind(VT_VARIANT, {1, 0}, {3, 0});
  EXPECT_EQ(wrongKind.PutElement(0, 0, Variant("o1")), S_OK);
  EXPECT_EQ(wrongKind.PutElement(0, 1, Variant(int32_t{0})), S_OK);
  EXPECT_EQ(wrongKind.PutElement(0, 2, Variant(int32_t{0})), S_OK);
  tree.ApplyMenuItems(6, Variant(std::move(wrongKind)));
  EXPECT_EQ(Rows(), "root other mod");
  // Not a table: nothing changes.
  tree.ApplyMenuItems(6, Variant("o1"));
  EXPECT_EQ(Rows(), "root other mod");
  ExpectRowsConsistent();
}

TEST_F(TreeFixture, MenuFilterOverNumberedChildrenOnlyAddsModules) {
  // A numbered identifier among the children switches the filter to adding only. The empty menu
  // would otherwise remove o1 and "__1"; here both stay.
  const int32_t numbered = Add("__1", 6);
  const int32_t module = Add("m", 6, kItemTypeModule);
  // Hidden beforehand, so that the row gained after ApplyMenuItems shows that the filter brought
  // the module item back.
  tree.SetItemInMenu(module, false);
  tree.Expand(6);
  ASSERT_EQ(Rows(), "root other o1 __1");
  tree.ApplyMenuItems(6, kv::gftest::MenuRows({}));
  EXPECT_EQ(Rows(), "root other o1 __1 m");
  EXPECT_TRUE(tree.Item(numbered).inMenu);
}

TEST_F(TreeFixture, ConditionalLabelsMergeRepeatedKeysAndSelectByReference) {
  SafeArray rows(VT_VARIANT, {4, 0}, {3, 0});
  // Columns are key, label and a second text. The row with the empty key is dropped. The repeated
  // key "1" merges cell by cell, with empty cells leaving the earlier text: "One" stays and "y"
  // replaces "x". Two entries remain.
  const char* cells[4][3] = {{"1", "One", "x"}, {"", "Skipped", ""}, {"1", "", "y"}, {"2", "Two", ""}};
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(rows.PutElement(r, c, Variant(cells[r][c])), S_OK);
  tree.SetConditionalLabels(0, Variant(std::move(rows)));
  const auto& table = tree.Item(0).conditionalLabels;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.at("1"), (std::pair<std::string, std::string>{"One", "y"}));
  // The reference is the number 2 while the key is the text "2", so the value is compared as text.
  tree.ApplyLabelRef(0, Variant(int32_t{2}));
  EXPECT_EQ(tree.Item(0).texts[0], "Two");
  tree.ApplyLabelRef(0, Variant("7"));  // no such key: unchanged
  EXPECT_EQ(tree.Item(0).texts[0], "Two");
}

// A label's access-key mark (the menu's "&Device") is not shown in the tree; "&&" shows one
// ampersand. The stored label keeps the marks.
TEST_F(TreeFixture, EntriesShowTheirLabelsWithoutAccessKeyMarks) {
  const struct {
    const char* label;
    const char* shown;
  } cases[] = {{"&Device", "Device"}, {"Save && Exit", "Save & Exit"}, {"Plain", "Plain"}, {"", ""}};
  for (const auto& c : cases) {
    tree.SetItemText(0, 0, c.label);
    EXPECT_EQ(tree.ShownText(0, 0), c.shown) << c.label;
    EXPECT_EQ(tree.Item(0).texts[0], c.label);
  }
  tree.SetItemText(0, 2, "m&bar");  // only the label is a menu's text
  EXPECT_EQ(tree.ShownText(0, 2), "m&bar");
}

TEST_F(TreeFixture, InitialExpansionOpensOnlyTopItemsWithDeeperLevels) {
  tree.SetExpandLevels(1);
  std::vector<int32_t> announced;
  // The callback gets the top-level handles in order before anything is opened. It is called for
  // other(6) too, although that item isn't expanded afterwards.
  tree.ExpandRoot([&](int32_t h) { announced.push_back(h); });
  EXPECT_EQ(announced, (std::vector<int32_t>{0, 6}));
  // root holds a grandchild and opens; other holds only a leaf and stays collapsed.
  EXPECT_EQ(Rows(), "root a b other");
}

TEST_F(TreeFixture, KeysOpenCloseAndStepIntoChildren) {
  // Keys act on the selected item, so one is needed first. Right opens a closed item, and on an
  // open one moves to its first child and reports that selection.
  tree.SelectItem(0, false);
  tree.OnKey(TreeKey::kRight);
  EXPECT_EQ(Rows(), "root a b other");
  tree.OnKey(TreeKey::kRight);  // on an open item: to the first child
  EXPECT_EQ(tree.SelectedItem(), 1);
  EXPECT_EQ(reports.lines.back(), "sel:3:1");
  // Opens a with all levels below it. Left then closes only a, so a1 stays marked as open, and the
  // final Enter brings a1x back together with a1 and a2.
  tree.OnKey(TreeKey::kStar);
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
  tree.OnKey(TreeKey::kLeft);
  EXPECT_EQ(Rows(), "root a b other");
  tree.OnKey(TreeKey::kLeft);  // collapsed: nothing
  tree.OnKey(TreeKey::kEnter);
  EXPECT_EQ(Rows(), "root a a1 a1x a2 b other");
}

TEST_F(TreeFixture, OperationsQueuedFromAReportRunInTheSameDrain) {
  // The parent answers the report of root's expansion by collapsing it again.
  bool once = true;
  reports.onReport = [&](int32_t message, int32_t item) {
    if (message == kTreeItemExpanded && item == 0 && once) {
      once = false;
      // Returns before any row is removed, because the expansion that sent this report is still
      // running. The request waits in the queue and is carried out before the outer Expand
      // returns, which is why the rows are closed again right after it.
      tree.Collapse(0);
      EXPECT_EQ(Rows(), "root a b other");  // not yet: queued behind the running expand
    }
  };
  tree.Expand(0);
  EXPECT_EQ(Rows(), "root other");
  // The redraw counter must be back at 0 after the nested request, or the view would stay frozen.
  EXPECT_FALSE(tree.Updating());
}

TEST_F(TreeFixture, TreesDrainTheirOwnQueues) {
  CTreeListCtrl second(4);
  second.InsertItem("x", "x", 0, 0, -1);
  second.InsertItem("y", "y", 0, 0, 0);
  reports.onReport = [&](int32_t message, int32_t) {
    // Started from a report of the first tree, yet carried out at once, because the second tree
    // has its own queue and isn't busy. It has no parent, so its own expansion doesn't call this
    // hook again.
    if (message == kTreeItemExpanded) second.Expand(0);
  };
  tree.Expand(0);
  EXPECT_EQ(second.RowCount(), 2);  // carried out by the second tree at once
  EXPECT_EQ(Rows(), "root a b other");
}

TEST(TreeListLook, FlagsGiveFontAndColour) {
  // The low 8 bits don't affect the look. Red and blue together (0x3000) give a colour of their
  // own, 0xFFE600, not one of the two. 0x7100 is bold with all three colour flags, and then the
  // navy flag decides.
  struct Case {
    int32_t icon;
    ItemLook look;
  } cases[] = {
      {0x0003, {false, std::nullopt}}, {0x0100, {true, std::nullopt}}, {0x1000, {false, 0xFF0000}},
      {0x2000, {false, 0x0080C0}},     {0x3000, {false, 0xFFE600}},    {0x7100, {true, 0x0000F0}},
  };
  for (const Case& c : cases) EXPECT_EQ(LookOfIcon(c.icon), c.look) << std::hex << c.icon;
}

TEST(TreeListTip, OnlyClippedLabelsGetAShortenedTip) {
  EXPECT_EQ(ClippedLabelTip("Short", 30, 40, 200), "");
  // The limit itself still fits: 156 + 40 + 4 = 200 is not more than the client width. One pixel
  // more gives 201, and the tip appears.
  EXPECT_EQ(ClippedLabelTip("Edge", 156, 40, 200), "");
  EXPECT_EQ(ClippedLabelTip("Edge", 157, 40, 200), "Edge");
  const std::string longLabel(200, 'x');
  EXPECT_EQ(ClippedLabelTip(longLabel, 1200, 40, 200), std::string(79, 'x'));
  // Each character takes two bytes in UTF-8. The cut counts characters, so 79 of them are 158
  // bytes and none is split in the middle.
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  EXPECT_EQ(ClippedLabelTip(umlauts, 900, 0, 100).size(), 79u * 2);
}

TEST(TreeListIds, NumberedIdentifiers) {
  // Only the third character must be a digit; what follows it is free. "__" alone is too short,
  // and in "__x1" the digit comes too late.
  EXPECT_TRUE(IsPseudoIdentifier("__1"));
  EXPECT_TRUE(IsPseudoIdentifier("__12x"));
  EXPECT_FALSE(IsPseudoIdentifier("__"));
  EXPECT_FALSE(IsPseudoIdentifier("__x1"));
  EXPECT_FALSE(IsPseudoIdentifier("_1"));
}

}  // namespace
}  // namespace kv::fparts
