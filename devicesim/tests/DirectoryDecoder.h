#pragma once
// Test support: reads a device directory the way the DTM's directory service does (header at
// slot 1 index 0; big-endian counts at 6, 8 and 10; the list object, then further objects until
// the composite entries are all there, each object's entries counted as its bytes / 4 rounded
// half to even; entry offsets counted in 4-byte entries from the first list object, from 1).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devicesim/Image.h"

namespace kv::devicesim::testing {

struct DecodedDirectory {
  bool ok = false;
  std::string error;                // why the directory could not be read
  std::vector<BlockLayout> blocks;  // Physical, Transducer, Function blocks in entry order
  int32_t objectsRead = 0;          // directory objects read after the header
};

// read(index): the bytes of slot 1, that index; nullopt when the device answers an error.
inline DecodedDirectory DecodeDirectory(const std::function<std::optional<std::vector<uint8_t>>(int32_t)>& read) {
  DecodedDirectory out;
  const auto be16 = [](const std::vector<uint8_t>& b, std::size_t at) { return int32_t(b[at] << 8 | b[at + 1]); };
  const auto entries = [](std::size_t bytes) {
    const std::size_t q = bytes / 4, r = bytes % 4;
    return int32_t(r < 2 ? q : r > 2 ? q + 1 : (q % 2 == 0 ? q : q + 1));
  };
  const auto header = read(0);
  if (!header || header->size() < 12) {
    out.error = "header of " + std::to_string(header ? header->size() : 0) + " bytes";
    return out;
  }
  const int32_t dirEntries = be16(*header, 6), firstList = be16(*header, 8), listEntries = be16(*header, 10);
  auto list = read(firstList);
  if (!list || list->size() < 12) {
    out.error = "list object of " + std::to_string(list ? list->size() : 0) + " bytes";
    return out;
  }
  out.objectsRead = 1;
  int32_t offsets[3], counts[3];
  for (int t = 0; t < 3; ++t) {
    offsets[t] = (*list)[std::size_t(4 * t + 1)];
    counts[t] = be16(*list, std::size_t(4 * t + 2));
  }
  std::vector<uint8_t> all = *list;
  int32_t received = entries(list->size()) - listEntries;
  while (received < dirEntries - listEntries) {
    if (out.objectsRead > 255) {
      out.error = "the directory does not end";
      return out;
    }
    const auto more = read(firstList + out.objectsRead);
    if (!more) {
      out.error = "directory object " + std::to_string(firstList + out.objectsRead) + " unreadable";
      return out;
    }
    ++out.objectsRead;
    received += entries(more->size());
    all.insert(all.end(), more->begin(), more->end());
  }
  for (int t = 0; t < 3; ++t) {
    int64_t pos = (int64_t(offsets[t]) - 1) * 4;
    for (int32_t n = 1; n <= counts[t]; ++n, pos += 4) {
      if (pos < 0 || pos + 4 > int64_t(all.size())) {
        out.error = "entry at byte " + std::to_string(pos) + " outside the directory";
        return out;
      }
      BlockLayout b;
      b.type = static_cast<BlockType>(t);
      b.number = n;
      b.slot = all[std::size_t(pos)];
      b.start = all[std::size_t(pos + 1)];
      b.count = be16(all, std::size_t(pos + 2));
      out.blocks.push_back(b);
    }
  }
  out.ok = true;
  return out;
}

}  // namespace kv::devicesim::testing
