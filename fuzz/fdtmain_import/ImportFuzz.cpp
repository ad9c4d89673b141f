// The main object's import header: what it imports, it exports; that export imports and exports to
// the same bytes.
#include "fdtmain/CFDT12BO.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/com/Persist.h"
#include "platform/registry/Registry.h"

namespace {

using kv::fdtmain::CFDT12BO;

// The export after importing `bytes` (no family is registered, so no business object takes part);
// nullopt when the import stops in the header.
std::optional<std::vector<uint8_t>> ImportAndExport(const std::vector<uint8_t>& bytes) {
  auto object = kv::MakeCom<CFDT12BO>();
  VARIANT_BOOL done = VARIANT_TRUE;
  if (object->Import(kv::CreateMemoryStream(bytes).Get(), &done) != S_OK) return std::nullopt;
  KV_FUZZ_CHECK(done == VARIANT_FALSE);
  const auto stream = kv::CreateMemoryStream();
  KV_FUZZ_CHECK(object->Export(stream.Get(), &done) == S_OK);
  return kv::StreamBytes(stream.Get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::Registry registry;
  static kv::ScopedRegistry scope(registry);
  const auto exported = ImportAndExport(std::vector<uint8_t>(data, data + size));
  if (!exported) return 0;
  const auto again = ImportAndExport(*exported);
  KV_FUZZ_CHECK(again && *again == *exported);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  static kv::Registry registry;
  static kv::ScopedRegistry scope(registry);
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* sub : {"", "4862C ProfiBus V01.01", "\xC3\x84nderung"}) {
    auto object = kv::MakeCom<CFDT12BO>();
    KV_FUZZ_CHECK(object->put_MajorVersion(1) == S_OK);
    KV_FUZZ_CHECK(object->put_MinorVersion(-2) == S_OK);
    if (*sub) KV_FUZZ_CHECK(object->put_SubDeviceType(sub) == S_OK);
    KV_FUZZ_CHECK(object->put_FDTClassName("KvFdtBusiness.clsFDT12BusinessObject") == S_OK);
    const auto stream = kv::CreateMemoryStream();
    VARIANT_BOOL done = VARIANT_FALSE;
    KV_FUZZ_CHECK(object->Export(stream.Get(), &done) == S_OK);
    auto bytes = kv::StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{});
    bytes.insert(bytes.end(), {0xDE, 0xAD});  // the business object's part
    seeds.push_back(std::move(bytes));
  }
  return seeds;
}
