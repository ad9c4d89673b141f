// The two forms a data set reads: the data-set stream (the engine's persistent state: availability
// times online, the run-time records of the items offline) and the whole object set. The first
// input byte chooses the access type (bit 0: online) and the form (bit 1: object set); the rest is
// the stream. What a data set reads (up to a damage) it writes back; a data set like it reads
// those bytes without error and writes the same bytes again.

#include <cstdint>
#include <memory>
#include <vector>

#include "ddmodel/engine/CDataSet.h"
#include "ddmodel/engine/IEngineContext.h"
#include "ddmodel/foundation/CDDCollections.h"
#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/Exceptions.h"
#include "ddmodel/items/tests/SampleDeviceModel.h"
#include "ddmodel/variables/TickClock.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/modelsupport/ModelFuzzSupport.h"

namespace {

constexpr uint8_t kOnline = 1;
constexpr uint8_t kObjectSetForm = 2;

// A data set of the access type holding the sample device model's value items (built once): the
// items whose run-time records the stream carries, and the ones an object set replaces.
std::unique_ptr<CDataSet> SampleDataSet(int32_t access) {
  static const std::vector<std::unique_ptr<CDDObject>> items = [] {
    std::vector<std::unique_ptr<CDDObject>> built;
    for (const samplemodel::ItemRow& row : samplemodel::kItems) {
      if (row.kind == i_ddoKVariableDef || row.kind == i_ddoKArrayDef || row.kind == i_ddoKRecordDef)
        built.emplace_back(row.build(CDDDefinition(row.id, row.name, row.kind)));
    }
    return built;
  }();
  auto dataSet = std::make_unique<CDataSet>(access);
  for (const auto& item : items) {
    std::unique_ptr<CDDObject> copy(item->GetObjectCopy());  // AddNewObject gives it the data set's times
    dataSet->AddNewObject(copy.get());
  }
  return dataSet;
}

// Reads the form; false when the data set refused (part of) it.
bool Read(CDataSet& dataSet, uint8_t mode, const uint8_t* data, size_t size) {
  CDDIMemoryStream in(reinterpret_cast<const char*>(data), size);
  try {
    if (mode & kObjectSetForm)
      dataSet.ReadObjectSet(in);
    else
      dataSet.ReadStream(in);
    return true;
  } catch (const ECommonException&) {
    return false;
  }
}

std::vector<uint8_t> Write(CDataSet& dataSet, uint8_t mode) {
  CDDOMemoryStream out(4096, 4096);
  if (mode & kObjectSetForm)
    dataSet.WriteObjectSet(out);
  else
    dataSet.WriteStream(out);
  return modelfuzz::BytesOf(out);
}

int32_t AccessOf(uint8_t mode) { return (mode & kOnline) ? DD_ACCESS_ONLINE : DD_ACCESS_OFFLINE; }

// Availability ages with the tick count: one fixed tick makes both reads age alike.
uint32_t FixedTick() { return 1000000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0] & 3;
  DDScopedTickCountSource tick(&FixedTick);
  std::unique_ptr<CDataSet> first = SampleDataSet(AccessOf(mode));
  Read(*first, mode, data + 1, size - 1);  // what it took before a damage stays
  const std::vector<uint8_t> written = Write(*first, mode);

  std::unique_ptr<CDataSet> second = SampleDataSet(AccessOf(mode));
  KV_FUZZ_CHECK(Read(*second, mode, written.data(), written.size()));
  KV_FUZZ_CHECK(Write(*second, mode) == written);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  DDScopedTickCountSource tick(&FixedTick);
  for (uint8_t mode = 0; mode < 4; ++mode) {
    std::unique_ptr<CDataSet> dataSet = SampleDataSet(AccessOf(mode));
    dataSet->SetDynamicAvailability(5000);
    std::vector<uint8_t> seed = {mode};
    const std::vector<uint8_t> written = Write(*dataSet, mode);
    seed.insert(seed.end(), written.begin(), written.end());
    seeds.push_back(seed);
  }
  return seeds;
}
