// Value texts (typed by a user or read from a device) checked against every variable type, and
// the date and number rules behind them: a text judged valid must read back the same way after
// the checks normalise it.

#include <string>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "fuzz/common/FuzzSupport.h"
#include "guixml/GuiXmlTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"});
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int32_t type = 0; type <= 43; ++type) {
    kv::display::CRangeDisplayCtrl ctrl;
    ctrl.Variable().varType = type;
    ctrl.SetTypeLimits(type);
    const bool valid = ctrl.IsValid(text, 64);
    if (valid && kv::display::CategoryOf(type) == kv::display::ValueCategory::Real &&
        text.find("INF") == std::string::npos) {
      KV_FUZZ_CHECK(kv::display::NumberSyntax(text));
      // Stripping the digit groups changes nothing a second time.
      std::string once = text;
      kv::display::StripDigitGroups(once);
      std::string twice = once;
      kv::display::StripDigitGroups(twice);
      KV_FUZZ_CHECK(once == twice);
      KV_FUZZ_CHECK(ctrl.IsValid(once, 64));
    }
  }
  if (kv::display::IsValidDate(text)) {
    // A valid date holds nothing but digits and its separators.
    KV_FUZZ_CHECK(text.find_first_not_of("0123456789./-") == std::string::npos);
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* s : {"1,234.5", "-1.5e-3", "+INF", "0x7F", "127", "29.02.2000", "02/29/2004", "ABC", "4294967295",
                        "  12  ", "1e5e2"})
    seeds.push_back(KvFuzzBytes(s));
  return seeds;
}
