#pragma once
// What the main object's fuzz targets run in: an in-memory registry with the family ORV (sub
// device type "Device") whose business object is a fake registered as "Fuzz.Business", and one
// main object for the whole run whose business object holds its data (started by InitNew), into
// which every load and put must be refused without a change.

#include <memory>
#include <string>

#include "fdtmain/CFDT12BO.h"
#include "fdtmain/FamilyRegistry.h"
#include "fdtmain/tests/FakeBusinessObject.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/registry/Registry.h"

namespace kv::fdtmain::fuzzing {

// What a refused load or put must leave as it was: the main object's properties but its private
// data, and the fakes made and alive.
struct Observed {
  int32_t major = 0, minor = 0;
  std::string className, subDeviceType;
  int created = 0, alive = 0;
  bool operator==(const Observed&) const = default;
};

struct Setting {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  std::unique_ptr<testing::FakeBusinessClass> business;
  kv::ComPtr<CFDT12BO> running;
  Setting() {
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV", "Family", kv::RegValue::Sz("QPB"));
    registry.SetValue(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV", "MainLib",
                      kv::RegValue::Sz("Fuzz.Business"));
    registry.CreateKey(HKEY_LOCAL_MACHINE, std::string(kDtmsKey) + "\\ORV\\Device");
    business = std::make_unique<testing::FakeBusinessClass>("Fuzz.Business");
    running = kv::MakeCom<CFDT12BO>();
    KV_FUZZ_CHECK(running->put_MajorVersion(5) == S_OK);
    VARIANT_BOOL started = VARIANT_FALSE;
    KV_FUZZ_CHECK(running->InitNew("<FDT subDeviceType=\"Device\"/>", &started) == S_OK && started);
  }

  Observed Observe(CFDT12BO* object) const {
    Observed o;
    (void)object->get_MajorVersion(&o.major);
    (void)object->get_MinorVersion(&o.minor);
    (void)object->get_FDTClassName(&o.className);
    (void)object->get_SubDeviceType(&o.subDeviceType);
    o.created = business->Behaviour().created;
    o.alive = business->Behaviour().alive;
    return o;
  }

  // Runs `restore` on the running object, which must refuse it (E_UNEXPECTED for data that
  // decodes, a failure for damage) and stay as it was.
  template <class Restore>
  void RefusedByTheRunningObject(Restore&& restore) {
    const Observed before = Observe(running.Get());
    const HRESULT hr = restore(running.Get());
    KV_FUZZ_CHECK(FAILED(hr));
    KV_FUZZ_CHECK(Observe(running.Get()) == before);
  }
};

inline Setting& TheSetting() {
  static Setting setting;
  return setting;
}

}  // namespace kv::fdtmain::fuzzing
