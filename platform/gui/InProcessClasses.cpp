/*
 * Registers a list of classes twice for the object's lifetime: as entries in a private registry
 * and as live class factories, whose cookies are kept for revoking.
 */
#include "platform/gui/InProcessClasses.h"

#include "platform/registry/Registry.h"
#include "platform/trace/IgnoreFailed.h"

namespace kv::gui {

namespace {
struct InProcessTag {};
}  // namespace

InProcessClasses::InProcessClasses(std::span<const ComClassInfo> classes)
    : registry_(std::make_unique<Registry>()), scope_(std::make_unique<ScopedRegistry>(*registry_)) {
  kv::IgnoreFailed(RegisterComClasses("/in-process/classes.so", classes), "RegisterComClasses");
  for (const ComClassInfo& c : classes) {
    ComPtr<IUnknown> factory(static_cast<IClassFactory*>(new ModuleClassFactory<InProcessTag>(c.create)));
    uint32_t cookie = 0;
    // A class that fails to register is skipped, so only valid cookies are revoked.
    if (SUCCEEDED(CoRegisterClassObject(c.clsid, factory.Get(), &cookie))) cookies_.push_back(cookie);
  }
}

InProcessClasses::~InProcessClasses() {
  // Runs before the members are destroyed, so the private registry is still current here.
  for (const uint32_t cookie : cookies_) kv::IgnoreFailed(CoRevokeClassObject(cookie), "CoRevokeClassObject");
}

}  // namespace kv::gui
