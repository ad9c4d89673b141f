/*
 * Packs the persistent data of modules into one byte block and unpacks it again. Writing appends a
 * version, a count and then the entries to a growing buffer. Reading walks the same layout with
 * one moving offset and tests each length against the bytes that remain before using it. Both
 * directions share the version constant, and their field order must match, so a change of layout
 * has to be made in both.
 */
#include "sdkmanager/ModuleDataBlock.h"

#include <algorithm>
#include <cstring>

namespace kv::sdk {

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// Reads 32 bits at `at` when 4 bytes are left there.
bool Get32(std::span<const uint8_t> block, std::size_t at, uint32_t* value) {
  // The size is tested first because size() - 4 would wrap round for a shorter block.
  if (block.size() < 4 || at > block.size() - 4) return false;
  *value = uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
           uint32_t(block[at + 3]) << 24;
  return true;
}

}  // namespace

std::vector<uint8_t> WriteModuleDataBlock(const std::vector<ModuleDataEntry>& entries) {
  std::vector<uint8_t> out;
  Put32(out, kModuleDataVersion);
  Put32(out, static_cast<uint32_t>(entries.size()));
  for (const ModuleDataEntry& entry : entries) {
    // The id's length counts its zero byte: id "ab" with 3 data bytes gives lengths 3 and 3 and
    // takes 8 + 3 + 3 = 14 bytes.
    Put32(out, static_cast<uint32_t>(entry.id.size() + 1));
    Put32(out, static_cast<uint32_t>(entry.data.size()));
    out.insert(out.end(), entry.id.begin(), entry.id.end());
    out.push_back(0);
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  return out;
}

bool ReadModuleDataBlock(std::span<const uint8_t> block, std::vector<ModuleDataEntry>* entries) {
  uint32_t version = 0, count = 0;
  if (!Get32(block, 0, &version) || version != kModuleDataVersion || !Get32(block, 4, &count)) return false;
  // Every entry takes at least 9 bytes (its lengths and a zero byte): a larger count cannot fit.
  if (count > (block.size() - 8) / 9) return false;
  std::vector<ModuleDataEntry> read;
  read.reserve(count);
  std::size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t idLength = 0, dataLength = 0;
    if (!Get32(block, at, &idLength) || !Get32(block, at + 4, &dataLength)) return false;
    at += 8;
    const std::size_t left = block.size() - at;
    // Subtracting once idLength <= left holds cannot wrap, whereas a 32-bit sum of the two lengths
    // could.
    if (idLength < 1 || idLength > left || dataLength > left - idLength) return false;
    const auto id = block.subspan(at, idLength);
    const auto zero = std::find(id.begin(), id.end(), uint8_t{0});
    if (zero == id.end()) return false;
    ModuleDataEntry entry;
    entry.id.assign(id.begin(), zero);
    const auto data = block.subspan(at + idLength, dataLength);
    entry.data.assign(data.begin(), data.end());
    read.push_back(std::move(entry));
    at += std::size_t(idLength) + dataLength;
  }
  if (at != block.size()) return false;
  *entries = std::move(read);
  return true;
}

}  // namespace kv::sdk
