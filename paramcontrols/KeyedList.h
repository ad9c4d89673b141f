#pragma once
// The keyed collection behind a page's items and buttons: items by 1-based index or by key
// (case-insensitive), in order, inserted at a position or appended. Lookups that find nothing
// raise the run time's errors: 9 for an index, 5 for a key; a key that is taken raises 457.

#include <cstdint>
#include <string>
#include <vector>

#include "paramcontrols/BRVErrors.h"
#include "paramcontrols/BRVTypes.h"
#include "platform/gui/ControlHost.h"

namespace kv::brv {

inline constexpr int32_t kErrKeyTaken = 457;

template <class T>
class KeyedList {
public:
  int32_t Count() const { return int32_t(entries_.size()); }

  // Inserts before index `before` when it is 1 ... Count, else appends; the new item's index.
  int32_t Insert(const std::string& key, T item, int32_t before = 0) {
    if (!key.empty() && Find(key) > 0) RaiseError(kErrKeyTaken);
    if (before < 1 || before > Count()) before = Count() + 1;
    entries_.insert(entries_.begin() + (before - 1), Entry{key, std::move(item)});
    return before;
  }
  const T& At(int32_t index) const {
    if (index < 1 || index > Count()) RaiseError(kErrSubscript);
    return entries_[std::size_t(index - 1)].item;
  }
  const std::string& KeyAt(int32_t index) const {
    if (index < 1 || index > Count()) RaiseError(kErrSubscript);
    return entries_[std::size_t(index - 1)].key;
  }
  const T& ByKey(const std::string& key) const { return At(IndexOfKey(key)); }
  // The index of a key; raises 5 when no item has it.
  int32_t IndexOfKey(const std::string& key) const {
    const int32_t i = Find(key);
    if (i == 0) RaiseError(kErrInvalidCall);
    return i;
  }
  // The last index holding an item equal to item (identity for pointers), 0 for none.
  int32_t IndexOf(const T& item) const {
    for (int32_t i = Count(); i >= 1; --i)
      if (entries_[std::size_t(i - 1)].item == item) return i;
    return 0;
  }
  void RemoveAt(int32_t index) {
    if (index < 1 || index > Count()) RaiseError(kErrSubscript);
    entries_.erase(entries_.begin() + (index - 1));
  }
  // Prefix followed by the first number from Count + 1 up that no item has as key.
  std::string UniqueKey(const std::string& prefix) const {
    for (int64_t n = Count() + 1;; ++n) {
      std::string key = prefix + std::to_string(n);
      if (Find(key) == 0) return key;
    }
  }

private:
  int32_t Find(const std::string& key) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (kv::gui::SameControlName(entries_[i].key, key)) return int32_t(i + 1);
    return 0;
  }
  struct Entry {
    std::string key;
    T item;
  };
  std::vector<Entry> entries_;
};

}  // namespace kv::brv
