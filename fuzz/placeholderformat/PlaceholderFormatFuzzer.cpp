// The placeholder formatter of message texts ("%{0}", "%5.2f{s1}"). Input: a count of values (the
// first byte, at most four), each value as a tag byte and eight value bytes, then the format. The
// values travel in a keyed collection as message texts receive them: a collection written and read
// back formats exactly as the one written; a format without '%' comes back as it is.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ddmodel/foundation/CDDCommonVariant.h"
#include "ddmodel/foundation/CStrPP.h"
#include "ddmodel/foundation/CVBCollection.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/foundation/TextUtilities.h"
#include "fuzz/common/FuzzSupport.h"

namespace {

constexpr size_t kValueBytes = 9;

// A value of one of the tagged value's kinds from a tag byte and eight bytes.
CDDCommonVariant ValueOf(const uint8_t* bytes) {
  int64_t i = 0;
  double d = 0;
  std::memcpy(&i, bytes + 1, sizeof i);
  std::memcpy(&d, bytes + 1, sizeof d);
  switch (bytes[0] % 9) {
    case 0: return CDDCommonVariant();
    case 1: return CDDCommonVariant((i & 1) != 0);
    case 2: return CDDCommonVariant(static_cast<int>(i));
    case 3: return CDDCommonVariant(static_cast<float>(d));
    case 4: return CDDCommonVariant(d);
    case 5: return CDDCommonVariant(static_cast<char>(i));
    case 6: return CDDCommonVariant(static_cast<unsigned long>(static_cast<uint32_t>(i)));
    case 7: return CDDCommonVariant(CDDDateTime{static_cast<int32_t>(i)});
    default: return CDDCommonVariant(std::string(reinterpret_cast<const char*>(bytes + 1), 8).c_str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = data[0] % 5;
  if (size < 1 + count * kValueBytes) return 0;
  // Keys that share a hash bucket ("a", "02") and others.
  static const char* const kKeys[] = {"a", "02", "k", "s1"};
  CVBCollection values;
  for (size_t n = 0; n < count; ++n) values.Add(CStrPP(kKeys[n]), ValueOf(data + 1 + n * kValueBytes));
  const size_t used = 1 + count * kValueBytes;
  const CStrPP format(std::string(reinterpret_cast<const char*>(data) + used, size - used).c_str());

  const CStrPP text = DDPrintF(format, values);
  if (format.str().find('%') == std::string::npos) KV_FUZZ_CHECK(text.str() == format.str());
  if (count > 0) (void)DDPrintF(format, *values.getcItem(CStrPP(kKeys[0])));

  std::stringstream stream;
  values.Serialize(stream);
  KV_FUZZ_CHECK(ReadInt32(stream) == static_cast<int32_t>(values.getClassType()));
  CVBCollection back;
  back.Deserialize(stream);
  KV_FUZZ_CHECK(DDPrintF(format, back).str() == text.str());
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  const auto value = [](uint8_t tag, int64_t bits) {
    std::vector<uint8_t> v = {tag};
    const auto* b = reinterpret_cast<const uint8_t*>(&bits);
    v.insert(v.end(), b, b + sizeof bits);
    return v;
  };
  std::vector<std::vector<uint8_t>> seeds;
  const std::vector<uint8_t> two = [&] {
    std::vector<uint8_t> v = value(2, 42);
    const std::vector<uint8_t> second = value(8, 0x4448474645444342);
    v.insert(v.end(), second.begin(), second.end());
    return v;
  }();
  for (const char* format :
       {"Value %{0} of %{1}", "%5.2f{s1} bar", "%{BAD}", "%d{2} %{-1}", "plain text", "%x{0}%{s2}%%{1}"}) {
    std::vector<uint8_t> seed = {2};
    seed.insert(seed.end(), two.begin(), two.end());
    seed.insert(seed.end(), format, format + std::strlen(format));
    seeds.push_back(seed);
  }
  return seeds;
}
