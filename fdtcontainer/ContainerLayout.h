#pragma once
// The container's layout as one pure function of measured sizes (pixels): bottom bar, status bar,
// tab strip, online-state pane and the rectangle the pages take. No widgets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fdtcontainer/ContainerRules.h"

namespace kv::fdtcontainer {

struct LayoutInputs {
  int32_t width = 0, height = 0;  // the control's inner size
  int32_t style = 2;              // bottom bar style
  int32_t smallBarHeight = 0, bigBarHeight = 0;
  int32_t tabCount = 0;
  int32_t tabBarHeight = 0;  // the strip's height minus its client height
  int32_t minPageWidth = 0, minPageHeight = 0;
  int32_t indicatorLeft = 0;     // left edge of the shown bar's indicator
  int32_t leftWidth = 0;         // buttons at the shown bar's left end
  bool offlineRequired = false;  // device offline while the function needs it online
};

struct LayoutResult {
  // Set when the control is below its minimum: the size it takes instead (the layout below is
  // for the size given; the resize lays it out again).
  std::optional<int32_t> grownWidth, grownHeight;
  // nullopt: the bars keep their visibility (a style out of range).
  std::optional<bool> smallBarVisible, bigBarVisible;
  Rect bar;  // the shown bar
  enum class Status { Unchanged, Hidden, ShownInPlace, Placed } status = Status::Unchanged;
  Rect statusRect;
  bool doubleHeight = false;
  Rect tabStrip;  // the strip with its client area
  Rect pane;      // online-state pane
  bool tabsVisible = false;
  Rect pages;  // every page and module
};

LayoutResult ComputeLayout(const LayoutInputs& in);

// The online-state pane's picture: centred across, centred down when it fits, else at top 0.
Rect CentrePicture(int32_t paneWidth, int32_t paneHeight, int32_t pictureWidth, int32_t pictureHeight);

// The online-state page files to try, in order.
std::vector<std::string> OnlineStatusCandidates(const std::string& dataFolder, const std::string& libraryFolder,
                                                const std::string& language);

}  // namespace kv::fdtcontainer
