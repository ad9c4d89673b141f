// Merging a .reg file (kvregsvr --merge): a file that does not merge changes nothing; a file that
// merges leaves a registry whose text merges into an empty registry as the same text.
#include "fuzz/common/FuzzSupport.h"
#include "platform/kvregsvr/RegMerge.h"

namespace {

std::string TextOf(kv::Registry& registry) {
  std::string text;
  registry.Read([&](const kv::RegTree& tree) { text = tree.ToText(); });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  kv::Registry registry;
  registry.SetValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV\\Device", "DLLPATH",
                    kv::RegValue::Sz("/p.so"));
  const std::string before = TextOf(registry);
  std::string error;
  if (kv::MergeRegText(registry, file, "fuzz", error) != ERROR_SUCCESS) {
    KV_FUZZ_CHECK(TextOf(registry) == before);
    KV_FUZZ_CHECK(error.rfind("fuzz:", 0) == 0);
    return 0;
  }
  const std::string merged = TextOf(registry);
  kv::Registry copy;
  KV_FUZZ_CHECK(kv::MergeRegText(copy, merged, "merged", error) == ERROR_SUCCESS);
  KV_FUZZ_CHECK(TextOf(copy) == merged);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  return {
      KvFuzzBytes("Windows Registry Editor Version 5.00\r\n\r\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler\\PB\\DTMs\\ORV]\r\n"
                  "\"Family\"=\"QPB\"\r\n\"MainLib\"=\"KvFdtBusiness.clsFDT12BusinessObject\"\r\n"),
      KvFuzzBytes("Windows Registry Editor Version 5.00\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Brantovaler]\n"
                  "[HKEY_CURRENT_USER\\X]\n@=dword:0000003c\n\"B\"=hex:01,02,\\\n  03\n\"M\"=hex(7):41,00,00,00,00,00\n"
                  "\"Gone\"=-\n")};
}
