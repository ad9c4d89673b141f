#pragma once
// What a fuzz target on the real DTM runs in: a copy of the build tree's registry (the target
// defines KV_BUILD_REGISTRY and depends on the deliverables it creates), the virtual loop, and the
// model's tick held still, so that the same state always saves the same bytes.

#include <string>

#include "ddmodel/variables/TickClock.h"
#include "fdtmain/tests/BuildRegistry.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/loop/MessageLoop.h"
#include "platform/registry/Registry.h"

namespace kv::fuzzing {

inline constexpr const char* kRealDevice = "4862C ProfiBus V01.01";

inline uint32_t FixedModelTick() { return 1000000; }

struct RealDtmSetting {
  kv::Registry registry;
  kv::ScopedRegistry scope{registry};
  kv::VirtualLoop loop;
  kv::ScopedCurrentLoop scopedLoop{loop};
  DDScopedTickCountSource tick{&FixedModelTick};
  RealDtmSetting() {
    std::string error;
    if (!kv::fdtmain::testing::LoadBuildRegistry(registry, KV_BUILD_REGISTRY, error))
      KvFuzzFail(error.c_str(), __FILE__, __LINE__);
    registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB", "Timeout", kv::RegValue::Dword(5000));
  }
};

}  // namespace kv::fuzzing
