/*
 * Implements how description records are stored, found and completed. Lists own the records and
 * keyed collections index them by id, so a record needs its id before it is added. The localized
 * file reader later finds records through the same lookups and writes labels, tool tips and order
 * numbers into them, which OrderedCopy and the label getters then give out. Module joins the
 * parts: it resolves menu items to labels and displays, and marks the displays that flagged menus
 * refer to.
 */
#include "guixml/ModelItems.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace kv::guixml {

int32_t DecimalValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(kLimit, value * 10 + (text[i] - '0'));
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

bool BooleanText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The whole text must match, so " false" with a leading blank counts as true.
  return !(upper == "FALSE" || upper == "0");
}

// ---------------------------------------------------------------- collections

void KeyedCollection::AddRecord(IdentifiedObject* record) {
  if (!record || record->Id().empty()) return;
  // emplace leaves an existing entry alone. The key is copied here, so a later SetId does not
  // change the id under which the record is found.
  map_.emplace(record->Id(), record);
}

IdentifiedObject* KeyedCollection::FindRecord(const std::string& id) const {
  const auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second;
}

void EnumerationItemCollection::AddItem(const std::string& valueText, const std::string& itemText) {
  auto item = std::make_unique<EnumerationItem>();
  item->SetId(valueText);
  item->numericValue = DecimalValue(valueText);
  item->itemText = itemText;
  items_.push_back(std::move(item));
  // Registered after the id is set, as a record without one is refused. An item with a repeated
  // value stays in the list, but the map leads to the first one.
  KeyedCollection::AddRecord(items_.back().get());
}

IdentifiedObject* EnumerationItemCollection::FindRecordByIdAndItemText(const std::string& id,
                                                                       const std::string& itemText) const {
  for (const auto& item : items_)
    if (item->itemText == itemText && item->Id() == id) return item.get();
  return nullptr;
}

std::vector<const EnumerationItem*> EnumerationItemCollection::OrderedCopy() const {
  std::vector<const EnumerationItem*> out;
  out.reserve(items_.size());
  int32_t largest = 0;
  for (const auto& item : items_) {
    out.push_back(item.get());
    largest = std::max(largest, item->LabelOrderNumber());
  }
  // Unlabelled items hold 0, as does the first labelled one. Three items with the numbers 2, 0 and
  // 1 come out as second, third, first; if the largest number is 0 there is nothing to sort by.
  if (counter_ != 0 && largest != 0) {
    std::stable_sort(out.begin(), out.end(), [](const EnumerationItem* a, const EnumerationItem* b) {
      return a->LabelOrderNumber() < b->LabelOrderNumber();
    });
  }
  return out;
}

// ---------------------------------------------------------------- labelled item

ConditionalLabel& LabelledItem::Conditional(const std::string& condition) {
  // Label and tool tip of one condition share an entry. The index stores positions because growth
  // of the vector moves the entries; for the same reason the returned reference must be used
  // before the next call.
  hasConditional_ = true;
  const auto it = conditionalIndex_.find(condition);
  if (it != conditionalIndex_.end()) return conditionals_[it->second];
  conditionals_.push_back(ConditionalLabel{condition, {}, {}, 0});
  conditionalIndex_.emplace(condition, conditionals_.size() - 1);
  return conditionals_.back();
}

void LabelledItem::SetLabel(const std::string& text, int32_t order, const std::string& condition) {
  if (condition.empty()) {
    label_ = text;
    labelOrder_ = order;
    return;
  }
  ConditionalLabel& c = Conditional(condition);
  c.label = text;
  c.orderNumber = order;
}

void LabelledItem::SetToolTip(const std::string& text, const std::string& condition) {
  if (condition.empty())
    toolTip_ = text;
  else
    Conditional(condition).toolTip = text;
}

// ---------------------------------------------------------------- menus and modules

bool Menu::FindDisplayReference(const std::string& itemId, std::string& out) const {
  for (const NavigationEntry& e : entries) {
    if (e.reference == itemId) {
      out = e.displayReference;
      return true;
    }
  }
  return false;
}

void Menu::MarkDisplays(const std::vector<std::unique_ptr<Display>>& displays) const {
  if (!rwroFlag) return;
  for (const NavigationEntry& e : entries)
    for (const auto& d : displays)
      if (d->Id() == e.displayReference) d->rwroMarker = true;
}

void Module::AddMenu(std::unique_ptr<Menu> menu) {
  menus.push_back(std::move(menu));
  own.AddRecord(menus.back().get());
}

void Module::AddDisplay(std::unique_ptr<Display> display) {
  displays.push_back(std::move(display));
  own.AddRecord(displays.back().get());
}

int32_t Module::FindMenuIndex(const std::string& id) const {
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (menus[i]->Id() == id) return static_cast<int32_t>(i);
  return -1;
}

const Display* Module::FindDisplay(const std::string& id) const {
  // The collection also holds menus, so the cast gives null when the id belongs to another kind of
  // record.
  return dynamic_cast<const Display*>(own.FindRecord(id));
}

int32_t Module::ItemLookup(const std::string& parentMenuId, const std::string& itemId, ItemInfo& info) const {
  // Only these two fields are reset; a caller that reuses the structure still sees its old display
  // id, type and icon when no entry matches.
  info.label.clear();
  info.labelReference.clear();
  const auto takeEntry = [&](const std::vector<NavigationEntry>& entries) -> const NavigationEntry* {
    for (const NavigationEntry& e : entries) {
      if (e.reference != itemId) continue;
      info.labelReference = e.labelReference;
      info.displayId = e.displayReference;
      info.type = e.type;
      info.icon = e.imageListIndex;
      return &e;
    }
    return nullptr;
  };
  if (!parentMenuId.empty()) {
    const int32_t parent = FindMenuIndex(parentMenuId);
    // Told apart from a missing item: an unknown parent gives -1, whereas a known parent gives its
    // position even if the item is not in it.
    if (parent < 0) return -1;
    const NavigationEntry* e = takeEntry(menus[static_cast<std::size_t>(parent)]->entries);
    if (e && e->type == MENU) {
      for (const auto& m : menus)  // the last menu with the ID gives the label
        if (m->Id() == itemId) info.label = m->Label();
    }
    return parent;
  }
  takeEntry(rootMenu.entries);
  const int32_t index = FindMenuIndex(itemId);
  // With three menus, a root item that is no menu returns 3, so the result must be checked before
  // it is used as an index. The entry's fields have been filled in by then.
  if (index < 0) return static_cast<int32_t>(menus.size());
  info.label = menus[static_cast<std::size_t>(index)]->Label();
  return index;
}

int32_t Module::FindItemDisplayReference(const std::string& itemId, std::string& out) const {
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (menus[i]->FindDisplayReference(itemId, out)) return static_cast<int32_t>(i);
  return -1;
}

void Module::CompleteMenus() const {
  // Has to run after the module's menus and displays have been added, since later ones are not
  // marked.
  for (const auto& m : menus) m->MarkDisplays(displays);
}

}  // namespace kv::guixml
