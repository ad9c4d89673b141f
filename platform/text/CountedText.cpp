/*
 * Moves little-endian integers and counted texts between a stream and memory, by shifts, so that
 * the stored order does not depend on the machine's. Reading a text takes its count, checks it
 * against what the stream has left, fetches the bytes and converts them to UTF-8. Writing converts
 * first, because the count that goes ahead of the units is that of the finished bytes. The integer
 * readers report a short read as S_FALSE, which the text reader turns into E_FAIL.
 */
#include "platform/text/CountedText.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/com/Persist.h"
#include "platform/text/Utf16.h"

namespace kv {

namespace {

template <class T>
HRESULT ReadLittleEndian(IStream* stream, T* value) {
  if (!stream || !value) return E_POINTER;
  // Zeroed, so that bytes a short read did not deliver count as 0: a lone 0x34 read as uint16_t
  // gives 0x0034 and S_FALSE.
  uint8_t bytes[sizeof(T)] = {};
  uint32_t got = 0;
  const HRESULT hr = stream->Read(bytes, sizeof(T), &got);
  if (FAILED(hr)) return hr;
  T v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(T(bytes[i]) << (8 * i));
  *value = v;
  return got == sizeof(T) ? S_OK : S_FALSE;
}

template <class T>
HRESULT WriteLittleEndian(IStream* stream, T value) {
  uint8_t bytes[sizeof(T)];
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return WriteBytes(stream, bytes, sizeof(T));
}

}  // namespace

bool BytesLeft(IStream* stream, uint64_t& left) {
  uint64_t position = 0, end = 0;
  // Seeking to the end is how the size is learnt, so the last seek must go back to the saved
  // position. A position beyond the end counts as 0 left.
  if (!stream || FAILED(stream->Seek(0, STREAM_SEEK_CUR, &position)) ||
      FAILED(stream->Seek(0, STREAM_SEEK_END, &end)) ||
      FAILED(stream->Seek(static_cast<int64_t>(position), STREAM_SEEK_SET, nullptr)))
    return false;
  left = end > position ? end - position : 0;
  return true;
}

HRESULT ReadUInt16(IStream* stream, uint16_t* value) { return ReadLittleEndian(stream, value); }
HRESULT ReadUInt32(IStream* stream, uint32_t* value) { return ReadLittleEndian(stream, value); }

HRESULT ReadCountedText(IStream* stream, std::optional<std::string>* text, TextEnd end) {
  if (!stream || !text) return E_POINTER;
  uint32_t count = 0;
  HRESULT hr = ReadUInt32(stream, &count);
  if (FAILED(hr)) return hr;
  // S_FALSE, a count cut short, is a success code and passes the FAILED test above.
  if (hr != S_OK) return E_FAIL;
  if (count == 0) {
    text->reset();
    return S_OK;
  }
  uint64_t left = 0;
  // Checked before the buffer is made: a count of 0xFFFFFFFE on a ten-byte stream is refused
  // without allocating 4 GB.
  if (count % 2 != 0 || !BytesLeft(stream, left) || count > left) return E_FAIL;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  uint32_t got = 0;
  hr = stream->Read(bytes.data(), count, &got);
  if (FAILED(hr)) return hr;
  if (got != count) return E_FAIL;
  std::u16string units = Utf16FromLe(bytes.data(), bytes.size());
  const std::size_t zero = units.find(u'\0');
  // The count is at least 2 here, so size() - 1 does not wrap. Units A, 0, b, 0 give zero = 1
  // against 3 and are refused; with no zero unit, npos differs as well.
  if (end == TextEnd::Terminator && zero != units.size() - 1) return E_FAIL;
  // npos is the greatest size_t, so without a zero unit all units stay.
  units.resize(std::min(units.size(), zero));
  *text = Utf8FromUtf16(units, Surrogates::Keep);
  return S_OK;
}

HRESULT WriteBytes(IStream* stream, const void* data, uint32_t size) {
  if (!stream) return E_POINTER;
  uint32_t written = 0;
  const HRESULT hr = stream->Write(data, size, &written);
  if (FAILED(hr)) return hr;
  return written == size ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT WriteUInt16(IStream* stream, uint16_t value) { return WriteLittleEndian(stream, value); }
HRESULT WriteUInt32(IStream* stream, uint32_t value) { return WriteLittleEndian(stream, value); }

HRESULT WriteCountedText(IStream* stream, const std::optional<std::string>& text) {
  if (!text) return WriteUInt32(stream, 0);
  std::vector<uint8_t> bytes;
  AppendUtf16Le(Utf16FromUtf8(*text, Surrogates::Keep), bytes);
  bytes.push_back(0);
  bytes.push_back(0);
  // The count field holds 32 bits, so this must come before the casts below.
  if (bytes.size() > UINT32_MAX) return E_INVALIDARG;
  const HRESULT hr = WriteUInt32(stream, static_cast<uint32_t>(bytes.size()));
  if (hr != S_OK) return hr;
  return WriteBytes(stream, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

}  // namespace kv
