// Number texts as a person types them. Input: one byte choosing the separators, then the text.
// A text that reads as a number gives a finite number; that number written back in the user's
// form (with the display rules) and read again gives the same number.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "fuzz/common/FuzzSupport.h"
#include "guixml/GuiXmlTypes.h"
#include "platform/variant/Variant.h"

namespace {

const kv::dtm::LocaleSettings kLocales[] = {
    {".", ",", "%m/%d/%Y"}, {",", ".", "%d.%m.%Y"}, {",", "\xC2\xA0", "%d.%m.%Y"}, {".", "'", "%d.%m.%Y"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const kv::dtm::LocaleSettings& locale = kLocales[data[0] % (sizeof kLocales / sizeof kLocales[0])];
  kv::dtm::SetLocaleSettings(locale);
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string stripped = text;
  kv::dtm::StripNumberGrouping(stripped);
  KV_FUZZ_CHECK(stripped.size() <= 3 * text.size());  // only removes (a stray byte may become U+FFFD)

  double number = 0;
  if (!kv::dtm::ParseNumberText(text, &number)) return 0;
  KV_FUZZ_CHECK(std::isfinite(number));

  // Written as the display shows a double with 17 significant digits, then read again.
  std::string shown;
  KV_FUZZ_CHECK(kv::dtm::FormatValue({kv::guixml::TYPE_DD_DOUBLE, ".17g", 0}, Variant(number), &shown) == S_OK);
  double again = 0;
  KV_FUZZ_CHECK(kv::dtm::ParseNumberText(shown, &again));
  KV_FUZZ_CHECK(std::memcmp(&again, &number, sizeof number) == 0 || (again == 0 && number == 0));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const char* texts[] = {"1,234,567.5", " 12,345 ", "-2.5e3", "+7", "abc", "", "1.234,5", "3,25", "1e999", "12,34"};
  for (uint8_t locale = 0; locale < 4; ++locale)
    for (const char* t : texts) {
      std::vector<uint8_t> seed{locale};
      seed.insert(seed.end(), t, t + std::strlen(t));
      seeds.push_back(seed);
    }
  return seeds;
}
