/*
 * Keeps a tree as a flat list of items and derives from it the rows a view shows. items_ is
 * indexed by handle; rows_ lists the handles that have a row, and each item stores its row in
 * return, or -1. Expanding, collapsing and visibility changes go through Queue, which runs them
 * one after another inside a redraw batch, so a change requested from a notification waits its
 * turn. Items must be inserted depth first, because a subtree is read as a run of consecutive
 * handles.
 */
#include "framecontrols/navigation/TreeListCtrl.h"

#include <algorithm>

#include "displaycontrols/base/Logger.h"
#include "displaycontrols/controlbase/CBaseDisplayCtrl.h"
#include "displaycontrols/dtmobjects/VariantTable.h"
#include "platform/text/Mnemonics.h"
#include "platform/variant/Variant.h"

namespace kv::fparts {

using kv::dtm::TableCell;
using kv::dtm::TableRows;
using kv::dtm::VariantInt32;
using kv::dtm::VariantText;

// The colour tests run in order of precedence: navy wins over red and blue, red with blue gives a
// colour of its own, and only then does either count alone. Bold is independent of the colour.
ItemLook LookOfIcon(int32_t icon) {
  ItemLook look;
  look.bold = (icon & kIconBold) != 0;
  if (icon & kIconNavy)
    look.rgb = 0x0000F0;
  else if ((icon & kIconRed) && (icon & kIconBlue))
    look.rgb = 0xFFE600;
  else if (icon & kIconRed)
    look.rgb = 0xFF0000;
  else if (icon & kIconBlue)
    look.rgb = 0x0080C0;
  return look;
}

// The tip stays empty while the label fits with 4 to spare: width 90 at left 6 needs 100, so a
// client width of 100 gives no tip and 99 gives one.
std::string ClippedLabelTip(const std::string& label, int32_t textWidth, int32_t left, int32_t clientWidth) {
  if (textWidth + left + 4 <= clientWidth) return {};
  // Cut after kMaxTipChars characters, never inside a UTF-8 sequence.
  size_t pos = 0;
  for (int32_t chars = 0; pos < label.size() && chars < kMaxTipChars; ++chars) {
    ++pos;
    while (pos < label.size() && (static_cast<unsigned char>(label[pos]) & 0xC0) == 0x80) ++pos;
  }
  return label.substr(0, pos);
}

// Two underscores and a digit are enough: "__1" and "__2abc" match, "__a" and "_1" do not.
// ApplyMenuItems uses the result to decide whether children can be matched by identifier.
bool IsPseudoIdentifier(const std::string& id) {
  return id.size() >= 3 && id[0] == '_' && id[1] == '_' && id[2] >= '0' && id[2] <= '9';
}

CTreeListCtrl::CTreeListCtrl(int32_t moduleId, ITreeListParent* parent) : moduleId_(moduleId), parent_(parent) {}

// ---- items and rows -------------------------------------------------------------------------

int32_t CTreeListCtrl::InsertItem(const std::string& id, const std::string& label, int32_t iconValue, int32_t type,
                                  int32_t parent) {
  const int32_t handle = ItemCount();
  CTreeListItem item;
  item.texts[0] = label;
  item.id = id;
  item.icon = iconValue;
  item.type = type;
  item.pseudoId = IsPseudoIdentifier(id);
  // A child gets no row here, even under an open parent; a later expand or show operation inserts
  // it. With an unknown parent, such as -1, the item gets its row at once below.
  if (ValidItem(parent)) {
    CTreeListItem& p = At(parent);
    item.level = p.level + 1;
    item.parent = parent;
    p.children.push_back(handle);
    if (p.children.size() == 1 && p.row >= 0) ExpandLook(parent, false);
  }
  items_.push_back(std::move(item));
  if (items_.back().parent < 0) {
    items_.back().row = RowCount();
    rows_.push_back(handle);
    RowsChanged();
  }
  return handle;
}

int32_t CTreeListCtrl::ItemOfRow(int32_t row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)] : -1;
}

StateImage CTreeListCtrl::StateImageOf(int32_t handle) const {
  const CTreeListItem& item = Item(handle);
  // Hidden children count too, so an item whose children are all hidden keeps its plus or minus.
  if (item.children.empty()) return kStateNone;
  return item.collapsed ? kStatePlus : kStateMinus;
}

