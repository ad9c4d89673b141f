#pragma once
// A call that a benchmark's set-up or workload depends on: a failure ends the program with the
// call's name and code, since a measurement of a broken set-up means nothing.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/com/HResult.h"

namespace kv::bench {

inline void Require(HRESULT hr, const char* call) {
  const std::int32_t code = hr;
  if (code >= 0) return;
  std::fprintf(stderr, "%s failed: 0x%08" PRIX32 "\n", call, static_cast<std::uint32_t>(code));
  std::exit(1);
}

}  // namespace kv::bench
