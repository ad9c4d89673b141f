// Interfaces of the test deliverable library that the creation tests load.
#pragma once

#include "platform/com/ComBase.h"

struct ITestCounter : IUnknown {
  KV_INTERFACE_ID("{6C1D6F0A-3B52-4E39-9D1B-7E0A2F41C001}");
  virtual int32_t Increment() = 0;
  // Fails with E_INVALIDARG and leaves an error record when step is negative.
  virtual HRESULT Add(int32_t step, int32_t* total) = 0;
};

[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_TestCounter =
    kv::MakeGuid("{6C1D6F0A-3B52-4E39-9D1B-7E0A2F41C101}");
[[gnu::visibility("hidden")]] inline constexpr CLSID CLSID_TestOther =
    kv::MakeGuid("{6C1D6F0A-3B52-4E39-9D1B-7E0A2F41C102}");
[[gnu::visibility("hidden")]] inline constexpr CATID CATID_TestCategory =
    kv::MakeGuid("{6C1D6F0A-3B52-4E39-9D1B-7E0A2F41CA7E}");