std::string CTreeListCtrl::ShownText(int32_t handle, int32_t column) const {
  const std::string& text = Item(handle).texts[column];
  // The description's labels mark the access key of their menu ("&Device"); a tree entry takes
  // no access key and shows the label without the mark.
  if (column == 0) return kv::StripMnemonics(text);
  return column == 2 ? kv::display::LanguageText(text, language_) : text;
}

bool CTreeListCtrl::Visible(int32_t handle) const {
  if (!ValidItem(handle)) return false;
  // A row alone is not proof of visibility: the flags change before the queued operation removes
  // the row, so the flags of the item and its ancestors are checked as well.
  for (int32_t h = handle; h >= 0; h = Item(h).parent) {
    const CTreeListItem& item = Item(h);
    if (item.row < 0 || !item.shown || !item.inMenu) return false;
  }
  return true;
}

// Returns the handle just past the subtree. With levels 0, 1, 2, 1, 0 the subtree of handle 1 ends
// at 3 and that of handle 0 at 4. A child appended after its parent's run of handles has ended
// would be missed.
int32_t CTreeListCtrl::SubtreeEnd(int32_t handle) const {
  int32_t end = handle + 1;
  while (end < ItemCount() && Item(end).level > Item(handle).level) ++end;
  return end;
}

bool CTreeListCtrl::IsAncestor(int32_t ancestor, int32_t item) const {
  if (!ValidItem(item)) return false;
  for (int32_t h = Item(item).parent; h >= 0; h = Item(h).parent)
    if (h == ancestor) return true;
  return false;
}

void CTreeListCtrl::SetItemText(int32_t handle, int32_t column, const std::string& text) {
  if (!ValidItem(handle) || column < 0 || column > 2) return;
  At(handle).texts[column] = text;
  TextChanged(handle);
}

void CTreeListCtrl::SetItemIcon(int32_t handle, int32_t iconValue) {
  if (!ValidItem(handle)) return;
  // Kept also while the item has no row, so that it shows the latest icon when it comes back.
  At(handle).icon = iconValue;
  TextChanged(handle);
}

// Inside a redraw batch the change only marks the rows dirty, and the end of the batch resets the
// view once; outside one, just this row is refreshed.
void CTreeListCtrl::TextChanged(int32_t handle) {
  const int32_t row = Item(handle).row;
  if (row < 0 || !view_) return;
  if (redraw_ > 0)
    rowsDirty_ = true;
  else
    view_->RowChanged(row);
}

void CTreeListCtrl::RowsChanged() {
  rowsDirty_ = true;
  if (redraw_ == 0 && view_) {
    rowsDirty_ = false;
    view_->RowsReset();
  }
}

// Swaps the icon pairs 0/6 and 1/7 (closed/open); other values stay as they are. An item without a
// row keeps its icon, since nothing of it is drawn.
void CTreeListCtrl::ExpandLook(int32_t handle, bool expanded) {
  CTreeListItem& item = At(handle);
  if (item.row < 0) return;
  if (expanded) {
    if (item.icon == 0)
      item.icon = 6;
    else if (item.icon == 1)
      item.icon = 7;
  } else {
    if (item.icon == 6)
      item.icon = 0;
    else if (item.icon == 7)
      item.icon = 1;
  }
  TextChanged(handle);
}

void CTreeListCtrl::Notify(int32_t message, int32_t item) {
  if (parent_) parent_->TreeNotify(moduleId_, message, item);
}

// ---- visibility flags -----------------------------------------------------------------------

void CTreeListCtrl::SetShown(int32_t handle) {
  CTreeListItem& item = At(handle);
  const bool shown = item.valid && item.displayValid;
  // Both validities must hold for the item to show, and an operation is queued only when the
  // combined result flips. Clearing the second flag of an item already hidden therefore queues
  // nothing.
  if (shown == item.shown) return;
  item.shown = shown;
  Queue({OpKind::kShowHide, handle, false});
}

void CTreeListCtrl::SetItemValidity(int32_t handle, bool valid) {
  if (!ValidItem(handle)) return;
  At(handle).valid = valid;
  SetShown(handle);
}

