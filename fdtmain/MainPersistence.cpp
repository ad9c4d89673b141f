// Persistence of the main object: five properties, read and written through IFDT12BO's typed get
// and put (so that the put of InternalDtmData restores the business object), in a property bag, in
// a stream, or in the stream "Contents" of a storage.
//
// Stream: the format version (unsigned 32-bit, 0x0300), then per property its variant type
// (16-bit, VT_I4 or VT_BSTR) and value: four bytes, or a counted text cut at its first zero.
// All little-endian.
//
// A load reads and checks every value, and has the business object take the private data, before
// it stores one; a saved DTM without its private data is refused: it could never run again. The
// stream "Contents" of a storage is the object's own, so bytes after the five values are damage
// there; a stream the frame hands over may go on with the frame's own data.

#include "fdtmain/CFDT12BO.h"
#include "platform/com/ErrorInfo.h"
#include "platform/text/CountedText.h"
#include "platform/trace/IgnoreFailed.h"
#include "platform/variant/Variant.h"

namespace kv::fdtmain {

namespace {

constexpr uint32_t kStreamVersion = 0x0300;
constexpr const char* kContentsStream = "Contents";

struct Property {
  const char* name;  // the key in a property bag
  int32_t id;        // the property number of IFDT12BO
  VARTYPE type;
};

// In the order every save writes and every load reads.
constexpr Property kProperties[] = {
    {"MajorVersion", 1, VT_I4},    {"MinorVersion", 2, VT_I4},      {"FDTClassName", 3, VT_BSTR},
    {"SubDeviceType", 4, VT_BSTR}, {"InternalDtmData", 5, VT_BSTR},
};

HRESULT ReadTaggedValue(IStream* stream, Variant& value) {
  uint16_t type = 0;
  HRESULT hr = ReadUInt16(stream, &type);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  if (type == VT_I4) {
    uint32_t number = 0;
    hr = ReadUInt32(stream, &number);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    value = Variant(static_cast<int32_t>(number));
    return S_OK;
  }
  if (type == VT_BSTR) {
    std::optional<std::string> text;
    // Texts are saved without zero characters: the terminator is the only one.
    if ((hr = ReadCountedText(stream, &text, TextEnd::Terminator)) != S_OK) return hr;
    value = Variant(text.value_or(std::string()));
    return S_OK;
  }
  return E_FAIL;  // only the two types the main object writes
}

HRESULT WriteTaggedValue(IStream* stream, const Variant& value) {
  HRESULT hr = WriteUInt16(stream, value.Type());
  if (hr != S_OK) return hr;
  if (value.Type() == VT_I4) return WriteUInt32(stream, static_cast<uint32_t>(value.I4()));
  const std::string& text = value.Bstr();
  return WriteCountedText(stream, text.substr(0, text.find('\0')));
}

}  // namespace

HRESULT CFDT12BO::GetProperty(int32_t id, Variant& value) {
  HRESULT hr = E_INVALIDARG;
  if (id == 1 || id == 2) {
    int32_t number = 0;
    hr = id == 1 ? get_MajorVersion(&number) : get_MinorVersion(&number);
    value = Variant(number);
  } else if (id >= 3 && id <= 5) {
    std::string text;
    hr = id == 3 ? get_FDTClassName(&text) : id == 4 ? get_SubDeviceType(&text) : get_InternalDtmData(&text);
    value = Variant(std::move(text));
  }
  return hr;
}

HRESULT CFDT12BO::PutProperty(int32_t id, const Variant& value) {
  switch (id) {
    case 1: return put_MajorVersion(value.I4());
    case 2: return put_MinorVersion(value.I4());
    case 3: return put_FDTClassName(value.Bstr());
    case 4: return put_SubDeviceType(value.Bstr());
    case 5: return put_InternalDtmData(value.Bstr());
    default: return E_INVALIDARG;
  }
}

HRESULT CFDT12BO::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kClassId;
  return S_OK;
}

HRESULT CFDT12BO::InitNew() { return S_OK; }

HRESULT CFDT12BO::IsDirty() { return requiresSave_ ? S_OK : S_FALSE; }

HRESULT CFDT12BO::GetSizeMax(uint64_t*) { return E_NOTIMPL; }

// ---------------------------------------------------------------- property bag

