/*
 * Decodes a block directory from raw bytes and maps block-relative parameter indexes with it.
 * ReadHeader and ReadLists take fixed fields, StoreBlocks then uses the offsets and counts left by
 * ReadLists to cut the block entries out of the concatenated bytes, and Map works on the result.
 * Until StoreBlocks has succeeded after a ReadLists, the lists hold no blocks and Map answers
 * Outside.
 */
#include "fdtbusiness/comm/DeviceDirectory.h"

namespace kv::fdtbusiness {
namespace {

// The caller must have checked that at + size lies within the bytes, as the span access is
// unchecked. Bytes 01 0E give 1 * 256 + 14 = 270.
uint32_t Big(std::span<const uint8_t> bytes, std::size_t at, std::size_t size) {
  uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

}  // namespace

std::optional<DirectoryHeader> DeviceDirectory::ReadHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinimumObjectSize) return std::nullopt;
  DirectoryHeader header;
  header.directoryEntryCount = static_cast<int32_t>(Big(bytes, 6, 2));
  header.firstListObjectIndex = static_cast<int32_t>(Big(bytes, 8, 2));
  header.listEntryCount = static_cast<int32_t>(Big(bytes, 10, 2));
  return header;
}

bool DeviceDirectory::ReadLists(std::span<const uint8_t> bytes) {
  if (bytes.size() < kMinimumObjectSize) return false;
  // The last field read is at i = 2, bytes 10 and 11, which is why 12 bytes are enough.
  for (std::size_t i = 0; i < lists.size(); ++i) {
    lists[i].offset = static_cast<int32_t>(Big(bytes, i * 4 + 1, 1));
    lists[i].blockCount = static_cast<int32_t>(Big(bytes, i * 4 + 2, 2));
    lists[i].blocks.clear();
  }
  return true;
}

// 14 bytes are 3 entries and a half and give 4; 10 bytes are 2 and a half and give 2.
int32_t DeviceDirectory::EntryCount(std::size_t byteCount) {
  const std::size_t whole = byteCount / 4;
  const std::size_t rest = byteCount % 4;
  // Exactly half (2 of 4 bytes): to the even neighbour; 3 bytes round up, 1 byte down.
  if (rest == 3 || (rest == 2 && whole % 2 == 1)) return static_cast<int32_t>(whole + 1);
  return static_cast<int32_t>(whole);
}

bool DeviceDirectory::StoreBlocks(std::span<const uint8_t> directory) {
  // Collected apart from the members, so that a bad third list cannot leave the first two
  // replaced.
  std::array<std::vector<DirectoryBlock>, 3> stored;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    const DirectoryList& list = lists[i];
    // An empty list is skipped before its offset is looked at, so its offset may be anything.
    if (list.blockCount == 0) continue;
    // Offset 0 would wrap to a huge start in the unsigned arithmetic below.
    if (list.offset < 1) return false;
    const std::size_t start = static_cast<std::size_t>(list.offset - 1) * 4;
    const std::size_t size = static_cast<std::size_t>(list.blockCount) * 4;
    // Comparing with the remaining bytes avoids a sum. Offset 4 with 2 blocks starts at byte 12
    // and needs 20 bytes in all.
    if (start > directory.size() || size > directory.size() - start) return false;
    for (std::size_t at = start; at < start + size; at += 4) {
      stored[i].push_back(DirectoryBlock{static_cast<int32_t>(directory[at]), static_cast<int32_t>(directory[at + 1]),
                                         static_cast<int32_t>(Big(directory, at + 2, 2))});
    }
  }
  for (std::size_t i = 0; i < lists.size(); ++i) lists[i].blocks = std::move(stored[i]);
  return true;
}

std::vector<DirectoryBlock> DeviceDirectory::AllBlocks() const {
  std::vector<DirectoryBlock> all;
  for (const DirectoryList& list : lists) all.insert(all.end(), list.blocks.begin(), list.blocks.end());
  return all;
}

MapResult DeviceDirectory::Map(int32_t type, int32_t number, int32_t relativeIndex, bool checkIndex, int32_t& slot,
                               int32_t& index) const {
  if (type < kPhysical || type > kFunction) return MapResult::Outside;
  const DirectoryList& list = lists[static_cast<std::size_t>(type)];
  if (number < 1 || number > static_cast<int32_t>(list.blocks.size())) return MapResult::Outside;
  const DirectoryBlock& block = list.blocks[static_cast<std::size_t>(number - 1)];
  slot = block.slot;
  // Set before the index check, so the caller can report the refused target. With start index 16
  // and 10 parameters, relative index 10 maps to 26, while 11 gives 27 and IndexBeyondBlock.
  index = block.startIndex + relativeIndex;
  if (checkIndex && relativeIndex > block.parameterCount) return MapResult::IndexBeyondBlock;
  return MapResult::Mapped;
}

}  // namespace kv::fdtbusiness
