// The directory service's decoder of the device directory: header, list entries and the block
// entries of the directory objects. A directory it stores, written back in the canonical layout,
// stores the same blocks, maps the same addresses and its hexadecimal text reads back the same.
#include "devicesim/Image.h"
#include "devicesim/Memory.h"
#include "fdtbusiness/comm/DeviceDirectory.h"
#include "fdtbusiness/shared/ByteStream.h"
#include "fuzz/common/FuzzSupport.h"

using namespace kv::fdtbusiness;

namespace {

// The list entries at offsets counted from 1 right after them, then every block entry.
std::vector<uint8_t> Canonical(const DeviceDirectory& directory) {
  std::vector<uint8_t> out;
  int32_t offset = 4;
  for (const DirectoryList& list : directory.lists) {
    const auto count = static_cast<int32_t>(list.blocks.size());
    out.insert(out.end(), {1, static_cast<uint8_t>(count ? offset : 0), static_cast<uint8_t>(count >> 8),
                           static_cast<uint8_t>(count)});
    offset += count;
  }
  for (const DirectoryBlock& block : directory.AllBlocks())
    out.insert(out.end(),
               {static_cast<uint8_t>(block.slot), static_cast<uint8_t>(block.startIndex),
                static_cast<uint8_t>(block.parameterCount >> 8), static_cast<uint8_t>(block.parameterCount)});
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  ByteStream stream(bytes);
  const auto hex = ParseHexBytes(stream.HexString());
  KV_FUZZ_CHECK(hex && *hex == bytes);
  (void)DeviceDirectory::ReadHeader(bytes);
  KV_FUZZ_CHECK(DeviceDirectory::EntryCount(size) >= static_cast<int32_t>(size / 4));
  DeviceDirectory directory;
  if (!directory.ReadLists(bytes) || !directory.StoreBlocks(bytes)) return 0;
  // The canonical layout writes one-byte offsets: a directory whose lists it cannot place is left out.
  std::size_t offset = 4;
  for (const DirectoryList& list : directory.lists) {
    if (!list.blocks.empty() && offset > 255) return 0;
    offset += list.blocks.size();
  }
  const std::vector<uint8_t> canonical = Canonical(directory);
  DeviceDirectory again;
  KV_FUZZ_CHECK(again.ReadLists(canonical) && again.StoreBlocks(canonical));
  for (int type = 0; type < 3; ++type) {
    const auto& a = directory.lists[static_cast<std::size_t>(type)].blocks;
    const auto& b = again.lists[static_cast<std::size_t>(type)].blocks;
    KV_FUZZ_CHECK(a.size() == b.size());
    for (std::size_t n = 0; n <= a.size() + 1; ++n) {
      int32_t slot1 = -1, index1 = -1, slot2 = -1, index2 = -1;
      const MapResult r1 = directory.Map(type, static_cast<int32_t>(n), 7, true, slot1, index1);
      const MapResult r2 = again.Map(type, static_cast<int32_t>(n), 7, true, slot2, index2);
      KV_FUZZ_CHECK(r1 == r2 && slot1 == slot2 && index1 == index2);
    }
  }
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  // The simulated transmitter's directory objects from the first list object on, per variant.
  std::vector<std::vector<uint8_t>> seeds;
  for (auto variant : {kv::devicesim::DirectoryVariant::Normal, kv::devicesim::DirectoryVariant::ListObject14,
                       kv::devicesim::DirectoryVariant::SplitEntries, kv::devicesim::DirectoryVariant::ZeroOffset,
                       kv::devicesim::DirectoryVariant::CountsBeyondData}) {
    const auto objects = kv::devicesim::BuildDirectory(kv::devicesim::DefaultImage(), variant);
    std::vector<uint8_t> joined;
    for (std::size_t i = 1; i < objects.size(); ++i) joined.insert(joined.end(), objects[i].begin(), objects[i].end());
    seeds.push_back(joined);
    seeds.push_back(objects.empty() ? std::vector<uint8_t>{} : objects[0]);
  }
  return seeds;
}
