// Items of any class read from their binary form by the signature that leads it (the reader of
// object sets and of every item-valued field). The input is an item's full form; an item that
// reads writes back, and those bytes read back to the same bytes. Reading them again must never
// fail, whatever the first input was.

#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDObject.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/foundation/StreamIO.h"
#include "ddmodel/items/tests/SampleDeviceModel.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/modelsupport/ModelFuzzSupport.h"

namespace {

// What the other readers of the item do with it: its texts (errors of its own are allowed).
void UseItem(const CDDObject& item) {
  try {
    std::ostringstream xml;
    item.ObjectToXML(xml);
    (void)item.ToString(3);
  } catch (const ECommonException&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> input = {1, 0, 0, 0};  // the pointer's version
  input.insert(input.end(), data, data + size);
  CDDObjectPtr first;
  if (!modelfuzz::ReadBody(first, input.data(), input.size()) || first.getcPtr() == nullptr) return 0;
  UseItem(*first.getcPtr());

  std::vector<uint8_t> written = modelfuzz::Body(first);
  CDDObjectPtr second;
  KV_FUZZ_CHECK(modelfuzz::ReadBody(second, written.data(), written.size()));
  KV_FUZZ_CHECK(second.getcPtr() != nullptr);
  KV_FUZZ_CHECK(second.getcPtr()->getClassType() == first.getcPtr()->getClassType());
  KV_FUZZ_CHECK(modelfuzz::Body(second) == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  // An item of every class as it is built, and the sample device model's items.
  for (int32_t signature = 0; signature < 0x100; ++signature) {
    if (CDDObjectCreator create = FindObjectClass(signature)) {
      std::unique_ptr<CDDObject> item(create());
      seeds.push_back(modelfuzz::FullForm(*item));
    }
  }
  for (const samplemodel::ItemRow& row : samplemodel::kItems) {
    std::unique_ptr<CDDObject> item(row.build(CDDDefinition(row.id, row.name, row.kind)));
    seeds.push_back(modelfuzz::FullForm(*item));
  }
  return seeds;
}
