// Variant conversion from text. The first input byte chooses the tag, the rest is the text. A text
// that converts gives a value whose text converts back; from then on value and text stay as they
// are (reals are written with fewer digits than they hold, so the first text may differ).

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/common/FuzzSupport.h"
#include "platform/variant/Variant.h"

namespace {

// Turns text into a variant of a chosen type and back, up to three times, and checks at which step
// value and text must stop changing. The input's first byte modulo 15 indexes this table, so byte
// 16 picks VT_I2. The seed values below follow the same order, so the two lists must change
// together.
const VARTYPE kTags[] = {VT_I1,  VT_I2,   VT_I4, VT_I8, VT_UI1, VT_UI2,  VT_UI4, VT_UI8,
                         VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY,  VT_DATE, VT_BOOL};

bool IsReal(VARTYPE tag) { return tag == VT_R4 || tag == VT_R8; }

std::string TextOf(const Variant& value) {
  Variant text;
  KV_FUZZ_CHECK(SUCCEEDED(VariantChangeType(text, value, VT_BSTR)));
  return text.Bstr();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 is read next, and size - 1 would wrap at zero. A lone tag byte passes and tests empty
  // text.
  if (size == 0) return 0;
  const VARTYPE tag = kTags[data[0] % std::size(kTags)];
  const Variant text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  Variant first;
  if (FAILED(VariantChangeType(first, text, tag))) return 0;
  KV_FUZZ_CHECK(first.Type() == tag);

  const std::string written = TextOf(first);
  Variant second;
  KV_FUZZ_CHECK(SUCCEEDED(VariantChangeType(second, Variant(written), tag)));
  // Integer, currency, date and boolean values must survive one trip exactly.
  if (!IsReal(tag)) KV_FUZZ_CHECK(second == first);
  KV_FUZZ_CHECK(TextOf(second) == written || IsReal(tag));
  Variant third;
  KV_FUZZ_CHECK(SUCCEEDED(VariantChangeType(third, Variant(TextOf(second)), tag)));
  // This holds for the real tags too: their second text must already be stable, even where it
  // differs from the first.
  KV_FUZZ_CHECK(TextOf(third) == TextOf(second));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const Variant values[] = {Variant(int8_t(-128)),
                            Variant(int16_t(-300)),
                            Variant(int32_t(2147483647)),
                            Variant(int64_t(-9007199254740993LL)),
                            Variant(uint8_t(255)),
                            Variant(uint16_t(65535)),
                            Variant(uint32_t(4000000000u)),
                            Variant(uint64_t(18446744073709551615ull)),
                            Variant::FromInt(-5),
                            Variant::FromUInt(5),
                            Variant(1.0f / 3.0f),
                            Variant(1e300),
                            Variant::FromCurrency(-123456789),
                            Variant::FromDate(37622.75),
                            Variant(true)};
  std::vector<std::vector<uint8_t>> seeds;
  for (size_t i = 0; i < std::size(values); ++i) {
    // The index serves as the tag byte: value 12, the currency, selects VT_CY.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(i)};
    const std::string text = TextOf(values[i]);
    seed.insert(seed.end(), text.begin(), text.end());
    seeds.push_back(seed);
  }
  for (const char* text : {" 12 ", "1.5e3", "-0", "True", "false", "2003-01-01", "0x10", "1,5"}) {
    // Fifteen seeds exist already, so the tag restarts at 0 and these eight texts get the sized
    // integer tags: "1.5e3" goes to VT_I2, "1,5" to VT_UI8.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(seeds.size() % std::size(kTags))};
    seed.insert(seed.end(), text, text + std::char_traits<char>::length(text));
    seeds.push_back(seed);
  }
  return seeds;
}