void CTreeListCtrl::SetItemDisplayValidity(int32_t handle, bool valid) {
  if (!ValidItem(handle)) return;
  At(handle).displayValid = valid;
  SetShown(handle);
}

void CTreeListCtrl::SetItemInMenu(int32_t handle, bool inMenu) {
  if (!ValidItem(handle) || At(handle).inMenu == inMenu) return;
  At(handle).inMenu = inMenu;
  Queue({OpKind::kShowHide, handle, false});
}

void CTreeListCtrl::ApplyMenuItems(int32_t handle, const Variant& menu) {
  if (!ValidItem(handle) || menu.Type() != (VT_ARRAY | VT_VARIANT)) return;
  // This is a copy, because SetItemInMenu can run operations that notify the parent while the loop
  // is still going.
  const std::vector<int32_t> children = Item(handle).children;
  const bool numbered = std::any_of(children.begin(), children.end(), [&](int32_t c) { return Item(c).pseudoId; });
  // One pseudo identifier among the children is enough to give up matching by identifier for all
  // of them: module items are put in the menu and the others keep their state.
  if (numbered) {
    for (int32_t c : children)
      if (Item(c).type == kItemTypeModule) SetItemInMenu(c, true);
    return;
  }
  std::vector<std::string> ids;
  const int32_t rows = TableRows(menu);
  for (int32_t r = 0; r < rows; ++r) {
    Variant id, flags, kind;
    if (!TableCell(menu, r, 0, &id) || !TableCell(menu, r, 1, &flags) || !TableCell(menu, r, 2, &kind)) continue;
    const std::string text = VariantText(id);
    // A row counts only with a non-empty identifier, a third cell of type VT_I2 and bit 4 clear in
    // the second: flags 3 pass, flags 5 (4 + 1) do not.
    if (text.empty() || kind.Type() != VT_I2 || (VariantInt32(flags) & 4) != 0) continue;
    ids.push_back(text);
  }
  for (int32_t c : children) {
    const bool listed = std::find(ids.begin(), ids.end(), Item(c).id) != ids.end();
    // Children missing from the table leave the menu, so a table without usable rows hides every
    // child except module items.
    SetItemInMenu(c, listed || Item(c).type == kItemTypeModule);
  }
}

void CTreeListCtrl::SetConditionalLabels(int32_t handle, const Variant& labels) {
  if (!ValidItem(handle)) return;
  auto& table = At(handle).conditionalLabels;
  // The old labels go before the type check, so passing anything other than a table simply empties
  // the list.
  table.clear();
  if (labels.Type() != (VT_ARRAY | VT_VARIANT)) return;
  const int32_t rows = TableRows(labels);
  for (int32_t r = 0; r < rows; ++r) {
    Variant key, label, second;
    if (!TableCell(labels, r, 0, &key)) continue;
    TableCell(labels, r, 1, &label);
    TableCell(labels, r, 2, &second);
    const std::string k = VariantText(key);
    if (k.empty()) continue;
    const std::string l = VariantText(label), s = VariantText(second);
    // When a key repeats, later non-empty texts replace earlier ones and empty ones leave them
    // alone: ("A", "x", "y") followed by ("A", "", "z") ends as x and z.
    auto [it, added] = table.try_emplace(k, l, s);
    if (!added) {
      if (!l.empty()) it->second.first = l;
      if (!s.empty()) it->second.second = s;
    }
  }
}

void CTreeListCtrl::ApplyLabelRef(int32_t handle, const Variant& reference) {
  if (!ValidItem(handle)) return;
  const std::string key = VariantText(reference);
  const auto& table = Item(handle).conditionalLabels;
  const auto it = table.find(key);
  // An unknown key leaves the current label in place.
  if (it != table.end()) SetItemText(handle, 0, it->second.first);
}

// ---- operations -----------------------------------------------------------------------------

void CTreeListCtrl::StackedRedraw(bool on) {
  // False opens a batch and true closes it; batches nest, and only the outermost pair reaches the
  // view. The counter drops before RowsChanged is called, because at a count above 0 that call
  // would merely mark the rows dirty again.
  if (!on) {
    if (redraw_++ == 0 && view_) view_->SetRedraw(false);
    return;
  }
  const int32_t before = redraw_--;
  if (redraw_ < 0) Logger::Log("CTreeListCtrl::SetStackedRedraw Error Counter is %d", redraw_);
  if (before == 1) {
    if (rowsDirty_) RowsChanged();
    if (view_) view_->SetRedraw(true);
  }
}

