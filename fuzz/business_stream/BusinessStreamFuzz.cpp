// The stream form of the business object's private data (count, then bytes): every input that
// reads writes back to exactly the bytes it read, and those read again to the same body.
#include "fdtbusiness/businessobject/StreamedBytes.h"
#include "fuzz/common/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> input(data, data + size);
  std::vector<uint8_t> body;
  if (FAILED(kv::fdtbusiness::ReadStreamedBytes(kv::CreateMemoryStream(input).Get(), &body))) return 0;
  KV_FUZZ_CHECK(size >= 4 + body.size());
  const kv::ComPtr<IStream> written = kv::CreateMemoryStream();
  KV_FUZZ_CHECK(kv::fdtbusiness::WriteStreamedBytes(written.Get(), body) == S_OK);
  const std::vector<uint8_t> bytes = *kv::StreamBytes(written.Get());
  KV_FUZZ_CHECK(bytes ==
                std::vector<uint8_t>(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(bytes.size())));
  KV_FUZZ_CHECK(bytes.size() == 4 + body.size());
  const kv::ComPtr<IStream> again = kv::CreateMemoryStream(bytes);
  std::vector<uint8_t> reread;
  KV_FUZZ_CHECK(kv::fdtbusiness::ReadStreamedBytes(again.Get(), &reread) == S_OK && reread == body);
  return 0;
}

std::vector<std::vector<uint8_t>> KvFuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const std::vector<uint8_t>& body : {std::vector<uint8_t>{}, std::vector<uint8_t>{'K', 'V', 'P', 'B', 1, 0}}) {
    const kv::ComPtr<IStream> stream = kv::CreateMemoryStream();
    KV_FUZZ_CHECK(kv::fdtbusiness::WriteStreamedBytes(stream.Get(), body) == S_OK);
    seeds.push_back(*kv::StreamBytes(stream.Get()));
  }
  return seeds;
}
