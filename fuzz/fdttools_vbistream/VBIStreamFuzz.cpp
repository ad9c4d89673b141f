// The stream wrapper: the bytes it reads from a stream, written as a record, read back the same;
// the same bytes as a table are refused without a byte written.
#include "fdttools/VBIStream.h"
#include "fuzz/common/FuzzSupport.h"
#include "platform/com/Persist.h"
#include "platform/variant/Variant.h"

using kv::fdttools::VBIStream;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto wrapper = kv::MakeCom<VBIStream>();
  Variant buffer;
  if (wrapper->Read(kv::CreateMemoryStream(std::vector<uint8_t>(data, data + size)).Get(), &buffer) != S_OK) return 0;
  KV_FUZZ_CHECK(buffer.Type() == (VT_ARRAY | VT_UI1));
  KV_FUZZ_CHECK(buffer.Array().Count() <= size);
  const auto stream = kv::CreateMemoryStream();
  KV_FUZZ_CHECK(wrapper->Write(stream.Get(), buffer) == S_OK);
  KV_FUZZ_CHECK(stream->Seek(0, STREAM_SEEK_SET, nullptr) == S_OK);
  Variant again;
  KV_FUZZ_CHECK(wrapper->Read(stream.Get(), &again) == S_OK);
  KV_FUZZ_CHECK(again == buffer);
  // The same bytes as a table are refused, and the refusal writes nothing.
  const uint32_t count = buffer.Array().Count();
  const uint32_t columns = count ? static_cast<uint32_t>(data[0] % 4 + 1) : 0;
  SafeArray table(VT_UI1, SafeArray::Bound{columns ? count / columns : 0, 0}, SafeArray::Bound{columns, 0});
  const auto refused = kv::CreateMemoryStream();
  KV_FUZZ_CHECK(wrapper->Write(refused.Get(), Variant(std::move(table))) == E_FAIL);
  uint64_t written = 1;
  KV_FUZZ_CHECK(refused->GetSize(&written) == S_OK && written == 0);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto wrapper = kv::MakeCom<VBIStream>();
  for (uint32_t n : {0u, 3u, 40u}) {
    SafeArray bytes(VT_UI1, n, 0);
    for (uint32_t i = 0; i < n; ++i)
      KV_FUZZ_CHECK(bytes.PutElement(static_cast<int32_t>(i), Variant(int32_t(i * 7 % 256))) == S_OK);
    const auto stream = kv::CreateMemoryStream();
    KV_FUZZ_CHECK(wrapper->Write(stream.Get(), Variant(std::move(bytes))) == S_OK);
    seeds.push_back(kv::StreamBytes(stream.Get()).value_or(std::vector<uint8_t>{}));
  }
  seeds.push_back({1, 2, 3, 4, 5});
  return seeds;
}
