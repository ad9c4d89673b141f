/*
 * Carries the business object's private data between its property bag and a caller's bag or
 * stream. The bag methods pass the caller's bag straight to the owner, while the stream methods go
 * through a byte array. Both objects decide with IsBusinessPersistenceId who answers an interface
 * request, so a request passed from one to the other does not circle back.
 */
#include "fdtbusiness/businessobject/BusinessPersistence.h"

#include "fdtbusiness/businessobject/FDT12BusinessObject.h"
#include "fdtbusiness/businessobject/StreamedBytes.h"
#include "fdtbusiness/shared/ModelCalls.h"
#include "fdtbusiness/shared/WendrakeError.h"

namespace kv::fdtbusiness {

namespace {

// The private data of the business object as bytes (the byte form of its property bag).
std::vector<uint8_t> PrivateBytes(clsFDT12BusinessObject& owner) {
  Variant data;
  Check(owner.GetPersistentData(&data));
  // Anything but a byte array raises, so a stream is not written from it.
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
  // IPersist is a base of several interfaces implemented here, so the cast has to name one of
  // them; the property bag is used.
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
    owner_->RestoreDataSet(bag);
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

HRESULT BusinessPersistence::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  return Guarded([&] {
    std::vector<uint8_t> bytes;
    // A failed read raises before the owner's data is touched.
    Check(ReadStreamedBytes(stream, &bytes));
    return owner_->SetPersistentData(Variant(SafeArray::FromBytes(bytes)));
  });
}

HRESULT BusinessPersistence::Save(IStream* stream, bool) {
  if (!stream) return E_POINTER;
  return Guarded([&] { return WriteStreamedBytes(stream, PrivateBytes(*owner_)); });
}

HRESULT BusinessPersistence::GetSizeMax(uint64_t* size) {
  if (!size) return E_POINTER;
  // The 4 bytes are the length prefix: 10 bytes of private data give 14. The data is fetched anew
  // for this, just as Save does.
  return Guarded([&] {
    *size = 4 + PrivateBytes(*owner_).size();
    return S_OK;
  });
}

}  // namespace kv::fdtbusiness

namespace kv::fdtbusiness {

HRESULT clsFDT12BusinessObject::OnQueryInterface(REFIID iid, void** ppv) {
  if (!IsBusinessPersistenceId(iid)) return S_FALSE;
  // The new object holds a counted reference to the business object, and the caller's interface
  // keeps it alive after this local pointer is gone.
  ComPtr<BusinessPersistence> persistence = MakeCom<BusinessPersistence>(this);
  return persistence->QueryInterface(iid, ppv);
}

}  // namespace kv::fdtbusiness
