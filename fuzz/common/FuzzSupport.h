#pragma once
// What every fuzz target provides and may use.
//
// A target defines LLVMFuzzerTestOneInput (read the input; when it reads, write it back, read that
// again and check both agree) and KvFuzzSeeds (inputs made by the system's own writers).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The seed inputs of this target, made by the writers of the code under test.
std::vector<std::vector<uint8_t>> KvFuzzSeeds();

// Reports a failed round-trip check and aborts, so that libFuzzer keeps the input as a finding
// and the replay program fails.
[[noreturn]] void KvFuzzFail(const char* what, const char* file, int line);

#define KV_FUZZ_CHECK(cond)                             \
  do {                                                  \
    if (!(cond)) KvFuzzFail(#cond, __FILE__, __LINE__); \
  } while (0)

// Byte vector of a text (seeds are often documents).
inline std::vector<uint8_t> KvFuzzBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}
