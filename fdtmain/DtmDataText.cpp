#include "fdtmain/DtmDataText.h"

namespace kv::fdtmain {

namespace {

uint64_t EvenUp(uint64_t n) { return n + (n & 1); }

}  // namespace

uint64_t EncodedDtmDataLength(uint8_t mode, uint64_t length) {
  if (mode == kDtmDataBytes) return 2 * length;
  if (length == 0) return 2;
  return ((EvenUp(length) + 1) * 16 / 15 + 3) & ~uint64_t(1);
}

uint64_t DecodedDtmDataLength(uint8_t mode, uint64_t byteCount) {
  if (mode == kDtmDataBytes) return (byteCount + 1) / 2;
  const int64_t d = (static_cast<int64_t>(byteCount) - 3) * 15 / 16 + 1;
  return d < 0 ? 0 : static_cast<uint64_t>(d) & ~uint64_t(1);
}

std::u16string EncodeDtmData(std::span<const uint8_t> data, uint8_t mode) {
  std::u16string text;
  text.reserve(EncodedDtmDataLength(mode, data.size()) / 2 + 1);
  text.push_back(ByteForm(mode));
  if (mode == kDtmDataBytes) {
    for (const uint8_t b : data) text.push_back(ByteForm(b));
    return text;
  }
  // The bytes (and the padding byte of an odd length) go into an accumulator, least significant
  // first, from which each 15-bit group is taken; the last group is filled up with zero bits.
  const uint64_t even = EvenUp(data.size());
  uint32_t pending = 0;  // bits not yet in a group, at most 22
  uint32_t count = 0;    // how many
  for (uint64_t next = 0; next < even || count > 0;) {
    for (; count < 15 && next < even; ++next, count += 8)
      pending |= uint32_t(next < data.size() ? data[next] : 0) << count;
    const uint32_t group = pending & 0x7FFF;
    pending >>= 15;
    count = count > 15 ? count - 15 : 0;
    text.push_back(static_cast<char16_t>((group << 1) | 1));
  }
  text.push_back(kDtmDataTerminator);
  const std::size_t total = EncodedDtmDataLength(mode, data.size()) / 2 + 1;
  while (text.size() < total) text.push_back(kDtmDataFiller);
  return text;
}

std::optional<std::vector<uint8_t>> DecodeDtmData(std::u16string_view text) {
  if (text.empty() || !IsByteForm(text[0])) return std::nullopt;
  const uint8_t mode = FromByteForm(text[0]);
  const std::u16string_view units = text.substr(1);
  if (mode == kDtmDataBytes) {
    std::vector<uint8_t> data(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (!IsByteForm(units[i])) return std::nullopt;
      data[i] = FromByteForm(units[i]);
    }
    return data;
  }
  if (mode != kDtmDataPacked) return std::nullopt;
  if (units.empty()) return std::vector<uint8_t>{};
  std::vector<uint8_t> data(DecodedDtmDataLength(mode, 2 * uint64_t(units.size())), 0);
  const uint64_t wanted = 8 * uint64_t(data.size());
  const uint64_t dataUnits = (wanted + 14) / 15;
  const uint64_t written = EncodedDtmDataLength(mode, data.size()) / 2;  // with the filler, if any
  if (units.size() <= dataUnits || units[dataUnits] != kDtmDataTerminator) return std::nullopt;
  if (units.size() != dataUnits + 1 && units.size() != written) return std::nullopt;
  // Each data unit gives 15 bits, least significant first; the bits after the last byte are padding.
  uint32_t pending = 0;  // bits not yet in a byte, at most 22
  uint32_t count = 0;    // how many
  std::size_t at = 0;
  for (std::size_t u = 0; u < dataUnits; ++u) {
    if ((units[u] & 1u) == 0) return std::nullopt;
    pending |= uint32_t(units[u] >> 1) << count;
    for (count += 15; count >= 8 && at < data.size(); count -= 8, pending >>= 8)
      data[at++] = static_cast<uint8_t>(pending);
  }
  return data;
}

}  // namespace kv::fdtmain
