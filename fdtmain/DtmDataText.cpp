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
  const uint64_t bits = 8 * EvenUp(data.size());
  const auto bit = [&](uint64_t i) { return i / 8 < data.size() ? (data[i / 8] >> (i % 8)) & 1u : 0u; };
  for (uint64_t start = 0; start < bits; start += 15) {
    uint32_t group = 0;
    for (uint32_t k = 0; k < 15; ++k) group |= bit(start + k) << k;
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
  // Each data unit gives 15 bits, least significant first.
  uint64_t at = 0;
  for (std::size_t u = 0; u < dataUnits; ++u) {
    if ((units[u] & 1u) == 0) return std::nullopt;
    const uint32_t group = units[u] >> 1;
    for (uint32_t k = 0; k < 15 && at < wanted; ++k, ++at)
      if ((group >> k) & 1u) data[at / 8] |= static_cast<uint8_t>(1u << (at % 8));
  }
  return data;
}

}  // namespace kv::fdtmain
