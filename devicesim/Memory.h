#pragma once
// The transmitter's memory: DP/V1 addresses (slot, index) to parameter bytes, built from an
// image. Slot 1 from index 0 holds the device directory (a 12-byte header, then the list object
// with the list entries of the Physical, Transducer and Function blocks and the composite entries,
// one per block: slot, start index, parameter count); each block's parameters lie at its start
// plus their relative index.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "devicesim/Image.h"

namespace kv::devicesim {

// Error codes of refused accesses (DP/V1 error decode, class and code).
inline constexpr uint32_t kErrorUnknownIndex = 0x80B000;
inline constexpr uint32_t kErrorWrongLength = 0x80B100;
inline constexpr uint32_t kErrorUnknownSlot = 0x80B200;
inline constexpr uint32_t kErrorAccessRefused = 0x80B600;
inline constexpr uint32_t kErrorInvalidRange = 0x80B700;

// Forms of the directory, for testing its readers: the sound one and faulty or unusual ones.
enum class DirectoryVariant {
  Normal,
  ShortHeader,       // the header has 11 bytes
  ListObject10,      // the list object ends after 10 bytes, the rest follows in the next object
  ListObject14,      // the list object holds 14 bytes (half a composite entry), the rest follows
  SplitEntries,      // the composite entries are split over two objects
  ZeroOffset,        // the Physical list entry has offset 0
  CountsBeyondData,  // the Function list entry counts two blocks more than the directory holds
};
const char* DirectoryVariantName(DirectoryVariant variant);
std::optional<DirectoryVariant> DirectoryVariantFromName(std::string_view name);

struct ReadResult {
  uint32_t errorCode = 0;  // 0: success
  std::vector<uint8_t> bytes;
};

class Memory {
public:
  explicit Memory(Image image, DirectoryVariant variant = DirectoryVariant::Normal);

  // Reads one address: the directory, a parameter, or kErrorUnknownSlot / kErrorUnknownIndex. A
  // value with its status (the transducer block's trimmed, primary and auxiliary values, the
  // function block's output) reads with the status "bad, out of service" while its block's actual
  // mode is out of service.
  ReadResult Read(int32_t slot, int32_t index) const;
  // Writes one address; 0 or an error code: kErrorAccessRefused for the directory and read-only
  // parameters, kErrorWrongLength unless the length is the parameter's, the unknown-address codes.
  // A block's target mode (relative index 5) takes one mode the block permits (the second byte of
  // relative index 6), else kErrorInvalidRange; the actual mode (the first byte of relative index
  // 6) follows it at once.
  uint32_t Write(int32_t slot, int32_t index, std::span<const uint8_t> bytes);

  // By block and relative index, past every check (tests and faults): the bytes, or nullopt
  // for an address the image does not hold. Poke replaces the bytes whatever their length
  // (1 to 240); false when the parameter does not exist or the length is out of range.
  std::optional<std::vector<uint8_t>> Peek(BlockType type, int32_t number, int32_t relativeIndex) const;
  bool Poke(BlockType type, int32_t number, int32_t relativeIndex, std::vector<uint8_t> bytes);

  // The absolute address of a block-relative one (whether or not a parameter lies there).
  std::optional<std::pair<int32_t, int32_t>> AddressOf(BlockType type, int32_t number, int32_t relativeIndex) const;

  const Image& Layout() const { return image_; }
  DirectoryVariant Variant() const { return variant_; }
  // Directory objects from slot 1, index 0 (the header) on.
  const std::vector<std::vector<uint8_t>>& Directory() const { return directory_; }

private:
  struct Cell {
    std::vector<uint8_t> bytes;
    bool writable = false;
    BlockType type = BlockType::Physical;
    int32_t number = 1;
    int32_t relativeIndex = 0;
  };
  static uint32_t Key(int32_t slot, int32_t index) { return (uint32_t(slot) << 8) | uint32_t(index); }
  bool SlotKnown(int32_t slot) const;
  const Cell* Find(int32_t slot, int32_t index) const;
  Cell* FindModes(const Cell& cell);
  bool OutOfService(const Cell& cell) const;

  Image image_;
  DirectoryVariant variant_;
  std::vector<std::vector<uint8_t>> directory_;
  // The cells in the order of their keys, filled once: a look-up on every request reads a few lines
  // of one array instead of a tree's nodes spread over the heap.
  std::vector<uint32_t> keys_;
  std::vector<Cell> cells_;
  const Cell* CellAt(uint32_t key) const;
  Cell* CellAt(uint32_t key) { return const_cast<Cell*>(std::as_const(*this).CellAt(key)); }
};

// The directory objects of an image's layout in the given form.
std::vector<std::vector<uint8_t>> BuildDirectory(const Image& image, DirectoryVariant variant);

}  // namespace kv::devicesim
