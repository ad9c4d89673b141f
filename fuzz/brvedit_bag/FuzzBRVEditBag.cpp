// Restores parameter rows from property bags of random keys (the row's own and others) holding
// values of random variant kinds. The restore may fail at a key; whatever the row then saves
// must restore into a new row without failure, and that row must save the same bag again.

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/brvedit_bag/RandomBags.h"
#include "fuzz/common/FuzzSupport.h"
#include "paramcontrols/BRVControls.h"
#include "paramcontrols/BagKeys.h"
#include "paramcontrols/EditControl.h"
#include "paramcontrols/testsupport/ProgramRig.h"
#include "platform/com/Persist.h"
#include "platform/gui/ControlHost.h"
#include "platform/gui/PropertyBags.h"
#include "platform/gui/WidgetDisposal.h"
#include "platform/variant/Variant.h"

namespace {

// The row's own keys, in restore order.
std::vector<std::string> RowKeys() {
  std::vector<std::string> keys;
  for (const auto& key : kv::brv::BRVEdit::BagKeys()) keys.emplace_back(key.name);
  return keys;
}

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = RowKeys();
  return keys;
}

kv::ComPtr<IPropertyBag> BagOf(const uint8_t* data, size_t size) {
  Reader in(data, size);
  return RandomBag(in, Keys());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bag = BagOf(data, size);
  CheckRoundTrip(kProgIdBRVEdit, bag.Get());
  return 0;
}

// Seeds: the bags that rows of every value type save, written back as fuzz inputs.
std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto key = [](const char* name) {
    for (size_t i = 0; i < Keys().size(); ++i)
      if (Keys()[i] == name) return uint8_t(i);
    return uint8_t(0);
  };
  for (int32_t type = 0; type <= 12; ++type) {
    std::vector<uint8_t> s = {key("ValueType"), 3};
    for (int i = 0; i < 4; ++i) s.push_back(uint8_t(type >> (8 * i)));
    const std::string label = "Pressure " + std::to_string(type);
    s.push_back(key("LabelText"));
    s.push_back(7);
    s.push_back(uint8_t(label.size()));
    s.insert(s.end(), label.begin(), label.end());
    s.push_back(key("ValueText"));
    s.push_back(7);
    s.push_back(3);
    s.insert(s.end(), {'1', '.', '5'});
    s.push_back(key("Locked"));
    s.push_back(6);
    s.push_back(uint8_t(type & 1));
    seeds.push_back(std::move(s));
  }
  seeds.push_back({key("ScaleMode"), 2, 1, 0, key("LabelWidth"), 4, 0, 0, 0x1A, 0x44, 200, 7, 3, 'a', 'b', 'c'});
  seeds.push_back({key("LabelWidth"), 7, 4, 'w', 'i', 'd', 'e'});
  seeds.push_back({key("Icon1Picture"), 10, 3, 0, 1, 2, 3});
  // Findings, kept: a restore stopped before "ValueType" (the row still gets its editor), a
  // hexadecimal row whose text cannot be read (its text is saved as ""), and a double row whose
  // restored text holds both decimal separators (shown as written, not repaired).
  seeds.push_back({0, 2, 1, 0, 1, 85, 74, 74, 74, 74, 74, 68, 7, 3, 97, 98, 99});
  seeds.push_back({1,   3,   11,  0,   0,   0,   11,  7,  11,  80,  114, 101, 115, 115, 117, 114, 101,
                   32,  48,  53,  26,  3,   50,  46,  46, 174, 174, 174, 174, 174, 174, 174, 174, 174,
                   174, 174, 174, 174, 174, 174, 174, 3,  12,  53,  50,  53,  29,  6,   1});
  seeds.push_back({1,  3, 4,   0, 0,  0,  11,  4,   101, 0,  128, 0,  11,  101, 101, 101, 32, 52, 26, 7,
                   33, 3, 142, 3, 51, 44, 132, 215, 251, 25, 44,  21, 254, 126, 0,   0,   53, 29, 6,  0});
  return seeds;
}
