/*
 * Decides which observed item and access type is recalculated next. The ring holds the order and
 * the map holds the entries; they change separately, so a ring item can outlive its entry until a
 * lookup or Advance drops it. A caller takes a position from one of the two GetFirst methods,
 * works on it and calls Advance to send that item to the back.
 */
#include "sdkmanager/ObserverQueue.h"

#include <algorithm>

namespace kv::sdk {

void CObserverRing::Rotate() {
  if (m_Items.empty()) return;
  const Item front = m_Items.front();
  m_Items.pop_front();
  m_Items.push_back(front);
}

bool CObserverRing::Contains(Item item) const {
  return std::find(m_Items.begin(), m_Items.end(), item) != m_Items.end();
}

bool CObserverRing::MoveToFront(Item item) {
  const auto it = std::find(m_Items.begin(), m_Items.end(), item);
  if (it == m_Items.end()) return false;
  m_Items.erase(it);
  m_Items.push_front(item);
  return true;
}

// The other items keep their order: for access 0, (5,1) (7,0) marker becomes (7,0) (5,1) marker.
bool CObserverRing::MoveFirstOfAccessToFront(int32_t access) {
  if (m_Items.empty()) return false;
  if (m_Items.front().access == access) return true;
  for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
    if (it->access == kMarker) return false;  // later items belong to the next cycle
    if (it->access == access) {
      const Item item = *it;
      m_Items.erase(it);
      m_Items.push_front(item);
      return true;
    }
  }
  return false;
}

// End also means that the cycle is over: the marker stays in front until Advance rotates it.
CObserverQueue::Position CObserverQueue::GetFirstObserver() {
  while (!m_Ring.IsExhausted() && !m_Ring.IsAtMarker()) {
    const Position found = m_Entries.find(m_Ring.Front().id);
    if (found != m_Entries.end()) return found;
    m_Ring.PopFront();
  }
  return m_Entries.end();
}

CObserverQueue::Position CObserverQueue::GetFirstObserverOfAccess(int32_t access) {
  while (m_Ring.MoveFirstOfAccessToFront(access)) {
    const Position found = m_Entries.find(m_Ring.Front().id);
    if (found != m_Entries.end()) return found;
    if (m_Ring.IsExhausted()) break;
    m_Ring.PopFront();
  }
  return m_Entries.end();
}

void CObserverQueue::Advance() {
  if (m_Ring.Items().empty()) return;
  if (m_Ring.IsAtMarker() || m_Entries.contains(m_Ring.Front().id))
    m_Ring.Rotate();
  else
    m_Ring.PopFront();
}

bool CObserverQueue::MoveOnTop(Position position, int32_t access) {
  if (position == m_Entries.end()) return false;
  return m_Ring.MoveToFront({position->first, access});
}

// An id already present keeps its entry, so an item's second access type adds just a ring pair.
void CObserverQueue::Insert(int32_t id, const CBRVObserverManagerEntry& entry, int32_t access) {
  m_Entries.try_emplace(id, entry);
  if (!m_Ring.Contains({id, access})) m_Ring.PushBack({id, access});
}

}  // namespace kv::sdk
