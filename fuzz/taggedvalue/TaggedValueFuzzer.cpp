// Tagged values read from their binary form (version, tag, pointer flag, value). A value that
// reads writes back, and those bytes read back to the same bytes; its texts never fail other than
// by the model's own errors.

#include <cstdint>
#include <sstream>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/modelsupport/ModelFuzzSupport.h"

namespace {

void UseValue(const CDDCommonVariant& value) {
  try {
    (void)value.getString();
    (void)value.ToString(1);
    std::ostringstream xml;
    value.ValueToXML(xml);
    delete[] value.getcCharString();
  } catch (const ECommonException&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDDCommonVariant first;
  if (!modelfuzz::ReadBody(first, data, size)) return 0;
  UseValue(first);
  const std::vector<uint8_t> written = modelfuzz::Body(first);
  CDDCommonVariant second;
  KV_FUZZ_CHECK(modelfuzz::ReadBody(second, written.data(), written.size()));
  KV_FUZZ_CHECK(second.getVariantType() == first.getVariantType());
  KV_FUZZ_CHECK(modelfuzz::Body(second) == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  static const int kInteger = -7;
  static const float kFloat = 2.5f;
  const CDDCommonVariant values[] = {
      CDDCommonVariant(),
      CDDCommonVariant(true),
      CDDCommonVariant(42),
      CDDCommonVariant(-100000L),
      CDDCommonVariant(1.25f),
      CDDCommonVariant(-3.5e300),
      CDDCommonVariant(static_cast<long double>(12.3456)),
      CDDCommonVariant(CDDDateTime{1000000000}),
      CDDCommonVariant("text \xC2\xB0"
                       "C"),
      CDDCommonVariant('x'),
      CDDCommonVariant(4000000000UL),
      CDDCommonVariant(7U),
      CDDCommonVariant(&kInteger),
      CDDCommonVariant(&kFloat),
  };
  std::vector<std::vector<uint8_t>> seeds;
  for (const CDDCommonVariant& value : values) seeds.push_back(modelfuzz::Body(value));
  return seeds;
}