HRESULT CFDT12BO::Save(IPropertyBag* bag, bool, bool) {
  if (!bag) return E_POINTER;
  for (const Property& p : kProperties) {
    Variant value;
    if (FAILED(GetProperty(p.id, value))) return E_FAIL;
    const HRESULT hr = bag->Write(p.name, value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CFDT12BO::Load(IPropertyBag* bag, IErrorLog* errorLog) {
  if (!bag) return E_POINTER;
  std::optional<Variant> values[std::size(kProperties)];
  for (const Property& p : kProperties) {
    Variant value;  // as the bag holds it; StoreLoaded converts it
    if (SUCCEEDED(bag->Read(p.name, value, errorLog))) values[p.id - 1] = std::move(value);
  }
  return StoreLoaded(values, IPersistPropertyBag::kIid);
}

HRESULT CFDT12BO::StoreLoaded(const std::optional<Variant> (&values)[5], REFIID iid) {
  Variant converted[std::size(kProperties)];
  for (const Property& p : kProperties) {
    const std::optional<Variant>& value = values[p.id - 1];
    if (value && FAILED(VariantChangeType(converted[p.id - 1], *value, p.type))) return RefuseLoad(iid);
  }
  constexpr int32_t kClassName = 3, kSubDeviceType = 4, kPrivateData = 5;
  if (!values[kPrivateData - 1]) return RefuseLoad(iid);
  // The business object of the loaded family (from its sub device type, or its ProgID when no
  // family has it) takes the private data first; the properties are stored only once it has. A
  // refused restore puts the two texts back, and the rest was never stored.
  const std::optional<std::string> progId = fdtClassName_;
  const std::optional<std::string> subDeviceType = subDeviceType_;
  for (const int32_t id : {kClassName, kSubDeviceType})
    if (values[id - 1]) kv::IgnoreFailed(PutProperty(id, converted[id - 1]), "PutProperty");
  if (const HRESULT hr = RestorePrivateData(PrivateDataOf(converted[kPrivateData - 1].Bstr()), iid); FAILED(hr)) {
    fdtClassName_ = progId;
    subDeviceType_ = subDeviceType;
    return hr;
  }
  for (const Property& p : kProperties)
    if (p.type == VT_I4 && values[p.id - 1]) kv::IgnoreFailed(PutProperty(p.id, converted[p.id - 1]), "PutProperty");
  requiresSave_ = false;
  return S_OK;
}

// ---------------------------------------------------------------- stream

HRESULT CFDT12BO::Save(IStream* stream, bool) {
  if (!stream) return E_POINTER;
  HRESULT hr = WriteUInt32(stream, kStreamVersion);
  if (hr != S_OK) return hr;
  for (const Property& p : kProperties) {
    Variant value;
    if (FAILED(GetProperty(p.id, value))) return E_FAIL;
    if ((hr = WriteTaggedValue(stream, value)) != S_OK) return hr;
  }
  return S_OK;
}

HRESULT CFDT12BO::Load(IStream* stream) { return LoadStream(stream, IPersistStreamInit::kIid, false); }

HRESULT CFDT12BO::LoadStream(IStream* stream, REFIID iid, bool whole) {
  if (!stream) return E_POINTER;
  uint32_t version = 0;
  HRESULT hr = ReadUInt32(stream, &version);
  if (hr != S_OK) return RefuseLoad(iid, FAILED(hr) ? hr : E_FAIL);
  if (version > kStreamVersion) return RefuseLoad(iid);
  std::optional<Variant> values[std::size(kProperties)];
  for (const Property& p : kProperties) {
    Variant value;
    if ((hr = ReadTaggedValue(stream, value)) != S_OK) return RefuseLoad(iid, hr);
    values[p.id - 1] = std::move(value);
  }
  uint64_t left = 0;
  if (whole && (!BytesLeft(stream, left) || left != 0)) return RefuseLoad(iid);
  return StoreLoaded(values, iid);
}

// ---------------------------------------------------------------- storage

HRESULT CFDT12BO::InitNew(IStorage*) { return S_OK; }

HRESULT CFDT12BO::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  const HRESULT hr = storage->OpenStream(kContentsStream, stream.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return RefuseLoad(IPersistStorage::kIid, hr);
  return LoadStream(stream.Get(), IPersistStorage::kIid, true);
}

HRESULT CFDT12BO::Save(IStorage* storage, bool sameAsLoad) {
  if (!storage) return E_POINTER;
  ComPtr<IStream> stream;
  const HRESULT hr = storage->CreateStream(kContentsStream, true, stream.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return Save(stream.Get(), sameAsLoad);
}

HRESULT CFDT12BO::SaveCompleted(IStorage*) { return S_OK; }

HRESULT CFDT12BO::HandsOffStorage() { return S_OK; }

}  // namespace kv::fdtmain
