#pragma once
// A keyed list in insertion order, as the library's collections of jobs and command records:
// a key stands at most once, lookups by key are direct, iteration follows the order of adding.

#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddmodel/foundation/SmallBlockPool.h"

namespace kv::fdtbusiness {

template <class T>
class KeyedList {
public:
  using Ptr = std::shared_ptr<T>;

  KeyedList() = default;
  // The index refers to the keys the list's own nodes hold.
  KeyedList(const KeyedList&) = delete;
  KeyedList& operator=(const KeyedList&) = delete;

  // False (nothing added) when the key is already listed.
  bool Add(const std::string& key, Ptr item) {
    if (index_.count(key)) return false;
    items_.emplace_back(key, std::move(item));
    index_.emplace(items_.back().first, std::prev(items_.end()));
    return true;
  }
  // As Add, keyed by a text the item holds itself (the member key), which is not copied: that text
  // must stay unchanged while the item is listed.
  bool AddKeyedBy(std::string T::*key, Ptr item) {
    const std::string& own = (*item).*key;
    if (index_.count(own)) return false;
    items_.emplace_back(std::string(), std::move(item));
    index_.emplace(own, std::prev(items_.end()));
    return true;
  }
  // The item of the key, null when missing.
  Ptr Find(const std::string& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : it->second->second;
  }
  bool Contains(const std::string& key) const { return index_.count(key) != 0; }
  // The removed item, null when the key was missing.
  Ptr Remove(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    Ptr item = std::move(it->second->second);
    items_.erase(it->second);
    index_.erase(it);
    return item;
  }
  void Clear() {
    items_.clear();
    index_.clear();
  }
  bool Empty() const { return items_.empty(); }
  std::size_t Count() const { return items_.size(); }
  // The first item, null when empty.
  Ptr First() const { return items_.empty() ? nullptr : items_.front().second; }
  // A snapshot of the items in order (safe against changes while the caller walks it).
  std::vector<Ptr> Snapshot() const {
    std::vector<Ptr> out;
    out.reserve(items_.size());
    for (const auto& entry : items_) out.push_back(entry.second);
    return out;
  }

private:
  // Nodes and table in the model's pool, on its huge pages: a DTM's queues are used a second apart.
  using Items = std::list<std::pair<std::string, Ptr>, PoolAllocator<std::pair<std::string, Ptr>>>;
  Items items_;
  // Keyed by the text of each item's key in items_ (list nodes never move), or by the text the
  // item itself holds (AddKeyedBy; the key in items_ is then empty).
  using IndexEntry = std::pair<const std::string_view, typename Items::iterator>;
  std::unordered_map<std::string_view, typename Items::iterator, std::hash<std::string_view>,
                     std::equal_to<std::string_view>, PoolAllocator<IndexEntry>>
      index_;
};

}  // namespace kv::fdtbusiness
