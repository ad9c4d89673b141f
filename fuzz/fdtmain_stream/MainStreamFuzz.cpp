// The main object's persisted stream: a stream it loads, saved again, loads and saves to the same
// bytes; a stream it refuses leaves the error record and the object as it was, without business
// object. The family and a business object that keeps what it is given are registered, so the
// restore of the private data runs too. An object whose business object holds its data refuses
// every stream and stays as it was.
#include "fdtmain/CFDT12BO.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/fdtmain_stream/MainObjectSetting.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Persist.h"
#include "platform/registry/Registry.h"

namespace {

using namespace kv::fdtmain;
using kv::fdtmain::fuzzing::TheSetting;

kv::ComPtr<CFDT12BO> NewObject() { return kv::MakeCom<CFDT12BO>(); }

// The object's stream after loading `bytes`; nullopt when the load is refused.
std::optional<std::vector<uint8_t>> LoadAndSave(const std::vector<uint8_t>& bytes) {
  auto object = NewObject();
  const auto before = TheSetting().Observe(object.Get());
  kv::ClearErrorInfo();
  if (const HRESULT hr = object->Load(kv::CreateMemoryStream(bytes).Get()); hr != S_OK) {
    const auto error = kv::GetErrorInfo();
    KV_FUZZ_CHECK(FAILED(hr) && error && error->description == kRestoreFailedMessage);
    KV_FUZZ_CHECK(TheSetting().Observe(object.Get()) == before);
    return std::nullopt;
  }
  // The business object answers with what it was given, as a real one does.
  TheSetting().business->Behaviour().privateData = TheSetting().business->Behaviour().restored;
  const auto stream = kv::CreateMemoryStream();
  KV_FUZZ_CHECK(object->Save(stream.Get(), true) == S_OK);
  return kv::StreamBytes(stream.Get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheSetting().business->Behaviour().restored.clear();
  TheSetting().business->Behaviour().journal->clear();
  const std::vector<uint8_t> bytes(data, data + size);
  TheSetting().RefusedByTheRunningObject(
      [&](CFDT12BO* running) { return running->Load(kv::CreateMemoryStream(bytes).Get()); });
  const auto saved = LoadAndSave(bytes);
  if (!saved) return 0;
  const auto again = LoadAndSave(*saved);
  KV_FUZZ_CHECK(again.has_value());
  KV_FUZZ_CHECK(*again == *saved);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::vector<uint8_t>& data :
       {std::vector<uint8_t>{}, std::vector<uint8_t>{0x61, 0x62, 0xD8, 0x00}, std::vector<uint8_t>(45, 0xA5)}) {
    auto object = NewObject();
    KV_FUZZ_CHECK(object->put_MajorVersion(3) == S_OK);
    KV_FUZZ_CHECK(object->put_SubDeviceType("Device") == S_OK);
    TheSetting().business->Behaviour().privateData = data;
    (void)kv::QueryAs<IDtmParameter>(static_cast<IDtm*>(object.Get()));  // creates the business object
    const auto stream = kv::CreateMemoryStream();
    KV_FUZZ_CHECK(object->Save(stream.Get(), true) == S_OK);
    seeds.push_back(kv::StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{}));
  }
  return seeds;
}
