// A print type read, written back as "TYPE,width,height" and read again: both readings agree.
#include <string>

#include "fuzz/common/FuzzSupport.h"
#include "paramcontrols/BRVErrors.h"
#include "stdpages/TrendModel.h"

// Feeds arbitrary text to the print type parser, which may throw error 6 or 13, decline the text,
// or return a request whose size flag must agree with its numbers.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv::stdpages::PrintRequest first;
  try {
    first = kv::stdpages::ParsePrintType(10007, text);
  } catch (const kv::brv::BRVError& e) {
    KV_FUZZ_CHECK(e.Number() == 6 || e.Number() == 13);
    return 0;
  }
  if (!first.handled) return 0;
  // Both bounds are inclusive: 640 by 480 must set sizeOk, while a height of -7 must clear it and
  // still survive the second reading.
  KV_FUZZ_CHECK(first.sizeOk ==
                (first.width >= 1 && first.width <= 10000 && first.height >= 1 && first.height <= 10000));
  if (first.type.find(',') != std::string::npos) return 0;  // cannot be: split at every comma
  const std::string written = first.type + "," + std::to_string(first.width) + "," + std::to_string(first.height);
  const kv::stdpages::PrintRequest second = kv::stdpages::ParsePrintType(10007, written);
  KV_FUZZ_CHECK(second.handled && second.type == first.type && second.width == first.width &&
                second.height == first.height && second.sizeOk == first.sizeOk);
  // Text accepted under 10007 must be declined under 10008, so the first argument decides as well
  // as the text.
  KV_FUZZ_CHECK(!kv::stdpages::ParsePrintType(10008, text).handled);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  // The last seed's width does not fit in 32 bits.
  return {KvFuzzBytes("BMP,640,480"), KvFuzzBytes("emf, 100 ,2.5"), KvFuzzBytes(" BMP,1e3,-7"), KvFuzzBytes("BMP,640"),
          KvFuzzBytes("X,99999999999,1")};
}
