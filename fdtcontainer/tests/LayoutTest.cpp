/*
 * Feeds plain numbers to ComputeLayout and checks the rectangles, visibility flags and status that
 * come back, so no window is needed. The layout tests start from one shared set of inputs and
 * change just the values a case is about. Two smaller helpers are checked beside it: one centres a
 * picture in an area, the other lists, in the order of trying, the file paths for the online
 * status page.
 */
#include <gtest/gtest.h>

#include "fdtcontainer/ContainerLayout.h"

namespace kv::fdtcontainer {
namespace {

using Status = LayoutResult::Status;

LayoutInputs Base() {
  LayoutInputs in;
  in.width = 600;
  in.height = 400;
  in.smallBarHeight = 22;
  in.bigBarHeight = 44;
  in.tabBarHeight = 24;
  in.minPageWidth = 100;
  in.minPageHeight = 100;
  in.indicatorLeft = 450;
  in.leftWidth = 60;
  return in;
}

// Rectangles read left, top, width, height. With the 44-high bar the status bar starts at 400 - 44
// = 356 and runs from leftWidth 60 to indicatorLeft 450, so it is 390 wide; one unit stays free
// above it, which leaves the pane 355. A second tab takes 24 from the top of the pages, leaving
// 331. In the offline row the pages keep that size but move to -(600 + 10) and -(331 + 10).
TEST(Layout, Table) {
  struct Case {
    const char* name;
    int32_t style, tabs;
    bool offlineRequired;
    int32_t indicatorLeft;
    // An empty optional means the layout decides nothing about that bar; style 5 expects this for
    // both, which differs from an explicit false.
    std::optional<bool> small, big;
    Status status;
    Rect statusRect, tabStrip, pane, pages;
    bool tabsVisible;
  } cases[] = {
      {"big bar, one tab",
       2,
       1,
       false,
       450,
       false,
       true,
       Status::Placed,
       {60, 356, 390, 44},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       false},
      {"big bar, two tabs: pages take the client area",
       2,
       2,
       false,
       450,
       false,
       true,
       Status::Placed,
       {60, 356, 390, 44},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       {0, 24, 600, 331},
       true},
      {"small bar",
       1,
       2,
       false,
       450,
       true,
       false,
       Status::Placed,
       {60, 378, 390, 22},
       {0, 0, 600, 377},
       {0, 0, 600, 377},
       {0, 24, 600, 353},
       true},
      {"no bar: pages to the bottom edge",
       0,
       1,
       false,
       450,
       false,
       false,
       Status::Hidden,
       {},
       {0, 0, 600, 399},
       {0, 0, 600, 399},
       {0, 0, 600, 399},
       false},
      {"style 5 keeps the bars, no page area",
       5,
       1,
       false,
       450,
       std::nullopt,
       std::nullopt,
       Status::Unchanged,
       {},
       {0, 0, 600, 400},
       {0, 0, 600, 0},
       {0, 0, 600, 400},
       false},
      {"narrow: the status bar stays where it was",
       2,
       1,
       false,
       61,
       false,
       true,
       Status::ShownInPlace,
       {},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       false},
      {"offline while online is required: pages out of view",
       2,
       2,
       true,
       450,
       false,
       true,
       Status::Placed,
       {60, 356, 390, 44},
       {0, 0, 600, 355},
       {0, 0, 600, 355},
       {-610, -341, 600, 331},
       false},
  };
  for (const Case& c : cases) {
    LayoutInputs in = Base();
    in.style = c.style;
    in.tabCount = c.tabs;
    in.offlineRequired = c.offlineRequired;
    in.indicatorLeft = c.indicatorLeft;
    const LayoutResult r = ComputeLayout(in);
    EXPECT_FALSE(r.grownWidth || r.grownHeight) << c.name;
    EXPECT_EQ(r.smallBarVisible, c.small) << c.name;
    EXPECT_EQ(r.bigBarVisible, c.big) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    // Rows with another status leave statusRect empty because the layout sets no position for
    // them, so the rectangle is compared for Placed alone.
    if (c.status == Status::Placed) {
      EXPECT_EQ(r.statusRect, c.statusRect) << c.name;
      EXPECT_EQ(r.doubleHeight, c.style == 2) << c.name;
    }
    EXPECT_EQ(r.tabStrip, c.tabStrip) << c.name;
    EXPECT_EQ(r.pane, c.pane) << c.name;
    EXPECT_EQ(r.pages, c.pages) << c.name;
    EXPECT_EQ(r.tabsVisible, c.tabsVisible) << c.name;
  }
}

// The least height is the sum of what is stacked: 44 + 24 + 100 = 168. Inputs exactly at the
// minimum must not grow, and with one tab 44 + 100 = 144 is enough.
TEST(Layout, BelowTheMinimumGrowsToIt) {
  LayoutInputs in = Base();
  in.width = 50;
  in.height = 120;
  in.tabCount = 2;
  in.style = 2;
  const LayoutResult r = ComputeLayout(in);
  EXPECT_EQ(r.grownWidth, 100);
  EXPECT_EQ(r.grownHeight, 44 + 24 + 100);
  in.width = 100;
  in.height = 168;
  const LayoutResult exact = ComputeLayout(in);
  EXPECT_FALSE(exact.grownWidth || exact.grownHeight);
  in.tabCount = 1;  // no strip frame with one tab
  in.height = 144;
  EXPECT_FALSE(ComputeLayout(in).grownHeight);
}

TEST(Layout, PictureCentring) {
  EXPECT_EQ(CentrePicture(200, 100, 96, 48), (Rect{52, 26, 96, 48}));
  EXPECT_EQ(CentrePicture(200, 48, 96, 48), (Rect{52, 0, 96, 48}));
  // The left offset may go negative, (50 - 96) / 2 = -23, so a wide picture overhangs both sides
  // equally, but the top stops at 0 instead of -14.
  EXPECT_EQ(CentrePicture(50, 20, 96, 48), (Rect{-23, 0, 96, 48}));
}

// Both directories are tried with the language and the plain name before English is tried in
// either. A trailing slash on a directory must not be doubled.
TEST(Layout, OnlineStatusCandidates) {
  EXPECT_EQ(OnlineStatusCandidates("/d", "/l/", "de"),
            (std::vector<std::string>{"/d/OnlineStatus_de.html", "/d/OnlineStatus.html", "/l/OnlineStatus_de.html",
                                      "/l/OnlineStatus.html", "/d/OnlineStatus_EN.html", "/l/OnlineStatus_EN.html"}));
  // English: no further English attempt.
  EXPECT_EQ(OnlineStatusCandidates("/d", "/l", "en").size(), 4u);
  // The language is compared without regard to case, so "EN" also drops the two English attempts.
  EXPECT_EQ(OnlineStatusCandidates("/d", "/l", "EN").size(), 4u);
}

}  // namespace
}  // namespace kv::fdtcontainer
