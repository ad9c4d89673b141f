#include "ddmodel/automation/WrapperRegistry.h"

#include <algorithm>
#include <atomic>

#include "ddmodel/foundation/CDDPersistent.h"
#include "platform/trace/InitialExec.h"

namespace {
std::atomic<int32_t> g_liveRegistries{0};
// The token this thread's last loan gave back (CWrapperGuard::EndToken), for its next one.
thread_local kv::ComPtr<CWrapperGuard> t_SpareToken;

// The thread's spare token, found through the platform's initial-exec word after the first look
// (this library may be loaded later, when its own thread-local data cannot be in the static TLS
// block).
kv::ComPtr<CWrapperGuard>& SpareToken() { return kv::FoundThroughWord(kv::t_spareWrapperToken, t_SpareToken); }
}  // namespace

kv::ComPtr<CWrapperRegistry> CWrapperRegistry::Create() { return kv::ComPtr<CWrapperRegistry>(new CWrapperRegistry()); }

CWrapperRegistry::CWrapperRegistry() { ++g_liveRegistries; }

CWrapperRegistry::~CWrapperRegistry() { --g_liveRegistries; }

int32_t CWrapperRegistry::LiveCount() { return g_liveRegistries.load(); }

void CWrapperRegistry::Destroy() { delete this; }

void CWrapperRegistry::CountOwner(CDDPersistent* owner) {
  if (2 * (m_OwnerCount + 1) > m_Slots.size()) Grow();
  OwnerSlot& slot = m_Slots[SlotOf(owner)];
  if (!slot.owner) {
    slot.owner = owner;
    ++m_OwnerCount;
  }
  ++slot.references;
}

void CWrapperRegistry::UncountOwner(CDDPersistent* owner) {
  if (m_Slots.empty()) return;
  const size_t at = SlotOf(owner);
  if (m_Slots[at].owner != owner || --m_Slots[at].references > 0) return;
  Vacate(at);
  // A table that grew for a crowd of owners goes with the last of them.
  if (m_OwnerCount == 0 && m_Slots.size() > kFirstSlots) m_Slots = {};
  delete owner;  // after the table is whole again: its destructor may release wrappers
}

int32_t CWrapperRegistry::OwnerReferences(const CDDPersistent* owner) const {
  if (!owner || m_Slots.empty()) return 0;
  const OwnerSlot& slot = m_Slots[SlotOf(owner)];
  return slot.owner == owner ? slot.references : 0;
}

// Fibonacci hashing: the product's upper half mixes all the bits of the address, whose lowest bits
// are the same for all heap objects.
size_t CWrapperRegistry::HomeOf(const CDDPersistent* owner) const {
  const uint64_t mixed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner)) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(mixed >> 32) & (m_Slots.size() - 1);
}

// The slot that holds the owner, else the free slot where its probe ends (there is always one).
size_t CWrapperRegistry::SlotOf(const CDDPersistent* owner) const {
  const size_t mask = m_Slots.size() - 1;
  size_t at = HomeOf(owner);
  while (m_Slots[at].owner && m_Slots[at].owner != owner) at = (at + 1) & mask;
  return at;
}

void CWrapperRegistry::Grow() {
  std::vector<OwnerSlot> old(std::max(kFirstSlots, 2 * m_Slots.size()));
  m_Slots.swap(old);
  for (const OwnerSlot& slot : old) {
    if (slot.owner) m_Slots[SlotOf(slot.owner)] = slot;
  }
}

// Frees the slot and moves back the entries after it that it kept from their home slot, so that
// every probe still reaches its owner without crossing a free slot.
void CWrapperRegistry::Vacate(size_t hole) {
  const size_t mask = m_Slots.size() - 1;
  for (size_t at = (hole + 1) & mask; m_Slots[at].owner; at = (at + 1) & mask) {
    const size_t home = HomeOf(m_Slots[at].owner);
    // The entry may move into the hole when the hole lies on its way from home, i.e. in [home, at).
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      m_Slots[hole] = m_Slots[at];
      hole = at;
    }
  }
  m_Slots[hole] = OwnerSlot{};
  --m_OwnerCount;
}

// ---- CWrapperGuard ------------------------------------------------------------------------------

CWrapperGuard::CWrapperGuard(kv::ComPtr<CWrapperGuard> parent, Check check, const void* subject, uintptr_t expected)
    : m_Parent(std::move(parent)), m_Check(check), m_Subject(subject), m_Expected(expected) {}

void CWrapperGuard::Destroy() { delete this; }

kv::ComPtr<CWrapperGuard> CWrapperGuard::Watch(kv::ComPtr<CWrapperGuard> parent, const uint32_t* counter) {
  auto unchanged = [](const void* subject, uintptr_t expected) {
    return *static_cast<const uint32_t*>(subject) == expected;
  };
  return Condition(std::move(parent), unchanged, counter, *counter);
}

kv::ComPtr<CWrapperGuard> CWrapperGuard::Condition(kv::ComPtr<CWrapperGuard> parent, Check check, const void* subject,
                                                   uintptr_t expected) {
  return kv::ComPtr<CWrapperGuard>(new CWrapperGuard(std::move(parent), check, subject, expected));
}

kv::ComPtr<CWrapperGuard> CWrapperGuard::Token() {
  kv::ComPtr<CWrapperGuard>& spare = SpareToken();
  if (spare) return std::move(spare);
  return kv::ComPtr<CWrapperGuard>(new CWrapperGuard(nullptr, nullptr, nullptr, 0));
}

void CWrapperGuard::EndToken(kv::ComPtr<CWrapperGuard> token) {
  kv::ComPtr<CWrapperGuard>& spare = SpareToken();
  const bool unseen = token->m_References == 1 && !token->m_Parent && !token->m_Check;
  if (unseen && !spare) {
    token->m_Revoked = false;  // an End before: no wrapper can see it undone
    spare = std::move(token);
  } else {
    token->Revoke();
  }
}
