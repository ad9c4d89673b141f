#pragma once
// CTreeListCtrl: the tree of one navigation module as a model without widgets. It keeps every
// item in insertion order (the index is the item handle; children always follow their parent),
// and a list of rows for the visible items only. Expanding inserts the rows of a subtree below
// its parent, collapsing deletes them, and hiding an item (not valid, not displayable, not in
// the device's menu) removes its row and those of its subtree. Row changes run as queued
// operations with stacked redraw: an operation queued while one runs (from a report the parent
// handles) is carried out by the same drain. Each tree has its own queue and redraw counter.
//
// The tree reports selection, expanding and collapsing to its parent, and tells its view which
// rows changed; both are optional.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Variant;

namespace kv::fparts {

// Drawing flags of an item's icon value (the low 8 bits are the image index).
inline constexpr int32_t kIconBold = 0x0100;
inline constexpr int32_t kIconRed = 0x1000;
inline constexpr int32_t kIconBlue = 0x2000;
inline constexpr int32_t kIconNavy = 0x4000;
// The item type that the menu filter always keeps (a module item).
inline constexpr int32_t kItemTypeModule = 5;
// Longest tool-tip text, in characters.
inline constexpr int32_t kMaxTipChars = 79;

// State images of a row: a plus box, a minus box, nothing.
enum StateImage : int32_t { kStatePlus = 1, kStateMinus = 2, kStateNone = 3 };

// How a row is painted by its icon value's flags.
struct ItemLook {
  bool bold = false;            // weight 700
  std::optional<uint32_t> rgb;  // 0xRRGGBB text colour; none: the list's own
  bool operator==(const ItemLook&) const = default;
};
ItemLook LookOfIcon(int32_t iconValue);

// The tip of a label that does not fit: the label (at most kMaxTipChars characters) when its
// text width plus its left edge plus 4 exceeds the client width, else "".
std::string ClippedLabelTip(const std::string& label, int32_t textWidth, int32_t left, int32_t clientWidth);

// Keys of the tree's key handler.
enum class TreeKey { kEnter, kAdd, kMultiply, kSubtract, kLeft, kRight, kStar };

// The messages a tree sends its parent (values of the navigation messages).
inline constexpr int32_t kTreeSelChanged = 1125;
inline constexpr int32_t kTreeItemExpanded = 1126;
inline constexpr int32_t kTreeItemCollapsed = 1127;

class ITreeListParent {
public:
  // message: kTreeSelChanged, kTreeItemExpanded or kTreeItemCollapsed.
  virtual void TreeNotify(int32_t moduleId, int32_t message, int32_t item) = 0;

protected:
  ~ITreeListParent() = default;
};

class ITreeListView {
public:
  virtual void RowsReset() = 0;              // rows were inserted or deleted: read them all again
  virtual void RowChanged(int32_t row) = 0;  // the texts or the image of one row changed
  virtual void SelectRow(int32_t row) = 0;   // select and focus the row, scroll it into view
  virtual void SetRedraw(bool on) = 0;

protected:
  ~ITreeListView() = default;
};

struct CTreeListItem {
  int32_t level = 0;
  int32_t icon = 0;
  std::string texts[3];  // label, value, unit (as received)
  bool collapsed = true;
  std::vector<int32_t> children;
  std::string id;
  bool shown = true;
  bool valid = true;
  bool displayValid = true;
  bool inMenu = true;
  int32_t parent = -1;
  int32_t row = -1;
  std::map<std::string, std::pair<std::string, std::string>> conditionalLabels;
  bool pseudoId = false;
  int32_t type = 0;
};

// "__" followed by a digit, at least three characters.
bool IsPseudoIdentifier(const std::string& id);

class CTreeListCtrl {
public:
  explicit CTreeListCtrl(int32_t moduleId = 0, ITreeListParent* parent = nullptr);

  void SetParent(ITreeListParent* parent) { parent_ = parent; }
  void SetView(ITreeListView* view) { view_ = view; }
  int32_t ModuleId() const { return moduleId_; }
  void SetLanguage(std::string language) { language_ = std::move(language); }
  const std::string& GetLanguage() const { return language_; }
  void SetModuleText(std::string text) { moduleText_ = std::move(text); }
  const std::string& GetModuleText() const { return moduleText_; }
  void SetExpandLevels(int32_t levels) { expandLevels_ = levels; }

