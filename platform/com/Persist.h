// Persistence interfaces a frame uses to save and load objects: a byte stream,
// a property bag, a storage of named streams, and the IPersist* family; with
// in-memory implementations.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ComBase.h"

class Variant;

inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

struct ISequentialStream : IUnknown {
  KV_INTERFACE_ID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
  // Reads up to cb bytes; fewer (possibly 0) at the end of the stream, still S_OK.
  // bytesRead may be null.
  virtual HRESULT Read(void* pv, uint32_t cb, uint32_t* bytesRead) = 0;
  // Writes cb bytes at the seek position, growing the stream (a gap is zero-filled).
  virtual HRESULT Write(const void* pv, uint32_t cb, uint32_t* bytesWritten) = 0;
};

struct IStream : ISequentialStream {
  KV_INTERFACE_ID("{0000000C-0000-0000-C000-000000000046}");
  // STG_E_INVALIDFUNCTION for a bad origin or a position before the start.
  virtual HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) = 0;
  virtual HRESULT SetSize(uint64_t size) = 0;
  virtual HRESULT GetSize(uint64_t* size) = 0;
};

struct IErrorLog : IUnknown {
  KV_INTERFACE_ID("{3127CA40-446E-11CE-8135-00AA004BB851}");
  virtual HRESULT AddError(const std::string& propertyName, HRESULT hr, const std::string& description) = 0;
};

struct IPropertyBag : IUnknown {
  KV_INTERFACE_ID("{55272A00-42CB-11CE-8135-00AA004BB851}");
  // On entry value's type is the type wanted (VT_EMPTY: as stored). A missing
  // property gives E_INVALIDARG; a value that does not convert gives the
  // conversion's error; value is unchanged on failure, and errorLog (may be
  // null) is told.
  virtual HRESULT Read(const std::string& name, Variant& value, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(const std::string& name, const Variant& value) = 0;
};

// Lists what a property bag holds (the in-memory bag answers it), so a frame
// can save a whole bag.
struct IPropertyBagContents : IUnknown {
  KV_INTERFACE_ID("{5F6A2C1E-8D47-4B0A-9E53-2C7B1D0E4A11}");
  // Names in the order first written.
  virtual HRESULT Names(std::vector<std::string>* names) = 0;
};

struct IStorage : IUnknown {
  KV_INTERFACE_ID("{0000000B-0000-0000-C000-000000000046}");
  // Element names: 1 to 31 characters, none of \ / : ! or control characters
  // (STG_E_INVALIDNAME); compared case-insensitively.
  // Creates a stream; an existing one is replaced when overwrite, else
  // STG_E_FILEALREADYEXISTS.
  virtual HRESULT CreateStream(const std::string& name, bool overwrite, IStream** stream) = 0;
  // A new seek position at 0 over the stream's bytes; STG_E_FILENOTFOUND when missing.
  virtual HRESULT OpenStream(const std::string& name, IStream** stream) = 0;
  virtual HRESULT DestroyElement(const std::string& name) = 0;
  // Names sorted case-insensitively.
  virtual HRESULT EnumElements(std::vector<std::string>* names) = 0;
  virtual HRESULT Commit() = 0;
};

struct IPersist : IUnknown {
  KV_INTERFACE_ID("{0000010C-0000-0000-C000-000000000046}");
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

struct IPersistStream : IPersist {
  KV_INTERFACE_ID("{00000109-0000-0000-C000-000000000046}");
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
};

struct IPersistStreamInit : IPersist {
  KV_INTERFACE_ID("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
  virtual HRESULT GetSizeMax(uint64_t* size) = 0;
  virtual HRESULT InitNew() = 0;
};

struct IPersistPropertyBag : IPersist {
  KV_INTERFACE_ID("{37D84F60-42CB-11CE-8135-00AA004BB851}");
  virtual HRESULT InitNew() = 0;
  virtual HRESULT Load(IPropertyBag* bag, IErrorLog* errorLog) = 0;
  virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) = 0;
};

struct IPersistStorage : IPersist {
  KV_INTERFACE_ID("{0000010A-0000-0000-C000-000000000046}");
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT InitNew(IStorage* storage) = 0;
  virtual HRESULT Load(IStorage* storage) = 0;
  virtual HRESULT Save(IStorage* storage, bool sameAsLoad) = 0;
  virtual HRESULT SaveCompleted(IStorage* storage) = 0;
  virtual HRESULT HandsOffStorage() = 0;
};

namespace kv {

// Largest in-memory stream; writes beyond it fail with STG_E_MEDIUMFULL.
inline constexpr uint64_t kMaxMemoryStreamSize = uint64_t(1) << 30;

ComPtr<IStream> CreateMemoryStream(std::vector<uint8_t> initial = {});
ComPtr<IPropertyBag> CreateMemoryPropertyBag();
ComPtr<IStorage> CreateMemoryStorage();

// All bytes of a stream, leaving its seek position where it was.
std::optional<std::vector<uint8_t>> StreamBytes(IStream* stream);

}  // namespace kv
