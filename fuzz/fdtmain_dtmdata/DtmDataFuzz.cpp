// The DTM data text: any text (the input's bytes as little-endian UTF-16 units) travels unchanged
// through UTF-8; a text that decodes gives data that encodes to a text decoding to the same data.
#include "fdtmain/DtmDataText.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/text/Utf16.h"

using namespace kv::fdtmain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = kv::Utf16FromLe(data, size);
  const std::string utf8 = kv::Utf8FromUtf16(text, kv::Surrogates::Keep);
  KV_FUZZ_CHECK(kv::Utf16FromUtf8(utf8, kv::Surrogates::Keep) == text);
  // The input read as UTF-8 text too: what it decodes to comes back from its own UTF-8.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string units = kv::Utf16FromUtf8(bytes, kv::Surrogates::Keep);
  KV_FUZZ_CHECK(kv::Utf16FromUtf8(kv::Utf8FromUtf16(units, kv::Surrogates::Keep), kv::Surrogates::Keep) == units);

  const auto decoded = DecodeDtmData(text);
  if (!decoded) return 0;
  KV_FUZZ_CHECK(decoded->size() == DecodedDtmDataLength(FromByteForm(text[0]), 2 * (text.size() - 1)));
  const std::u16string encoded = EncodeDtmData(*decoded);
  KV_FUZZ_CHECK(encoded.size() == EncodedDtmDataLength(kDtmDataPacked, decoded->size()) / 2 + 1);
  const auto again = DecodeDtmData(encoded);
  KV_FUZZ_CHECK(again.has_value());
  KV_FUZZ_CHECK(again->size() == decoded->size() + (decoded->size() & 1));
  KV_FUZZ_CHECK(std::equal(decoded->begin(), decoded->end(), again->begin()));
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (std::size_t length : {0, 1, 2, 29, 30, 31, 60}) {
    std::vector<uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    for (uint8_t mode : {kDtmDataPacked, kDtmDataBytes}) {
      std::vector<uint8_t> seed;
      kv::AppendUtf16Le(EncodeDtmData(bytes, mode), seed);
      seeds.push_back(std::move(seed));
    }
  }
  return seeds;
}
