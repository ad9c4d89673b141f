#include "fdtbusiness/businessobject/BusinessPersistence.h"

#include <cstring>

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/shared/WendrakeError.h"
#include "fdtbusiness/shared/ModelCalls.h"

namespace kv::fdtbusiness {

namespace {

// The largest bag a stream may announce; the bag's byte form itself stays far below.
constexpr uint32_t kMaxStreamedBag = 256u << 20;

// The private data of the business object as bytes (the byte form of its property bag).
std::vector<uint8_t> PrivateBytes(clsFDT12BusinessObject& owner) {
  Variant data;
  Check(owner.GetPersistentData(&data));
  if (data.Type() != (VT_ARRAY | VT_UI1)) throw AutomationError(E_FAIL, kErrorSource, "no private data");
  const auto bytes = data.Array().Bytes();
  return {bytes.begin(), bytes.end()};
}

}  // namespace

bool IsBusinessPersistenceId(REFIID iid) {
  return iid == IPersist::kIid || iid == IPersistPropertyBag::kIid || iid == IPersistStreamInit::kIid ||
         iid == IPersistStream::kIid;
}

BusinessPersistence::BusinessPersistence(clsFDT12BusinessObject* owner) : owner_(owner) {}

HRESULT BusinessPersistence::OnQueryInterface(REFIID iid, void** ppv) {
  if (iid == IPersist::kIid) {
    *ppv = static_cast<IPersistPropertyBag*>(this);
    AddRef();
    return S_OK;
  }
  if (IsBusinessPersistenceId(iid)) return S_FALSE;
  return owner_->QueryInterface(iid, ppv);
}

HRESULT BusinessPersistence::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kBusinessObjectClassId;
  return S_OK;
}

HRESULT BusinessPersistence::Load(IPropertyBag* bag, IErrorLog*) {
  if (!bag) return E_POINTER;
  return Guarded([&] {
    owner_->ReadProperties(bag);
    return S_OK;
  });
}

HRESULT BusinessPersistence::Save(IPropertyBag* bag, bool, bool) {
  if (!bag) return E_POINTER;
  return Guarded([&] {
    owner_->WriteProperties(bag);
    return S_OK;
  });
}

// Stream form: the byte count (u32, little-endian), then the bag's bytes.
HRESULT BusinessPersistence::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return Guarded([&] {
    uint8_t head[4] = {};
    uint32_t read = 0;
    Check(stream->Read(head, sizeof head, &read));
    const uint32_t count = head[0] | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (read != sizeof head || count > kMaxStreamedBag) return E_FAIL;
    std::vector<uint8_t> bytes(count);
    Check(stream->Read(bytes.data(), count, &read));
    if (read != count) return E_FAIL;
    return owner_->SetPersistentData(Variant(SafeArray::FromBytes(bytes)));
  });
}

HRESULT BusinessPersistence::Save(IStream* stream, bool) {
  if (!stream) return E_POINTER;
  return Guarded([&] {
    const std::vector<uint8_t> bytes = PrivateBytes(*owner_);
    const auto count = static_cast<uint32_t>(bytes.size());
    const uint8_t head[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    Check(stream->Write(head, sizeof head, nullptr));
    Check(stream->Write(bytes.data(), count, nullptr));
    return S_OK;
  });
}

HRESULT BusinessPersistence::GetSizeMax(uint64_t* size) {
  if (!size) return E_POINTER;
  return Guarded([&] {
    *size = 4 + PrivateBytes(*owner_).size();
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness {

HRESULT clsFDT12BusinessObject::OnQueryInterface(REFIID iid, void** ppv) {
  if (!IsBusinessPersistenceId(iid)) return S_FALSE;
  ComPtr<BusinessPersistence> persistence = MakeCom<BusinessPersistence>(this);
  return persistence->QueryInterface(iid, ppv);
}

}  // namespace kv::fdtbusiness
