#pragma once
// What the main object's fuzz targets run in: an in-memory registry with the family ORV (sub
// device type "Device") whose business object is a fake registered as "Fuzz.Business".

#include <memory>

#include "fdtmain/FamilyRegistry.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "platform/registry/Registry.h"

namespace kv::fdtmain::fuzzing {

struct Setting {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  std::unique_ptr<testing::FakeBusinessClass> business;
  Setting() {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV", "Family", kv::RegValue::Sz("QPB"));
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV", "MainLib",
                      kv::RegValue::Sz("Fuzz.Business"));
    registry.CreateKey(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV\\Device");
    business = std::make_unique<testing::FakeBusinessClass>("Fuzz.Business");
  }
};

inline Setting& TheSetting() {
  static Setting setting;
  return setting;
}

}  // namespace kv::fdtmain::fuzzing
