#include "ddmodel/automation/WrapperCore.h"

#include <dlfcn.h>

#include "ddmodel/automation/ICDDInterfaces.h"
#include "ddmodel/automation/WrapperClasses.h"

namespace kv::automation {

WrapperCore::WrapperCore(WrapperLink link) : m_Link(std::move(link)) {
  if (m_Link.registry) m_Link.registry->AddOwner(m_Link.owner);
}

WrapperCore::~WrapperCore() {
  if (m_Link.registry) m_Link.registry->ReleaseOwner(m_Link.owner);
}

WrapperLink WrapperCore::PartLink() const {
  if (!m_PartsCounter) return m_Link;
  return WrapperLink{m_Link.registry, m_Link.owner, CWrapperGuard::Watch(m_Link.guard, m_PartsCounter)};
}

bool IsTypeOfThisLibrary(const std::type_info* type) {
  static const void* const ownBase = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(&LiveObjectCount), &info) ? info.dli_fbase : nullptr;
  }();
  Dl_info info{};
  return ownBase && dladdr(type, &info) && info.dli_fbase == ownBase;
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
