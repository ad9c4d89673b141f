#pragma once
// The byte form of a property bag's contents, so that a bag can travel as one byte array:
//   magic "KVPB", version (u16, 1), value count (u32);
//   per value: name length (u32) and UTF-8 name, type tag (u16), payload;
// all little-endian. Payloads: Empty and Null none; one-, two-, four- and eight-byte numbers as
// their bytes (Boolean as its 16-bit value); text and byte arrays as a length (u32) and the bytes,
// a byte array after its lower bound (i32). Other types (object references, arrays of other
// elements) have no byte form.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/Persist.h"

namespace kv {

inline constexpr uint16_t kBagBytesVersion = 1;
// Sane limits the reader holds every count and length to.
inline constexpr uint32_t kBagBytesMaxValues = 1u << 16;
inline constexpr uint32_t kBagBytesMaxName = 1u << 12;

// The values of a bag that lists its contents (IPropertyBagContents), in the order first written.
// E_NOINTERFACE for a bag that does not list them; DISP_E_TYPEMISMATCH, nothing written, for a value
// without a byte form.
HRESULT BagToBytes(IPropertyBag* bag, std::vector<uint8_t>* bytes);

// A new in-memory bag holding the values of `bytes`. E_FAIL, no bag, for a wrong magic or version,
// a count or length beyond what is left or beyond the limits, an unknown tag, a repeated name, or
// trailing bytes.
HRESULT BagFromBytes(std::span<const uint8_t> bytes, ComPtr<IPropertyBag>* bag);

}  // namespace kv
