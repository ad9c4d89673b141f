#pragma once
// The module data block saved with the DTM's state: the persistent data of every SDK module that
// takes part in import and export, as one byte block. All integers are 32-bit little-endian:
//   version (1), number of entries N, then N entries of
//   L (length of the id with its zero byte), D (length of the data), the id and its zero byte,
//   the D data bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kv::sdk {

inline constexpr uint32_t kModuleDataVersion = 1;

struct ModuleDataEntry {
  std::string id;  // without its zero byte; holds none
  std::vector<uint8_t> data;
  friend bool operator==(const ModuleDataEntry&, const ModuleDataEntry&) = default;
};

// A block of version 1 holding the entries in order.
std::vector<uint8_t> WriteModuleDataBlock(const std::vector<ModuleDataEntry>& entries);

// Reads a whole block. False, leaving *entries alone, unless the block is sound: version 1; the
// count's entries each with L >= 1, a zero byte within the id's L bytes, L and D within the bytes
// left; and nothing after the last entry. An entry's id ends at its first zero byte.
bool ReadModuleDataBlock(std::span<const uint8_t> block, std::vector<ModuleDataEntry>* entries);

}  // namespace kv::sdk