void CTreeListCtrl::Queue(Operation op) {
  queue_.push_back(op);
  // The running operation stays at the front until it has finished, so a nested call finds more
  // than one entry and returns. Its operation has not run yet at that point, which callers must
  // allow for.
  if (queue_.size() > 1) return;  // the running drain carries it out
  StackedRedraw(false);
  while (!queue_.empty()) {
    const Operation next = queue_.front();
    Run(next);
    queue_.pop_front();
  }
  StackedRedraw(true);
}

void CTreeListCtrl::Run(const Operation& op) {
  if (!ValidItem(op.item)) return;
  switch (op.kind) {
    case OpKind::kCollapse: RunCollapse(op.item); break;
    case OpKind::kExpand: RunExpand(op.item, op.allLevels); break;
    case OpKind::kShowHide: RunShowHide(op.item); break;
  }
}

void CTreeListCtrl::Expand(int32_t handle, bool allLevels) {
  if (ValidItem(handle)) Queue({OpKind::kExpand, handle, allLevels});
}

void CTreeListCtrl::Collapse(int32_t handle) {
  if (ValidItem(handle)) Queue({OpKind::kCollapse, handle, false});
}

void CTreeListCtrl::RunCollapse(int32_t x) {
  // The selection moves up to the item being collapsed before the rows go, so that deleting them
  // does not take the selection along.
  if (IsAncestor(x, selected_)) SelectItem(x, true);
  StackedRedraw(false);
  At(x).collapsed = true;
  Notify(kTreeItemCollapsed, x);
  const int32_t r = Item(x).row;
  if (r >= 0) {
    int32_t count = 0;
    while (r + 1 + count < RowCount() && Item(ItemOfRow(r + 1 + count)).level > Item(x).level) ++count;
    DeleteRows(r + 1, count);
  }
  ExpandLook(x, false);
  StackedRedraw(true);
}

void CTreeListCtrl::RunExpand(int32_t x, bool allLevels) {
  StackedRedraw(false);
  At(x).collapsed = false;
  const int32_t end = SubtreeEnd(x);
  if (Item(x).row < 0) {
    // Without a row nothing below it can be shown; only the flags change.
    if (allLevels)
      for (int32_t y = x + 1; y < end; ++y) At(y).collapsed = false;
    StackedRedraw(true);
    return;
  }
  const int32_t first = Item(x).row + 1;
  int32_t at = first;
  int32_t inserted = 0;  // rows already past the insertion point moved down by this many
  // Walks the subtree in handle order and skips the inside of hidden or collapsed items. With x at
  // row 2, a leaf a and an open b holding c, the new rows are a 3, b 4 and c 5. Rows that already
  // exist are shifted by the number inserted so far, which keeps the insertion point right until
  // Renumber corrects the rest.
  for (int32_t y = x + 1; y < end;) {
    CTreeListItem& item = At(y);
    if (allLevels) item.collapsed = false;
    if (item.row >= 0) {
      item.row += inserted;
    } else if (item.shown && item.inMenu) {
      rows_.insert(rows_.begin() + at, y);
      item.row = at;
      ++inserted;
    }
    if (item.row >= 0) {
      at = item.row + 1;
      if (!item.children.empty() && !item.collapsed) {
        ++y;
        continue;
      }
    }
    y = SubtreeEnd(y);
  }
  Renumber(first);
  RowsChanged();
  // Nested items that were left open come back with their rows and are reported too, not just x.
  for (int32_t y = x; y < end; ++y)
    if (!Item(y).collapsed && Item(y).row >= 0) Notify(kTreeItemExpanded, y);
  ExpandLook(x, true);
  StackedRedraw(true);
}

// Inserts the item and, unless it is collapsed, its showable descendants, and returns the row
// after the block. Rows further down hold stale numbers until the caller runs Renumber.
int32_t CTreeListCtrl::InsertBlock(int32_t item, int32_t at) {
  rows_.insert(rows_.begin() + at, item);
  At(item).row = at++;
  if (Item(item).collapsed) return at;
  for (int32_t c : Item(item).children)
    if (Item(c).shown && Item(c).inMenu && Item(c).row < 0) at = InsertBlock(c, at);
  return at;
}

