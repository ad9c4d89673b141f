#pragma once
// The stream form of the business object's private data: the byte count (u32, little-endian),
// then the bytes. Header-only, so that its fuzz target needs only the platform.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/Persist.h"

namespace kv::fdtbusiness {

// The largest count a stream may announce; the private data stays far below it.
inline constexpr uint32_t kMaxStreamedBytes = 256u << 20;

inline HRESULT WriteStreamedBytes(IStream* stream, std::span<const uint8_t> bytes) {
  if (!stream) return E_POINTER;
  if (bytes.size() > kMaxStreamedBytes) return E_INVALIDARG;
  const auto count = static_cast<uint32_t>(bytes.size());
  const uint8_t head[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
  HRESULT hr = stream->Write(head, sizeof head, nullptr);
  if (SUCCEEDED(hr) && count > 0) hr = stream->Write(bytes.data(), count, nullptr);
  return FAILED(hr) ? hr : S_OK;
}

// E_FAIL, nothing read into `bytes`, for a cut count or body, a count beyond what the stream
// holds, or one above the limit.
inline HRESULT ReadStreamedBytes(IStream* stream, std::vector<uint8_t>* bytes) {
  if (!stream || !bytes) return E_POINTER;
  uint8_t head[4] = {};
  uint32_t read = 0;
  if (FAILED(stream->Read(head, sizeof head, &read)) || read != sizeof head) return E_FAIL;
  const uint32_t count = head[0] | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
  if (count > kMaxStreamedBytes) return E_FAIL;
  // The count must fit in what the stream still holds before anything is allocated for it.
  uint64_t position = 0, size = 0;
  if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &position)) || FAILED(stream->GetSize(&size)) || position > size ||
      count > size - position)
    return E_FAIL;
  std::vector<uint8_t> body(count);
  if (count > 0 && (FAILED(stream->Read(body.data(), count, &read)) || read != count)) return E_FAIL;
  *bytes = std::move(body);
  return S_OK;
}

}  // namespace kv::fdtbusiness
