// Typed texts of the edit field: the first byte picks the variable type and the IEEE option,
// the rest is the text. An accepted text's value, written back as text, must be accepted again
// with the same value.

#include <cmath>
#include <cstdio>
#include <string>

#include "displaycontrols/controlbase/CRangeDisplayCtrl.h"
#include "displaycontrols/dtmobjects/ValueFormat.h"
#include "displaycontrols/edit/EditValidation.h"
#include "fuzz/common/FuzzSupport.h"
#include "guixml/GuiXmlTypes.h"

namespace {

using namespace kv::display;
using namespace kv::guixml;

// The first input byte modulo 10 indexes this table, and the seeds name their type by position, so
// reordering entries changes what each seed tests.
constexpr int32_t kTypes[] = {TYPE_DD_FLOAT,    TYPE_DD_DOUBLE,      TYPE_DD_INT8,
                              TYPE_DD_INT32,    TYPE_DD_UINT16,      TYPE_DD_UINT32,
                              TYPE_DD_DATE,     TYPE_DD_VISIBLE_STR, TYPE_DD_VISIBLE_STR_PACKED,
                              TYPE_DD_BITSTRING};

// Must write a form the validator reads under the locale set below. A date value packs day, month
// and year minus 1900: 29.02.2000 is 29 * 65536 + 2 * 256 + 100 = 1901156, which the divisions
// take apart again.
std::string BackToText(EditClass cls, const EditValue& v, const std::string& typed) {
  char buffer[64];
  switch (cls) {
    // Seventeen significant digits are enough for a double to read back exactly.
    case EditClass::Floating: std::snprintf(buffer, sizeof buffer, "%.17g", v.floating); return buffer;
    case EditClass::Signed: return std::to_string(v.signedValue);
    case EditClass::Unsigned: return std::to_string(v.unsignedValue);
    case EditClass::Date:
      std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", v.signedValue / 65536, (v.signedValue / 256) % 256,
                    v.signedValue % 256 + 1900);
      return buffer;
    // Text classes have no separate written form, so the second pass validates the same text
    // again.
    default: return typed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  // The static initialiser sets the locale once per process, before the first validation.
  static const bool localeSet = [] {
    kv::dtm::SetLocaleSettings({".", ",", "%d.%m.%Y"});
    return true;
  }();
  (void)localeSet;
  const int32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  // Bit 7 also takes part in the modulo above: 0x82 is 130, giving entry 0 with the IEEE option
  // on.
  const bool ieee = (data[0] & 0x80) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  CRangeDisplayCtrl ranges;
  ranges.Variable().varType = type;
  ranges.SetTypeLimits(type);
  const HintTexts hints = DefaultHintTexts();
  const EditCheck check{ranges, 64, ieee, hints};
  const EditVerdict first = ValidateEditText(check, text);
  KV_FUZZ_CHECK(first.hint.size() <= kMaxHintLength * 4);
  if (!first.accepted) {
    // A refusal must never be silent: the user gets plain feedback or a hint.
    KV_FUZZ_CHECK(first.plainFeedback || first.showHint);
    return 0;
  }
  const EditClass cls = EditClassOf(type);
  // Infinity and NaN have no plain decimal form to write back, and NaN would fail the equality
  // check below.
  if (cls == EditClass::Floating && !std::isfinite(first.value.floating)) return 0;  // IEEE texts
  const EditVerdict second = ValidateEditText(check, BackToText(cls, first.value, text));
  KV_FUZZ_CHECK(second.accepted);
  // Fields the class does not use are compared too; == lets -0 match 0.
  KV_FUZZ_CHECK(second.value.floating == first.value.floating);
  KV_FUZZ_CHECK(second.value.signedValue == first.value.signedValue);
  KV_FUZZ_CHECK(second.value.unsignedValue == first.value.unsignedValue);
  KV_FUZZ_CHECK(second.value.text == first.value.text);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // Each selector is an index into kTypes; some texts are meant to be out of range, such as 200
  // for the 8-bit signed type.
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "1,234.5"},  {0, "1e5"},        {0x80, "+INF"},    {1, "-0.25"},      {2, "-128"}, {3, "2147483647"},
      {4, "65535"},    {5, "4294967295"}, {6, "29.02.2000"}, {6, "12/31/2008"}, {7, "tag"},  {8, "AB_9"},
      {9, "anything"}, {2, "200"},        {4, "-1"},         {0, "1e"}};
  for (const auto& [selector, text] : cases) {
    std::vector<uint8_t> seed{selector};
    seed.insert(seed.end(), text, text + std::char_traits<char>::length(text));
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