  // The new item's handle. parent -1: a top-level item, which gets a row at once.
  int32_t InsertItem(const std::string& id, const std::string& label, int32_t iconValue, int32_t type, int32_t parent);
  bool ValidItem(int32_t handle) const { return handle >= 0 && handle < ItemCount(); }
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }
  const CTreeListItem& Item(int32_t handle) const { return items_[static_cast<size_t>(handle)]; }

  void SetItemText(int32_t handle, int32_t column, const std::string& text);
  void SetItemIcon(int32_t handle, int32_t iconValue);
  void SetItemValidity(int32_t handle, bool valid);
  void SetItemDisplayValidity(int32_t handle, bool valid);
  void SetItemInMenu(int32_t handle, bool inMenu);
  void ApplyMenuItems(int32_t handle, const Variant& menu);
  void SetConditionalLabels(int32_t handle, const Variant& labels);
  void ApplyLabelRef(int32_t handle, const Variant& reference);

  // Selection with fall-back; false when no visible item was found.
  bool SelectItem(int32_t handle, bool forward);
  // Reports every top-level item through report, then expands the first level as configured.
  template <class Report>
  void ExpandRoot(Report report) {
    for (int32_t h = 0; h < ItemCount(); ++h)
      if (items_[static_cast<size_t>(h)].parent < 0) report(h);
    ExpandInitialLevel();
  }
  void ExpandPath(const std::string& path);

  // Operations the view's user actions start.
  void Expand(int32_t handle, bool allLevels = false);
  void Collapse(int32_t handle);
  void ToggleRow(int32_t row);      // a click on the expand box, a double click
  void OnItemChanged(int32_t row);  // the user selected this row
  void OnKey(TreeKey key);

  // Rows.
  int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
  int32_t ItemOfRow(int32_t row) const;
  StateImage StateImageOf(int32_t handle) const;
  // The label without access-key marks, the value, the unit in the tree's language.
  std::string ShownText(int32_t handle, int32_t column) const;
  bool Visible(int32_t handle) const;
  int32_t SelectedItem() const { return selected_; }
  int32_t LastReportedItem() const { return lastReported_; }
  bool Updating() const { return redraw_ > 0; }  // the wait cursor shows

private:
  enum class OpKind { kCollapse, kExpand, kShowHide };
  struct Operation {
    OpKind kind;
    int32_t item;
    bool allLevels;
  };

  CTreeListItem& At(int32_t handle) { return items_[static_cast<size_t>(handle)]; }
  void Queue(Operation op);
  void Run(const Operation& op);
  void RunCollapse(int32_t x);
  void RunExpand(int32_t x, bool allLevels);
  void RunShowHide(int32_t x);
  void StackedRedraw(bool on);
  void RowsChanged();
  void TextChanged(int32_t handle);
  void ExpandLook(int32_t handle, bool expanded);
  void Notify(int32_t message, int32_t item);
  // Inserts rows for item and, when expanded, its shown descendants below expanded parents,
  // from row at; returns the row after the inserted block.
  int32_t InsertBlock(int32_t item, int32_t at);
  void DeleteRows(int32_t first, int32_t count);
  void Renumber(int32_t fromRow);
  int32_t SubtreeEnd(int32_t handle) const;  // first item after the subtree
  bool IsAncestor(int32_t ancestor, int32_t item) const;
  void SetShown(int32_t handle);
  void SelectVisible(int32_t handle);
  void ExpandInitialLevel();

  int32_t moduleId_;
  ITreeListParent* parent_;
  ITreeListView* view_ = nullptr;
  std::vector<CTreeListItem> items_;
  std::vector<int32_t> rows_;  // row -> item
  std::string language_;
  std::string moduleText_;
  int32_t expandLevels_ = 0;
  std::deque<Operation> queue_;
  int32_t redraw_ = 0;
  bool rowsDirty_ = false;
  int32_t deleting_ = 0;
  int32_t reselecting_ = 0;
  int32_t selected_ = -1;
  int32_t lastReported_ = -1;
};

}  // namespace kv::fparts
