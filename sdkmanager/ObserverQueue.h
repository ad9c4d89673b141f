#pragma once
// The observer manager's entries (one per observed item, keyed by item id) and its update ring:
// pairs (item id, access type) handled in rotation, with an end-of-cycle marker that only rotates.
// Ring items whose entry is gone are dropped when they reach the front.

#include <cstdint>
#include <deque>
#include <map>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "platform/com/ComBase.h"
#include "platform/sdk/SdkObserver.h"

namespace kv::sdk {

class CSDKObjectObserver;

// Access types index the per-access arrays: 0 online, 1 offline (any other value counts as 1).
inline int AccessIndex(int32_t access) { return access == 0 ? 0 : 1; }

struct CBRVObserverManagerEntry {
  kv::ComPtr<ICDDDefinition> definition;
  kv::ComPtr<ISDKObjectObserverUpdate> update[2];
  CSDKObjectObserver* observer[2] = {nullptr, nullptr};  // the same objects as classes, not counted
  int enabled[2] = {0, 0};
  int updatePending[2] = {0, 0};
  int detachPending[2] = {0, 0};
  int attachCount[2] = {0, 0};
};

class CObserverRing {
public:
  static constexpr int32_t kMarker = -1;  // the access type of the end-of-cycle marker
  struct Item {
    int32_t id;
    int32_t access;
    bool operator==(const Item&) const = default;
  };

  CObserverRing() { m_Items.push_back({0, kMarker}); }
  bool IsExhausted() const { return m_Items.empty() || (m_Items.size() == 1 && m_Items.front().access == kMarker); }
  bool IsAtMarker() const { return m_Items.empty() || m_Items.front().access == kMarker; }
  const Item& Front() const { return m_Items.front(); }
  void Rotate();
  void PopFront() { m_Items.pop_front(); }
  bool Contains(Item item) const;
  // Moves the first item of `access` before the marker to the front.
  bool MoveFirstOfAccessToFront(int32_t access);
  bool MoveToFront(Item item);
  void PushBack(Item item) { m_Items.push_back(item); }
  const std::deque<Item>& Items() const { return m_Items; }

private:
  std::deque<Item> m_Items;
};

class CObserverQueue {
public:
  using Map = std::map<int32_t, CBRVObserverManagerEntry>;
  using Position = Map::iterator;

  ~CObserverQueue() { m_Entries.clear(); }
  bool IsIdle() const { return m_Entries.empty() || (m_Entries.size() == 1 && m_Ring.IsAtMarker()); }
  Position End() { return m_Entries.end(); }
  Position Find(int32_t id) { return m_Entries.find(id); }
  Position GetFirstObserver();
  Position GetFirstObserverOfAccess(int32_t access);
  void Advance();
  bool MoveOnTop(Position position, int32_t access);
  void Insert(int32_t id, const CBRVObserverManagerEntry& entry, int32_t access);
  void Erase(Position position) { m_Entries.erase(position); }
  Map& Entries() { return m_Entries; }
  const CObserverRing& Ring() const { return m_Ring; }

private:
  Map m_Entries;
  CObserverRing m_Ring;
};

}  // namespace kv::sdk
