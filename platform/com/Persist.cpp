/*
 * Keeps byte streams, property bags and storages in memory, made by the Create functions near the
 * end. A stream is a seek position over a shared byte buffer. A storage holds a buffer for each
 * name, and every open makes a new stream over it, so streams opened on one name see each other's
 * writes but move separately. Bag and storage look names up in lowered form and report the
 * spelling first used. StreamBytes works through the IStream methods alone, so it takes other
 * implementations too.
 */
#include "platform/com/Persist.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "platform/text/AsciiCase.h"
#include "platform/variant/Variant.h"

namespace kv {

namespace {

using Buffer = std::vector<uint8_t>;

// A seek position over a buffer that several streams of a storage may share.
class MemoryStream final : public ComObject<MemoryStream, IStream, ComVia<ISequentialStream, IStream>> {
public:
  explicit MemoryStream(std::shared_ptr<Buffer> data) : data_(std::move(data)) {}

  HRESULT Read(void* pv, uint32_t cb, uint32_t* bytesRead) override {
    if (bytesRead) *bytesRead = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    const uint64_t size = data_->size();
    // The position may lie past the end after a Seek or a shrinking SetSize; the test for that
    // keeps size - pos_ from wrapping. With 10 bytes, position 8 and cb 5 this gives 2; at
    // position 12 it gives 0.
    const uint32_t n = pos_ >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(cb, size - pos_));
    if (n) std::memcpy(pv, data_->data() + pos_, n);
    pos_ += n;
    if (bytesRead) *bytesRead = n;
    return S_OK;
  }

