#pragma once
// What the object-model fuzz targets share: the binary forms of objects as byte vectors.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ddmodel/foundation/CDDMemoryStream.h"
#include "ddmodel/foundation/CDDPersistent.h"
#include "ddmodel/foundation/Exceptions.h"

namespace modelfuzz {

// The bytes an output memory stream holds.
inline std::vector<uint8_t> BytesOf(const CDDOMemoryStream& stream) {
  const auto* begin = reinterpret_cast<const uint8_t*>(stream.str());
  return std::vector<uint8_t>(begin, begin + stream.pcount());
}

// The full form of an object: class signature, version, fields.
inline std::vector<uint8_t> FullForm(const CDDPersistent& object) {
  CDDOMemoryStream out(4096, 4096);
  object.Serialize(out);
  return BytesOf(out);
}

// The full form without its leading class signature: what Deserialize reads.
inline std::vector<uint8_t> Body(const CDDPersistent& object) {
  const std::vector<uint8_t> full = FullForm(object);
  const std::size_t signature = full.size() < 4 ? full.size() : 4;
  return std::vector<uint8_t>(full.begin() + static_cast<std::ptrdiff_t>(signature), full.end());
}

// Reads the object from its version and fields (what Deserialize reads); false when the model
// refuses the bytes.
inline bool ReadBody(CDDPersistent& object, const uint8_t* data, size_t size) {
  CDDIMemoryStream in(reinterpret_cast<const char*>(data), size);
  try {
    object.Deserialize(in);
    return true;
  } catch (const ECommonException&) {
    return false;
  }
}

}  // namespace modelfuzz
