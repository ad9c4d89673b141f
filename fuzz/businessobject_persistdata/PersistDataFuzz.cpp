// clsFDT12PersistData::ReadProperties on a property bag made of the input's bytes (the bag's byte
// form): a value it reads, written to a new bag, reads back the same in a new object; a refused
// bag leaves the object as it was.

#include "fdtbusiness/businessobject/PersistData.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/com/BagBytes.h"

using kv::fdtbusiness::clsFDT12PersistData;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::ComPtr<IPropertyBag> bag;
  if (FAILED(kv::BagFromBytes({data, size}, &bag))) return 0;
  clsFDT12PersistData read;
  read.SetName("before");
  read.Setdata(Variant(int32_t{17}));
  if (FAILED(read.ReadProperties(bag.Get()))) {
    KV_FUZZ_CHECK(read.Name() == "before" && read.data().Type() == VT_I4 && read.data().I4() == 17);
    return 0;
  }
  const auto written = kv::CreateMemoryPropertyBag();
  KV_FUZZ_CHECK(read.WriteProperties(written.Get()) == S_OK);
  std::vector<uint8_t> bytes;
  KV_FUZZ_CHECK(kv::BagToBytes(written.Get(), &bytes) == S_OK);
  kv::ComPtr<IPropertyBag> back;
  KV_FUZZ_CHECK(kv::BagFromBytes(bytes, &back) == S_OK);
  clsFDT12PersistData again;
  KV_FUZZ_CHECK(again.ReadProperties(back.Get()) == S_OK);
  KV_FUZZ_CHECK(again.Name() == read.Name());
  // Compared in byte form, where a NaN equals itself.
  const auto rewritten = kv::CreateMemoryPropertyBag();
  KV_FUZZ_CHECK(again.WriteProperties(rewritten.Get()) == S_OK);
  std::vector<uint8_t> bytesAgain;
  KV_FUZZ_CHECK(kv::BagToBytes(rewritten.Get(), &bytesAgain) == S_OK && bytesAgain == bytes);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const Variant& value : {Variant(2.5), Variant(std::string("Gain \xC2\xB0")), Variant::Null(),
                               Variant(SafeArray::FromBytes(std::vector<uint8_t>{1, 2, 3}, 1)), Variant(true)}) {
    clsFDT12PersistData data;
    data.SetName("Gain");
    data.Setdata(value);
    const auto bag = kv::CreateMemoryPropertyBag();
    KV_FUZZ_CHECK(data.WriteProperties(bag.Get()) == S_OK);
    std::vector<uint8_t> bytes;
    KV_FUZZ_CHECK(kv::BagToBytes(bag.Get(), &bytes) == S_OK);
    seeds.push_back(std::move(bytes));
  }
  return seeds;
}
