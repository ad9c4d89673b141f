/*
 * Keeps the registry's owner counts in step with wrapper lifetimes and fills the tables behind
 * CrossCast. Every constructed WrapperCore adds its link's owner once and its destructor releases
 * it once. CrossCast calls Remember after a successful dynamic_cast, and later casts of that type
 * skip the search.
 */
#include "ddmodel/automation/WrapperCore.h"

#include <mutex>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapperClasses.h"
#include "platform/dynlib/DynLib.h"

namespace kv::automation {

WrapperCore::WrapperCore(const WrapperLink& link) : m_Link(link) {
  if (m_Link.registry) m_Link.registry->AddOwner(m_Link.owner);
}

WrapperCore::WrapperCore(WrapperLink&& link) : m_Link(std::move(link)) {
  if (m_Link.registry) m_Link.registry->AddOwner(m_Link.owner);
}

WrapperCore::~WrapperCore() {
  // m_Link is destroyed after this body, so the registry outlives the owner's deletion here.
  if (m_Link.registry) m_Link.registry->ReleaseOwner(m_Link.owner);
}

WrapperLink WrapperCore::PartLink() const {
  if (!m_PartsCounter) return m_Link;
  // Watch reads the counter now: a part made at 7 fails once it reads 8.
  return WrapperLink{m_Link.registry, m_Link.owner, CWrapperGuard::Watch(m_Link.guard, m_PartsCounter)};
}

void CrossCastTable::Remember(const std::type_info* type, std::ptrdiff_t offset) {
  // A full table learns nothing more: a cast it does not know is left without the look-ups below.
  if (count.load(std::memory_order_relaxed) == kMaxKnown || !IsTypeOfThisLibrary(type)) return;
  // One mutex serves the tables of all casts; only writers take it.
  static std::mutex writing;
  const std::lock_guard<std::mutex> lock(writing);
  const std::size_t n = count.load(std::memory_order_relaxed);
  std::ptrdiff_t found = 0;
  if (n == kMaxKnown || Find(type, found)) return;  // full, or another thread was first
  known[n] = {type, offset};
  count.store(n + 1, std::memory_order_release);
}

bool IsTypeOfThisLibrary(const std::type_info* type) {
  static const void* const ownBase = kv::DynLib::BaseOf(reinterpret_cast<const void*>(&LiveObjectCount));
  // An unknown own base gives false, so nothing is remembered.
  return ownBase && kv::DynLib::BaseOf(type) == ownBase;
}

CDDObject* ArgumentModel(ICDDObject* argument) {
  auto* face = CrossCast<IWrappedObject>(argument);
  return face ? face->GetWrappedObject() : nullptr;
}

int32_t LiveObjectCount() { return kv::ModuleObjectCount(); }

WrapperLink OwnedLink(CWrapperRegistry* registry, CDDPersistent* owner) {
  return WrapperLink{registry, owner, nullptr};
}

WrapperLink LentLink(CWrapperRegistry* registry, const CWrapperLoan& loan) {
  return WrapperLink{registry, nullptr, loan.Guard()};
}

}  // namespace kv::automation
