// The byte form of a property bag (the business object's persistent data): every input that reads
// as a bag writes back to exactly the same bytes, and those read again to the same bag.
#include "fuzz/common/FuzzSupport.h"
#include "platform/com/BagBytes.h"
#include "platform/variant/Variant.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::ComPtr<IPropertyBag> bag;
  if (FAILED(kv::BagFromBytes({data, size}, &bag))) return 0;
  KV_FUZZ_CHECK(bag);
  std::vector<uint8_t> written;
  KV_FUZZ_CHECK(kv::BagToBytes(bag.Get(), &written) == S_OK);
  KV_FUZZ_CHECK(written == std::vector<uint8_t>(data, data + size));
  kv::ComPtr<IPropertyBag> again;
  KV_FUZZ_CHECK(kv::BagFromBytes(written, &again) == S_OK);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  auto bag = kv::CreateMemoryPropertyBag();
  KV_FUZZ_CHECK(bag->Write("DTMDataVersion", Variant(0.1)) == S_OK);
  KV_FUZZ_CHECK(bag->Write("DTMDevice", Variant("PT 100")) == S_OK);
  KV_FUZZ_CHECK(bag->Write("PROP_DATASETSTATE", Variant(int32_t{3})) == S_OK);
  KV_FUZZ_CHECK(bag->Write("DTMOfflineStatus", Variant(SafeArray::FromBytes(std::vector<uint8_t>{1, 2, 3, 4}))) ==
                S_OK);
  KV_FUZZ_CHECK(bag->Write("ChannelProtection-DUMMY_CHANNEL_ID", Variant(true)) == S_OK);
  KV_FUZZ_CHECK(bag->Write("BusMasterConfig", Variant("")) == S_OK);
  KV_FUZZ_CHECK(bag->Write("Other", Variant::Null()) == S_OK);
  KV_FUZZ_CHECK(bag->Write("Small", Variant(int16_t{-2})) == S_OK);
  KV_FUZZ_CHECK(bag->Write("When", Variant::FromDate(40000.5)) == S_OK);
  std::vector<std::vector<uint8_t>> seeds(2);
  KV_FUZZ_CHECK(kv::BagToBytes(bag.Get(), &seeds[0]) == S_OK);
  KV_FUZZ_CHECK(kv::BagToBytes(kv::CreateMemoryPropertyBag().Get(), &seeds[1]) == S_OK);
  return seeds;
}
