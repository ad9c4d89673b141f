/*
 * Turns plain numbers into panel positions without touching a window, so a caller gathers the
 * sizes, calls in and places the result itself. CalculateLayout stacks the bands downwards, each
 * starting at the bottom of the one above, and asks HeaderHeight for the header's share. The
 * splitter, navigation bar and needed-size functions keep no state either. HeaderRefs and
 * MruDisplays do remember: Status answers from what Set stored, and each Touch changes the list
 * the next one works on.
 */
#include "genericframe/PanelLayout.h"

#include <algorithm>

namespace kv::gframe {

int32_t HeaderHeight(bool shown, int32_t needed) { return shown ? std::max(needed, kHeightHeader) : 0; }

PanelLayout CalculateLayout(const LayoutInput& in) {
  // A suspended layout computes with a 0 by 0 client area, so right becomes -3 and the main area's
  // bottom 0, while the bands keep their heights.
  const int32_t width = in.layoutSuspended ? 0 : in.clientWidth;
  const int32_t height = in.layoutSuspended ? 0 : in.clientHeight;
  const int32_t left = kSpacingLeft;
  const int32_t right = width - kSpacingRight;
  PanelLayout out;
  out.menuBar = in.previousMenuBar;
  int32_t top = 0;
  if (in.menuBarEnabled) {
    out.menuBar.top = 0;
    // Without a reported height the bottom copied from previousMenuBar stays, so the bands below
    // do not jump up.
    if (in.menuBarHeight > 0) out.menuBar.bottom = in.menuBarHeight;
    top = out.menuBar.bottom;
  }
  out.menuBar.left = left;
  out.menuBar.right = right;
  out.toolBar = {left, top, right, top + kHeightToolbar};
  const int32_t headerTop = out.toolBar.bottom;
  out.header = {left, headerTop, right, headerTop + HeaderHeight(in.headerShown, in.headerNeededHeight)};
  out.main = {left, out.header.bottom, right, height};
  return out;
}

int32_t ClampSplitterPosition(int32_t position, int32_t total, int32_t barWidth, int32_t minPane) {
  // The lower limit is applied last and wins when both panes cannot fit: total 100, bar 4 and
  // minPane 56 give most = 40, so position 70 drops to 40 and ends at 56.
  const int32_t most = total - barWidth - minPane;
  if (position > most) position = most;
  if (position < minPane) position = minPane;
  return position;
}

int32_t TreeSplitterPosition(int32_t frameWidth, int32_t total, int32_t barWidth, bool userMoved, int32_t current,
                             int32_t treeNeeded) {
  if (userMoved) return current;
  return ClampSplitterPosition(std::max(frameWidth / 5, treeNeeded), total, barWidth, kTreeSplitterMinPane);
}

PanelSize FrameNeededSize(const FrameNeeds& needs) {
  const int32_t tree = needs.treeShown ? needs.treeWidth + needs.splitterBar : 0;
  const int32_t main = tree + std::max(needs.displayWidth, needs.navbarWidth);
  const int32_t displays = needs.displayHeight + std::max(needs.navbarHeight, 0);
  return {kSpacingLeft + std::max(needs.headerWidth, main) + kSpacingRight,
          needs.bandsHeight + std::max(needs.treeShown ? needs.treeHeight : 0, displays)};
}

bool HitsSplitterBar(int32_t x, int32_t barPosition, int32_t barWidth, int32_t edge) {
  return x >= barPosition && x <= barPosition + barWidth + edge;
}

int32_t NavbarSplitterPosition(int32_t splitterHeight, int32_t neededHeight) {
  return std::max(0, splitterHeight - neededHeight);
}

NavbarLayout CalculateNavbarLayout(const NavbarLayoutInput& in) {
  NavbarLayout out;
  int32_t x = in.clientLeft;
  int32_t used = 0;
  out.labelRight = in.clientRight;
  if (in.logoShown) {
    out.logoLeft = x;
    out.logoWidth = in.logoWidth;
    x += in.logoWidth;
    used += in.logoWidth;
  }
  if (in.toolbarShown) {
    out.toolbarLeft = x;
    out.toolbarWidth = in.toolbarWidth;
    x += in.toolbarWidth;
    used += in.toolbarWidth;
  }
  if (in.closeShown) {
    out.closeLeft = in.clientRight - in.closeWidth;
    out.labelRight = out.closeLeft;
    // Only a shown logo can push the button out: a client of 100 with logo 60, tool bar 30 and
    // button 20 hides it, as 100 < 110.
    out.closeVisible = !(in.logoShown && in.clientRight - in.clientLeft < used + in.closeWidth);
  }
  out.labelLeft = x;
  return out;
}

int32_t NavbarNeededWidth(const NavbarLayoutInput& in, int32_t labelWidth) {
  return (in.logoShown ? in.logoWidth : 0) + (in.toolbarShown ? in.toolbarWidth : 0) + labelWidth +
         (in.closeShown ? in.closeWidth : 0);
}

int32_t NavbarNeededHeight(bool logoShown, int32_t pictureHeight) {
  return logoShown ? std::max(kHeightNavibar, pictureHeight) : kHeightNavibar;
}

void HeaderRefs::Set(const std::string& offline, const std::string& online) {
  offline_ = offline;
  online_ = online;
  given_ = false;
  if (offline_.empty())
    offline_ = online_;
  else
    given_ = true;
  // A single reference fills both sides, so differ_ ends up false; given_ stays false only when
  // both are empty.
  if (online_.empty())
    online_ = offline_;
  else
    given_ = true;
  differ_ = offline_ != online_;
}

int32_t HeaderRefs::Status(int32_t status, int32_t connectionState) const {
  if (!given_) return status;
  const std::string& ref = differ_ && connectionState == 0 ? online_ : offline_;
  return ref == "ONLINE" ? 1 : 0;
}

std::vector<std::string> MruDisplays::Touch(const std::string& id) {
  std::vector<std::string> evicted;
  const auto at = std::find(ids_.begin(), ids_.end(), id);
  if (at != ids_.end()) {
    ids_.erase(at);
  } else {
    // With capacity 3 and a, b, c open, touching a gives b, c, a, and touching d then evicts b.
    // The id is added even at capacity 0.
    while (!ids_.empty() && static_cast<int32_t>(ids_.size()) >= capacity_) {
      evicted.push_back(ids_.front());
      ids_.erase(ids_.begin());
    }
  }
  ids_.push_back(id);
  return evicted;
}

}  // namespace kv::gframe
