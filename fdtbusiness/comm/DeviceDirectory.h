#pragma once
// The PROFIBUS PA device directory as the directory service decodes it: the header object
// (slot 1, index 0), the list entries of the first list object and the composite directory
// entries of the blocks, every length, offset and count checked against the bytes received.
// Also the mapping of a block-relative parameter index to slot and absolute index.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv::fdtbusiness {

struct DirectoryHeader {
  int32_t directoryEntryCount = 0;
  int32_t firstListObjectIndex = 0;
  int32_t listEntryCount = 0;
};

struct DirectoryBlock {
  int32_t slot = 0;
  int32_t startIndex = 0;
  int32_t parameterCount = 0;
};

// One list entry: Physical, Transducer or Function blocks.
struct DirectoryList {
  int32_t offset = 0;  // counts 4-byte entries from the first list object, from 1
  int32_t blockCount = 0;
  std::vector<DirectoryBlock> blocks;  // blockCount entries once stored
};

enum class MapResult { Mapped, Outside, IndexBeyondBlock };

struct DeviceDirectory {
  static constexpr int kPhysical = 0, kTransducer = 1, kFunction = 2;
  static constexpr std::size_t kMinimumObjectSize = 12;

  DirectoryHeader header;
  std::array<DirectoryList, 3> lists;

  // The header from bytes 6, 8 and 10 (16-bit, most significant first); nullopt below 12 bytes.
  static std::optional<DirectoryHeader> ReadHeader(std::span<const uint8_t> bytes);
  // The three list entries of the first list object (offset at +1, count at +2 of each 4-byte
  // entry); false below 12 bytes.
  bool ReadLists(std::span<const uint8_t> bytes);
  // The number of 4-byte entries in a directory object: bytes / 4, halves to the even neighbour.
  static int32_t EntryCount(std::size_t byteCount);
  // Stores every block entry from the directory objects, concatenated from the first list object
  // on. False (nothing stored) when an offset or a count leads outside the bytes.
  bool StoreBlocks(std::span<const uint8_t> directory);
  // The block entries in the order Physical, Transducer, Function.
  std::vector<DirectoryBlock> AllBlocks() const;

  // Block `number` (from 1) of kind `type` and a relative index: slot and absolute index.
  // Outside: no such block (slot and index unchanged); IndexBeyondBlock: the relative index is
  // above the block's parameter count while checkIndex is set (slot and index still set).
  MapResult Map(int32_t type, int32_t number, int32_t relativeIndex, bool checkIndex, int32_t& slot,
                int32_t& index) const;
};

}  // namespace kv::fdtbusiness