void CTreeListCtrl::RunShowHide(int32_t x) {
  StackedRedraw(false);
  const CTreeListItem& item = Item(x);
  const bool should = item.shown && item.inMenu;
  bool gotRow = false;
  if (should && item.row < 0) {
    const int32_t p = item.parent;
    if (p < 0 || (Item(p).row >= 0 && !Item(p).collapsed)) {
      int32_t at = RowCount();
      // The item goes in front of the next higher handle that has a row. If x is 5, handles 6 and
      // 7 have no row and 8 is at row 4, x takes row 4 and 8 moves down.
      for (int32_t y = x + 1; y < ItemCount(); ++y)
        if (Item(y).row >= 0) {
          at = Item(y).row;
          break;
        }
      InsertBlock(x, at);
      Renumber(at);
      RowsChanged();
      gotRow = true;
    }
  } else if (!should && item.row >= 0) {
    const int32_t r = item.row;
    int32_t count = 1;
    while (r + count < RowCount() && Item(ItemOfRow(r + count)).level > item.level) ++count;
    DeleteRows(r, count);
  }
  const int32_t p = Item(x).parent;
  // The parent is reported as collapsed and then expanded again although its rows stay; the flag
  // is switched along so that it agrees with each message while the listener handles it.
  if (gotRow && p >= 0 && !Item(p).collapsed) {
    At(p).collapsed = true;
    Notify(kTreeItemCollapsed, p);
    At(p).collapsed = false;
    Notify(kTreeItemExpanded, p);
  }
  StackedRedraw(true);
}

void CTreeListCtrl::DeleteRows(int32_t first, int32_t count) {
  if (count <= 0) return;
  const int32_t selectedBefore = selected_;
  ++deleting_;
  for (int32_t r = first; r < first + count; ++r) At(ItemOfRow(r)).row = -1;
  rows_.erase(rows_.begin() + first, rows_.begin() + first + count);
  Renumber(first);
  RowsChanged();
  // The selected row went away: the list moves its selection, which the tree answers by
  // selecting the nearest visible item when the reported one (or its ancestor) was lost.
  if (selectedBefore >= 0 && Item(selectedBefore).row < 0) {
    selected_ = -1;
    // Only a lost item that was reported last, or that lies above it, is replaced. The counter
    // keeps a deletion triggered by this selection from starting another one.
    if (reselecting_ == 0 && (selectedBefore == lastReported_ || IsAncestor(selectedBefore, lastReported_))) {
      ++reselecting_;
      SelectItem(selectedBefore, false);
      --reselecting_;
    }
  }
  --deleting_;
}

void CTreeListCtrl::Renumber(int32_t fromRow) {
  for (int32_t r = std::max(fromRow, 0); r < RowCount(); ++r) At(rows_[static_cast<size_t>(r)]).row = r;
}

// ---- selection ------------------------------------------------------------------------------

void CTreeListCtrl::SelectVisible(int32_t handle) {
  selected_ = handle;
  if (view_) view_->SelectRow(Item(handle).row);
}

bool CTreeListCtrl::SelectItem(int32_t handle, bool forward) {
  if (items_.empty() || handle < 0) return false;
  int32_t x = std::min(handle, ItemCount() - 1);
  // Each round expands the nearest visible item before the target, which opens one more level
  // towards it, for nine rounds at most. It stops early when that item is already open, since
  // expanding cannot help then.
  for (int32_t tries = 0; tries < 9 && !Visible(x); ++tries) {
    int32_t v = x;
    while (v >= 0 && !Visible(v)) --v;
    // An operation queued while a drain runs is carried out later: no progress can be made now.
    if (v < 0 || !Item(v).collapsed || !queue_.empty()) break;
    Expand(v);
  }
  const int32_t last = ItemCount() - 1;
  // If the target is still not visible, forward tries later items first, then earlier ones;
  // without forward the earlier ones come first. Only a tree with no visible item at all makes the
  // call fail.
  if (forward)
    while (x < last && !Visible(x)) ++x;
  int32_t back = x;
  while (back >= 0 && !Visible(back)) --back;
  if (back >= 0)
    x = back;
  else
    while (x < last && !Visible(x)) ++x;
  if (!Visible(x)) return false;
  SelectVisible(x);
  return true;
}

