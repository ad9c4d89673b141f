#pragma once
// The DTM data text: how the main object packs the business object's private data (bytes) into the
// text of its persisted property InternalDtmData, so that a frame stores only texts and numbers.
//
// The text is UTF-16 units. Unit 0 is the header, the mode byte in byte form. The byte form of a
// byte b is 0x4004 | (b & 0xF0) | ((b & 0x0F) << 8).
// - Mode 0: one unit per data byte in byte form (read, never written by the main object).
// - Mode 1: for L data bytes, E = L rounded up to even; the bytes (then zero padding) as one bit
//   stream, least significant bit first, cut into 15-bit groups; group i is the unit
//   (group << 1) | 1, for the ceil(8E / 15) groups that start within the first 8E bits; then the
//   terminator 0xFFFF and, when E is a multiple of 30, one filler unit 0x0001. So no unit is zero.
// Decoding mode 1 yields E bytes: an odd L comes back with one padding byte more.
//
// At the UTF-8 interfaces every unit travels as its code point, an unpaired surrogate in the
// generalized three-byte form (kv::Surrogates::Keep), so stored bytes equal the UTF-16 units.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::fdtmain {

inline constexpr uint8_t kDtmDataBytes = 0;   // mode 0: a unit per byte
inline constexpr uint8_t kDtmDataPacked = 1;  // mode 1: 15 bits per unit
inline constexpr char16_t kDtmDataTerminator = 0xFFFF;
inline constexpr char16_t kDtmDataFiller = 0x0001;

constexpr char16_t ByteForm(uint8_t b) { return static_cast<char16_t>(0x4004 | (b & 0xF0) | ((b & 0x0F) << 8)); }
constexpr uint8_t FromByteForm(char16_t u) { return static_cast<uint8_t>((u & 0xF0) | ((u >> 8) & 0x0F)); }
// True for the units ByteForm makes: the bits 0x4004 set, the other fixed bits clear.
constexpr bool IsByteForm(char16_t u) { return (u & 0xF00F) == 0x4004; }

// Byte count of the units after the header for `length` data bytes: 2 * length for mode 0; for
// mode 1, 2 when length is 0, else (floor((E + 1) * 16 / 15) + 3) rounded down to even.
uint64_t EncodedDtmDataLength(uint8_t mode, uint64_t length);
// Data length for `byteCount` bytes of units after the header: (n + 1) / 2 for mode 0; for mode 1
// ((n - 3) * 15 / 16 + 1) truncated toward zero, rounded down to even, 0 when negative.
uint64_t DecodedDtmDataLength(uint8_t mode, uint64_t byteCount);

// The whole text of `data`: header, data units, terminator and filler (mode 1), or header and a
// unit per byte (mode 0).
std::u16string EncodeDtmData(std::span<const uint8_t> data, uint8_t mode = kDtmDataPacked);
// The data of a text, DecodedDtmDataLength bytes long; nullopt for a text the encoder cannot have
// made: no header or a header that is no byte form, a mode other than 0 and 1, a mode-0 unit that
// is no byte form, or in mode 1 an even data unit, no terminator where the length puts it, or more
// units than the data, the terminator and the filler. The header alone is read as no data. Not
// looked at, because their values were never fixed: the padding bits (and so the padding byte of
// an odd length) and the filler unit, which may also be missing (a store that cuts texts at a
// zero unit drops a zero filler).
std::optional<std::vector<uint8_t>> DecodeDtmData(std::u16string_view text);

}  // namespace kv::fdtmain
