// The saved record of what the DTM owes the device (ddmodel/engine/OwedToDevice.h). What the
// reader takes it writes back; those bytes read back to the same values and write the same bytes.
// The engine's state takes the values whole or not at all: it refuses them exactly when one names
// no owed item, names one twice or holds a value the device cannot hold (NaN).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "ddmodel/engine/OwedToDevice.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/modelsupport/ModelFuzzSupport.h"

namespace {

// The items of this device's package: the two alarm limits and the three block modes.
constexpr PackageOwedItem kItems[] = {{421, 134}, {422, 137}, {269, 19}, {270, 61}, {271, 112}};
constexpr int32_t kPutBackMethod = 273;

std::vector<uint8_t> Write(const std::vector<OwedValue>& values) {
  CDDOMemoryStream out(4096, 4096);
  WriteOwedRecord(out, values);
  return modelfuzz::BytesOf(out);
}

bool Read(const uint8_t* data, size_t size, std::vector<OwedValue>& values) {
  CDDIMemoryStream in(reinterpret_cast<const char*>(data), size);
  try {
    KV_FUZZ_CHECK(OwedRecordFollows(in) ==
                  (size >= 4 && data[0] == 0x4F && data[1] == 0x57 && data[2] == 0x45 && data[3] == 0x44));
    values = ReadOwedRecord(in);
    return true;
  } catch (const ECommonException&) {
    return false;
  }
}

bool Acceptable(const std::vector<OwedValue>& values) {
  std::set<int32_t> seen;
  for (const OwedValue& owed : values) {
    const bool item = std::any_of(std::begin(kItems), std::end(kItems),
                                  [&](const PackageOwedItem& i) { return i.device == owed.device; });
    if (!item || !seen.insert(owed.device).second || !DeviceCanHold(owed.value)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<OwedValue> first;
  if (!Read(data, size, first)) return 0;
  const std::vector<uint8_t> written = Write(first);
  std::vector<OwedValue> second;
  KV_FUZZ_CHECK(Read(written.data(), written.size(), second));
  KV_FUZZ_CHECK(second.size() == first.size());
  KV_FUZZ_CHECK(Write(second) == written);

  OwedToDevice state;
  state.Bind(kItems, kPutBackMethod);
  const bool accepted = Acceptable(second);
  KV_FUZZ_CHECK(state.Replace(second) == accepted);
  KV_FUZZ_CHECK(state.Values().size() == (accepted ? second.size() : 0u));
  if (accepted) {
    // The state keeps the values in the items' order; what it writes reads back as it holds them.
    std::vector<OwedValue> third;
    const std::vector<uint8_t> saved = Write(state.Values());
    KV_FUZZ_CHECK(Read(saved.data(), saved.size(), third));
    OwedToDevice again;
    again.Bind(kItems, kPutBackMethod);
    KV_FUZZ_CHECK(again.Replace(third));
    KV_FUZZ_CHECK(Write(again.Values()) == saved);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<OwedValue>> records = {
      {},
      {{134, CDDCommonVariant(95.0f)}, {137, CDDCommonVariant(-3.4E38f)}, {19, CDDCommonVariant(8L)}},
      {{134, CDDCommonVariant(inf)}, {137, CDDCommonVariant(-inf)}, {112, CDDCommonVariant(16)}},
      {{134, CDDCommonVariant(3.4E38f)}, {61, CDDCommonVariant(128UL)}, {19, CDDCommonVariant(2.5)}},
      {{134, CDDCommonVariant(std::numeric_limits<float>::quiet_NaN())}},
      {{999, CDDCommonVariant(1.0f)}, {134, CDDCommonVariant(true)}, {134, CDDCommonVariant('x')}},
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::vector<OwedValue>& record : records) seeds.push_back(Write(record));
  return seeds;
}