  HRESULT Write(const void* pv, uint32_t cb, uint32_t* bytesWritten) override {
    if (bytesWritten) *bytesWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    if (pos_ + cb > kMaxMemoryStreamSize) return STG_E_MEDIUMFULL;
    try {
      // A write inside the buffer never shrinks it. With 3 bytes held and the position at 5,
      // writing 2 bytes grows it to 7 and leaves bytes 3 and 4 zero.
      if (pos_ + cb > data_->size()) data_->resize(pos_ + cb);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(data_->data() + pos_, pv, cb);
    pos_ += cb;
    if (bytesWritten) *bytesWritten = cb;
    return S_OK;
  }

  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override {
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(data_->size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Going back is checked against zero and going forward against the size limit, the latter in
    // unsigned arithmetic so that a huge move cannot overflow a signed sum. From 4, a move of -5
    // is refused and the position stays at 4. A position past the end is allowed; only a write
    // there grows the buffer.
    if ((move < 0 && base + move < 0) ||
        (move > 0 && static_cast<uint64_t>(base) + static_cast<uint64_t>(move) > kMaxMemoryStreamSize))
      return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(base + move);
    if (newPosition) *newPosition = pos_;
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    if (size > kMaxMemoryStreamSize) return STG_E_MEDIUMFULL;
    try {
      // Seek positions stay where they are, in this stream and in others over the same buffer.
      data_->resize(size);
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  HRESULT GetSize(uint64_t* size) override {
    if (!size) return E_POINTER;
    *size = data_->size();
    return S_OK;
  }

private:
  // Shared with the storage element the stream was opened from, so the bytes outlive that element
  // if it is destroyed or replaced.
  std::shared_ptr<Buffer> data_;
  uint64_t pos_ = 0;
};

// Values sit in a vector in the order first written, and the map leads from a lowered name to its
// place there. Entries are never removed, so the stored places stay valid.
class MemoryPropertyBag final : public ComObject<MemoryPropertyBag, IPropertyBag, IPropertyBagContents> {
public:
  HRESULT Read(const std::string& name, Variant& value, IErrorLog* errorLog) override {
    auto it = index_.find(AsciiLowered(name));
    if (it == index_.end()) {
      // A log that fails must not change what the caller gets, so its result is dropped.
      if (errorLog) kv::IgnoreFailed(errorLog->AddError(name, E_INVALIDARG, "property not found"), "AddError");
      return E_INVALIDARG;
    }
    const Variant& stored = entries_[it->second].second;
    if (value.Type() == VT_EMPTY || value.Type() == stored.Type()) {
      value = stored;
      return S_OK;
    }
    // Converting into a local keeps value, whose type is also the type asked for, intact when the
    // conversion fails.
    Variant converted;
    const HRESULT hr = VariantChangeType(converted, stored, value.Type());
    if (FAILED(hr)) {
      if (errorLog)
        kv::IgnoreFailed(errorLog->AddError(name, hr, "property does not convert to the type asked for"), "AddError");
      return hr;
    }
    value = std::move(converted);
    return S_OK;
  }

  HRESULT Write(const std::string& name, const Variant& value) override {
    try {
      auto it = index_.find(AsciiLowered(name));
      if (it != index_.end()) {
        // Only the value is replaced: writing "Size" and then "SIZE" leaves one entry, still named
        // "Size" and still in its first place.
        entries_[it->second].second = value;
      } else {
        entries_.emplace_back(name, value);
        index_.emplace(AsciiLowered(name), entries_.size() - 1);
      }
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT Names(std::vector<std::string>* names) override {
    if (!names) return E_POINTER;
    names->clear();
    for (const auto& e : entries_) names->push_back(e.first);
    return S_OK;
  }

private:
  std::vector<std::pair<std::string, Variant>> entries_;
  std::map<std::string, std::size_t> index_;
};

bool ValidElementName(const std::string& name) {
  if (name.empty() || name.size() > 31) return false;
  // The unsigned type matters: as negative signed chars, bytes from 0x80 up would count as control
  // characters and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '!') return false;
  return true;
}

class MemoryStorage final : public ComObject<MemoryStorage, IStorage> {
public:
  HRESULT CreateStream(const std::string& name, bool overwrite, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    const std::string key = AsciiLowered(name);
    auto it = streams_.find(key);
    if (it != streams_.end() && !overwrite) return STG_E_FILEALREADYEXISTS;
    try {
      auto data = std::make_shared<Buffer>();
      // Overwriting puts in a new empty buffer instead of clearing the old one, so streams already
      // open keep the old bytes. The element keeps its earlier spelling.
      streams_[key] = Element{it != streams_.end() ? it->second.name : name, data};
      return ComPtr<IStream>(new MemoryStream(data)).CopyTo(stream);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT OpenStream(const std::string& name, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    auto it = streams_.find(AsciiLowered(name));
    if (it == streams_.end()) return STG_E_FILENOTFOUND;
    try {
      return ComPtr<IStream>(new MemoryStream(it->second.data)).CopyTo(stream);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT DestroyElement(const std::string& name) override {
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    return streams_.erase(AsciiLowered(name)) ? S_OK : STG_E_FILENOTFOUND;
  }

  HRESULT EnumElements(std::vector<std::string>* names) override {
    if (!names) return E_POINTER;
    names->clear();
    // The map is ordered by lowered name, which gives the sorted order without a sort.
    for (const auto& [k, e] : streams_) names->push_back(e.name);
    return S_OK;
  }

  // Writes go straight to the buffers, so nothing is pending here.
  HRESULT Commit() override { return S_OK; }

private:
  struct Element {
    std::string name;
    std::shared_ptr<Buffer> data;
  };
  std::map<std::string, Element> streams_;  // by folded name
};

}  // namespace

ComPtr<IStream> CreateMemoryStream(std::vector<uint8_t> initial) {
  return ComPtr<IStream>(new MemoryStream(std::make_shared<Buffer>(std::move(initial))));
}

ComPtr<IPropertyBag> CreateMemoryPropertyBag() { return ComPtr<IPropertyBag>(new MemoryPropertyBag()); }

ComPtr<IStorage> CreateMemoryStorage() { return ComPtr<IStorage>(new MemoryStorage()); }

std::optional<std::vector<uint8_t>> StreamBytes(IStream* stream) {
  if (!stream) return std::nullopt;
  uint64_t pos = 0, size = 0;
  // The size limit also makes the size fit the 32-bit count that Read takes.
  if (FAILED(stream->Seek(0, STREAM_SEEK_CUR, &pos)) || FAILED(stream->GetSize(&size)) || size > kMaxMemoryStreamSize)
    return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  uint32_t got = 0;
  // A short read counts as failure, while an empty stream gives an empty vector rather than
  // nullopt.
  const bool ok = SUCCEEDED(stream->Seek(0, STREAM_SEEK_SET, nullptr)) &&
                  SUCCEEDED(stream->Read(bytes.data(), static_cast<uint32_t>(size), &got)) && got == size;
  // Runs before ok is looked at, so the position is put back after a failed read as well.
  kv::IgnoreFailed(stream->Seek(static_cast<int64_t>(pos), STREAM_SEEK_SET, nullptr), "Seek");
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace kv
