#include "ddmodel/automation/WrapperRegistry.h"

#include <atomic>

#include "ddmodel/foundation/CDDPersistent.h"

namespace {
std::atomic<int32_t> g_liveRegistries{0};
}  // namespace

kv::ComPtr<CWrapperRegistry> CWrapperRegistry::Create() { return kv::ComPtr<CWrapperRegistry>(new CWrapperRegistry()); }

CWrapperRegistry::CWrapperRegistry() { ++g_liveRegistries; }

CWrapperRegistry::~CWrapperRegistry() { --g_liveRegistries; }

int32_t CWrapperRegistry::LiveCount() { return g_liveRegistries.load(); }

void CWrapperRegistry::Destroy() { delete this; }

void CWrapperRegistry::AddOwner(CDDPersistent* owner) {
  if (owner) ++m_Owners[owner];
}

void CWrapperRegistry::ReleaseOwner(CDDPersistent* owner) {
  if (!owner) return;
  auto it = m_Owners.find(owner);
  if (it == m_Owners.end()) return;
  if (--it->second == 0) {
    m_Owners.erase(it);
    delete owner;
  }
}

int32_t CWrapperRegistry::OwnerReferences(const CDDPersistent* owner) const {
  auto it = m_Owners.find(owner);
  return it == m_Owners.end() ? 0 : it->second;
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
  return kv::ComPtr<CWrapperGuard>(new CWrapperGuard(nullptr, nullptr, nullptr, 0));
}
