#pragma once
// The arithmetic of the frame's panels as pure functions: the four bands of the frame (menu bar,
// tool bar, header, main area), the tree splitter's bar, the navigation bar's row and height, the
// header's data set from its references, and the list of open displays.

#include <cstdint>
#include <string>
#include <vector>

namespace kv::gframe {

// The frame's layout constants.
inline constexpr int32_t kSpacingLeft = 3;
inline constexpr int32_t kSpacingRight = 3;
inline constexpr int32_t kHeightToolbar = 24;
inline constexpr int32_t kHeightHeader = 80;
inline constexpr int32_t kHeightNavibar = 24;
inline constexpr int32_t kTreeSplitterMinPane = 56;

struct PanelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const PanelRect&) const = default;
};

struct LayoutInput {
  int32_t clientWidth = 0, clientHeight = 0;
  bool layoutSuspended = false;  // the client area counts as empty (the splash is showing)
  bool menuBarEnabled = false;
  int32_t menuBarHeight = 0;
  PanelRect previousMenuBar;  // its bottom stays when the menu bar reports no height
  bool headerShown = true;
  int32_t headerNeededHeight = 0;  // the header control's need
};

struct PanelLayout {
  PanelRect header, menuBar, toolBar, main;
};

PanelLayout CalculateLayout(const LayoutInput& in);

// The header's height: 0 while hidden, otherwise the control's need but at least 80.
int32_t HeaderHeight(bool shown, int32_t needed);

// A splitter bar position kept so that both panes have at least minPane.
int32_t ClampSplitterPosition(int32_t position, int32_t total, int32_t barWidth, int32_t minPane);
// Where the tree splitter's bar goes on a resize: a fifth of the frame's width, but at least the
// width the tree needs (its entries, columns and tabs whole), unless the user moved it (then it
// stays where it is).
int32_t TreeSplitterPosition(int32_t frameWidth, int32_t total, int32_t barWidth, bool userMoved, int32_t current,
                             int32_t treeNeeded);
// Whether a mouse press at x lies on the tree splitter's bar.
bool HitsSplitterBar(int32_t x, int32_t barPosition, int32_t barWidth, int32_t edge);
// The display splitter's bar: the navigation bar below it gets exactly its needed height.
int32_t NavbarSplitterPosition(int32_t splitterHeight, int32_t neededHeight);

// What the frame's panels need to show everything whole, and the frame's size from it (its size
// hint): the bands above the main area, then the tree beside the display with the navigation
// bar below it, within the frame's side spacing.
struct FrameNeeds {
  int32_t bandsHeight = 0;  // menu bar, tool bar and header
  int32_t headerWidth = 0;
  bool treeShown = false;
  int32_t treeWidth = 0, treeHeight = 0;
  int32_t splitterBar = 0;
  int32_t displayWidth = 0, displayHeight = 0;
  int32_t navbarWidth = 0, navbarHeight = 0;  // navbarHeight < 0: no navigation bar
};
struct PanelSize {
  int32_t width = 0, height = 0;
  bool operator==(const PanelSize&) const = default;
};
PanelSize FrameNeededSize(const FrameNeeds& needs);

// The navigation bar's row, left to right: logo, tool bar, label, close button at the right edge.
struct NavbarLayoutInput {
  int32_t clientLeft = 0, clientRight = 0;
  bool logoShown = false;
  int32_t logoWidth = 0;
  bool toolbarShown = true;
  int32_t toolbarWidth = 0;
  bool closeShown = false;
  int32_t closeWidth = 0;
};
struct NavbarLayout {
  int32_t logoLeft = 0, logoWidth = 0;
  int32_t toolbarLeft = 0, toolbarWidth = 0;
  int32_t labelLeft = 0, labelRight = 0;
  int32_t closeLeft = 0;
  bool closeVisible = false;
};
NavbarLayout CalculateNavbarLayout(const NavbarLayoutInput& in);
// The row's width with a label of labelWidth whole (the client's left edge is not counted).
int32_t NavbarNeededWidth(const NavbarLayoutInput& in, int32_t labelWidth);
// 24, or the logo's height when a shown logo is higher.
int32_t NavbarNeededHeight(bool logoShown, int32_t pictureHeight);

// The header's offline and online references ("ONLINE" names the online data set).
class HeaderRefs {
public:
  void Set(const std::string& offline, const std::string& online);
  // The header's data set for the status and the connection state (0 online).
  int32_t Status(int32_t status, int32_t connectionState) const;
  bool Given() const { return given_; }
  bool Differ() const { return differ_; }
  const std::string& Offline() const { return offline_; }
  const std::string& Online() const { return online_; }

private:
  std::string offline_, online_;
  bool given_ = false, differ_ = false;
};

// The open displays, oldest first. Touch makes the id the newest; when it was not open, the
// oldest ids are evicted (returned, oldest first) until there is room for it.
class MruDisplays {
public:
  explicit MruDisplays(int32_t capacity = 10) : capacity_(capacity) {}
  std::vector<std::string> Touch(const std::string& id);
  void SetCapacity(int32_t capacity) { capacity_ = capacity; }
  int32_t Capacity() const { return capacity_; }
  const std::vector<std::string>& Ids() const { return ids_; }
  void Clear() { ids_.clear(); }

private:
  int32_t capacity_;
  std::vector<std::string> ids_;
};

}  // namespace kv::gframe
