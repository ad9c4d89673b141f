// The module data block: a block the reader accepts is written again by the writer the manager's
// GetPersistentData uses, and that block reads back to the same entries. A block whose ids end
// exactly at their zero bytes comes back byte for byte.

#include <algorithm>
#include <span>

#include "fuzz/common/FuzzSupport.h"
#include "sdkmanager/ModuleDataBlock.h"

using kv::sdk::ModuleDataEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> block(data, size);
  std::vector<ModuleDataEntry> entries;
  if (!kv::sdk::ReadModuleDataBlock(block, &entries)) return 0;
  const std::vector<uint8_t> written = kv::sdk::WriteModuleDataBlock(entries);
  std::vector<ModuleDataEntry> again;
  KV_FUZZ_CHECK(kv::sdk::ReadModuleDataBlock(written, &again));
  KV_FUZZ_CHECK(again == entries);
  size_t exact = 8;
  for (const ModuleDataEntry& entry : entries) exact += 8 + entry.id.size() + 1 + entry.data.size();
  if (exact == size) KV_FUZZ_CHECK(std::equal(written.begin(), written.end(), block.begin(), block.end()));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  using Entries = std::vector<ModuleDataEntry>;
  return {kv::sdk::WriteModuleDataBlock(Entries{}), kv::sdk::WriteModuleDataBlock(Entries{{"Mod", {0x0A, 0x0B}}}),
          kv::sdk::WriteModuleDataBlock(Entries{{"A", {}}, {"", {1, 2, 3}}, {"Trend", std::vector<uint8_t>(40, 7)}})};
}
