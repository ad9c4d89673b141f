/*
 * Works out where the container's parts go by plain arithmetic, without touching a widget or
 * keeping anything between calls. ComputeLayout takes the bottom bar off the height, then the tab
 * bar, and leaves the rest to the pages. The caller applies the result, and enlarges the container
 * first if a grown size is set.
 */
#include "fdtcontainer/ContainerLayout.h"
#include "platform/trace/Discard.h"

#include <algorithm>
#include <cctype>

namespace kv::fdtcontainer {

LayoutResult ComputeLayout(const LayoutInputs& in) {
  LayoutResult r;
  const bool knownStyle = in.style >= 0 && in.style <= 2;
  const int32_t barHeight = in.style == 1 ? in.smallBarHeight : in.style == 2 ? in.bigBarHeight : 0;
  const bool twoTabs = in.tabCount >= 2;
  // The minimum: bar, strip frame and the largest page.
  const int32_t minHeight = barHeight + (twoTabs ? in.tabBarHeight : 0) + in.minPageHeight;
  const int32_t minWidth = in.minPageWidth;
  if (in.width < minWidth) r.grownWidth = minWidth;
  if (in.height < minHeight) r.grownHeight = minHeight;

  int32_t barTop = in.height;
  if (in.style == 1 || in.style == 2) {
    r.smallBarVisible = in.style == 1;
    r.bigBarVisible = in.style == 2;
    barTop = in.height - barHeight;
    r.bar = Rect{0, barTop, in.width, barHeight};
    r.doubleHeight = in.style == 2;
    // Needs a gap of at least 2 pixels. With leftWidth 180 and the indicator at 300, the status
    // bar starts at 180 and is 120 wide.
    if (in.indicatorLeft - 1 > in.leftWidth) {
      r.status = LayoutResult::Status::Placed;
      r.statusRect = Rect{in.leftWidth, barTop, in.indicatorLeft - in.leftWidth, barHeight};
    } else {
      r.status = LayoutResult::Status::ShownInPlace;
    }
  } else if (in.style == 0) {
    r.smallBarVisible = r.bigBarVisible = false;
    r.status = LayoutResult::Status::Hidden;
  } else {
    barTop = 0;
  }
  kv::Discard(knownStyle);

  // One pixel stays free above the bar: height 300 with a 44 pixel bar gives barTop 256 and a
  // strip 255 high.
  if (barTop >= 1) {
    r.tabStrip = Rect{0, 0, in.width, barTop - 1};
    r.pane = r.tabStrip;
  } else {
    r.tabStrip = Rect{0, 0, in.width, in.height};
    r.pane = Rect{0, 0, in.width, 0};
  }
  const Rect client = twoTabs ? Rect{r.tabStrip.left, r.tabStrip.top + in.tabBarHeight, r.tabStrip.width,
                                     std::max(0, r.tabStrip.height - in.tabBarHeight)}
                              : r.tabStrip;
  if (in.offlineRequired) {
    r.tabsVisible = false;
    // Pages of 300 by 200 go to -310, -210: out of view, but at their normal size.
    r.pages = Rect{-client.width - 10, -client.height - 10, client.width, client.height};
  } else {
    r.tabsVisible = twoTabs;
    r.pages = client;
  }
  return r;
}

Rect CentrePicture(int32_t paneWidth, int32_t paneHeight, int32_t pictureWidth, int32_t pictureHeight) {
  // A picture too high for the pane starts at the top, while one too wide gets a negative left and
  // is cropped evenly on both sides.
  const int32_t top = paneHeight > pictureHeight ? (paneHeight - pictureHeight) / 2 : 0;
  return Rect{(paneWidth - pictureWidth) / 2, top, pictureWidth, pictureHeight};
}

std::vector<std::string> OnlineStatusCandidates(const std::string& dataFolder, const std::string& libraryFolder,
                                                const std::string& language) {
  auto file = [](const std::string& folder, const std::string& suffix) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + "OnlineStatus" + suffix + ".html";
  };
  std::vector<std::string> out{file(dataFolder, "_" + language), file(dataFolder, ""),
                               file(libraryFolder, "_" + language), file(libraryFolder, "")};
  std::string upper = language;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Compared in upper case, so "en" adds no second English pair; the file names keep the language
  // as given.
  if (upper != "EN") {
    out.push_back(file(dataFolder, "_EN"));
    out.push_back(file(libraryFolder, "_EN"));
  }
  return out;
}

}  // namespace kv::fdtcontainer