void CTreeListCtrl::OnItemChanged(int32_t row) {
  const int32_t item = ItemOfRow(row);
  if (item < 0) return;
  selected_ = item;
  // SelectVisible leaves this field alone, so it holds the last selection reported through here,
  // which DeleteRows compares with the item it lost.
  lastReported_ = item;
  Notify(kTreeSelChanged, item);
}

void CTreeListCtrl::ToggleRow(int32_t row) {
  const int32_t item = ItemOfRow(row);
  if (item < 0 || Item(item).children.empty()) return;
  if (Item(item).collapsed)
    Expand(item);
  else
    Collapse(item);
}

void CTreeListCtrl::OnKey(TreeKey key) {
  const int32_t x = selected_;
  if (!ValidItem(x) || Item(x).row < 0) return;
  const bool collapsed = Item(x).collapsed;
  switch (key) {
    case TreeKey::kEnter:
    case TreeKey::kAdd:
      if (collapsed) Expand(x);
      break;
    case TreeKey::kMultiply:
    case TreeKey::kStar:
      if (collapsed) Expand(x, true);
      break;
    case TreeKey::kSubtract:
    case TreeKey::kLeft:
      if (!collapsed) Collapse(x);
      break;
    case TreeKey::kRight:
      if (collapsed) {
        Expand(x);
      } else {
        const int32_t next = ItemOfRow(Item(x).row + 1);
        // A deeper level on the next row means it is the first shown child. The move is reported
        // through OnItemChanged, as SelectVisible does not notify the parent itself.
        if (next >= 0 && Item(next).level > Item(x).level) {
          SelectVisible(next);
          OnItemChanged(Item(next).row);
        }
      }
      break;
  }
}

void CTreeListCtrl::ExpandInitialLevel() {
  if (expandLevels_ <= 0 || ItemCount() < 2) return;
  for (int32_t top = 0; top < ItemCount(); top = SubtreeEnd(top)) {
    const int32_t end = SubtreeEnd(top);
    // A top-level item is expanded only if something below it has children of its own; one with
    // nothing but leaves stays as it is. expandLevels_ merely switches this on and does not set a
    // depth.
    bool deeper = false;
    for (int32_t y = top + 1; y < end && !deeper; ++y) deeper = !Item(y).children.empty();
    if (deeper && Item(top).row >= 0) Expand(top);
  }
}

void CTreeListCtrl::ExpandPath(const std::string& path) {
  std::vector<std::string> ids;
  size_t start = 0;
  const std::string text = path + "/";
  for (size_t slash = text.find('/'); slash != std::string::npos; slash = text.find('/', start)) {
    // Empty parts are skipped, so "/a//b/" gives the same identifiers as "a/b".
    if (slash > start) ids.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  std::vector<int32_t> found;
  int32_t from = 0;
  for (size_t k = 0; k < ids.size(); ++k) {
    int32_t match = -1;
    for (int32_t i = from; i < ItemCount(); ++i) {
      const CTreeListItem& item = Item(i);
      // A level below k means the search has left the subtree of the previous match, so each
      // identifier is looked for only beneath the one before it. If one is not found, the path
      // found so far is still expanded.
      if (item.level < static_cast<int32_t>(k)) break;
      if (item.level == static_cast<int32_t>(k) && item.shown && item.id == ids[k]) {
        match = i;
        break;
      }
    }
    if (match < 0) break;
    found.push_back(match);
    from = match + 1;
  }
  for (size_t j = 0; j < found.size(); ++j) {
    const int32_t f = found[j];
    if (Item(f).children.empty() && j + 1 != found.size()) break;
    // An item without a row cannot be expanded into the list; the path ends before it.
    if (Item(f).row < 0) break;
    // Expanding from the top down gives the next item on the path its row before the loop reaches
    // it. Each step is reported as a selection, not only the last.
    Expand(f);
    Notify(kTreeSelChanged, f);
    if (Item(f).row >= 0) SelectVisible(f);
  }
}

}  // namespace kv::fparts
