// The main object's restore from a property bag: a bag made from the input (entries of a name, a
// value type and a value), loaded and saved. A bag it loads has given it its business object: what
// it saves loads into a fresh object and saves the same. A bag it refuses leaves the error record
// and the object as it was, without business object. An object whose business object holds its
// data refuses every bag and stays as it was.
#include <cstring>

#include "fdtmain/CFDT12BO.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/fdtmain_stream/MainObjectSetting.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

namespace {

using namespace kv::fdtmain;
using kv::fdtmain::fuzzing::TheSetting;

constexpr const char* kNames[] = {"MajorVersion",  "MinorVersion",    "FDTClassName",
                                  "SubDeviceType", "InternalDtmData", "Other"};

// Entries: name (byte), type (byte), value (I4: 4 bytes, R8: 8, BOOL: 1, BSTR: a length byte and
// that many bytes, Empty and Null: none), until the input ends.
kv::ComPtr<IPropertyBag> BagOf(const uint8_t* data, size_t size) {
  auto bag = kv::CreateMemoryPropertyBag();
  std::size_t at = 0;
  const auto take = [&](std::size_t n) {
    const bool ok = at + n <= size;
    const std::size_t from = at;
    at = ok ? at + n : size;
    return ok ? data + from : nullptr;
  };
  while (at + 2 <= size) {
    const char* name = kNames[data[at] % 6];
    const uint8_t type = data[at + 1] % 6;
    at += 2;
    Variant value;
    if (type == 0) {
      const uint8_t* b = take(4);
      if (!b) break;
      value = Variant(static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24)));
    } else if (type == 1) {
      const uint8_t* n = take(1);
      const uint8_t* b = n ? take(*n) : nullptr;
      if (!b) break;
      value = Variant(std::string(reinterpret_cast<const char*>(b), *n));
    } else if (type == 2) {
      const uint8_t* b = take(8);
      if (!b) break;
      double d;
      std::memcpy(&d, b, 8);
      value = Variant(d);
    } else if (type == 3) {
      const uint8_t* b = take(1);
      if (!b) break;
      value = Variant(*b != 0);
    } else if (type == 4) {
      value = Variant::Null();
    }
    kv::IgnoreFailed(bag->Write(name, value), "Write");
  }
  return bag;
}

// Loads `bag` into a fresh object and saves it into a new bag; null when the load is refused.
kv::ComPtr<IPropertyBag> LoadAndSave(IPropertyBag* bag) {
  auto object = kv::MakeCom<CFDT12BO>();
  const auto before = TheSetting().Observe(object.Get());
  kv::ClearErrorInfo();
  if (const HRESULT hr = object->Load(bag, nullptr); hr != S_OK) {
    const auto error = kv::GetErrorInfo();
    KV_FUZZ_CHECK(FAILED(hr) && error && error->description == kRestoreFailedMessage);
    KV_FUZZ_CHECK(TheSetting().Observe(object.Get()) == before);
    return nullptr;
  }
  TheSetting().business->Behaviour().privateData = TheSetting().business->Behaviour().restored;
  auto saved = kv::CreateMemoryPropertyBag();
  KV_FUZZ_CHECK(object->Save(saved.Get(), true, true) == S_OK);
  return saved;
}

bool SameBags(IPropertyBag* a, IPropertyBag* b) {
  for (const char* name : kNames) {
    Variant x, y;
    if (a->Read(name, x, nullptr) != b->Read(name, y, nullptr) || !(x == y)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheSetting().business->Behaviour().restored.clear();
  TheSetting().business->Behaviour().journal->clear();
  const auto bag = BagOf(data, size);
  TheSetting().RefusedByTheRunningObject([&](CFDT12BO* running) { return running->Load(bag.Get(), nullptr); });
  const auto first = LoadAndSave(bag.Get());
  if (!first) return 0;
  const auto second = LoadAndSave(first.Get());
  KV_FUZZ_CHECK(second && SameBags(first.Get(), second.Get()));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const auto text = [](std::vector<uint8_t>& seed, uint8_t name, const std::string& t) {
    seed.insert(seed.end(), {name, 1, static_cast<uint8_t>(t.size())});
    seed.insert(seed.end(), t.begin(), t.end());
  };
  for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3}}) {
    auto object = kv::MakeCom<CFDT12BO>();
    KV_FUZZ_CHECK(object->put_SubDeviceType("Device") == S_OK);
    TheSetting().business->Behaviour().privateData = data;
    (void)kv::QueryAs<IDtmParameter>(static_cast<IDtm*>(object.Get()));
    std::string dtmData;
    KV_FUZZ_CHECK(object->get_InternalDtmData(&dtmData) == S_OK);
    std::vector<uint8_t> seed = {0, 0, 7, 0, 0, 0};  // MajorVersion 7
    text(seed, 3, "Device");
    text(seed, 4, dtmData);
    seeds.push_back(std::move(seed));
  }
  return seeds;
}
