#include "fdttools/VBIStream.h"

#include <new>

#include "platform/com/Persist.h"
#include "platform/text/CountedText.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdttools {

namespace {

// Reads exactly `size` bytes; false when the stream fails or gives fewer.
bool ReadAll(IStream* stream, void* data, uint32_t size) {
  uint32_t got = 0;
  return SUCCEEDED(stream->Read(data, size, &got)) && got == size;
}

// True when the header length and text at the stream's position are ours. Any other length (odd,
// huge, beyond the stream) is no header of ours, and nothing is allocated for it.
bool ReadHeader(IStream* stream) {
  uint32_t length = 0;
  uint64_t left = 0;
  if (ReadUInt32(stream, &length) != S_OK || length != kStreamHeaderLength || !BytesLeft(stream, left) || length > left)
    return false;
  uint8_t text[kStreamHeaderLength];
  if (!ReadAll(stream, text, length)) return false;
  for (uint32_t i = 0; i < length / 2; ++i)
    if ((text[2 * i] | (text[2 * i + 1] << 8)) != kStreamHeader[i]) return false;
  return true;
}

}  // namespace

HRESULT VBIStream::OnQueryInterface(REFIID iid, void** ppv) {
  if (iid != kIidDispatch) return S_FALSE;
  *ppv = static_cast<IVBIStream*>(this);
  AddRef();
  return S_OK;
}

HRESULT VBIStream::Read(IStream* stream, Variant* buffer) {
  if (!buffer) return E_POINTER;
  if (!stream) return E_FAIL;
  uint64_t count = 0;
  if (ReadHeader(stream)) {
    uint32_t n = 0;
    if (ReadUInt32(stream, &n) != S_OK) return E_FAIL;  // a failed or short read of the length
    count = n;
    uint64_t left = 0;
    if (!BytesLeft(stream, left) || count > left) return E_FAIL;
  } else {
    // No record of ours: the whole stream from its first byte.
    uint64_t end = 0;
    if (FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) || FAILED(stream->Seek(0, STREAM_SEEK_SET, nullptr)))
      return E_FAIL;
    count = end & 0xFFFFFFFFu;
  }
  std::vector<uint8_t> data;
  try {
    data.resize(count);
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  // The stream said it holds these bytes: a failed or short read is no record, not an empty one.
  if (!ReadAll(stream, data.data(), static_cast<uint32_t>(count))) return E_FAIL;
  try {
    SafeArray bytes(VT_UI1, static_cast<uint32_t>(count), 0);
    for (uint32_t i = 0; i < count; ++i)
      kv::IgnoreFailed(bytes.PutElement(static_cast<int32_t>(i), Variant(data[i])), "PutElement");
    *buffer = Variant(std::move(bytes));
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT VBIStream::Write(IStream* stream, const Variant& buffer) {
  if (!stream) return E_FAIL;
  // Only a one-dimensional array of one-byte elements makes a record; a table would put its row
  // count where the byte count belongs.
  if (!buffer.IsArray()) return E_FAIL;
  const SafeArray& array = buffer.Array();
  const VARTYPE element = array.ElementType();
  if (array.Dimensions() != 1 || (element != VT_UI1 && element != VT_I1)) return E_FAIL;
  std::vector<uint8_t> record;
  try {
    record.reserve(4 + kStreamHeaderLength + 4 + array.Count());
    const auto number = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    number(kStreamHeaderLength);
    for (uint32_t i = 0; i < kStreamHeaderLength / 2; ++i) {
      record.push_back(static_cast<uint8_t>(kStreamHeader[i] & 0xFF));
      record.push_back(static_cast<uint8_t>(kStreamHeader[i] >> 8));
    }
    number(array.Count());
    for (const Variant& e : array.Elements())
      record.push_back(element == VT_UI1 ? e.UI1() : static_cast<uint8_t>(e.I1()));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return WriteBytes(stream, record.data(), static_cast<uint32_t>(record.size()));
}

}  // namespace kv::fdttools
