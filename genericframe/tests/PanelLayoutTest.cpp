// The panels' arithmetic: frame bands, splitters, the navigation bar's row and height, header
// references and the open displays.

#include <gtest/gtest.h>

#include "genericframe/PanelLayout.h"

namespace {

using namespace kv::gframe;

// Each row stacks tool bar, header and main area, below a menu bar if one is enabled, in a 100 by
// 400 client area. 3 units stay free at both sides, so a band runs from 3 to 97. A band starts
// where the one above it ends, so a change to one height moves everything below it.
TEST(FrameLayout, Bands) {
  struct Case {
    const char* name;
    LayoutInput in;
    PanelRect menu, tool, header, main;
  };
  LayoutInput plain;
  plain.clientWidth = 100;
  plain.clientHeight = 400;
  LayoutInput hidden = plain;
  hidden.headerShown = false;
  // The header gets 80 unless it needs more: a need of 50 still ends at 24 + 80 = 104, while a
  // need of 120 ends at 24 + 120 = 144 and pushes the main area down.
  LayoutInput needs50 = plain;
  needs50.headerNeededHeight = 50;
  LayoutInput needs120 = plain;
  needs120.headerNeededHeight = 120;
  LayoutInput menu = plain;
  menu.menuBarEnabled = true;
  menu.menuBarHeight = 26;
  // With a menu bar height of 0 the layout falls back on the bottom edge of the previous menu
  // rectangle, so the tool bar starts at 22 and not at the top.
  LayoutInput menuNoHeight = menu;
  menuNoHeight.menuBarHeight = 0;
  menuNoHeight.previousMenuBar = {3, 0, 97, 22};
  // Suspension lays out as if the client area were 0 by 0: the right edges become 0 - 3 = -3 and
  // the main area's bottom 0, while the tops match the plain case.
  LayoutInput suspended = plain;
  suspended.layoutSuspended = true;
  const Case cases[] = {
      {"plain", plain, {3, 0, 97, 0}, {3, 0, 97, 24}, {3, 24, 97, 104}, {3, 104, 97, 400}},
      {"header hidden", hidden, {3, 0, 97, 0}, {3, 0, 97, 24}, {3, 24, 97, 24}, {3, 24, 97, 400}},
      {"needs 50", needs50, {3, 0, 97, 0}, {3, 0, 97, 24}, {3, 24, 97, 104}, {3, 104, 97, 400}},
      {"needs 120", needs120, {3, 0, 97, 0}, {3, 0, 97, 24}, {3, 24, 97, 144}, {3, 144, 97, 400}},
      {"menu 26", menu, {3, 0, 97, 26}, {3, 26, 97, 50}, {3, 50, 97, 130}, {3, 130, 97, 400}},
      {"menu keeps bottom", menuNoHeight, {3, 0, 97, 22}, {3, 22, 97, 46}, {3, 46, 97, 126}, {3, 126, 97, 400}},
      {"suspended", suspended, {3, 0, -3, 0}, {3, 0, -3, 24}, {3, 24, -3, 104}, {3, 104, -3, 0}},
  };
  for (const Case& c : cases) {
    const PanelLayout out = CalculateLayout(c.in);
    // The menu rectangle is compared only when the bar is enabled, so the menu values in the other
    // rows have no effect on the result.
    if (c.in.menuBarEnabled) {
      EXPECT_EQ(out.menuBar, c.menu) << c.name;
    }
    EXPECT_EQ(out.toolBar, c.tool) << c.name;
    EXPECT_EQ(out.header, c.header) << c.name;
    EXPECT_EQ(out.main, c.main) << c.name;
  }
}

TEST(FrameLayout, TreeSplitterRule) {
  // A fifth of the width, but at least what the tree needs, clamped so both panes keep 56; a
  // user's drag keeps its place for good.
  struct Case {
    int32_t frameWidth, total;
    bool userMoved;
    int32_t current, treeNeeded, expected;
  };
  // A width of 1000 gives 1000 / 5 = 200, and a tree needing 459 raises that to 459. A width of
  // 200 gives 40, which is lifted to 56. The upper limit is total - bar - 56: with a total of 120
  // the fifth of 400, 80, is cut to 60, and with 634 a need of 600 is cut to 574. A dragged 333
  // stays even when the tree needs 459.
  const Case cases[] = {
      {1000, 994, false, 30, 0, 200},   {200, 194, false, 30, 0, 56},      {150, 144, false, 30, 0, 56},
      {1000, 994, true, 333, 0, 333},   {2000, 1994, false, 0, 0, 400},    {400, 120, false, 0, 0, 60},
      {1000, 994, false, 30, 459, 459}, {3000, 2994, false, 30, 459, 600}, {640, 634, false, 30, 600, 574},
      {1000, 994, true, 333, 459, 333},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TreeSplitterPosition(c.frameWidth, c.total, 4, c.userMoved, c.current, c.treeNeeded), c.expected)
        << c.frameWidth << " " << c.treeNeeded;
  EXPECT_EQ(ClampSplitterPosition(900, 1000, 4, 56), 900);
  EXPECT_EQ(ClampSplitterPosition(990, 1000, 4, 56), 940);
  EXPECT_TRUE(HitsSplitterBar(200, 200, 4, 2));
  // The first argument is the probed position. The zone covers the bar and the tolerance after it,
  // 200 to 200 + 4 + 2 = 206 inclusive; there is no tolerance before the bar, so 199 misses.
  EXPECT_TRUE(HitsSplitterBar(206, 200, 4, 2));
  EXPECT_FALSE(HitsSplitterBar(207, 200, 4, 2));
  EXPECT_FALSE(HitsSplitterBar(199, 200, 4, 2));
  EXPECT_EQ(NavbarSplitterPosition(300, 40), 260);
  // A navigation bar higher than the space available gives 0, not 20 - 40 = -20.
  EXPECT_EQ(NavbarSplitterPosition(20, 40), 0);
}

TEST(NavbarLayout, Row) {
  struct Case {
    const char* name;
    NavbarLayoutInput in;
    NavbarLayout out;
  };
  // The label fills what lies between the tool bar and the close button. With a logo, 40 + 120 =
  // 160 starts the label and 300 - 50 = 250 ends it. At a width of 200 the button would start at
  // 150, left of 160, and is hidden, though the label still ends at 150. Without a logo the button
  // stays visible despite the same kind of overlap. A part that is not shown gets width 0.
  const Case cases[] = {
      {"toolbar only", {0, 300, false, 0, true, 120, false, 50}, {0, 0, 0, 120, 120, 300, 0, false}},
      {"logo, toolbar, close", {0, 300, true, 40, true, 120, true, 50}, {0, 40, 40, 120, 160, 250, 250, true}},
      {"narrow with logo hides close", {0, 200, true, 40, true, 120, true, 50}, {0, 40, 40, 120, 160, 150, 150, false}},
      {"narrow without logo keeps close",
       {0, 150, false, 40, true, 120, true, 50},
       {0, 0, 0, 120, 120, 100, 100, true}},
      {"no toolbar", {5, 300, true, 30, false, 120, false, 50}, {5, 30, 0, 0, 35, 300, 0, false}},
  };
  for (const Case& c : cases) {
    const NavbarLayout out = CalculateNavbarLayout(c.in);
    EXPECT_EQ(out.logoLeft, c.out.logoLeft) << c.name;
    EXPECT_EQ(out.logoWidth, c.out.logoWidth) << c.name;
    EXPECT_EQ(out.toolbarLeft, c.out.toolbarLeft) << c.name;
    EXPECT_EQ(out.toolbarWidth, c.out.toolbarWidth) << c.name;
    EXPECT_EQ(out.labelLeft, c.out.labelLeft) << c.name;
    EXPECT_EQ(out.labelRight, c.out.labelRight) << c.name;
    EXPECT_EQ(out.closeLeft, c.out.closeLeft) << c.name;
    EXPECT_EQ(out.closeVisible, c.out.closeVisible) << c.name;
  }
}

// The frame's size for its panels' needs: the widest of the header and the tree beside the
// display (or the navigation bar) within the side spacing; the bands above the taller of the tree
// and the display over the navigation bar.
TEST(FrameLayout, NeededSize) {
  FrameNeeds needs;
  needs.bandsHeight = 130;
  needs.headerWidth = 700;
  needs.treeShown = true;
  needs.treeWidth = 459;
  needs.treeHeight = 200;
  needs.splitterBar = 4;
  needs.displayWidth = 400;
  needs.displayHeight = 150;
  needs.navbarWidth = 250;
  needs.navbarHeight = 24;
  // Tree, bar and display need 459 + 4 + 400 = 863, more than the header's 700. The tree's 200
  // exceeds the display over the navigation bar, 150 + 24 = 174.
  EXPECT_EQ(FrameNeededSize(needs), (PanelSize{3 + 863 + 3, 130 + 200}));
  needs.displayHeight = 300;
  needs.navbarWidth = 500;
  EXPECT_EQ(FrameNeededSize(needs), (PanelSize{3 + 963 + 3, 130 + 324}));
  needs.treeShown = false;  // the header is then the widest
  EXPECT_EQ(FrameNeededSize(needs), (PanelSize{3 + 700 + 3, 130 + 324}));
  // A height of -1 marks an absent bar and must not be added as a number: the result is 300, not
  // 299.
  needs.navbarHeight = -1;  // module mode: no navigation bar
  EXPECT_EQ(FrameNeededSize(needs), (PanelSize{3 + 700 + 3, 130 + 300}));
}

TEST(NavbarLayout, NeededWidth) {
  const NavbarLayoutInput all{0, 300, true, 40, true, 120, true, 50};
  EXPECT_EQ(NavbarNeededWidth(all, 70), 40 + 120 + 70 + 50);
  // The logo and close widths are set here but switched off, so neither 40 nor 50 enters the sum.
  const NavbarLayoutInput toolbarOnly{0, 300, false, 40, true, 120, false, 50};
  EXPECT_EQ(NavbarNeededWidth(toolbarOnly, 70), 120 + 70);
}

TEST(NavbarLayout, NeededHeight) {
  // The logo raises the row above its minimum of 24 only when it is shown and higher than that.
  EXPECT_EQ(NavbarNeededHeight(true, 40), 40);
  EXPECT_EQ(NavbarNeededHeight(true, 16), 24);
  EXPECT_EQ(NavbarNeededHeight(true, 0), 24);
  EXPECT_EQ(NavbarNeededHeight(false, 40), 24);
}

TEST(HeaderReferences, StatusByConnection) {
  struct Case {
    const char *offline, *online;
    bool differ;
    int32_t status, stateOnline, stateOffline;  // status given; results for states 0 and 2
  };
  // State 0 picks the online reference and state 2 the offline one. If only one is given it serves
  // both states, and if both are empty the status passed in comes back. The comparison is
  // case-sensitive: "online" yields 0, the same as "OFFLINE".
  const Case cases[] = {
      {"OFFLINE", "ONLINE", true, 0, 1, 0},
      {"OFFLINE", "OFFLINE", false, 1, 0, 0},
      {"ONLINE", "", false, 0, 1, 1},
      {"", "", false, 1, 1, 1},
      {"", "", false, 0, 0, 0},
      {"online", "", false, 1, 0, 0},
      {"", "ONLINE", false, 0, 1, 1},
      {"ONLINE", "OFFLINE", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    HeaderRefs refs;
    refs.Set(c.offline, c.online);
    EXPECT_EQ(refs.Differ(), c.differ) << c.offline << "/" << c.online;
    EXPECT_EQ(refs.Status(c.status, 0), c.stateOnline) << c.offline << "/" << c.online;
    EXPECT_EQ(refs.Status(c.status, 2), c.stateOffline) << c.offline << "/" << c.online;
  }
}

TEST(OpenDisplays, OldestEvictedAndReselectionReorders) {
  MruDisplays mru(2);
  EXPECT_TRUE(mru.Touch("A").empty());
  EXPECT_TRUE(mru.Touch("B").empty());
  // Touch returns the ids that had to go, oldest first, and Ids lists the rest from oldest to
  // newest. Touching a kept id only moves it to the end.
  EXPECT_EQ(mru.Touch("C"), std::vector<std::string>{"A"});
  EXPECT_TRUE(mru.Touch("B").empty());
  EXPECT_TRUE(mru.Touch("C").empty());
  EXPECT_EQ(mru.Ids(), (std::vector<std::string>{"B", "C"}));
  // Lowering the capacity evicts nothing by itself; the next Touch reports both B and C.
  mru.SetCapacity(1);
  EXPECT_EQ(mru.Touch("D"), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(mru.Ids(), std::vector<std::string>{"D"});
}

}  // namespace
