#include "platform/gui/InProcessClasses.h"

#include "platform/registry/Registry.h"

namespace kv::gui {

namespace {
struct InProcessTag {};
}  // namespace

InProcessClasses::InProcessClasses(std::span<const ComClassInfo> classes)
    : registry_(std::make_unique<Registry>()), scope_(std::make_unique<ScopedRegistry>(*registry_)) {
  (void)RegisterComClasses("/in-process/classes.so", classes);
  for (const ComClassInfo& c : classes) {
    ComPtr<IUnknown> factory(static_cast<IClassFactory*>(new ModuleClassFactory<InProcessTag>(c.create)));
    uint32_t cookie = 0;
    if (SUCCEEDED(CoRegisterClassObject(c.clsid, factory.Get(), &cookie))) cookies_.push_back(cookie);
  }
}

InProcessClasses::~InProcessClasses() {
  for (const uint32_t cookie : cookies_) (void)CoRevokeClassObject(cookie);
}

}  // namespace kv::gui
