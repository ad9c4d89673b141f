// The DTM data text: any text (the input's bytes as little-endian UTF-16 units) travels unchanged
// through UTF-8; a text that decodes is one the encoder makes up to its padding bits and filler: the
// data encodes to a text of the same length (or one filler longer) that decodes to the same data,
// in mode 0 to the very same text. Put as InternalDtmData, the text restores a new object (with the
// family's sub device type) exactly when it decodes, handing its business object the decoded data;
// refused, it leaves the object as it was, and an object whose business object holds its data
// refuses every text and stays as it was.
#include "fdtmain/CFDT12BO.h"
#include "fdtmain/DtmDataText.h"
#include "fuzz/common/FuzzSupport.h"
#include "fuzz/fdtmain_stream/MainObjectSetting.h"
#include "platform/text/Utf16.h"

using namespace kv::fdtmain;

namespace {

void Put(const std::string& text, const std::optional<std::vector<uint8_t>>& decoded) {
  auto& setting = kv::fdtmain::fuzzing::TheSetting();
  setting.RefusedByTheRunningObject([&](CFDT12BO* running) { return running->put_InternalDtmData(text); });
  auto fresh = kv::MakeCom<CFDT12BO>();
  KV_FUZZ_CHECK(fresh->put_SubDeviceType("Device") == S_OK);
  const auto before = setting.Observe(fresh.Get());
  const HRESULT hr = fresh->put_InternalDtmData(text);
  KV_FUZZ_CHECK((hr == S_OK) == decoded.has_value());
  if (hr == S_OK)
    KV_FUZZ_CHECK(setting.business->Behaviour().restored == *decoded);
  else
    KV_FUZZ_CHECK(setting.Observe(fresh.Get()) == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = kv::Utf16FromLe(data, size);
  const std::string utf8 = kv::Utf8FromUtf16(text, kv::Surrogates::Keep);
  KV_FUZZ_CHECK(kv::Utf16FromUtf8(utf8, kv::Surrogates::Keep) == text);
  // The input read as UTF-8 text too: what it decodes to comes back from its own UTF-8.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string units = kv::Utf16FromUtf8(bytes, kv::Surrogates::Keep);
  KV_FUZZ_CHECK(kv::Utf16FromUtf8(kv::Utf8FromUtf16(units, kv::Surrogates::Keep), kv::Surrogates::Keep) == units);

  const auto decoded = DecodeDtmData(text);
  KV_FUZZ_CHECK(PrivateDataOf(utf8) == decoded);
  Put(utf8, decoded);
  if (!decoded) return 0;
  const uint8_t mode = FromByteForm(text[0]);
  KV_FUZZ_CHECK(decoded->size() == DecodedDtmDataLength(mode, 2 * (text.size() - 1)));
  const std::u16string encoded = EncodeDtmData(*decoded, mode);
  if (mode == kDtmDataBytes) {
    KV_FUZZ_CHECK(encoded == text);
    return 0;
  }
  if (text.size() > 1) KV_FUZZ_CHECK(encoded.size() == text.size() || encoded.size() == text.size() + 1);
  KV_FUZZ_CHECK(DecodeDtmData(encoded) == decoded);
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
